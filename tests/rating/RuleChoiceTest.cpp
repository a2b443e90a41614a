/*
 * Fixes, case by case, which tariff rule a dialled number selects, and requires FindRuleByScan and
 * RuleIndex to agree on it. Each ChoiceCase holds rules already in matching order, a number and
 * the expected rule name, empty for none. The scan returns an index or a negative value and the
 * index returns a pointer or null; both are turned into a name for comparison. The cases cover
 * exact against prefix matching, carrier order, codes whose length differs from the prefix length,
 * empty and quoted items in the code list, and ties.
 */
#include "RuleIndex.h"
#include "Tariff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ChoiceCase
{
    const char *what;
    QList<TariffRule> rules;  // in matching order
    QString number;
    QString expected;         // rule name, empty = no rule
};

// GoogleTest calls this to show a parameter, so failures print the case's description rather than
// raw bytes.
void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.what;
}

// Every rule here is given a name so that expected results can refer to it.
TariffRule Rule(const char16_t *name, const char16_t *gsId, const char16_t *manner, qint32 touC,
                const char16_t *codes)
{
    return MatchRule(QString::fromUtf16(gsId), QString::fromUtf16(manner), touC, QString::fromUtf16(codes),
                     QString::fromUtf16(name));
}

std::vector<ChoiceCase> Cases()
{
    // Carrier 1's rules in descending prefix length: exact number first, then three-digit and
    // one-digit prefixes.
    const QList<TariffRule> sameCarrier = {
        Rule(u"exact", u"1", u"1", 11, u"02087654321;"),
        Rule(u"prefix3", u"1", u"2", 3, u"020;010;"),
        Rule(u"prefix1", u"1", u"2", 1, u"0;"),
    };
    const QList<TariffRule> twoCarriers = {
        Rule(u"c1-prefix1", u"1", u"2", 1, u"0;"),
        Rule(u"c2-exact", u"2", u"1", 11, u"01012345678;"),
        Rule(u"c2-mobile", u"2", u"2", 2, u"13;"),
    };
    // Prefix lengths that differ from their code lengths: 4 against "010", and 3 against "0755".
    const QList<TariffRule> lengthMismatch = {
        Rule(u"touc4-code010", u"1", u"2", 4, u"010;"),
        Rule(u"touc3-code0755", u"1", u"2", 3, u"0755;"),
    };
    // The trailing ';' leaves an empty item after "0755"; with prefix length 0 the empty prefix
    // equals it, so this rule covers every number. emptyNoTrailing's list has no empty item, so
    // its first rule covers nothing.
    const QList<TariffRule> emptyFirstLine = {
        Rule(u"touc0-empty-item", u"1", u"2", 0, u"0755;"),
        Rule(u"later", u"1", u"2", 4, u"0755;"),
    };
    const QList<TariffRule> emptyNoTrailing = {
        Rule(u"touc0-no-empty-item", u"1", u"2", 0, u"0755 0756"),
        Rule(u"later", u"1", u"2", 4, u"0755;"),
    };
    // Matching kinds other than "1" and "2": empty and "x" behave as prefix matching, while the
    // "1" rule compares whole numbers whatever its prefix length.
    const QList<TariffRule> oddMannerValues = {
        Rule(u"manner-empty", u"1", u"", 3, u"021;"),
        Rule(u"manner-x", u"1", u"x", 3, u"022;"),
        Rule(u"manner-1-with-empty-item", u"1", u"1", 0, u"023;"),
    };
    // Equal carrier, kind and prefix length; only row order separates these two rules.
    const QList<TariffRule> ties = {
        Rule(u"first-of-tie", u"1", u"2", 3, u"010;"),
        Rule(u"second-of-tie", u"1", u"2", 3, u"010;020;"),
    };
    // The quoted list yields the codes 0755 1 (with its blank) and 8"0 (the doubled quote read as
    // one), plus a trailing empty item. The negative-length rules compare the empty prefix with
    // their items, and only the second rule has an empty item.
    const QList<TariffRule> quoted = {
        Rule(u"quoted", u"1", u"1", 6, u"\"0755 1\";\"8\"\"0\";"),
        Rule(u"negative-touc", u"1", u"2", -3, u"9"),
        Rule(u"negative-touc-empty-item", u"2", u"2", -3, u"8;"),
    };
    return {
        {"exact-number rule before prefix rule of its carrier", sameCarrier, QStringLiteral("02087654321"),
         QStringLiteral("exact")},
        {"3-digit prefix before 1-digit prefix", sameCarrier, QStringLiteral("02000000000"),
         QStringLiteral("prefix3")},
        {"1-digit prefix when no longer prefix matches", sameCarrier, QStringLiteral("07551234567"),
         QStringLiteral("prefix1")},
        {"number trimmed of blanks and controls", sameCarrier, QStringLiteral(" \t02087654321\r\n"),
         QStringLiteral("exact")},
        {"exact rule wants the whole number", sameCarrier, QStringLiteral("020876543210"), QStringLiteral("prefix3")},
        {"no rule covers the number", sameCarrier, QStringLiteral("13800138000"), QString()},
        {"carrier 1 short prefix before carrier 2 exact number", twoCarriers, QStringLiteral("01012345678"),
         QStringLiteral("c1-prefix1")},
        {"carrier 2 when carrier 1 has nothing", twoCarriers, QStringLiteral("13912345678"),
         QStringLiteral("c2-mobile")},
        {"4 characters never equal a 3-character code", lengthMismatch, QStringLiteral("01012345678"), QString()},
        {"a number shorter than the prefix length is compared whole", lengthMismatch, QStringLiteral("010"),
         QStringLiteral("touc4-code010")},
        {"a code longer than the prefix length never matches", lengthMismatch, QStringLiteral("07551234567"),
         QString()},
        {"prefix length 0 with an empty item covers every number", emptyFirstLine, QStringLiteral("07551234567"),
         QStringLiteral("touc0-empty-item")},
        {"prefix length 0 without an empty item covers nothing", emptyNoTrailing, QStringLiteral("07551234567"),
         QStringLiteral("later")},
        {"empty matching kind is prefix matching", oddMannerValues, QStringLiteral("02166668888"),
         QStringLiteral("manner-empty")},
        {"unknown matching kind is prefix matching", oddMannerValues, QStringLiteral("02266668888"),
         QStringLiteral("manner-x")},
        {"whole-number rule ignores its prefix length", oddMannerValues, QStringLiteral("023"),
         QStringLiteral("manner-1-with-empty-item")},
        {"whole-number rule's empty item covers no number", oddMannerValues, QStringLiteral("0231"), QString()},
        {"equal sort keys: the earlier row wins", ties, QStringLiteral("0101234"), QStringLiteral("first-of-tie")},
        {"equal sort keys: the later row where only it matches", ties, QStringLiteral("0201234"),
         QStringLiteral("second-of-tie")},
        {"quoted code holding a blank", quoted, QStringLiteral("0755 1"), QStringLiteral("quoted")},
        {"doubled quote inside a quoted code", quoted, QStringLiteral("8\"0"), QStringLiteral("quoted")},
        {"negative prefix length compares the empty text", quoted, QStringLiteral("9"),
         QStringLiteral("negative-touc-empty-item")},
    };
}

