/*
 * Parses and matches tariff codes. CodeListReader splits a rule's code list into views, and
 * RuleMatches compares those items with the number cut to the rule's prefix length. FindRuleByScan
 * returns the first rule in list order that matches the trimmed number. FindDiscountRow picks the
 * first discount row for a date or weekday.
 */
#include "Tariff.h"

namespace {

bool IsBlankOrControl(char16_t c)
{
    return c >= 1 && c <= 32;
}

} // namespace

QString DefaultRuleName()
{
    return QStringLiteral("缺省计费规则");
}

QStringView TrimmedNumber(QStringView number)
{
    qsizetype begin = 0;
    qsizetype end = number.size();
    // Cuts code points 0 to 32, NUL included, from both ends; an all-blank number yields an empty
    // view.
    while (begin < end && number[begin].unicode() <= 32)
        ++begin;
    while (end > begin && number[end - 1].unicode() <= 32)
        --end;
    return number.sliced(begin, end - begin);
}

CodeListReader::CodeListReader(QStringView text)
    : m_text(text)
{
    // The list is read as a C string: a NUL character ends it.
    const qsizetype nul = m_text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        m_text.truncate(nul);
    skipBlanks();
}

void CodeListReader::skipBlanks()
{
    while (m_pos < m_text.size() && IsBlankOrControl(m_text[m_pos].unicode()))
        ++m_pos;
}

bool CodeListReader::next(QStringView &item)
{
    // A ';' that ended the text promised one more item, which is handed out here as an empty view.
    if (m_pendingEmpty) {
        m_pendingEmpty = false;
        item = QStringView();
        return true;
    }
    if (m_pos >= m_text.size())
        return false;

    if (m_text[m_pos] == u'"') {
        ++m_pos;
        const qsizetype start = m_pos;
        bool doubled = false;
        qsizetype end = m_text.size();
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] == u'"') {
                // A doubled quote is skipped as a pair, so it never ends the item; the pairs are
                // collapsed afterwards.
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'"') {
                    doubled = true;
                    m_pos += 2;
                    continue;
                }
                end = m_pos;
                ++m_pos;
                break;
            }
            ++m_pos;
        }
        // Without a closing quote the item runs to the end of the text.
        item = m_text.sliced(start, end - start);
        if (doubled) {
            // m_unquoted owns the collapsed copy, so the returned view has storage that outlives
            // this call.
            m_unquoted = item.toString();
            m_unquoted.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            item = m_unquoted;
        }
    } else {
        const qsizetype start = m_pos;
        // An unquoted item stops at a blank, a control character or ';'; one starting on a ';' is
        // empty, so "a;;b" yields "a", "" and "b".
        while (m_pos < m_text.size() && m_text[m_pos].unicode() > 32 && m_text[m_pos] != u';')
            ++m_pos;
        item = m_text.sliced(start, m_pos - start);
    }

    skipBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == u';') {
        ++m_pos;
        // Only a ';' that is the very last character adds the empty item: "0755;" yields "0755"
        // and "", while "0755; " yields only "0755".
        if (m_pos == m_text.size())
            m_pendingEmpty = true;
        skipBlanks();
    }
    return true;
}

QStringList SplitCodeList(QStringView text)
{
    QStringList items;
    CodeListReader reader(text);
    QStringView item;
    while (reader.next(item))
        items.append(item.toString());
    return items;
}

bool RuleMatches(const TariffRule &rule, QStringView trimmedNumber)
{
    QStringView wanted = trimmedNumber;
    if (!rule.matchesWholeNumber()) {
        // A length of 0 or less compares every code with the empty view, so only an empty item
        // matches.
        if (rule.telTouC <= 0)
            wanted = QStringView();
        else if (wanted.size() > rule.telTouC)
            wanted = wanted.first(rule.telTouC);
    }
    CodeListReader reader(rule.telCode);
    QStringView item;
    while (reader.next(item)) {
        if (item == wanted)
            return true;
    }
    return false;
}

qsizetype FindRuleByScan(const QList<TariffRule> &orderedRules, QStringView number)
{
    const QStringView trimmed = TrimmedNumber(number);
    for (qsizetype i = 0; i < orderedRules.size(); ++i) {
        if (RuleMatches(orderedRules[i], trimmed))
            return i;
    }
    return -1;
}

const DiscountRow *FindDiscountRow(const QList<DiscountRow> &rows, QStringView date, int weekday)
{
    const QString weekdayText = QString::number(weekday);
    for (const DiscountRow &row : rows) {
        if (row.zkDate == date || row.zkWeek == weekdayText)
            return &row;
    }
    return nullptr;
}
