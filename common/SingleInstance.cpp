#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The folders of the system units (RuntimeDirectory= of packaging/*.service), where a
// workstation on the same machine looks for a running service.
const QStringList kUnitFolders = {u"/run/gathren"_s, u"/run/kestrom"_s};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder is safe for the lock when it is a real folder (not a link), belongs to this user
// and nobody else may write in it.
bool safeFolder(const QString &dir, QString *why)
{
    struct stat st;
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) {
        if (why)
            *why = u"%1: %2"_s.arg(dir, errnoText(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (why)
            *why = u"%1: 不是目录"_s.arg(dir);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (why)
            *why = u"%1: 属于另一用户 (uid %2)"_s.arg(dir).arg(st.st_uid);
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (why)
            *why = u"%1: 其他用户可写"_s.arg(dir);
        return false;
    }
    return true;
}

QString userName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// "00:1f:123456", as /proc/locks names a file.
QByteArray lockFileId(const struct stat &st)
{
    return QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' + QByteArray::number(quint64(st.st_ino));
}

// The process holding a flock on the file, from the kernel's list; 0 when none does.
qint64 flockHolder(const struct stat &st)
{
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:123456 0 EOF"; waiters are marked "->".
    const QByteArray file = lockFileId(st);
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5) == file)
            return fields.at(4).toLongLong();
    }
    return 0;
}

QString describeProcess(qint64 pid)
{
    const QString proc = u"/proc/%1"_s.arg(pid);
    QString text = u"进程 %1"_s.arg(pid);
    QFile comm(proc + u"/comm"_s);
    if (comm.open(QIODevice::ReadOnly))
        text += u" (%1)"_s.arg(QString::fromLocal8Bit(comm.readAll().trimmed()));
    struct stat st;
    if (::stat(QFile::encodeName(proc).constData(), &st) == 0)
        text += u", 用户 %1"_s.arg(userName(st.st_uid));
    return text;
}

bool heldIn(const QString &dir, const QString &name)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(name + u".lock"_s));
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && flockHolder(st) != 0;
}

} // namespace

QString SingleInstance::lockDirectory(QString *why)
{
    const QString configured = qEnvironmentVariable("MORVATH_LOCK_DIR");
    if (!configured.isEmpty())
        return safeFolder(configured, why) ? configured : QString();
    // systemd gives each folder of RuntimeDirectory=, separated by ':'.
    const QString unitFolder = qEnvironmentVariable("RUNTIME_DIRECTORY").section(u':', 0, 0);
    if (!unitFolder.isEmpty())
        return safeFolder(unitFolder, why) ? unitFolder : QString();
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && safeFolder(xdg, nullptr))
        return xdg;
    const QString userRun = u"/run/user/%1"_s.arg(::geteuid());
    if (safeFolder(userRun, nullptr))
        return userRun;
    // No runtime folder (a system user outside a login): one of the user's own, made here.
    const QString own = QDir(QDir::tempPath()).filePath(u"morvath-%1"_s.arg(::geteuid()));
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = u"%1: %2"_s.arg(own, errnoText(errno));
        return QString();
    }
    return safeFolder(own, why) ? own : QString();
}

bool SingleInstance::isHeld(const QString &name)
{
    const bool testing = !qEnvironmentVariable("MORVATH_LOCK_DIR").isEmpty();
    const QString own = lockDirectory();
    if (!own.isEmpty() && heldIn(own, name))
        return true;
    if (testing)
        return false;
    for (const QString &dir : kUnitFolders) {
        if (dir != own && heldIn(dir, name))
            return true;
    }
    return false;
}

SingleInstance::SingleInstance(const QString &name)
{
    const QString dir = lockDirectory(&m_failure);
    if (!dir.isEmpty())
        m_path = QDir(dir).filePath(name + u".lock"_s);
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::tryLock()
{
    m_holder.clear();
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty()) {
        if (m_failure.isEmpty())
            m_failure = u"没有只属于本用户的目录"_s;
        return false;
    }
    m_failure.clear();
    const QByteArray path = QFile::encodeName(m_path);
    // Never through a symbolic link, never anything but a plain file.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Left behind by root's copy: a read-only descriptor locks it just as well.
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_failure = u"%1: %2"_s.arg(m_path, errnoText(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_failure = u"%1: 不是普通文件"_s.arg(m_path);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            m_failure = u"%1: %2"_s.arg(m_path, errnoText(error));
            return false;
        }
        const qint64 pid = flockHolder(st);
        m_holder = (pid > 0 ? describeProcess(pid) : u"另一进程"_s) + u", 锁文件 "_s + m_path;
        return false;
    }
    // The holder's process id, for whoever looks.
    if (::ftruncate(fd, 0) == 0) {
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::write(fd, pid.constData(), static_cast<size_t>(pid.size())) < 0) {
        }
    }
    m_fd = fd;
    return true;
}
