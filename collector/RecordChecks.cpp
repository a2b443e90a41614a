/*
 * Checks a printed call time, a cut call and a record's text against fixed limits. Each check
 * returns a reason in Chinese when a limit is broken and std::nullopt when it holds. The length
 * limits come from the journal table's columns in SchemaModel, and any control characters appear
 * escaped in the reasons.
 */
#include "RecordChecks.h"

#include "Rating.h"
#include "db/SchemaModel.h"

#include <algorithm>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

bool isControl(QChar c)
{
    const char16_t v = c.unicode();
    // These are the C0 controls, DEL and the C1 range. Each fits two hex digits, so EscapeControls
    // writes a tab as \x09.
    return v < 0x20 || v == 0x7f || (v >= 0x80 && v <= 0x9f);
}

int journalColumnLength(const char *column)
{
    const SchemaModel::Table *journal = SchemaModel::table(QStringLiteral("Tel_LsHuaDan"));
    const SchemaModel::Column *c = journal ? journal->column(QString::fromLatin1(column)) : nullptr;
    // This is 0 when the model lacks the table or the column, and CutCallRefusal then skips that
    // length check.
    return c ? c->length : 0;
}

} // namespace

QString EscapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isControl(c))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

std::optional<QString> CallTimePartsRefusal(qint64 hours, qint64 minutes, qint64 seconds)
{
    if (hours < 0 || minutes < 0 || seconds < 0)
        return u("通话时间%1:%2:%3有负数,不计费").arg(hours).arg(minutes).arg(seconds);
    // Hours have no upper limit, so 25:00:00 passes.
    if (minutes > 59 || seconds > 59)
        return u("通话时间%1:%2:%3的分或秒超过59,不计费").arg(hours).arg(minutes).arg(seconds);
    return std::nullopt;
}

std::optional<QString> CutCallRefusal(const CutCall &call, qint64 maxCallSeconds)
{
    const struct
    {
        const char *what;
        const QString &value;
    } items[] = {{"主叫号码", call.extension}, {"被叫号码", call.number}, {"中继线", call.trunk},
                 {"摘机时间", call.start},     {"挂机时间", call.end},    {"通话时长", call.duration}};
    // The checks run in the order control characters, then lengths, then duration, and the first
    // failing item's reason is returned.
    for (const auto &item : items) {
        if (std::any_of(item.value.cbegin(), item.value.cend(), isControl))
            return u("%1'%2'含有控制字符,不计费").arg(u(item.what), EscapeControls(item.value));
    }
    const struct
    {
        const char *what;
        const QString &value;
        int length;
    } sized[] = {{"主叫号码", call.extension, journalColumnLength("FenJHaoM")}, {"被叫号码", call.number, journalColumnLength("DianHHaoM")}};
    for (const auto &item : sized) {
        if (item.length > 0 && item.value.size() > item.length)
            return u("%1长%2个字符,超过%3个字符,不计费").arg(u(item.what)).arg(item.value.size()).arg(item.length);
    }
    const qint64 seconds = DurationFromRecordText(call.duration);
    if (seconds < 0)
        return u("通话时长%1秒为负数,不计费").arg(seconds);
    // A duration of exactly maxCallSeconds passes; one second more is refused.
    if (seconds > maxCallSeconds)
        return u("通话时长%1秒超过上限%2秒,不计费").arg(seconds).arg(maxCallSeconds);
    return std::nullopt;
}

std::optional<QString> StoredTextRefusal(const QString &record)
{
    if (record.contains(QChar(0)))
        return u("话单含有NUL字符(\\x00),任何数据库都不按原样保存");
    return std::nullopt;
}
