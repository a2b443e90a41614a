#pragma once

#include <QString>
#include <QStringList>

// One copy of a service per user: an advisory lock (flock) on a file in a folder that only the
// service's user can write, held for the life of the program. The folder is the one systemd
// made for the unit (RuntimeDirectory=, given as $RUNTIME_DIRECTORY), else the user's runtime
// folder ($XDG_RUNTIME_DIR, /run/user/UID), else a folder of the user's own in the temporary
// directory; MORVATH_LOCK_DIR names another, for tests. A folder that others may write is
// never used: anyone there could take the lock first and keep the service from starting.
// The kernel lets go of the lock when its holder ends, however it ends, so a file left
// behind never blocks a start.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock without waiting; false when another running copy holds it (holder() says
    // which), or when the lock file cannot be made or opened (failure() says why).
    bool tryLock();
    // Why the lock could not be taken when no running copy holds it; empty otherwise.
    QString failure() const { return m_failure; }
    // The running copy that holds the lock: process, program and user; empty otherwise.
    QString holder() const { return m_holder; }
    QString path() const { return m_path; }

    // The folder of this user's locks; empty, with the reason in *why, when none is safe.
    static QString lockDirectory(QString *why = nullptr);
    // Whether a running copy holds the lock of name, in this user's folder or in the folders
    // the system units run in. Found in the kernel's list of file locks without taking the
    // lock, so that a copy starting at this moment never finds it taken.
    static bool isHeld(const QString &name);

private:
    QString m_path;
    QString m_failure;
    QString m_holder;
    int m_fd = -1;
};
