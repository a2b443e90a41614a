/*
 * Describes the column rule for the configuration screen: the position and separator items with
 * their captions, the text form of a rule and its conversion to ColumnRule, the checks before
 * saving, and the spans the ruler draws over a sample. The rule travels as RuleTexts, a map from
 * column name to typed text; RuleTextsOf and ColumnRuleOf convert between it and ColumnRule, and
 * RuleFormatsOf reads its format columns. takenWith decides which items the cutting uses and
 * spanOf where a position item lies; CheckRule and RulerSpans both go through them, so the checks
 * and the ruler agree on the same items.
 */
#include "RuleLayout.h"

#include "WorkingContext.h"

#include <QLocale>

namespace {

// Labels, captions and messages are UTF-8 literals.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Column names are plain ASCII and read as Latin-1.
QString l1(const char *latin)
{
    return QString::fromLatin1(latin);
}

// The label without its colon, as messages name the item.
QString itemCaption(const QString &label)
{
    QString t = label;
    // Trailing colons, full-width colons (U+FF1A) and spaces are stripped in any mix: "主叫号码:"
    // becomes "主叫号码".
    while (t.endsWith(u':') || t.endsWith(QChar(0xFF1A)) || t.endsWith(u' '))
        t.chop(1);
    return t;
}

// "主叫号码： 第" names the item "主叫号码".
QString separatorCaption(const SeparatorItem &item)
{
    // The label is cut at its first plain space, and the full-width colon left before it is
    // stripped.
    return itemCaption(u(item.label).section(u' ', 0, 0));
}

// A whole number as the rule's edits take one: digits only, 0 to 9999. Empty reads as 0 (the
// column is then stored empty, and the cutting reads an empty column as 0).
std::optional<int> wholeNumber(const QString &text)
{
    // Four digits at most, so "10000" fails and "0012" reads as 12; a sign or an inner space
    // fails.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    if (t.size() > 4)
        return std::nullopt;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return t.toInt();
}

bool usedBy(ItemUse use, int method)
{
    // Method 1 takes the Method1 item (SC), method 2 the Method2 items (SC_h, SC_n, SC_s), method
    // 3 the End items, and Duration serves 1 and 2; Always and Trunk items are used under any
    // method, and a method outside 1 to 3 uses only those.
    switch (use) {
    case ItemUse::Always:
    case ItemUse::Trunk:
        return true;
    case ItemUse::Method1:
        return method == 1;
    case ItemUse::Method2:
        return method == 2;
    case ItemUse::Duration:
        return method == 1 || method == 2;
    case ItemUse::End:
        return method == 3;
    }
    return false;
}

// Whether the cutting takes an item, given the rule's formats. With a time format the start is
// one item (ST_y, ST_yLen, or the field ST_yLen) and the end item is optional; with a duration
// format the duration is the item SC (or the field SCLen) whatever the method.
bool takenWith(const RuleFormats &f, const QString &column, ItemUse use, int method, const RuleTexts &texts)
{
    const bool time = !f.timeFormat.isEmpty();
    // Without any format the method alone decides.
    if (!time && f.durationFormat.isEmpty())
        return usedBy(use, method);
    const bool start = column.startsWith(QStringLiteral("ST_"));
    const bool end = column.startsWith(QStringLiteral("ED_"));
    if (time && (start || end)) {
        // With a time format only the year item stands for a whole time: ST_m to ST_s and ED_m to
        // ED_s are never taken.
        if (!column.startsWith(start ? QStringLiteral("ST_y") : QStringLiteral("ED_y")))
            return false;
        if (start)
            return true;
        // The end is taken only when its year length is a whole number above 0; empty, "0" or
        // "abc" leave it out.
        const auto length = wholeNumber(texts.value(QStringLiteral("ED_yLen")));
        return length && *length > 0;
    }
    // With a duration format SC and the separator field SCLen are taken under every method, while
    // SC_h, SC_n and SC_s never are.
    if (!f.durationFormat.isEmpty() && (use == ItemUse::Method1 || use == ItemUse::Method2 || use == ItemUse::Duration))
        return use != ItemUse::Method2;
    return usedBy(use, method);
}

// A position item the cutting takes, with its span; nothing for the year marked 99, a length of
// 0 or numbers that are not whole numbers.
struct Span
{
    int first;
    int length;
};
std::optional<Span> spanOf(const RuleTexts &texts, const PositionItem &item)
{
    // Empty first and length both read as 0, so an item whose length is empty or 0 is left out.
    const auto first = wholeNumber(texts.value(l1(item.first)));
    const auto length = wholeNumber(texts.value(l1(item.length)));
    if (!first || !length || *length <= 0)
        return std::nullopt;
    // Only year items have the 99/99 mark; it keeps the year out of the overlap check and the
    // ruler.
    if (item.year && *first == 99 && *length == 99)
        return std::nullopt;
    // The cutting counts a first character below 1 as 1.
    return Span{std::max(1, *first), *length};
}

// The start and the end may take the same date from the record: a span they share is no overlap.
bool sameDatePart(const PositionItem &a, const PositionItem &b)
{
    // Compares four-character first columns: one ST_ and one ED_ with the same last letter, so
    // ST_y pairs with ED_y and ST_d with ED_d, while ST_y with ED_m, ST_y with ST_d, or any SC_
    // column never pair.
    const QString fa = l1(a.first), fb = l1(b.first);
    return fa.size() == 4 && fb.size() == 4 && fa.startsWith(QStringLiteral("ST_")) != fb.startsWith(QStringLiteral("ST_"))
        && fa.back() == fb.back() && (fa.startsWith(QStringLiteral("ST_")) || fa.startsWith(QStringLiteral("ED_")))
        && (fb.startsWith(QStringLiteral("ST_")) || fb.startsWith(QStringLiteral("ED_")));
}

} // namespace

