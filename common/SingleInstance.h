#pragma once

#include <QString>

// One copy of a service per machine: an advisory lock (flock) on a file in the machine's lock
// directory (/run/lock, else the temporary directory; MORVATH_LOCK_DIR names another, for
// tests), held for the life of the program. The kernel lets go of the lock when its holder
// ends, however it ends, so a file left behind never blocks a start, whoever created it: a
// file of another user that cannot be written is locked through a read-only descriptor.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock without waiting; false when another running copy holds it, or when the
    // lock file can be neither created nor opened (failure() says why).
    bool tryLock();
    // Why the lock could not be taken when no running copy holds it; empty otherwise.
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }

    static QString lockDirectory();
    // Whether a running copy holds the lock of name. Found in the kernel's list of file locks
    // without taking the lock, so that a copy starting at this moment never finds it taken.
    static bool isHeld(const QString &name);

private:
    QString m_path;
    QString m_failure;
    int m_fd = -1;
};
