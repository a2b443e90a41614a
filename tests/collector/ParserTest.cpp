// ParseRecord on records of both layouts, without a database: what is logged, what is handed
// to PostCall and what is answered on the serial line.

#include "CollectorTestSupport.h"

#include "RecordParser.h"
#include "RecordText.h"
#include "ServiceLog.h"

#include <gtest/gtest.h>

namespace {

using Outcome = ParseResult::Outcome;

// Holds the fields of a CallToRate kept by the stub PostCall; the defaulted == lets lists of them
// be compared with EXPECT_EQ.
struct Posted
{
    QString extension, number, start;
    qint32 duration;
    bool operator==(const Posted &) const = default;
};

// GoogleTest calls this to print a Posted in failure messages.
void PrintTo(const Posted &p, std::ostream *os)
{
    *os << '{' << p.extension.toStdString() << ", " << p.number.toStdString() << ", " << p.start.toStdString() << ", " << p.duration << '}';
}

class ParserTest : public testing::Test
{
protected:
    // A new RecordParser is built for each call, but m_log, m_posted and m_written outlive it, so
    // lines and calls add up across the parses of one test. The stub PostCall throws RatingError
    // with m_postFailure when that is set, and otherwise records the call as Posted. The serial
    // writer stores the bytes as Latin-1 text and reports success, and the clock returns m_now.
    ParseResult parse(const ServiceSettings &settings, const QString &text)
    {
        RecordParser parser(
            settings, m_log,
            [this](const CallToRate &call) {
                if (!m_postFailure.isEmpty())
                    throw RatingError(m_postFailure);
                m_posted.append({call.extension, call.number, call.start, call.duration});
                CollectionPoster::Result r;
                r.outcome = CollectionPoster::Outcome::Posted;
                return r;
            },
            [this](const QByteArray &bytes) {
                m_written.append(QString::fromLatin1(bytes));
                return true;
            },
            [this] { return m_now; });
        return parser.ParseRecord(text);
    }

    // The log lines after the first `skip`.
    QStringList logFrom(qsizetype skip) const { return m_log.lines().mid(skip); }

    ServiceLog m_log;
    QList<Posted> m_posted;
    QStringList m_written;
    QString m_postFailure;
    // A clock in 2031 sets a replaced time apart from every date in the records.
    QDateTime m_now{QDate(2031, 7, 9), QTime(10, 11, 12)};
};

TEST_F(ParserTest, PositionWorkedExample)
{
    const ParseResult r = parse(PositionExample(), PositionRecord());
    EXPECT_EQ(r.outcome, Outcome::Posted);
    // Position mode logs the received record first, then the call line, then the success line.
    EXPECT_EQ(m_log.lines(), (QStringList{U("接收到话单:") + PositionRecord(),
                                          CallLine(U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), U("161")), U("写入成功")}));
    EXPECT_EQ(m_posted, (QList<Posted>{{U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), 161}}));
    // The end has no columns: it is replaced by the current time and not used further.
    EXPECT_EQ(r.call.end, U("2031-07-09 10:11:12"));
    EXPECT_TRUE(m_written.isEmpty());
}

TEST_F(ParserTest, SeparatorWorkedExample)
{
    const QString line = CallLine(U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), U("161"));
    const Posted call{U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), 161};

    parse(SeparatorExample(), SeparatorRecord());
    // Separator mode logs no received line, so the call line comes first.
    EXPECT_EQ(m_log.lines(), (QStringList{line, U("写入成功")}));

    // Empty pieces are no fields: two bars in a row, and bars at either end, change nothing.
    parse(SeparatorExample(), QStringLiteral("|8201||02087654321|2024-05-14 09:30:05|2024-05-14 09:32:46|161|"));
    // logFrom(2) skips the two lines of the first parse.
    EXPECT_EQ(logFrom(2), (QStringList{line, U("写入成功")}));

    ServiceSettings pairs = SeparatorExample();
    pairs.rule->isFenGeFu = QStringLiteral("y");
    // With pairs on, a field with an equals sign gives what follows it; fields without one, such
    // as the start, are taken whole.
    parse(pairs, QStringLiteral("ext=8201|num=02087654321|2024-05-14 09:30:05|2024-05-14 09:32:46|161"));
    EXPECT_EQ(logFrom(4), (QStringList{line, U("写入成功")}));
    EXPECT_EQ(m_posted, (QList<Posted>{call, call, call}));
    EXPECT_TRUE(m_written.isEmpty());
}

