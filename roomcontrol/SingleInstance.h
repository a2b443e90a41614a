#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One copy of a service per machine: a lock file in the user's runtime directory
// ($XDG_RUNTIME_DIR), held for the life of the program and released by the system when the
// process ends, however it ends.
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

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
