/*
 * Pins down how SplitCodeList cuts a stored list of dial codes into items, and how TrimmedNumber
 * trims a dialled number. Each split case gives a text and the exact list it must yield. The cases
 * cover blank and semicolon separators, quoting with doubled quotes, and the one place where an
 * empty item appears. Two plain tests cover a NUL character inside the text and which characters
 * trimming removes.
 */
#include "Tariff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SplitCase
{
    const char16_t *text;
    // The expected items in order; an empty vector means the text must yield no items at all.
    std::vector<const char16_t *> items;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << '[' << QString::fromUtf16(c.text).toStdString() << ']';
}

class CodeListSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(CodeListSplit, YieldsTheStoredItems)
{
    const SplitCase &c = GetParam();
    QStringList expected;
    for (const char16_t *item : c.items)
        expected.append(QString::fromUtf16(item));
    // The text goes into the failure message because the parameter list alone does not show which
    // row failed.
    EXPECT_EQ(SplitCodeList(QString::fromUtf16(c.text)), expected) << QString::fromUtf16(c.text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CodeListSplit,
    testing::Values(
        // As the tariff dialog stores it: every line closed by a semicolon.
        SplitCase{u"0755;0756;", {u"0755", u"0756", u""}},
        SplitCase{u"0755 0756", {u"0755", u"0756"}},
        SplitCase{u"0755;0756", {u"0755", u"0756"}},
        SplitCase{u"", {}},
        SplitCase{u"   ", {}},
        SplitCase{u";", {u"", u""}},
        SplitCase{u"0755;;0756", {u"0755", u"", u"0756"}},
        // A semicolon followed by blanks is not the last character: no empty item.
        SplitCase{u"  0755 ;  0756 ; ", {u"0755", u"0756"}},
        SplitCase{u"0755;\n", {u"0755"}},
        SplitCase{u"0755\r\n0756\r\n", {u"0755", u"0756"}},
        SplitCase{u"\t0755", {u"0755"}},
        SplitCase{u"*#;12*;", {u"*#", u"12*", u""}},
        SplitCase{u"\"07 55\";0756", {u"07 55", u"0756"}},
        SplitCase{u"\"07;55\"", {u"07;55"}},
        SplitCase{u"\"a\"\"b\";", {u"a\"b", u""}},
        SplitCase{u"\"\"", {u""}},
        SplitCase{u"\"\";0755", {u"", u"0755"}},
        SplitCase{u"\"unclosed 1", {u"unclosed 1"}},
        SplitCase{u"\"ab\"cd", {u"ab", u"cd"}},
        SplitCase{u"ab\"cd\"", {u"ab\"cd\""}}));

TEST(CodeListSplit, NulCharacterEndsTheList)
{
    QString text = QStringLiteral("0755;0756");
    // Index 4 is the semicolon; the NUL replacing it must end the list there, so "0756" after it
    // is dropped.
    text[4] = QChar(u'\0');
    EXPECT_EQ(SplitCodeList(text), QStringList{QStringLiteral("0755")});
}

TEST(CodeListSplit, TrimmedNumberCutsBlanksAndControlsOnly)
{
    // Leading and trailing blanks and controls go, including CR/LF, but an inner blank stays,
    // because trimming touches only the ends.
    EXPECT_EQ(TrimmedNumber(u" \t02087654321\r\n").toString(), QStringLiteral("02087654321"));
    EXPECT_EQ(TrimmedNumber(u"0208 7654").toString(), QStringLiteral("0208 7654"));
    // An ideographic space is no control character: the rules see it.
    EXPECT_EQ(TrimmedNumber(u"\u30000208").toString(), QStringLiteral("\u30000208"));
    // Blank-only input trims to empty.
    EXPECT_TRUE(TrimmedNumber(u"  ").isEmpty());
}

} // namespace