// The overlap check and the ruler visit the items in this order; the year items carry the flag
// that allows the 99/99 mark.
const QList<PositionItem> kPositionItems = {
    {"主叫号码:", "Zjhm", "ZjhmLen", "主叫", ItemUse::Always, 0x2e7d32},
    {"被叫号码:", "Bjhm", "BjhmLen", "被叫", ItemUse::Always, 0x1565c0},
    {"中继线号:", "Zjx", "ZjxLen", "中继", ItemUse::Trunk, 0x6d4c41},
    {"摘机时间的年:", "ST_y", "ST_yLen", "摘年", ItemUse::Always, 0xef6c00, true},
    {"摘机时间的月:", "ST_m", "ST_mLen", "摘月", ItemUse::Always, 0xf9a825},
    {"摘机时间的日:", "ST_d", "ST_dLen", "摘日", ItemUse::Always, 0xef6c00},
    {"摘机时间的时:", "ST_h", "ST_hLen", "摘时", ItemUse::Always, 0xf9a825},
    {"摘机时间的分:", "ST_n", "ST_nLen", "摘分", ItemUse::Always, 0xef6c00},
    {"摘机时间的秒:", "ST_s", "ST_sLen", "摘秒", ItemUse::Always, 0xf9a825},
    {"挂机时间的年:", "ED_y", "ED_yLen", "挂年", ItemUse::End, 0x8e24aa, true},
    {"挂机时间的月:", "ED_m", "ED_mLen", "挂月", ItemUse::End, 0xba68c8},
    {"挂机时间的日:", "ED_d", "ED_dLen", "挂日", ItemUse::End, 0x8e24aa},
    {"挂机时间的时:", "ED_h", "ED_hLen", "挂时", ItemUse::End, 0xba68c8},
    {"挂机时间的分:", "ED_n", "ED_nLen", "挂分", ItemUse::End, 0x8e24aa},
    {"挂机时间的秒:", "ED_s", "ED_sLen", "挂秒", ItemUse::End, 0xba68c8},
    {"方式一:", "SC", "SCLen", "时长", ItemUse::Method1, 0xc62828},
    {"通话时间的时:", "SC_h", "SC_hLen", "通时", ItemUse::Method2, 0xc62828},
    {"通话时间的分:", "SC_n", "SC_nLen", "通分", ItemUse::Method2, 0xe57373},
    {"通话时间的秒:", "SC_s", "SC_sLen", "通秒", ItemUse::Method2, 0xc62828},
};

