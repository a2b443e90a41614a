// The text rules the column rules count by, the acknowledgement sequence, the reading of the
// configuration's number columns and the configuration screen's test cut.

#include "CollectorTestSupport.h"

#include "RecordCutter.h"
#include "RecordText.h"
#include "ServiceSettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Int limits held as qint64 to fit the case table's fields, probing overflow at the extremes.
constexpr qint64 kMax = std::numeric_limits<int>::max();
constexpr qint64 kMin = std::numeric_limits<int>::min();

TEST(RecordText, CutCountsFromOneAndStopsAtTheEnd)
{
    const struct
    {
        qint64 p, n;
        const char *expected;
    } cases[] = {
        {1, 2, "ab"}, {0, 2, "ab"},  {-5, 2, "ab"},   {5, 10, "ef"}, {6, 1, "f"},       {7, 1, ""},     {2, 0, ""},
        {2, -1, ""},  {kMax, kMax, ""}, {1, kMax, "abcdef"}, {kMin, 3, "abc"}, {3, kMin, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Cut(u"abcdef", c.p, c.n), QString::fromUtf8(c.expected)) << c.p << ',' << c.n;
    }
}

TEST(RecordText, TrimRemovesBlanksAndControlCharactersOnly)
{
    // ASCII blanks and control characters are trimmed; the ideographic and no-break spaces and DEL
    // stay.
    EXPECT_EQ(TrimRecord(u"\t\r\n ab c\x01\x1f "), U("ab c"));
    EXPECT_EQ(TrimRecord(u"\u3000ab\u00a0"), U("\u3000ab\u00a0"));
    EXPECT_EQ(TrimRecord(u" \x7f "), U("\x7f"));
    EXPECT_EQ(TrimRecord(u"\r\n"), QString());
}

