/*
 * Turns front-desk event codes into the PBX's command lines. kEvents maps each code to up to five
 * line patterns, find looks a code up, and fill puts the extension and the wake-up time into each
 * pattern's "%s" places. wakeTimeText reads EventTime by its type, or parses its text, into
 * "hhnn". toLine encodes a finished command as GBK for the port, and visible escapes control
 * characters for log lines.
 */
#include "RoomCommands.h"

#include "Gbk.h"

#include <QDateTime>
#include <QRegularExpression>

#include <array>

namespace RoomCommands {

namespace {

struct Event
{
    // Compared exactly with the trimmed OpMode, so case matters.
    const char *code;
    // A null slot is skipped by commandsFor, so an event yields only its non-null patterns, in
    // slot order.
    std::array<const char *, 5> lines; // "%s" is the extension, a second "%s" the wake-up time
};

// The PBX's command table. The greeting ends with a blank before CR LF; the PBX expects it so.
constexpr Event kEvents[] = {
    {"KF", {"Se st %s ch\r\n", "Se st %s co on\r\n", "Se st %s e1 on\r\n", "Se cp %s \"welcome\" \r\n", nullptr}},
    {"TF", {"Se st %s co off\r\n", "Se st %s e1 off\r\n", "Se st %s e2 off\r\n", "Se wa %s ti off\r\n", "Se st %s ch\r\n"}},
    {"KCT", {"Se st %s e2 on\r\n", nullptr, nullptr, nullptr, nullptr}},
    {"GCT", {"Se st %s e2 off\r\n", nullptr, nullptr, nullptr, nullptr}},
    {"STX", {"Se wa %s ti %s\r\n", nullptr, nullptr, nullptr, nullptr}},
    {"GTX", {"Se wa %s ti %s\r\n", nullptr, nullptr, nullptr, nullptr}},
    {"DTX", {"Se wa %s ti off\r\n", nullptr, nullptr, nullptr, nullptr}},
};

// Linear search returning the first entry whose code matches; nullptr for an unknown code.
const Event *find(const QString &code)
{
    for (const Event &e : kEvents) {
        if (code == QLatin1String(e.code))
            return &e;
    }
    return nullptr;
}

// Replaces each "%s" of the line in turn by the next value, in one pass, so that a "%s" inside
// an extension is never replaced again.
QString fill(const char *line, const QString &first, const QString &second)
{
    const QString pattern = QString::fromLatin1(line);
    QString out;
    out.reserve(pattern.size() + first.size() + second.size());
    // Counts replacements: the first "%s" takes first, every later one takes second. For example,
    // "Se wa %s ti %s\r\n" with "8101" and "0630" gives "Se wa 8101 ti 0630\r\n".
    int used = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = pattern.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        out += QStringView(pattern).mid(from, at - from);
        out += used == 0 ? first : second;
        ++used;
        from = at + 2;
    }
    out += QStringView(pattern).mid(from);
    return out;
}

std::optional<QString> hhnn(const QTime &t)
{
    // An out-of-range time such as 25:10 fails QTime's validity check and yields nothing.
    if (!t.isValid())
        return std::nullopt;
    // Seconds are dropped and both fields are zero-padded, so QTime(6, 5, 40) gives "0605".
    return QStringLiteral("%1%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> hhnnOfText(const QString &raw)
{
    // Accepts "-", "/" or "." between date parts and blanks or "T" before the time, with optional
    // seconds and a fraction. A trailing Z or offset is matched but ignored, so the time is taken
    // as written.
    static const QRegularExpression dateTime(QStringLiteral(
        R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,]\d+)?)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,]\d+)?)?$)"));
    const QString text = raw.trimmed();
    if (const QRegularExpressionMatch m = dateTime.match(text); m.hasMatch()) {
        // An impossible date such as "2024-02-30 06:30" gives nothing, even though its time is
        // readable.
        if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
            return std::nullopt;
        // A date alone is midnight, as a date-time column stores it.
        if (m.captured(4).isEmpty())
            return QStringLiteral("0000");
        return hhnn(QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt()));
    }
    // A time alone, e.g. "6:30", gives "0630".
    if (const QRegularExpressionMatch m = timeOnly.match(text); m.hasMatch())
        return hhnn(QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt()));
    return std::nullopt;
}

} // namespace

QString eventCode(const QString &opMode)
{
    return opMode.trimmed();
}

bool isKnown(const QString &code)
{
    return find(code) != nullptr;
}

bool needsWakeTime(const QString &code)
{
    return code == QLatin1String("STX") || code == QLatin1String("GTX");
}

QStringList commandsFor(const QString &code, const QString &extension, const QString &wakeTime)
{
    QStringList out;
    const Event *e = find(code);
    if (!e)
        return out;
    for (const char *line : e->lines) {
        if (line)
            out << fill(line, extension, wakeTime);
    }
    return out;
}

std::optional<QString> wakeTimeText(const QVariant &eventTime)
{
    if (!eventTime.isValid() || eventTime.isNull())
        return std::nullopt;
    // Typed date, date-time and time values are read directly; any other type goes through its
    // text form.
    switch (eventTime.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = eventTime.toDateTime();
        return dt.isValid() ? hhnn(dt.time()) : std::nullopt;
    }
    case QMetaType::QDate:
        return eventTime.toDate().isValid() ? std::optional<QString>(QStringLiteral("0000")) : std::nullopt;
    case QMetaType::QTime:
        return hhnn(eventTime.toTime());
    default:
        return hhnnOfText(eventTime.toString());
    }
}

QByteArray toLine(const QString &command)
{
    return toGbk(command);
}

QString visible(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        default:
            // Other control characters and DEL become \x with two hex digits, e.g. ESC gives
            // "\x1b". Backslashes are doubled above so these escapes stay unambiguous.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

} // namespace RoomCommands