TEST_F(ParserTest, NameValuePairsKeepWhatFollowsTheFirstEqualsSign)
{
    ServiceSettings s = SeparatorExample();
    s.rule->isFenGeFu = QStringLiteral("y");
    // a=b=8201 gives b=8201 and the blanks around the number are trimmed. With method 1 the end
    // field e=x is not checked as a date.
    parse(s, QStringLiteral("a=b=8201| 02087654321 |s=2024-05-14 09:30:05|e=x|d=161"));
    EXPECT_EQ(m_posted, (QList<Posted>{{U("b=8201"), U("02087654321"), U("2024-05-14 09:30:05"), 161}}));

    // Only "y" switches it on.
    s.rule->isFenGeFu = QStringLiteral("Y");
    parse(s, QStringLiteral("ext=8201|02087654321|2024-05-14 09:30:05|x|161"));
    EXPECT_EQ(m_posted.last().extension, U("ext=8201"));
}

TEST_F(ParserTest, SeparatorModeNeedsFiveFields)
{
    // With four fields instead of five the outcome is FormatError, and only the format message is
    // logged.
    const ParseResult r = parse(SeparatorExample(), QStringLiteral("8201|02087654321|2024-05-14 09:30:05|161"));
    EXPECT_EQ(r.outcome, Outcome::FormatError);
    EXPECT_EQ(m_log.lines(), QStringList{U("话单格式错误!")});
    EXPECT_TRUE(m_posted.isEmpty());

    // An empty mode (no configuration row) cuts by separator too.
    ServiceSettings unset = SeparatorExample();
    unset.parseMode.clear();
    EXPECT_EQ(parse(unset, QStringLiteral("a|b|c|d|e")).outcome, Outcome::Posted);
}

// Failures that go back to the caller: nothing posted, nothing logged after the lines before.
struct CutFailure
{
    const char *name;
    bool positions;
    void (*change)(ColumnRule &);
    const char *record;
    // Counts the log lines written before the throw: the received line in position mode, none in
    // separator mode.
    int linesBefore;
};

class CutFailureTest : public ParserTest, public testing::WithParamInterface<CutFailure>
{
};

TEST_P(CutFailureTest, ThrowsWithNothingPosted)
{
    const CutFailure &c = GetParam();
    ServiceSettings s = c.positions ? PositionExample() : SeparatorExample();
    c.change(*s.rule);
    EXPECT_THROW(parse(s, QString::fromUtf8(c.record)), RecordCutError);
    EXPECT_EQ(m_log.lines().size(), c.linesBefore);
    EXPECT_TRUE(m_posted.isEmpty());
}

// Position cases fail on a call-time part that is not a number: 0X, a part with a trailing blank,
// or a record that ends before it. Separator cases fail on field number 0, or 6 of five fields, or
// on seconds taken as ":4" from characters six and seven of 00:01:41. With method 3 they also fail
// on an end or start that is no valid date and time, such as 30 February.
INSTANTIATE_TEST_SUITE_P(
    Parser, CutFailureTest,
    testing::Values(
        CutFailure{"MinutesNoNumber", true, [](ColumnRule &) {}, "8201 02087654321   2024/05/14 09:30:05 00:0X:41", 1},
        CutFailure{"TrailingBlankInPart", true, [](ColumnRule &) {}, "8201 02087654321   2024/05/14 09:30:05 00:2 :41", 1},
        CutFailure{"RecordEndsBeforeCallTime", true, [](ColumnRule &) {}, "8201 02087654321", 1},
        CutFailure{"FieldZero", false, [](ColumnRule &r) { r.bjhmLen = 0; }, "8201|02087654321|2024-05-14 09:30:05|x|161", 0},
        CutFailure{"FieldBeyondTheRecord", false, [](ColumnRule &r) { r.scLen = 6; }, "8201|02087654321|2024-05-14 09:30:05|x|161", 0},
        CutFailure{"CallTimeWithColonBeforeSeconds", false, [](ColumnRule &r) { r.scFrom = 2; },
                   "8201|02087654321|2024-05-14 09:30:05|x|00:01:41", 0},
        CutFailure{"EndNoDateTime", false, [](ColumnRule &r) { r.scFrom = 3; }, "8201|02087654321|2024-05-14 09:30:05|2024-05-14 9h|0", 0},
        CutFailure{"StartNoDateTime", false, [](ColumnRule &r) { r.scFrom = 3; },
                   "8201|02087654321|2024-02-30 09:30:05|2024-05-14 09:32:46|0", 0}),
    [](const testing::TestParamInfo<CutFailure> &info) { return std::string(info.param.name); });

