/*
 * Turns what the operator typed into the tariff dialogs into TariffRule and DiscountRow values,
 * and turns stored rule records into the text the screens show. List entries carry a numeric code
 * before their first dot. EntryCode extracts that code for storage, and EntryIndexFor maps a
 * stored code back to a list position. BuildRuleRow and BuildDiscountRow check the required fields
 * first and then parse each number field. They stop at the first failure and return a message
 * instead of a row, which the dialog shows. Numbers are parsed with the C locale, so the decimal
 * separator is '.' whatever the system locale is.
 */
#include "TariffForms.h"

#include <QLocale>

#include <cmath>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A number field as typed: the empty edit stands for 0. Nothing for a text that is no number.
std::optional<double> amountOf(const QString &text)
{
    const QString t = text.trimmed();
    // A blank field counts as 0, so leaving an amount empty is never an error.
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // Rejects a parsed infinity or NaN as well as text that fails to parse, so only finite amounts
    // reach a row.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint32> secondsOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // toInt fails on a fraction such as "1.5" and on values outside the int range, so both get the
    // "not a number" message.
    const qint32 v = QLocale::c().toInt(t, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString notANumber(const QString &text)
{
    return u("\"%1\"不是有效的数值!").arg(text.trimmed());
}

QString timeOrMidnight(const QString &text)
{
    // An unset start or end time is stored as midnight.
    return text.isEmpty() ? QStringLiteral("00:00:00") : text;
}

// The lines of a multi-line edit; a text that ends with a line break has no further line.
QStringList boxLines(const QString &text)
{
    QString t = text;
    // CRLF is folded first so text pasted from the Windows clipboard leaves no '\r' at the end of
    // each line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // For example, "10\n20\n" splits into "10", "20", "" and the trailing empty piece is dropped,
    // giving two lines; "10\n\n20" keeps its empty middle line, which BuildRuleRow then skips.
    if (!lines.isEmpty() && lines.last().isEmpty() && t.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

} // namespace

QString MatchWholeEntry()
{
    return u("1.号码完全相同");
}

QString MatchPrefixEntry()
{
    return u("2.前缀部分相同");
}

QStringList MatchingEntries()
{
    return {MatchWholeEntry(), MatchPrefixEntry()};
}

QStringList DayEntries()
{
    return {u("1.当日"), u("2.次日")};
}

QStringList WeekdayEntries()
{
    return {u("1.星期天"), u("2.星期一"), u("3.星期二"), u("4.星期三"), u("5.星期四"), u("6.星期五"), u("7.星期六")};
}

QString EntryCode(const QString &entry)
{
    const qsizetype dot = entry.indexOf(QLatin1Char('.'));
    // For example, "12.X" gives "12" and "1.2.X" gives "1".
    return dot < 0 ? QString() : entry.left(dot);
}

std::optional<int> EntryIndexFor(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The code is trimmed before parsing: " 3" gives 2, the third entry.
    const int n = code.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n - 1;
}

QStringList CodeBoxLines(const QString &telCode)
{
    return SplitCodeList(telCode);
}

QString CodeListCaption(const QString &telManner)
{
    // Any TelManner other than "1" or "2", including empty, gets the generic caption.
    if (telManner == u"1")
        return u("号码完全相同  列表");
    if (telManner == u"2")
        return u("前缀部分相同  列表");
    return u("号码/前缀  列表");
}

QString FieldDisplayText(const QSqlRecord &record, const QString &column)
{
    const int i = record.indexOf(column);
    // A missing column and a NULL value both show as the empty text.
    if (i < 0 || record.isNull(i))
        return QString();
    const QVariant v = record.value(i);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits in 'g' format drop trailing zeros and binary noise: 0.5 shows
        // as "0.5", and 0.1+0.2 shows as "0.3".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString NormalPeriodLine(const QSqlRecord &rule)
{
    auto f = [&rule](const char *column) { return FieldDisplayText(rule, QString::fromLatin1(column)); };
    return u("前 %1秒 %2元,后每 %3秒 %4元,服务费加收百分之 %5(服务费最低 %6元/次),附加费加收 %7元/次")
        .arg(f("Times1"), f("Feil1"), f("Times2"), f("Feil2"), f("FuWuFeil"), f("FuWuFeiZuiD"), f("FuJiaFei"));
}

QString OffPeakLine(const QSqlRecord &rule)
{
    auto f = [&rule](const char *column) { return FieldDisplayText(rule, QString::fromLatin1(column)); };
    // Only "n" means no off-peak period; any other value, even empty, prints the full off-peak
    // line.
    if (f("isYouF") == u"n")
        return u("无优惠时段");
    const QString type = f("YouFType");
    // YouFType "1" or "2" picks the day word; any other value leaves it out.
    const QString day = type == u"1" ? u("当日") : type == u"2" ? u("次日") : QString();
    // The first arg call fills %1 to %9, and the chained second call fills the remaining %10.
    return u("%1至%2%3: 前 %4秒 %5元,后每 %6秒 %7元,服务费加收百分之 %8(服务费最低 %9元/次),附加费加收 %10元/次")
        .arg(f("YouFBegTime"), day, f("YouFEndTime"), f("Times3"), f("Feil3"), f("Times4"), f("Feil4"), f("FuWuFeil"),
             f("FuWuFeiZuiD"))
        .arg(f("FuJiaFei"));
}

bool PrefixLengthsMatch(const QString &firstLine, const QString &caretLine)
{
    // Lengths are compared after trimming, so "010" and " 021 " match at 3 characters each.
    return firstLine.trimmed().size() == caretLine.trimmed().size();
}

RuleSave BuildRuleRow(const RuleForm &form)
{
    // Checks run in this order, so only the first missing field is reported.
    if (form.carrierEntry.trimmed().isEmpty())
        return {std::nullopt, u("请选择电信公司!")};
    if (form.ruleName.trimmed().isEmpty())
        return {std::nullopt, u("请输入规则名!")};
    // The default rule covers what no code does: it has none, and its amounts must stay
    // editable.
    if (form.codeBox.trimmed().isEmpty() && form.ruleName != DefaultRuleName())
        return {std::nullopt, u("请输入至少一个号码或前缀!")};

    TariffRule rule;
    // Each list entry is stored by its code, so a carrier entry "3.X" stores GsId "3".
    rule.gsId = EntryCode(form.carrierEntry);
    rule.telManner = EntryCode(form.matchingEntry);
    rule.youFType = EntryCode(form.dayEntry);
    rule.ruleName = form.ruleName;
    rule.isYouF = form.offPeak ? QStringLiteral("y") : QStringLiteral("n");
    rule.youFBegTime = timeOrMidnight(form.youFBegTime);
    rule.youFEndTime = timeOrMidnight(form.youFEndTime);

    const struct
    {
        const QString &text;
        qint32 *target;
    } periods[] = {{form.times1, &rule.times1}, {form.times2, &rule.times2}, {form.times3, &rule.times3}, {form.times4, &rule.times4}};
    for (const auto &p : periods) {
        const std::optional<qint32> v = secondsOf(p.text);
        if (!v)
            return {std::nullopt, notANumber(p.text)};
        *p.target = *v;
    }
    const struct
    {
        const QString &text;
        double *target;
    } amounts[] = {{form.feil1, &rule.feil1},       {form.feil2, &rule.feil2},       {form.feil3, &rule.feil3},
                   {form.feil4, &rule.feil4},       {form.fuWuFeil, &rule.fuWuFeil}, {form.fuWuFeiZuiD, &rule.fuWuFeiZuiD},
                   {form.fuJiaFei, &rule.fuJiaFei}};
    // The seven amounts are parsed the same way; blank amounts become 0.
    for (const auto &a : amounts) {
        const std::optional<double> v = amountOf(a.text);
        if (!v)
            return {std::nullopt, notANumber(a.text)};
        *a.target = *v;
    }

    const QStringList lines = boxLines(form.codeBox);
    QString codes;
    // Blank lines are dropped; kept lines are stored untrimmed with a ';' after each, so lines
    // "010", "", "021" give "010;021;".
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            codes += line + QLatin1Char(';');
    }
    // value() gives the empty text for an index out of range, for example on an empty box or a
    // caret past the last line.
    const QString first = lines.value(0).trimmed();
    const QString caret = lines.value(form.caretLine).trimmed();
    // Only the caret's line is compared with the first line, and only under prefix matching; an
    // empty caret line passes.
    if (form.matchingEntry == MatchPrefixEntry() && !caret.isEmpty() && caret.size() != first.size())
        return {std::nullopt, u("前缀匹配方式所有字头长必须相同长度!")};

    rule.telCode = codes;
    // TelTouC is the trimmed length of the first line ("0755" gives 4), which RuleRepository::list
    // sorts descending.
    rule.telTouC = qint32(first.size());
    return {rule, QString()};
}

DiscountSave BuildDiscountRow(const DiscountForm &form)
{
    DiscountRow row;
    row.gsId = EntryCode(form.carrierEntry);
    row.zkWeek = EntryCode(form.weekdayEntry);
    // Always kind "2", the only kind DiscountRepository::list reads back.
    row.telType = QStringLiteral("2");
    if (form.carrierEntry.trimmed().isEmpty())
        return {std::nullopt, u("请选择电信公司!")};
    // Either a weekday or a date is enough; both may be set.
    if (form.weekdayEntry.trimmed().isEmpty() && form.zkDate.trimmed().isEmpty())
        return {std::nullopt, u("请选择折扣星期或折扣日期!")};
    row.zkDate = form.zkDate.trimmed();
    // Begin and end times are copied as typed, without any check; each rate is parsed, and a blank
    // rate means 0.
    for (std::size_t i = 0; i < 4; ++i) {
        row.begTime[i] = form.begTime[i];
        row.endTime[i] = form.endTime[i];
        const std::optional<double> rate = amountOf(form.zkl[i]);
        if (!rate)
            return {std::nullopt, notANumber(form.zkl[i])};
        row.zkl[i] = *rate;
    }
    return {row, QString()};
}
