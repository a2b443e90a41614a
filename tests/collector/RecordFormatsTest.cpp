// The optional reading formats of a column rule: date-time patterns completed from the arrival
// time, duration formats, quoted CSV, the checks on save, and how the parser skips header
// lines and records that the filter does not take.

#include "CollectorTestSupport.h"

#include "RecordFormats.h"
#include "RecordParser.h"
#include "db/DbError.h"
#include "RecordText.h"
#include "ServiceLog.h"

#include <gtest/gtest.h>

namespace {

// Fixed arrival time (2026-03-01 00:10:30, a common year) that completes patterns lacking a year
// or date; ten minutes past midnight on 1 March lets both "the year before" and "the day before"
// cases land on either side of it.
const QDateTime kArrived(QDate(2026, 3, 1), QTime(0, 10, 30));

struct TimeCase
{
    const char *pattern;
    const char *text;
    const char *expected;  // nullptr: does not read
};

class TimePatternTest : public testing::TestWithParam<TimeCase>
{
};

// Each case parses the pattern first, then reads the text against kArrived and compares the
// completed "yyyy-MM-dd HH:mm:ss" text, or checks the read is refused.
TEST_P(TimePatternTest, ReadsOrRefuses)
{
    const TimeCase &c = GetParam();
    const auto pattern = TimePattern::parse(QString::fromUtf8(c.pattern));
    // ASSERT stops the case when the pattern itself is refused, so a bad pattern shows as its own
    // failure instead of a misleading read failure.
    ASSERT_TRUE(pattern) << c.pattern;
    const auto read = pattern->read(QString::fromUtf8(c.text), kArrived);
    if (!c.expected) {
        // gtest evaluates the streamed message only when the expectation fails, that is only when
        // read holds a value, so dereferencing read here cannot touch an empty optional.
        EXPECT_FALSE(read) << c.text << " read as " << read->text().toStdString();
        return;
    }
    ASSERT_TRUE(read) << c.pattern << " / " << c.text;
    EXPECT_EQ(read->text(), QString::fromUtf8(c.expected));
}

// Cases are named by index because gtest parameter names allow only letters, digits and
// underscores, and the patterns hold slashes and blanks. Worked years: "03/01 00:10" is 00:10:00,
// before the 00:10:30 arrival, so 2026; "03/01 00:11" lies after it, so 2025; "23:55:00" on the
// arrival's day lies ahead, so the day before, 2026-02-28.
INSTANTIATE_TEST_SUITE_P(
    Formats, TimePatternTest,
    testing::Values(
        // 12-hour clock, two-digit year, no seconds: 00, never the seconds of the arrival.
        TimeCase{"MM/DD/YY hh:mmA", "01/02/02 01:07PM", "2002-01-02 13:07:00"},
        TimeCase{"MM/DD/YY hh:mmA", "01/02/02 12:07AM", "2002-01-02 00:07:00"},
        TimeCase{"MM/DD/YY hh:mmA", "01/02/02 12:07PM", "2002-01-02 12:07:00"},
        TimeCase{"MM/DD/YY hh:mmA", "12/31/98  1:04PM", "1998-12-31 13:04:00"},
        TimeCase{"MM/DD/YY hh:mmA", "01/02/02 13:07PM", nullptr},
        TimeCase{"MM/DD/YY hh:mmA", "01/02/02 01:07", nullptr},
        TimeCase{"DD.MM.YY HH:mm:ss", "24.12.25 18:05:09", "2025-12-24 18:05:09"},
        TimeCase{"yyyy/MM/dd HH:mm:ss", "2008/06/26 10:27:44", "2008-06-26 10:27:44"},
        TimeCase{"yyyy/MM/dd HH:mm:ss", "2008-06-26 10:27:44", nullptr},
        TimeCase{"yyyy/MM/dd HH:mm:ss", "2008/06/26 10:27:44x", nullptr},
        TimeCase{"yyyy/MM/dd HH:mm:ss", "2008/02/30 10:27:44", nullptr},
        // No year: this year, unless that lies after the arrival (then the year before).
        TimeCase{"MM/dd HH:mm", "02/28 23:59", "2026-02-28 23:59:00"},
        TimeCase{"MM/dd HH:mm", "03/01 00:10", "2026-03-01 00:10:00"},
        TimeCase{"MM/dd HH:mm", "03/01 00:11", "2025-03-01 00:11:00"},
        TimeCase{"MM/dd HH:mm", "12/31 23:00", "2025-12-31 23:00:00"},
        // 29 February without a year, arriving in a common year: the last leap year.
        TimeCase{"MM/dd HH:mm:ss", "02/29 08:00:00", "2024-02-29 08:00:00"},
        // No date at all: the arrival's day, or the day before when that lies ahead.
        TimeCase{"HH:mm:ss", "00:05:00", "2026-03-01 00:05:00"},
        TimeCase{"HH:mm:ss", "23:55:00", "2026-02-28 23:55:00"},
        TimeCase{"HH:mm", "24:00", nullptr}),
    [](const testing::TestParamInfo<TimeCase> &info) { return "Case" + std::to_string(info.index); });

// The expected text comes from Qt's own UTC-to-local conversion, so the test holds whatever time
// zone the machine is set to.
TEST(TimePatternEpoch, SecondsSince1970InUtcAreShownInLocalTime)
{
    const auto pattern = TimePattern::parse(QStringLiteral("epoch"));
    ASSERT_TRUE(pattern);
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1234567890, Qt::UTC).toLocalTime();
    const auto read = pattern->read(QStringLiteral("1234567890"), kArrived);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_FALSE(pattern->read(QStringLiteral("12345x"), kArrived));
    EXPECT_FALSE(pattern->read(QString(), kArrived));
}

