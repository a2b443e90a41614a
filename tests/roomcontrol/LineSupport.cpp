/*
 * Runs the kestrom executable as a headless child for the tests and gathers what it prints.
 * KestromProcess owns a QProcess whose readyRead signals and accessors all feed collect(), which
 * appends both streams to m_output and m_errors, so output() and errors() return everything seen
 * so far. start() must come before waitForOutput() or stop(), and the destructor kills a child
 * that is still running.
 */
#include "LineSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Starts from the caller's environment, so paths and library settings carry over. Only the runtime
// and lock directories are redirected to runtimeDir.
QProcessEnvironment childEnvironment(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("MORVATH_LOCK_DIR"), runtimeDir); // the single-instance lock
    // With these three removed, the child has no display variables to reach a display with, as
    // under systemd.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

KestromProcess::KestromProcess(const QString &configDir, const QString &runtimeDir)
    : m_configDir(configDir)
{
    m_process.setProgram(QStringLiteral(KESTROM_EXE));
    m_process.setProcessEnvironment(childEnvironment(runtimeDir));
    // Both streams go through collect(), which drains each channel in full on either signal.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { collect(); });
}

KestromProcess::~KestromProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

void KestromProcess::start(const QStringList &extraArgs)
{
    // The fixed arguments come first and extraArgs is appended after them. For example,
    // start({"--x"}) runs "--headless --config-dir DIR --port-retry-ms 200 --x".
    m_process.setArguments(QStringList{QStringLiteral("--headless"), QStringLiteral("--config-dir"), m_configDir,
                                       QStringLiteral("--port-retry-ms"), QStringLiteral("200")}
                           + extraArgs);
    m_process.start();
    m_process.waitForStarted(5000);
}

void KestromProcess::collect()
{
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
}

bool KestromProcess::waitForOutput(const QString &text, int msecs)
{
    return waitUntil(
        [&] {
            // Reads pending output inside the predicate, so the check does not rely on readyRead
            // signals being delivered during the wait.
            collect();
            return m_output.contains(text);
        },
        msecs);
}

int KestromProcess::stop(int signalNumber)
{
    // A child that has already ended reports its last exit code, and no signal is sent.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
    if (!m_process.waitForFinished(10000))
        return -1;
    collect();
    // A crash exit yields -1, the same value as a timeout.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool KestromProcess::running() const
{
    return m_process.state() == QProcess::Running;
}

QString KestromProcess::output()
{
    collect();
    return m_output;
}

QString KestromProcess::errors()
{
    collect();
    return m_errors;
}
