/*
 * Escapes control characters, thins out repeated lines, and keeps the service's list of lines.
 * append and clearIfFull each take one of three paths: they are queued in m_held when the calling
 * thread holds the log, sent to the owner thread's event queue when called from another thread, or
 * applied directly with a signal. releaseHeld replays the held entries through the same two
 * methods, in order.
 */
#include "ServiceLog.h"

#include <QThread>

#include <algorithm>

QString EscapeControlCharacters(const QString &text)
{
    // The quick scan hands the text back unchanged when nothing needs escaping; a tab (9) would
    // become "\x09".
    auto control = [](QChar c) { return c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 160); };
    if (std::none_of(text.begin(), text.end(), control))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (control(c))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

std::optional<QString> RepeatedLines::pass(const QString &kind, const QString &line, qint64 nowMs)
{
    QString key = kind;
    // Once kKinds kinds are remembered, every new kind shares one key and so one window and count.
    if (!m_kinds.contains(key) && m_kinds.size() >= kKinds)
        key = QString(); // the kinds beyond the limit share one
    const auto it = m_kinds.find(key);
    if (it != m_kinds.end() && nowMs - it->since < kWindowMs) {
        ++it->repeated;
        return std::nullopt;
    }
    // A new kind, or one whose minute is over, starts again here with a count of 0.
    m_kinds.insert(key, Kind{nowMs, line, 0});
    return line;
}

QStringList RepeatedLines::due(qint64 nowMs)
{
    QStringList lines;
    for (auto it = m_kinds.begin(); it != m_kinds.end();) {
        if (nowMs - it->since < kWindowMs) {
            ++it;
            continue;
        }
        // Kinds that never repeated are dropped without a line; erase returns the next entry.
        if (it->repeated > 0)
            lines << it->line + QStringLiteral("（1分钟内另有%1次）").arg(it->repeated);
        it = m_kinds.erase(it);
    }
    return lines;
}

ServiceLog::ServiceLog(QObject *parent)
    : QObject(parent)
{
}

void ServiceLog::append(const QString &text)
{
    const QString line = EscapeControlCharacters(text);
    if (holding()) {
        m_held.append(Held{false, line});
        return;
    }
    // The posting thread writes to the log too: its lines join the owner's queue, in order.
    if (QThread::currentThread() != thread()) {
        // The line is already escaped, so escaping it again on the owner thread leaves it as it
        // is.
        QMetaObject::invokeMethod(this, [this, line] { append(line); }, Qt::QueuedConnection);
        return;
    }
    m_lines.append(line);
    if (m_lines.size() > kKept)
        m_lines.removeFirst();
    emit lineAppended(line);
}

void ServiceLog::clearIfFull()
{
    if (holding()) {
        m_held.append(Held{true, QString()});
        return;
    }
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { clearIfFull(); }, Qt::QueuedConnection);
        return;
    }
    if (m_lines.size() >= kLimit)
        clear();
}

void ServiceLog::clear()
{
    m_lines.clear();
    emit cleared();
}

void ServiceLog::hold()
{
    m_holder.store(QThread::currentThread());
}

void ServiceLog::releaseHeld(bool show)
{
    if (!holding())
        return;
    // Cleared before the replay so that the replayed calls go through rather than being held
    // again.
    m_holder.store(nullptr);
    const QList<Held> held = std::exchange(m_held, {});
    if (!show)
        return;
    for (const Held &h : held) {
        if (h.clearIfFull)
            clearIfFull();
        else
            append(h.line);
    }
}
