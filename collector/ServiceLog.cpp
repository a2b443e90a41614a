#include "ServiceLog.h"

ServiceLog::ServiceLog(QObject *parent)
    : QObject(parent)
{
}

void ServiceLog::append(const QString &line)
{
    m_lines.append(line);
    emit lineAppended(line);
}

void ServiceLog::clearIfFull()
{
    if (m_lines.size() >= kLimit)
        clear();
}

void ServiceLog::clear()
{
    m_lines.clear();
    emit cleared();
}