class RuleChoice : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P(RuleChoice, ScanAndIndexPickTheSameRule)
{
    const ChoiceCase &c = GetParam();
    const qsizetype scanned = FindRuleByScan(c.rules, c.number);
    // Each matcher's answer is turned into a rule name, and the message says whether the scan or
    // the index went wrong.
    EXPECT_EQ(scanned >= 0 ? c.rules[scanned].ruleName : QString(), c.expected) << "scan";

    const RuleIndex index(c.rules);
    const TariffRule *indexed = index.match(c.number);
    EXPECT_EQ(indexed ? indexed->ruleName : QString(), c.expected) << "index";
}

INSTANTIATE_TEST_SUITE_P(Tariffs, RuleChoice, testing::ValuesIn(Cases()));

// The first rule's list has no trailing ';', so only the second rule has an empty item; an empty
// number, or one of blanks that trimming empties, selects rule 1.
TEST(RuleChoice, EmptyNumberMatchesTheFirstRuleWithAnEmptyItem)
{
    // Posting never rates an empty number; this only pins down that both matchers agree on it.
    const QList<TariffRule> rules = {
        Rule(u"no-empty-item", u"1", u"2", 3, u"010"),
        Rule(u"empty-item", u"1", u"2", 3, u"020;"),
    };
    EXPECT_EQ(FindRuleByScan(rules, u""), 1);
    EXPECT_EQ(RuleIndex(rules).find(u"  "), 1);
}

} // namespace
