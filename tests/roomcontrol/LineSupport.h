#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "PtyPair.h"
#include "Wait.h"

#include <functional>

// A kestrom process run headless, as systemd runs it.
class KestromProcess
{
public:
    KestromProcess(const QString &configDir, const QString &runtimeDir);
    ~KestromProcess();

    void start(const QStringList &extraArgs = {});
    // Waits until the standard output holds text; false at the deadline.
    bool waitForOutput(const QString &text, int msecs);
    // Stops it with the signal and returns its exit code (-1 when it did not end in time).
    int stop(int signalNumber = 15);
    bool running() const;
    QString output();
    QString errors();
    QProcess &process() { return m_process; }

private:
    void collect();

    QString m_configDir;
    QProcess m_process;
    QString m_output;
    QString m_errors;
};

// The environment of a child that has no display.
QProcessEnvironment childEnvironment(const QString &runtimeDir);
