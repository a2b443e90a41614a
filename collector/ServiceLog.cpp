#include "ServiceLog.h"

#include <QThread>

ServiceLog::ServiceLog(QObject *parent)
    : QObject(parent)
{
}

void ServiceLog::append(const QString &line)
{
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