TEST_F(ParserTest, SeparatorCallTimeTakesTheSecondsFromCharactersSixAndSeven)
{
    ServiceSettings s = SeparatorExample();
    s.rule->scFrom = 2;
    // Trimmed to 00:0141, this gives hours 00, minutes 01 and seconds 41 from characters six and
    // seven: 60 + 41 = 101.
    parse(s, QStringLiteral("8201|02087654321|2024-05-14 09:30:05|x| 00:0141 "));
    s.rule->scFrom = 3;
    // Method 3 measures from start to end: 09:30:05 to 09:32:46 is 161 seconds.
    parse(s, SeparatorRecord());
    // Any method but 2 and 3 passes the field on as it stands.
    s.rule->scFrom = 7;
    parse(s, QStringLiteral("8201|02087654321|2024-05-14 09:30:05|x|abc"));
    EXPECT_EQ(m_posted, (QList<Posted>{{U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), 101},
                                       {U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), 161},
                                       {U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), 0}}));
    // Index 4 is the call line of the third parse, since each parse logs two lines. "abc" is
    // logged as cut, while 0 seconds is handed on.
    EXPECT_EQ(m_log.lines()[4], CallLine(U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), U("abc")));
}

// Position mode: how start, end and duration come out of the record.
struct PositionCase
{
    const char *name;
    void (*change)(ColumnRule &);
    const char *record;
    const char *start;     // as handed on
    const char *duration;  // as logged
    qint32 seconds;        // as handed on
};

class PositionCaseTest : public ParserTest, public testing::WithParamInterface<PositionCase>
{
};

TEST_P(PositionCaseTest, CutsAndPosts)
{
    const PositionCase &c = GetParam();
    ServiceSettings s = PositionExample();
    c.change(*s.rule);
    // The clock stands 161 s after the example's start, for the cases that use it.
    m_now = QDateTime(QDate(2024, 5, 14), QTime(9, 32, 46));
    parse(s, QString::fromUtf8(c.record));
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].start, QString::fromUtf8(c.start));
    EXPECT_EQ(m_posted[0].duration, c.seconds);
    // The call line shows the duration as logged, which may differ from the seconds handed on.
    EXPECT_EQ(m_log.lines()[1], CallLine(m_posted[0].extension, m_posted[0].number, QString::fromUtf8(c.start), QString::fromUtf8(c.duration)));
    EXPECT_EQ(m_log.lines().last(), U("写入成功"));
}