// A separator item has only a field number column: the start and end times read theirs from
// ST_yLen and ED_yLen, the duration from SCLen, so these names mean a field number in separator
// mode and a length in position mode.
const QList<SeparatorItem> kSeparatorItems = {
    {"主叫号码： 第", "ZjhmLen", "主叫", ItemUse::Always, 0x2e7d32},
    {"被叫号码： 第", "BjhmLen", "被叫", ItemUse::Always, 0x1565c0},
    {"通话时长/通话时间： 第", "SCLen", "时长", ItemUse::Duration, 0xc62828},
    {"摘机时间： 第", "ST_yLen", "摘机", ItemUse::Always, 0xef6c00},
    {"挂机时间： 第", "ED_yLen", "挂机", ItemUse::End, 0x8e24aa},
};

QStringList DurationMethodEntries()
{
    return {u("按话单文件的通话时长计算"), u("按话单文件的通话时间计算"), u("按话单文件的摘机时间计算")};
}

QStringList RuleColumns()
{
    // The order is the number columns, then FenGeFu and isFenGeFu, then the format columns;
    // writeRule numbers its placeholders by this order.
    QStringList columns;
    for (const auto &c : ColumnRule::kNumberColumns)
        columns << l1(c.name);
    columns << QStringLiteral("FenGeFu") << QStringLiteral("isFenGeFu");
    return columns + RuleFormatColumns();
}

QStringList RuleFormatColumns()
{
    QStringList columns;
    for (const auto &c : RuleFormats::kColumns)
        columns << l1(c.name);
    return columns;
}

bool IsRuleNumberColumn(const QString &column)
{
    for (const auto &c : ColumnRule::kNumberColumns) {
        if (column == l1(c.name))
            return true;
    }
    for (const auto &c : RuleFormats::kColumns) {
        // A format column flagged as text is no number column.
        if (!c.text && column == l1(c.name))
            return true;
    }
    return false;
}

QString RuleColumnCaption(const QString &column)
{
    // Fixed names first, then the format captions, then the position columns named from their
    // label plus start or length; an unknown column comes back as its own name.
    if (column == QStringLiteral("SCFrom"))
        return u("时长计算方式");
    if (column == QStringLiteral("FenGeFu"))
        return u("分隔符");
    if (column == QStringLiteral("isFenGeFu"))
        return u("是否需二次取值");
    static const QMap<QString, QString> formats{
        {QStringLiteral("TimeFormat"), u("时间格式")},        {QStringLiteral("TimeIsEnd"), u("打印时间为挂机时间")},
        {QStringLiteral("DurationFormat"), u("通话时长格式")}, {QStringLiteral("CsvQuoted"), u("CSV字段")},
        {QStringLiteral("SkipLines"), u("跳过表头行数")},     {QStringLiteral("FilterField"), u("过滤字段")},
        {QStringLiteral("FilterLen"), u("过滤字段长度")},     {QStringLiteral("FilterOp"), u("过滤条件")},
        {QStringLiteral("FilterValue"), u("过滤值")},        {QStringLiteral("SkipExtensions"), u("跳过拨往本店分机的内部通话")},
        {QStringLiteral("InternalField"), u("内部通话标记字段")}, {QStringLiteral("InternalValue"), u("内部通话标记值")},
    };
    if (formats.contains(column))
        return formats.value(column);
    for (const PositionItem &item : kPositionItems) {
        if (column == l1(item.first))
            return itemCaption(u(item.label)) + u("起始位");
        if (column == l1(item.length))
            return itemCaption(u(item.label)) + u("长度");
    }
    return column;
}

