#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

bool SingleInstance::isHeld(const QString &name)
{
    const QByteArray path = QFile::encodeName(QDir(lockDirectory()).filePath(name + QStringLiteral(".lock")));
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:123456 0 EOF"; waiters are marked "->".
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' + QByteArray::number(quint64(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5) == file)
            return true;
    }
    return false;
}

SingleInstance::SingleInstance(const QString &name)
{
    const QString dir = lockDirectory();
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(name + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::tryLock()
{
    m_failure.clear();
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    bool created = false;
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    }
    // Left behind by another user's copy: a read-only descriptor locks it just as well.
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_failure = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Readable by every user, whatever the umask, so that a copy of another user can lock it.
    if (created)
        ::fchmod(fd, 0644);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            m_failure = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // The holder's process id, for whoever looks (only when the file is ours to write).
    if (::ftruncate(fd, 0) == 0) {
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::write(fd, pid.constData(), static_cast<size_t>(pid.size())) < 0) {
        }
    }
    m_fd = fd;
    return true;
}