// A 13th month makes the start fall back to the clock, and both year columns at 99 take the
// clock's year. A two-digit year 24 reads as 2024, but 99 reads as 1999, being far ahead of the
// clock. A 99 in only one year column cuts as usual, finds no valid year and falls back to the
// clock.
INSTANTIATE_TEST_SUITE_P(
    Parser, PositionCaseTest,
    testing::Values(
        PositionCase{"OneDigitMonthStaysOneDigit", [](ColumnRule &) {}, "8201 02087654321   2024/ 5/14 09:30:05 00:02:41",
                     "2024-5-14 09:30:05", "161", 161},
        PositionCase{"InvalidStartIsReplacedByNow", [](ColumnRule &) {}, "8201 02087654321   2024/13/14 09:30:05 00:02:41",
                     "2024-05-14 09:32:46", "161", 161},
        PositionCase{"BothYearColumns99TakeTheCurrentYear", [](ColumnRule &r) { r.stY = r.stYLen = 99; },
                     "8201 02087654321   1999/05/14 09:30:05 00:02:41", "2024-05-14 09:30:05", "161", 161},
        PositionCase{"TwoDigitYearIsThisCentury",
                     [](ColumnRule &r) {
                         // Moves the year to characters 22-23, the last two digits of the
                         // four-digit year.
                         r.stY += 2;
                         r.stYLen = 2;
                     },
                     "8201 02087654321   2024/05/14 09:30:05 00:02:41", "2024-05-14 09:30:05", "161", 161},
        PositionCase{"TwoDigitYearFarAheadIsTheLastCentury",
                     [](ColumnRule &r) {
                         r.stY += 2;
                         r.stYLen = 2;
                     },
                     "8201 02087654321   1999/05/14 09:30:05 00:02:41", "1999-05-14 09:30:05", "161", 161},
        PositionCase{"OnlyTheYearPosition99CutsAsUsual", [](ColumnRule &r) { r.stY = 99; },
                     "8201 02087654321   1999/05/14 09:30:05 00:02:41", "2024-05-14 09:32:46", "161", 161},
        PositionCase{"OnlyTheYearLength99CutsAsUsual", [](ColumnRule &r) { r.stYLen = 99; },
                     "8201 02087654321   1999/05/14 09:30:05 00:02:41", "2024-05-14 09:32:46", "161", 161},
        PositionCase{"OffHookMethodWithTheEndInTheRecord",
                     [](ColumnRule &r) {
                         r.scFrom = 3;
                         // The end starts at character 49, after a blank that follows the call
                         // time; 09:30:05 to 09:40:05 gives 600 seconds.
                         r.edY = 49, r.edYLen = 4, r.edM = 54, r.edMLen = 2, r.edD = 57, r.edDLen = 2;
                         r.edH = 60, r.edHLen = 2, r.edN = 63, r.edNLen = 2, r.edS = 66, r.edSLen = 2;
                     },
                     "8201 02087654321   2024/05/14 09:30:05 00:02:41 2024/05/14 09:40:05", "2024-05-14 09:30:05", "600", 600},
        PositionCase{"OffHookMethodWithoutEndMeasuresToNow", [](ColumnRule &r) { r.scFrom = 3; },
                     "8201 02087654321   2024/05/14 09:30:05", "2024-05-14 09:30:05", "161", 161},
        PositionCase{"DurationFieldIsPassedOnAsCut",
                     [](ColumnRule &r) {
                         // Method 1 passes the eight characters 00:02:41 on as logged text; as
                         // seconds this comes to 0.
                         r.scFrom = 1;
                         r.sc = 40, r.scLen = 8;
                     },
                     "8201 02087654321   2024/05/14 09:30:05 00:02:41", "2024-05-14 09:30:05", "00:02:41", 0},
        PositionCase{"LeadingBlanksInACallTimePart", [](ColumnRule &) {}, "8201 02087654321   2024/05/14 09:30:05 00: 2:41",
                     "2024-05-14 09:30:05", "161", 161},
        PositionCase{"UnknownMethodGivesNoDuration", [](ColumnRule &r) { r.scFrom = 0; },
                     "8201 02087654321   2024/05/14 09:30:05 00:02:41", "2024-05-14 09:30:05", "", 0},
        PositionCase{"ShortRecordIsCutShort",
                     [](ColumnRule &r) {
                         // Method 1 avoids the cut failure of a record that ends before the call
                         // time. Here the start is missing and falls back to the clock, and the
                         // duration is empty.
                         r.scFrom = 1;
                         r.sc = 40, r.scLen = 8;
                     },
                     "8201 0208", "2024-05-14 09:32:46", "", 0}),
    [](const testing::TestParamInfo<PositionCase> &info) { return std::string(info.param.name); });

TEST_F(ParserTest, EmptyPositionRecordIsLoggedAlone)
{
    // The outcome is Empty, only the received prefix is logged and nothing is posted.
    EXPECT_EQ(parse(PositionExample(), QString()).outcome, Outcome::Empty);
    EXPECT_EQ(m_log.lines(), QStringList{U("接收到话单:")});
    EXPECT_TRUE(m_posted.isEmpty());
}

TEST_F(ParserTest, FailedPostingIsLogged)
{
    m_postFailure = U("no tariff");
    // Both layouts report PostFailed with the RatingError text as the failure and end the log with
    // the rating error message.
    for (const ServiceSettings &s : {PositionExample(), SeparatorExample()}) {
        const ParseResult r = parse(s, s.positionMode() ? PositionRecord() : SeparatorRecord());
        EXPECT_EQ(r.outcome, Outcome::PostFailed);
        EXPECT_EQ(r.failure, U("no tariff"));
        EXPECT_EQ(m_log.lines().last(), U("计算话费出错!"));
    }
}

// "TCL" prints F where others print blanks; the model is compared trimmed.
TEST_F(ParserTest, TclFillersBecomeBlanks)
{
    // The F at character 5 falls inside the five-character extension.
    const QString record = QStringLiteral("8201F02087654321   2024/05/14 09:30:05 00:02:41");
    const struct
    {
        const char *model;
        const char *extension;
    } cases[] = {{"TCL", "8201"}, {"TCL ", "8201"}, {" TCL", "8201"}, {"tcl", "8201F"}, {"华为C08", "8201F"}};
    for (const auto &c : cases) {
        ServiceSettings s = PositionExample();
        s.pbxModel = QString::fromUtf8(c.model);
        s.rule->zjhmLen = 5;
        m_log.clear();
        m_posted.clear();
        parse(s, record);
        ASSERT_EQ(m_posted.size(), 1) << c.model;
        EXPECT_EQ(m_posted[0].extension, QString::fromUtf8(c.extension)) << c.model;
        const bool tcl = QString::fromUtf8(c.extension) == U("8201");
        EXPECT_EQ(m_log.lines()[0], U("接收到话单:") + (tcl ? PositionRecord() : record)) << c.model;
    }
}