TEST(TimePatternParse, RefusesWhatIsNoPattern)
{
    // Every refused pattern must also fill the reason text, so the settings screen always has
    // something to show; the list covers an empty pattern, a date with no time, a field given
    // twice and fields the parser does not accept.
    for (const char *bad : {"", "MM/dd", "HH:mm:ss:SS", "yyyy HH:mm", "MM HH:mm", "HH:mm HH", "yy yyyy MM/dd HH:mm"}) {
        QString why;
        EXPECT_FALSE(TimePattern::parse(QString::fromUtf8(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
}

TEST(DurationFormat, ReadsTheWholeFieldOrNothing)
{
    struct Case
    {
        const char *text, *format;
        std::optional<qint64> seconds;
    };
    // Worked values: "1:02:03" as hh:mm:ss is 3600+120+3 = 3723; "tenths" counts six seconds each,
    // so 12 gives 72; "hmmt" needs exactly four digits, h, mm and tenths, so "0012" is 0 h, 1 min,
    // 2 tenths = 72 and "1000" is 3600; "0605" fails on 60 minutes. Literal text such as "S=" must
    // match case and all; blanks around the whole field are allowed, but any other leftover
    // character refuses the field.
    const Case cases[] = {
        {"725", "s", 725},           {" 44 ", "s", 44},              {"44s", "s", {}},
        {"00:00:44", "s", {}},       {"00:00:44", "hh:mm:ss", 44},   {"1:02:03", "hh:mm:ss", 3723},
        {"00:60:00", "hh:mm:ss", {}}, {"00:12'05", "hh:mm'ss", 725}, {"00:12:05", "hh:mm'ss", {}},
        {"12", "tenths", 72},        {"1.2", "tenths", {}},          {"0012", "hmmt", 72},
        {"1000", "hmmt", 3600},      {"0605", "hmmt", {}},           {"12", "hmmt", {}},
        {"", "s", {}},               {"5", "minutes", {}},           {"S=226", "S=s", 226},
        {" S=0 ", "S=s", 0},         {"226", "S=s", {}},             {"S=", "S=s", {}},
        {"S=22.6", "S=s", {}},       {"s=226", "S=s", {}},
    };
    // ReadDuration yields an optional second count; an empty expectation compares equal only to a
    // refused read.
    for (const Case &c : cases)
        EXPECT_EQ(ReadDuration(QString::fromUtf8(c.text), QString::fromUtf8(c.format)), c.seconds) << c.text << " as " << c.format;
}

TEST(CsvRecord, QuotedFieldsKeepSeparatorsAndEmptyFieldsStay)
{
    struct Case
    {
        const char *text;
        QStringList fields;
    };
    // Quoted fields keep commas, a doubled quote becomes one quote, quotes inside a field are
    // dropped ("Bob" <201> gives Bob <201>), a trailing separator adds an empty last field and an
    // empty line is one empty field.
    const Case cases[] = {
        {"a,b,c", {U("a"), U("b"), U("c")}},
        {"\"a,1\",\"\",c", {U("a,1"), QString(), U("c")}},
        {"a,,c,", {U("a"), QString(), U("c"), QString()}},
        {"\"say \"\"hi\"\"\",2", {U("say \"hi\""), U("2")}},
        {"\"Bob\" <201>,201", {U("Bob <201>"), U("201")}},
        {"", {QString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitCsvRecord(QString::fromUtf8(c.text), QStringLiteral(",")), c.fields) << c.text;
    // The separator is a parameter, so a semicolon splits and quotes in the same way.
    EXPECT_EQ(SplitCsvRecord(QStringLiteral("a;\"b;c\""), QStringLiteral(";")), (QStringList{U("a"), U("b;c")}));
}

TEST(RuleFormatCheck, NamesTheFaultyField)
{
    struct Case
    {
        // Each case starts from a default RuleFormats and changes only what it tests, so a fault
        // can be tied to that one setting.
        void (*change)(RuleFormats &);
        // Passed as CheckRuleFormats' second argument; the cases show CSV refused and a filter
        // field length demanded only when it is true.
        bool positions;
        // Substring of the fault message: 时间格式 time format, 通话时长格式 duration format, 过滤条件 filter
        // condition, 过滤字段 filter field, 过滤字段的长度 its length, 过滤模式 filter pattern.
        const char *mentions;  // nullptr: sound
    };
    const Case cases[] = {
        {[](RuleFormats &) {}, true, nullptr},
        {[](RuleFormats &f) { f.timeFormat = QStringLiteral("MM/dd/yy hh:mmA"); }, true, nullptr},
        {[](RuleFormats &f) { f.timeFormat = QStringLiteral("MM/dd/yy qq"); }, true, "时间格式"},
        {[](RuleFormats &f) { f.durationFormat = QStringLiteral("mm"); }, false, "通话时长格式"},
        {[](RuleFormats &f) { f.csv = true; }, true, "CSV"},
        {[](RuleFormats &f) { f.filterOp = QStringLiteral("=="); }, false, "过滤条件"},
        {[](RuleFormats &f) { f.filterOp = QStringLiteral("="); }, false, "过滤字段"},
        {[](RuleFormats &f) { f.filterOp = QStringLiteral("="), f.filterField = 3; }, true, "过滤字段的长度"},
        {[](RuleFormats &f) { f.filterOp = QStringLiteral("~"), f.filterField = 3, f.filterValue = QStringLiteral("(O"); }, false, "过滤模式"},
        {[](RuleFormats &f) { f.filterOp = QStringLiteral("!~"), f.filterField = 3, f.filterValue = QStringLiteral("<I>.*"); }, false, nullptr},
    };
    for (const Case &c : cases) {
        RuleFormats f;
        c.change(f);
        // An empty string means sound; matching only a substring leaves the rest of the message
        // free to change.
        const QString fault = CheckRuleFormats(f, c.positions);
        if (!c.mentions)
            EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        else
            EXPECT_TRUE(fault.contains(QString::fromUtf8(c.mentions))) << c.mentions << ": " << fault.toStdString();
    }
}

TEST(RuleFilter, TakesByValueOrPattern)
{
    RuleFormats f;
    f.filterField = 1;
    f.filterOp = QStringLiteral("=");
    f.filterValue = QStringLiteral("O");
    // "=" compares the item after trimming, so " O " equals "O".
    EXPECT_TRUE(FilterTakes(f, U(" O ")));
    EXPECT_FALSE(FilterTakes(f, U("I")));
    EXPECT_FALSE(FilterTakes(f, std::nullopt));
    f.filterOp = QStringLiteral("!~");
    f.filterValue = QStringLiteral("<I>.*");
    // "!~" takes any item the pattern does not match.
    EXPECT_TRUE(FilterTakes(f, U("0123456")));
    EXPECT_FALSE(FilterTakes(f, U("<I>0123456")));
    // A missing item is never taken, whatever the condition.
    EXPECT_FALSE(FilterTakes(f, std::nullopt));
    f.filterOp = QStringLiteral("~");
    f.filterValue = QStringLiteral("O|T");
    EXPECT_TRUE(FilterTakes(f, U("T")));
    // "OT" is refused by "O|T", so the pattern must match the whole item, not a part of it.
    EXPECT_FALSE(FilterTakes(f, U("OT")));
}

class FormatParserTest : public testing::Test
{
protected:
    ParseResult parse(RecordParser &parser, const QString &text) { return parser.ParseRecord(text); }

    // Builds a parser whose posting callback records each call as
    // "extension|number|start|duration" in m_posted and reports a default Result, whose writer
    // keeps every answer in m_written and reports success, and whose clock is fixed at 2026-03-01
    // 12:00:30.
    RecordParser parser(const ServiceSettings &s)
    {
        return RecordParser(
            s, m_log,
            [this](const CallToRate &call) {
                // One joined string per call lets a single QStringList comparison check four
                // fields at once.
                m_posted.append(call.extension + u'|' + call.number + u'|' + call.start + u'|' + QString::number(call.duration));
                return CollectionPoster::Result{};
            },
            [this](const QByteArray &bytes) {
                m_written.append(QString::fromLatin1(bytes));
                return true;
            },
            [] { return QDateTime(QDate(2026, 3, 1), QTime(12, 0, 30)); });
    }

    ServiceLog m_log;
    QStringList m_posted;
    QStringList m_written;
};

// Internal calls pass like filtered records: marked by the PBX, or dialled to one of the
// hotel's extensions; the dialled number of a call loses the separators printed in it.
TEST_F(FormatParserTest, InternalCallsAreSkippedAndNumbersKeepTheirDigits)
{
    // Field 6 holding "1" marks an internal call; the same record with "0" there is posted.
    ServiceSettings s = SeparatorExample();
    s.rule->formats.internalField = 6;
    s.rule->formats.internalValue = QStringLiteral("1");
    RecordParser p = parser(s);
    p.setExtensionCheck([](const QString &number) { return number == QStringLiteral("8202"); });
    const ParseResult marked = p.ParseRecord(U("8201|8202|2024-05-14 09:30:05|x|161|1"));
    EXPECT_EQ(marked.outcome, ParseResult::Outcome::Skipped);
    EXPECT_FALSE(marked.skipReason.isEmpty());
    // Not asked for: calls to an extension are billed as before.
    EXPECT_EQ(p.ParseRecord(U("8201|8202|2024-05-14 09:30:05|x|161|0")).outcome, ParseResult::Outcome::Posted);

    // q is built from the changed settings, so p's behaviour above is unaffected.
    s.rule->formats.skipExtensions = true;
    RecordParser q = parser(s);
    q.setExtensionCheck([](const QString &number) { return number == QStringLiteral("8202"); });
    EXPECT_EQ(q.ParseRecord(U("8201|8202|2024-05-14 09:31:05|x|161|0")).outcome, ParseResult::Outcome::Skipped);
    EXPECT_EQ(m_log.lines().last(), U("跳过内部通话: 8201|8202|2024-05-14 09:31:05|x|161|0"));
    EXPECT_EQ(q.ParseRecord(U("8201|+1 952-474.1742|2024-05-14 09:32:05|x|161|0")).outcome, ParseResult::Outcome::Posted);
    EXPECT_EQ(q.ParseRecord(U("8201|(020) 8765/4321|2024-05-14 09:33:05|x|161|0")).outcome, ParseResult::Outcome::Posted);
    // mid(1) drops the call p posted earlier; the dialled numbers keep only digits and the leading
    // plus, so "+1 952-474.1742" becomes "+19524741742".
    EXPECT_EQ(m_posted.mid(1), (QStringList{U("8201|+19524741742|2024-05-14 09:32:05|161"), U("8201|02087654321|2024-05-14 09:33:05|161")}));

    // The database does not answer the question: the record fails as a posting would, and is kept.
    q.setExtensionCheck([](const QString &) -> bool {
        throw DbError(QStringLiteral("looking up an extension"), QStringLiteral("server closed the connection"));
    });
    EXPECT_EQ(q.ParseRecord(U("8201|8999|2024-05-14 09:34:05|x|161|0")).outcome, ParseResult::Outcome::PostFailed);
    EXPECT_EQ(m_posted.size(), 3);
}

TEST_F(FormatParserTest, HeaderLinesAndFilteredRecordsPassQuietly)
{
    // CSV with commas, one header line skipped, and only records whose sixth field is "O" taken.
    ServiceSettings s = SeparatorExample();
    s.rule->formats.csv = true;
    s.rule->fenGeFu = QStringLiteral(",");
    s.rule->formats.skipLines = 1;
    s.rule->formats.filterField = 6;
    s.rule->formats.filterOp = QStringLiteral("=");
    s.rule->formats.filterValue = QStringLiteral("O");
    RecordParser p = parser(s);
    EXPECT_EQ(p.ParseRecord(U("ext,num,start,end,dur,dir")).outcome, ParseResult::Outcome::Skipped);
    // The quoted "0208,7" stays one field, so the direction is still field 6.
    EXPECT_EQ(p.ParseRecord(U("8201,\"0208,7\",2024-05-14 09:30:05,,161,I")).outcome, ParseResult::Outcome::Skipped);
    // Too few fields for the filter: not a call record.
    EXPECT_EQ(p.ParseRecord(U("NO ANSWER")).outcome, ParseResult::Outcome::Skipped);
    EXPECT_EQ(p.ParseRecord(U("8201,\"0208,7\",2024-05-14 09:30:05,,161,O")).outcome, ParseResult::Outcome::Posted);
    // With no extension check set, the number is posted as printed, comma included.
    EXPECT_EQ(m_posted, QStringList{U("8201|0208,7|2024-05-14 09:30:05|161")});
    EXPECT_EQ(m_log.lines().mid(0, 3), (QStringList{U("跳过表头: ext,num,start,end,dur,dir"),
                                                    U("跳过话单: 8201,\"0208,7\",2024-05-14 09:30:05,,161,I"), U("跳过话单: NO ANSWER")}));

    // A kept record taken again right after the start is no header line.
    RecordParser fresh = parser(s);
    EXPECT_EQ(fresh.ParseRecord(U("8202,0208,2024-05-14 09:30:05,,161,O"), false).outcome, ParseResult::Outcome::Posted);
    // This line is skipped whichever way the header count stands, since its sixth field "dir"
    // fails the filter.
    EXPECT_EQ(fresh.ParseRecord(U("ext,num,start,end,dur,dir")).outcome, ParseResult::Outcome::Skipped);
}

TEST_F(FormatParserTest, FilteredRecordIsAnsweredWhereTheModelExpectsAnAnswer)
{
    ServiceSettings s = PositionExample();
    s.pbxModel = U("富士通HMSI_V51");
    s.listenPort = 1;
    s.rule->formats.filterField = 6;
    // In position mode field 6 length 3 of "8201 <I>87654321…" is "<I>": characters 1–4 are 8201,
    // 5 is the blank, 6–8 are <I>.
    s.rule->formats.filterLen = 3;
    s.rule->formats.filterOp = QStringLiteral("!=");
    s.rule->formats.filterValue = QStringLiteral("<I>");
    RecordParser p = parser(s);
    EXPECT_EQ(p.ParseRecord(U("8201 <I>87654321   2024/05/14 09:30:05 00:02:41")).outcome, ParseResult::Outcome::Skipped);
    EXPECT_TRUE(m_posted.isEmpty());
    // The filtered record still gets its one written answer, though nothing is posted.
    EXPECT_EQ(m_written.size(), 1);
    EXPECT_EQ(p.ParseRecord(PositionRecord()).outcome, ParseResult::Outcome::Posted);
    EXPECT_EQ(m_posted.size(), 1);
}

TEST_F(FormatParserTest, PrintedEndTimeGivesTheStartAndBadFormatsAreErrors)
{
    ServiceSettings s = SeparatorExample();
    s.rule->edYLen = 0;
    s.rule->formats.timeFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
    // The printed time is the end; the start is derived as 09:32:46 minus 00:02:41 (161 s) =
    // 09:30:05.
    s.rule->formats.timeIsEnd = true;
    s.rule->formats.durationFormat = QStringLiteral("hh:mm:ss");
    RecordParser p = parser(s);
    const ParseResult r = p.ParseRecord(U("8201|02087654321|2024/05/14 09:32:46|x|00:02:41"));
    EXPECT_EQ(r.call.end, U("2024-05-14 09:32:46"));
    EXPECT_EQ(m_posted, QStringList{U("8201|02087654321|2024-05-14 09:30:05|161")});
    // Leading digits are no duration; a time that does not match its pattern is no time.
    EXPECT_THROW(p.ParseRecord(U("8201|02087654321|2024/05/14 09:32:46|x|00:02:41x")), RecordCutError);
    EXPECT_THROW(p.ParseRecord(U("8201|02087654321|2024-05-14 09:32:46|x|00:02:41")), RecordCutError);
    // Both malformed records throw instead of being skipped, and neither reaches the poster.
    EXPECT_EQ(m_posted.size(), 1);
}

TEST_F(FormatParserTest, PositionModeReadsOneTimeItem)
{
    ServiceSettings s = PositionExample();
    s.rule->stY = 20, s.rule->stYLen = 19;
    s.rule->scFrom = 1, s.rule->sc = 40, s.rule->scLen = 8;
    s.rule->formats.timeFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
    s.rule->formats.durationFormat = QStringLiteral("hh:mm:ss");
    RecordParser p = parser(s);
    const ParseResult r = p.ParseRecord(PositionRecord());
    EXPECT_EQ(r.call.end, U("2024-05-14 09:32:46"));
    // End and start differ by the 161-second duration read as hh:mm:ss, so 09:30:05 plus 161 s
    // gives 09:32:46.
    EXPECT_EQ(m_posted, QStringList{U("8201|02087654321|2024-05-14 09:30:05|161")});
}

} // namespace
