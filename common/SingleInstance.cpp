#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>

QString SingleInstance::lockDirectory()
{
    const QString configured = qEnvironmentVariable("MORVATH_LOCK_DIR");
    if (!configured.isEmpty())
        return configured;
    const QFileInfo runLock(QStringLiteral("/run/lock"));
    if (runLock.isDir() && runLock.isWritable())
        return runLock.filePath();
    return QDir::tempPath();
}

SingleInstance::SingleInstance(const QString &name)
{
    const QString dir = lockDirectory();
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(name + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never stale by age: only when the process that holds it is gone.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryLock()
{
    return m_lock->tryLock(0);
}
