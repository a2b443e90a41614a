#include "RuleIndex.h"
#include "Tariff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Random tariffs drawn from a small alphabet so that codes collide, numbers hit several rules
// at once, and every odd shape of stored code list turns up: empty items, quoted items, codes
// whose length differs from the prefix length, prefix length 0 or negative, matching kinds
// other than "1" and "2", rules equal in every sort key.
class TariffGenerator
{
public:
    explicit TariffGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    QList<TariffRule> tariff()
    {
        QList<TariffRule> rules;
        const int count = pick(1, 12);
        for (int i = 0; i < count; ++i)
            rules.append(rule(i));
        if (chance(0.7)) {
            // The database's matching order; rows equal in all three keys keep their order.
            std::stable_sort(rules.begin(), rules.end(), [](const TariffRule &a, const TariffRule &b) {
                if (a.gsId != b.gsId)
                    return a.gsId < b.gsId;
                if (a.telManner != b.telManner)
                    return a.telManner < b.telManner;
                return a.telTouC > b.telTouC;
            });
        }
        return rules;
    }

    QString number(const QList<TariffRule> &rules)
    {
        QString n;
        if (chance(0.6) && !rules.isEmpty()) {
            // Start from a code of some rule, so that matches are common.
            const TariffRule &r = rules[pick(0, int(rules.size()) - 1)];
            const QStringList codes = SplitCodeList(r.telCode);
            if (!codes.isEmpty())
                n = codes[pick(0, int(codes.size()) - 1)];
            if (chance(0.6))
                n += code(pick(0, 4));
        } else {
            n = code(pick(0, 7));
        }
        if (chance(0.2))
            n.prepend(QStringLiteral(" \t"));
        if (chance(0.2))
            n.append(QStringLiteral("\r\n "));
        return n;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    QString code(int length)
    {
        static const char16_t alphabet[] = u"0123#*";
        QString c;
        for (int i = 0; i < length; ++i)
            c.append(QChar(alphabet[pick(0, 5)]));
        return c;
    }

    TariffRule rule(int serial)
    {
        static const char16_t *const manners[] = {u"1", u"2", u"2", u"", u"x"};
        TariffRule r;
        r.gsId = QString::number(pick(1, 3));
        r.telManner = QString::fromUtf16(manners[pick(0, 4)]);
        r.telTouC = pick(-1, 5);
        r.ruleName = QStringLiteral("rule %1").arg(serial);

        QString text;
        if (chance(0.1))
            text += QStringLiteral("  ");
        const int items = pick(0, 5);
        static const char16_t *const separators[] = {u";", u" ", u"; ", u"\r\n", u";;", u";\n"};
        for (int i = 0; i < items; ++i) {
            if (i > 0)
                text += QString::fromUtf16(separators[pick(0, 5)]);
            int length = r.telTouC > 0 && chance(0.7) ? r.telTouC : pick(0, 6);
            QString c = code(length);
            if (chance(0.1)) {
                c.insert(pick(0, int(c.size())), chance(0.5) ? QStringLiteral(" ") : QStringLiteral("\"\""));
                c = u'"' + c + u'"';
            } else if (c.isEmpty() && chance(0.5)) {
                c = QStringLiteral("\"\"");
            }
            text += c;
        }
        if (chance(0.6))
            text += u';';
        r.telCode = text;
        return r;
    }

    std::mt19937 m_random;
};

TEST(RuleIndexProperty, AgreesWithTheOrderedScan)
{
    TariffGenerator generator(3120);
    int matched = 0;
    int unmatched = 0;
    for (int t = 0; t < 2000; ++t) {
        const QList<TariffRule> rules = generator.tariff();
        const RuleIndex index(rules);
        for (int c = 0; c < 100; ++c) {
            const QString number = generator.number(rules);
            const qsizetype expected = FindRuleByScan(rules, number);
            const qsizetype found = index.find(number);
            if (found != expected) {
                std::string tariff;
                for (const TariffRule &r : rules) {
                    tariff += (r.gsId + u'|' + r.telManner + u'|' + QString::number(r.telTouC) + QStringLiteral("|[") + r.telCode
                               + QStringLiteral("]\n"))
                                  .toStdString();
                }
                FAIL() << "number [" << number.toStdString() << "]: scan " << expected << ", index " << found
                       << "\n" << tariff;
            }
            (expected >= 0 ? matched : unmatched)++;
        }
    }
    // The generator must exercise both outcomes, or the comparison proves little.
    EXPECT_GT(matched, 50000);
    EXPECT_GT(unmatched, 20000);
}

TEST(RuleIndexProperty, EmptyTariffMatchesNothing)
{
    const RuleIndex index{QList<TariffRule>{}};
    EXPECT_EQ(index.find(u"0101234"), -1);
    EXPECT_EQ(index.match(u""), nullptr);
}

} // namespace