QString RuleColumnNamed(const QString &name)
{
    // A case-insensitive match gives the column's own spelling; no match gives the empty text.
    for (const QString &c : RuleColumns()) {
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return {};
}

RuleTexts RuleCreationValues()
{
    RuleTexts texts;
    for (const PositionItem &item : kPositionItems) {
        // Every position item starts at 1 with length 2; the loop below then overwrites ZjhmLen,
        // BjhmLen and ZjxLen with "1", so those end as "1" while SCLen, ST_yLen and ED_yLen stay
        // "2".
        texts.insert(l1(item.first), QStringLiteral("1"));
        texts.insert(l1(item.length), QStringLiteral("2"));
    }
    for (const char *one : {"ZjhmLen", "BjhmLen", "ZjxLen", "SCFrom"})
        texts.insert(l1(one), QStringLiteral("1"));
    texts.insert(QStringLiteral("FenGeFu"), QStringLiteral("|"));
    texts.insert(QStringLiteral("isFenGeFu"), QString());
    return texts;
}

RuleTexts RuleTextsOf(const ColumnRule &rule)
{
    RuleTexts texts;
    for (const auto &c : ColumnRule::kNumberColumns)
        texts.insert(l1(c.name), QString::number(rule.*(c.member)));
    texts.insert(QStringLiteral("FenGeFu"), rule.fenGeFu);
    texts.insert(QStringLiteral("isFenGeFu"), rule.isFenGeFu);
    const RuleFormats &f = rule.formats;
    // In the texts a flag is "y" or empty, and a format number of 0 is empty.
    const auto yes = [](bool on) { return on ? QStringLiteral("y") : QString(); };
    const auto number = [](int n) { return n ? QString::number(n) : QString(); };
    texts.insert(QStringLiteral("TimeFormat"), f.timeFormat);
    texts.insert(QStringLiteral("TimeIsEnd"), yes(f.timeIsEnd));
    texts.insert(QStringLiteral("DurationFormat"), f.durationFormat);
    texts.insert(QStringLiteral("CsvQuoted"), yes(f.csv));
    texts.insert(QStringLiteral("SkipLines"), number(f.skipLines));
    texts.insert(QStringLiteral("FilterField"), number(f.filterField));
    texts.insert(QStringLiteral("FilterLen"), number(f.filterLen));
    texts.insert(QStringLiteral("FilterOp"), f.filterOp);
    texts.insert(QStringLiteral("FilterValue"), f.filterValue);
    texts.insert(QStringLiteral("SkipExtensions"), yes(f.skipExtensions));
    texts.insert(QStringLiteral("InternalField"), number(f.internalField));
    texts.insert(QStringLiteral("InternalValue"), f.internalValue);
    return texts;
}

RuleFormats RuleFormatsOf(const RuleTexts &texts)
{
    RuleFormats f;
    const auto number = [&](const char *column) {
        bool ok = false;
        const int v = QLocale::c().toInt(texts.value(l1(column)).trimmed(), &ok);
        return ok ? v : 0;
    };
    // A flag is on only for "y" after trimming; "Y" or "yes" reads as off.
    const auto yes = [&](const char *column) { return texts.value(l1(column)).trimmed() == QStringLiteral("y"); };
    f.timeFormat = texts.value(QStringLiteral("TimeFormat")).trimmed();
    f.timeIsEnd = yes("TimeIsEnd");
    f.durationFormat = texts.value(QStringLiteral("DurationFormat")).trimmed();
    f.csv = yes("CsvQuoted");
    f.skipLines = number("SkipLines");
    f.filterField = number("FilterField");
    f.filterLen = number("FilterLen");
    f.filterOp = texts.value(QStringLiteral("FilterOp")).trimmed();
    // FilterValue keeps its surrounding spaces, unlike the other text formats.
    f.filterValue = texts.value(QStringLiteral("FilterValue"));
    f.skipExtensions = yes("SkipExtensions");
    f.internalField = number("InternalField");
    f.internalValue = texts.value(QStringLiteral("InternalValue")).trimmed();
    return f;
}

ColumnRule ColumnRuleOf(const RuleTexts &texts)
{
    ColumnRule rule;
    for (const auto &c : ColumnRule::kNumberColumns) {
        bool ok = false;
        const int v = QLocale::c().toInt(texts.value(l1(c.name)).trimmed(), &ok);
        // Any text that is no int, empty included, becomes 0.
        rule.*(c.member) = ok ? v : 0;
    }
    rule.fenGeFu = texts.value(QStringLiteral("FenGeFu"));
    rule.isFenGeFu = texts.value(QStringLiteral("isFenGeFu"));
    rule.formats = RuleFormatsOf(texts);
    return rule;
}

std::optional<QString> CheckRule(const RuleTexts &texts, bool positionMode, int method)
{
    const RuleFormats formats = RuleFormatsOf(texts);
    // The method is checked first, then every number column except SCFrom for 0 to 9999, then the
    // formats, the filter, and the placement of the items for the mode.
    if (method < 1 || method > 3)
        return u("时长计算方式必须是1、2或3!");
    for (const QString &column : RuleColumns()) {
        if (column == QStringLiteral("SCFrom") || !IsRuleNumberColumn(column))
            continue;
        if (!wholeNumber(texts.value(column)))
            return u("%1必须是0到9999之间的整数!").arg(RuleColumnCaption(column));
    }
    const QString fault = CheckRuleFormats(formats, positionMode);
    if (!fault.isEmpty())
        return fault + u("!");
    if (formats.hasFilter()) {
        // In position mode the filter's last character is field + length - 1, e.g. field 10 with
        // length 3 ends at 12; in separator mode only the field number counts.
        const int last = formats.filterField + (positionMode ? formats.filterLen - 1 : 0);
        if (positionMode && last > kLongestRecord)
            return u("过滤字段超出话单的最大长度%1位!").arg(kLongestRecord);
        if (!positionMode && last > kMostFields)
            return u("过滤字段的字段号必须是1到%1之间的整数!").arg(kMostFields);
    }
    if (positionMode) {
        struct Placed
        {
            const PositionItem *item;
            Span span;
        };
        QList<Placed> placed;
        for (const PositionItem &item : kPositionItems) {
            if (!takenWith(formats, l1(item.first), item.use, method, texts))
                continue;
            const auto span = spanOf(texts, item);
            if (!span)
                continue;
            // An item's last character, first + length - 1, must fit within the longest record.
            if (span->first + span->length - 1 > kLongestRecord)
                return u("%1超出话单的最大长度%2位!").arg(itemCaption(u(item.label))).arg(kLongestRecord);
            for (const Placed &other : placed) {
                // A span covers first to first + length - 1: first 1 length 4 covers 1 to 4, so a
                // span starting at 5 is apart.
                const bool apart = span->first + span->length <= other.span.first || other.span.first + other.span.length <= span->first;
                const bool shared = sameDatePart(item, *other.item) && span->first == other.span.first && span->length == other.span.length;
                if (!apart && !shared)
                    return u("%1与%2的位置重叠!").arg(itemCaption(u(item.label)), itemCaption(u(other.item->label)));
            }
            // Only items that pass join the placed list, so each pair is compared once in table
            // order and the message names the later item first.
            placed.append({&item, *span});
        }
        return std::nullopt;
    }
    const QString separator = texts.value(QStringLiteral("FenGeFu"));
    if (separator.isEmpty())
        return u("分隔符不能为空!");
    if (separator.size() > 1)
        return u("分隔符只能是一个字符!");
    QMap<int, const SeparatorItem *> taken;
    const bool withFormats = !formats.timeFormat.isEmpty() || !formats.durationFormat.isEmpty();
    for (const SeparatorItem &item : kSeparatorItems) {
        // The number columns passed the 0 to 9999 test above, so wholeNumber has a value here; an
        // empty field reads as 0 and then fails the range where the field is needed.
        const int number = *wholeNumber(texts.value(l1(item.column)));
        const QString caption = separatorCaption(item);
        const bool used = takenWith(formats, l1(item.column), item.use, method, texts);
        // Without formats the cutting takes every one of the five fields, used or not; with
        // them only the fields it uses.
        if ((used || !withFormats) && (number < 1 || number > kMostFields))
            return u("%1的字段号必须是1到%2之间的整数!").arg(caption).arg(kMostFields);
        if (!used)
            continue;
        // The map from field number to item catches two used items reading the same field; unused
        // items never enter it.
        if (const SeparatorItem *other = taken.value(number))
            return u("%1与%2取自同一个字段!").arg(caption, separatorCaption(*other));
        taken.insert(number, &item);
    }
    return std::nullopt;
}

QList<SampleField> SampleFields(const QString &sample, const QString &separator, bool csv)
{
    QList<SampleField> fields;
    // CSV needs a separator; without one the sample is a single field as in the plain case.
    if (csv && !separator.isEmpty()) {
        // CSV: every field counts, empty or not, and a separator inside quotes is no separator.
        int start = 0;
        bool quoted = false;
        // A quote toggles the quoted state and stays inside its field's span; positions are
        // 1-based, e.g. "a,,b" with "," gives (1,1), (3,0) and (4,1).
        for (int i = 0; i <= sample.size(); ++i) {
            if (i < sample.size() && sample.at(i) == u'"')
                quoted = !quoted;
            if (i == sample.size() || (!quoted && sample.at(i) == separator.at(0))) {
                fields.append({start + 1, i - start});
                start = i + 1;
            }
        }
        return fields;
    }
    if (separator.isEmpty()) {
        // Without a separator the whole sample is one field, and an empty sample has none.
        if (!sample.isEmpty())
            fields.append({1, int(sample.size())});
        return fields;
    }
    // The same pieces as SplitFields: empty ones are dropped.
    int start = 0;
    for (int i = 0; i <= sample.size(); ++i) {
        if (i == sample.size() || sample.at(i) == separator.at(0)) {
            // "a,,b" gives (1,1) and (4,1): the empty piece is dropped, so field numbers skip it.
            if (i > start)
                fields.append({start + 1, i - start});
            start = i + 1;
        }
    }
    return fields;
}

// The ruler's name of an item: with a format, the format beside it.
QString spanName(const char *name, const QString &column, const RuleFormats &f)
{
    // With TimeIsEnd the start year item carries the 挂机 caption, since the printed time is then
    // the end.
    if (!f.timeFormat.isEmpty() && column.startsWith(QStringLiteral("ST_y")))
        return (f.timeIsEnd ? u("挂机 ") : u("摘机 ")) + f.timeFormat;
    if (!f.timeFormat.isEmpty() && column.startsWith(QStringLiteral("ED_y")))
        return u("挂机 ") + f.timeFormat;
    if (!f.durationFormat.isEmpty() && (column == QStringLiteral("SC") || column == QStringLiteral("SCLen")))
        return u("时长 ") + f.durationFormat;
    return u(name);
}

QString filterName(const RuleFormats &f)
{
    return u("过滤 ") + f.filterOp + QLatin1Char(' ') + f.filterValue;
}

constexpr int kFilterColour = 0x00838f;

QList<RulerSpan> RulerSpans(const RuleTexts &texts, bool positionMode, int method, const QString &sample)
{
    QList<RulerSpan> spans;
    const RuleFormats formats = RuleFormatsOf(texts);
    if (positionMode) {
        for (const PositionItem &item : kPositionItems) {
            if (!takenWith(formats, l1(item.first), item.use, method, texts))
                continue;
            const auto span = spanOf(texts, item);
            if (!span)
                continue;
            // pastEnd marks a span whose last character lies beyond the sample, e.g. first 20 with
            // length 5 on a 22-character sample.
            spans.append({spanName(item.name, l1(item.first), formats), item.colour, span->first, span->length, 0,
                          span->first + span->length - 1 > sample.size()});
        }
        // The filter is drawn in position mode only when both its field and its length are above
        // 0.
        if (formats.hasFilter() && formats.filterField > 0 && formats.filterLen > 0)
            spans.append({filterName(formats), kFilterColour, formats.filterField, formats.filterLen, 0,
                          formats.filterField + formats.filterLen - 1 > sample.size()});
        return spans;
    }
    const QList<SampleField> fields = SampleFields(sample, texts.value(QStringLiteral("FenGeFu")), formats.csv);
    if (formats.hasFilter() && formats.filterField > 0) {
        // A separator-mode span starts past the end with no position and gets its field's place
        // only when the sample has that many fields.
        RulerSpan span{filterName(formats), kFilterColour, 0, 0, formats.filterField, true};
        if (formats.filterField <= fields.size()) {
            span.first = fields[formats.filterField - 1].first;
            span.length = fields[formats.filterField - 1].length;
            span.pastEnd = false;
        }
        spans.append(span);
    }
    for (const SeparatorItem &item : kSeparatorItems) {
        const bool used = takenWith(formats, l1(item.column), item.use, method, texts);
        const auto number = wholeNumber(texts.value(l1(item.column)));
        // Unused items and field numbers below 1 or not whole are not drawn; a field beyond the
        // sample's count is drawn as past the end.
        if (!used || !number || *number < 1)
            continue;
        RulerSpan span{spanName(item.name, l1(item.column), formats), item.colour, 0, 0, *number, true};
        if (*number <= fields.size()) {
            span.first = fields[*number - 1].first;
            span.length = fields[*number - 1].length;
            span.pastEnd = false;
        }
        spans.append(span);
    }
    return spans;
}
