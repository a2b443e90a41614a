/*
 * Builds, from rules already in matching order, two hash maps that keep the lowest rule position
 * for each code: one for codes compared with the whole trimmed number and one for fixed-length
 * prefixes. It also keeps the sorted prefix lengths and the first rule that covers every number.
 * find looks the number up once whole and once per prefix length, keeping the smallest position,
 * so it lands on the position an in-order scan would.
 */
#include "RuleIndex.h"

#include <algorithm>
#include <set>

RuleIndex::RuleIndex(QList<TariffRule> orderedRules)
    : m_rules(std::move(orderedRules))
{
    std::set<qsizetype> lengths;
    for (qsizetype position = 0; position < m_rules.size(); ++position) {
        const TariffRule &rule = m_rules[position];
        const bool whole = rule.matchesWholeNumber();
        const qint32 length = rule.telTouC;
        CodeListReader reader(rule.telCode);
        QStringView code;
        while (reader.next(code)) {
            // Example: position 3 with TelTouC 4 and codes "0755;075;" puts "0755" in m_prefix,
            // and "075" and the trailing empty item in m_wholeNumber.
            if (whole) {
                keep(m_wholeNumber, code, position);
            } else if (length <= 0) {
                if (code.isEmpty() && m_everyNumber < 0)
                    m_everyNumber = position;
            } else if (code.size() == length) {
                keep(m_prefix, code, position);
                lengths.insert(code.size());
            } else if (code.size() < length) {
                keep(m_wholeNumber, code, position);
            }
        }
    }
    m_prefixLengths.assign(lengths.begin(), lengths.end());
}

void RuleIndex::keep(FirstRuleByKey &map, QStringView key, qsizetype position)
{
    // Positions arrive in ascending order, so the first rule seen for a key is the one to keep.
    if (map.find(key) == map.end())
        map.emplace(key.toString(), position);
}

qsizetype RuleIndex::find(QStringView number) const
{
    const QStringView n = TrimmedNumber(number);
    qsizetype best = m_everyNumber;
    const auto consider = [&best](const FirstRuleByKey &map, QStringView key) {
        const auto it = map.find(key);
        if (it != map.end() && (best < 0 || it->second < best))
            best = it->second;
    };
    consider(m_wholeNumber, n);
    for (const qsizetype length : m_prefixLengths) {
        // Lengths are ascending, so every later length is also longer than the number.
        if (length > n.size())
            break;
        consider(m_prefix, n.first(length));
    }
    return best;
}

const TariffRule *RuleIndex::match(QStringView number) const
{
    const qsizetype position = find(number);
    return position >= 0 ? &m_rules[position] : nullptr;
}
