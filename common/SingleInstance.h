#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One copy of a service per machine: a lock file in the machine's lock directory (/run/lock,
// else the temporary directory; MORVATH_LOCK_DIR names another, for tests), held for the life
// of the program and recognised as stale by its process id once the holder has died, however
// it died.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock without waiting; false when another running copy holds it.
    bool tryLock();
    QString path() const { return m_path; }

    static QString lockDirectory();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
