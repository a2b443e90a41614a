#pragma once

#include "Tariff.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <unordered_map>
#include <vector>

// Finds the rule for a dialled number with a few hash lookups instead of walking every code of
// every rule. It always answers with the same rule as FindRuleByScan over the same list: the
// rule with the lowest position in the matching order that has a matching code.
//
// How a code of a rule can match the trimmed number N:
//  - whole-number rule: N equals the code;
//  - prefix rule with length T <= 0: only an empty code matches, and then every number;
//  - prefix rule with length T > 0, code of length T: the first T characters of N equal it;
//  - code shorter than T: N shorter than T is compared whole, so N must equal the code;
//  - code longer than T: never.
class RuleIndex
{
public:
    RuleIndex() = default;
    explicit RuleIndex(QList<TariffRule> orderedRules);

    const QList<TariffRule> &rules() const { return m_rules; }

    // Position of the rule in rules(), or -1.
    qsizetype find(QStringView number) const;
    const TariffRule *match(QStringView number) const;

private:
    struct ViewHash
    {
        using is_transparent = void;
        std::size_t operator()(QStringView s) const noexcept { return qHash(s); }
    };
    struct ViewEqual
    {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };
    using FirstRuleByKey = std::unordered_map<QString, qsizetype, ViewHash, ViewEqual>;

    static void keep(FirstRuleByKey &map, QStringView key, qsizetype position);

    QList<TariffRule> m_rules;
    FirstRuleByKey m_wholeNumber;        // N equal to the key
    FirstRuleByKey m_prefix;             // first key-length characters of N equal to the key
    std::vector<qsizetype> m_prefixLengths;  // distinct key lengths in m_prefix, ascending
    qsizetype m_everyNumber = -1;        // first rule that covers every number
};