// The model that is answered on the serial line, and the ones that are not.
struct AnswerCase
{
    const char *name;
    const char *model;
    bool positions;
    int listenPort;
    bool postOk;
    std::vector<const char *> logAfterCallLine;
    std::vector<const char *> written;
};

class AnswerTest : public ParserTest, public testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AnswerTest, AnswersAfterPosting)
{
    const AnswerCase &c = GetParam();
    ServiceSettings s = c.positions ? PositionExample() : SeparatorExample();
    s.pbxModel = QString::fromUtf8(c.model);
    s.listenPort = c.listenPort;
    if (!c.postOk)
        m_postFailure = U("the database went away");
    // Characters 9 to 11 of this record are 041.
    const QString record = c.positions ? QStringLiteral("8201 02004176543   2024/05/14 09:30:05 00:02:41") : SeparatorRecord();
    parse(s, record);
    QStringList expectedLog, expectedWritten;
    for (const char *line : c.logAfterCallLine)
        expectedLog << QString::fromUtf8(line);
    for (const char *bytes : c.written)
        expectedWritten << QString::fromLatin1(bytes);
    const qsizetype callLine = c.positions ? 1 : 0;
    ASSERT_GT(m_log.lines().size(), callLine);
    EXPECT_TRUE(m_log.lines()[callLine].startsWith(U("主叫: ")));
    EXPECT_EQ(logFrom(callLine + 1), expectedLog);
    EXPECT_EQ(m_written, expectedWritten);
}

// The Fujitsu model, in position mode with a nonzero listen port, is answered after posting, and
// the answer is logged before the success line. A failed posting is still answered, with a
// different last character, but that answer is not logged. Blanks around the model are ignored.
// With listen port 0 nothing follows the call line on success, and neither other models nor
// separator mode are answered.
INSTANTIATE_TEST_SUITE_P(
    Parser, AnswerTest,
    testing::Values(AnswerCase{"FujitsuPosted", "富士通HMSI_V51", true, 1025, true, {"话单传送返回原语: R001001304201", "写入成功"}, {"R001001304201"}},
                    AnswerCase{"FujitsuFailed", "富士通HMSI_V51", true, 1025, false, {"计算话费出错!"}, {"R001001304202"}},
                    AnswerCase{"FujitsuModelWithBlanks", " 富士通HMSI_V51 ", true, 1, true, {"话单传送返回原语: R001001304201", "写入成功"},
                               {"R001001304201"}},
                    AnswerCase{"FujitsuWithoutListenPortPosted", "富士通HMSI_V51", true, 0, true, {}, {}},
                    AnswerCase{"FujitsuWithoutListenPortFailed", "富士通HMSI_V51", true, 0, false, {"计算话费出错!"}, {}},
                    AnswerCase{"OtherModelIsNotAnswered", "华为C08", true, 1025, true, {"写入成功"}, {}},
                    AnswerCase{"SeparatorModeIsNotAnswered", "富士通HMSI_V51", false, 1025, true, {"写入成功"}, {}}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST_F(ParserTest, AFullLogIsEmptiedBeforeTheNextRecord)
{
    int clears = 0;
    // Counts the cleared signals the log emits.
    QObject::connect(&m_log, &ServiceLog::cleared, [&clears] { ++clears; });
    for (int i = 0; i < 99; ++i)
        m_log.append(QString::number(i));
    parse(SeparatorExample(), SeparatorRecord());
    // 99 lines plus this record's two make 101, and the log was not emptied, because 99 lines was
    // not yet full.
    EXPECT_EQ(m_log.lines().size(), 101);
    EXPECT_EQ(clears, 0);
    // 101 lines now: the next record empties the log first.
    parse(SeparatorExample(), SeparatorRecord());
    EXPECT_EQ(clears, 1);
    // The log was emptied before the record, so only its two lines remain.
    EXPECT_EQ(m_log.lines().size(), 2);

    m_log.clear();
    for (int i = 0; i < 100; ++i)
        m_log.append(QString::number(i));
    parse(PositionExample(), PositionRecord());
    // A log of exactly 100 lines is emptied too, leaving the three lines of the position record.
    EXPECT_EQ(m_log.lines().size(), 3);
    EXPECT_EQ(m_log.lines()[0], U("接收到话单:") + PositionRecord());
}

} // namespace