TEST(RecordText, NumbersAsThePbxWritesThem)
{
    const struct
    {
        const char16_t *text;
        std::optional<qint32> value;
    } cases[] = {
        {u"12", 12},         {u"  12", 12},          {u"12 ", std::nullopt}, {u"", std::nullopt},         {u" ", std::nullopt},
        {u"+5", 5},          {u"-5", -5},            {u"-", std::nullopt},   {u"1a", std::nullopt},       {u"0x1F", std::nullopt},
        {u"2147483647", 2147483647}, {u"2147483648", std::nullopt}, {u"-2147483648", std::numeric_limits<qint32>::min()},
        {u"\t5", std::nullopt}, {u"\uff11\uff12", std::nullopt}, {u"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadRecordNumber(c.text), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(RecordText, AcknowledgementSequence)
{
    const struct
    {
        const char *record;
        const char *sequence;
    } cases[] = {
        {"ABCDEFGH041xyz", "042"}, {"ABCDEFGH999", "1000"}, {"ABCDEFGH12X", "12X"}, {"ABCDEFGH099", "100"},
        {"ABCDEFGH5", "006"},      {"ABCDEFGH 9 Z", "010"}, {"ABCDEFGH\t7\r", "008"}, {"ABCDEFGH", ""},
        {"ABC", ""},               {"", ""},               {"ABCDEFGH 1X", "1X"},   {"ABCDEFGH-01", "000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AcknowledgementSequence(QString::fromUtf8(c.record)), QString::fromUtf8(c.sequence)) << c.record;
    // The sequence sits between the fixed prefix and suffix; an empty sequence leaves only the two
    // joined.
    EXPECT_EQ(TcpAcknowledgement(U("042")), QByteArray("R101001304201"));
    EXPECT_EQ(TcpAcknowledgement(QString()), QByteArray("R101001301"));
    EXPECT_EQ(SerialAnswer(U("1000"), true), U("R0010013100001"));
    // The flag picks the last two characters, "01" when true and "02" when false.
    EXPECT_EQ(SerialAnswer(U("12X"), false), U("R001001312X02"));
}

TEST(RecordText, TestLineTabsBecomeBlanks)
{
    // Each tab becomes one blank; runs are not collapsed.
    EXPECT_EQ(TestLineText(U("8201\t0208\t\t1 ")), U("8201 0208  1 "));
}

TEST(ServiceSettings, NumberColumnsReadAsIntegers)
{
    EXPECT_EQ(ReadIntColumn(QVariant()), 0);
    EXPECT_EQ(ReadIntColumn(QVariant(QStringLiteral("4.00"))), 4);
    EXPECT_EQ(ReadIntColumn(QVariant(QStringLiteral(" 12 "))), 12);
    EXPECT_EQ(ReadIntColumn(QVariant(QStringLiteral("abc"))), 0);
    EXPECT_EQ(ReadIntColumn(QVariant(99.0)), 99);
    EXPECT_EQ(ReadIntColumn(QVariant(qint64(1025))), 1025);
    // Null or unreadable values give 0, decimal text is cut to its integer, blanks are trimmed and
    // a value beyond int is clamped to its maximum.
    EXPECT_EQ(ReadIntColumn(QVariant(1e30)), std::numeric_limits<int>::max());
}

TEST(ScreenTest, PositionModeShowsWhatItCutWithoutReplacingOrFailing)
{
    ServiceSettings s = PositionExample();
    // Characters 17–19 of the trimmed record are " 77", giving the trunk "77".
    s.rule->zjx = 17, s.rule->zjxLen = 3;
    // Trimmed first; the start is shown as cut; the call time fails silently.
    const CutCall c = CutForScreenTest(*s.rule, QStringLiteral("0"), s.pbxModel,
                                       QStringLiteral("  8201 02087654321 772024/13/14 09:30:05 00:0X:41\r\n"));
    EXPECT_EQ(c.extension, U("8201"));
    EXPECT_EQ(c.number, U("02087654321 77"));
    EXPECT_EQ(c.trunk, U("77"));
    // The start is shown exactly as cut, even with month 13, and the bad call time leaves the
    // duration empty instead of throwing.
    EXPECT_EQ(c.start, U("2024-13-14 09:30:05"));
    EXPECT_EQ(c.end, U("-- ::"));
    EXPECT_EQ(c.duration, QString());

    const CutCall tcl = CutForScreenTest(*s.rule, QStringLiteral("0"), U("TCL "), QStringLiteral("8201FFFFFFFFFFFF"));
    EXPECT_EQ(tcl.extension, U("8201"));
    // For the model named "TCL " a number field of only F characters comes out empty.
    EXPECT_EQ(tcl.number, QString());
}

TEST(ScreenTest, SeparatorModeDiffersFromTheService)
{
    ServiceSettings s = SeparatorExample();
    s.rule->isFenGeFu = QStringLiteral("y");
    s.rule->edYLen = 1;
    s.rule->scLen = 3;
    // Three fields are enough, and pairs are not split.
    const CutCall c = CutForScreenTest(*s.rule, QStringLiteral("1"), s.pbxModel, QStringLiteral("ext=8201|num=0208|2024-05-14 09:30:05"));
    // In the screen's separator mode "ext=8201" is kept whole rather than split at the equals
    // sign.
    EXPECT_EQ(c.extension, U("ext=8201"));
    EXPECT_EQ(c.number, U("num=0208"));
    EXPECT_EQ(c.duration, U("2024-05-14 09:30:05"));
    // The call time is read from the field as it stands, blanks included.
    s.rule->scFrom = 2;
    EXPECT_THROW(CutForScreenTest(*s.rule, QStringLiteral("1"), s.pbxModel, QStringLiteral("8201|0208| 00:0141")), RecordCutError);
    EXPECT_EQ(CutForScreenTest(*s.rule, QStringLiteral("1"), s.pbxModel, QStringLiteral("8201|0208|00:0141")).duration, U("101"));
    s.rule->scLen = 4;
    EXPECT_THROW(CutForScreenTest(*s.rule, QStringLiteral("1"), s.pbxModel, QStringLiteral("8201|0208|00:0141")), RecordCutError);
}

} // namespace
