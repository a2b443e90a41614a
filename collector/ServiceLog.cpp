#include "ServiceLog.h"

#include <QThread>

ServiceLog::ServiceLog(QObject *parent)
    : QObject(parent)
{
}

void ServiceLog::append(const QString &line)
{
    if (holding()) {
        m_held.append(Held{false, line});
        return;
    }
    // The posting thread writes to the log too: its lines join the owner's queue, in order.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, line] { append(line); }, Qt::QueuedConnection);
        return;
    }
    m_lines.append(line);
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
