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

bool waitUntil(const std::function<bool()> &condition, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

QProcessEnvironment childEnvironment(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("MORVATH_LOCK_DIR"), runtimeDir); // the single-instance lock
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

PtyPair::PtyPair(const QString &dir)
{
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_a = QDir(dir).filePath(QStringLiteral("kestrom-%1-a").arg(tag));
    m_b = QDir(dir).filePath(QStringLiteral("pbx-%1-b").arg(tag));
}

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start(QString *error)
{
    m_socat.setProgram(QStringLiteral("socat"));
    m_socat.setArguments({QStringLiteral("pty,raw,echo=0,link=") + m_a, QStringLiteral("pty,raw,echo=0,link=") + m_b});
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start();
    if (!m_socat.waitForStarted(5000)) {
        *error = QStringLiteral("socat did not start: ") + m_socat.errorString();
        return false;
    }
    if (!waitUntil([this] { return QFileInfo::exists(m_a) && QFileInfo::exists(m_b); }, 5000)) {
        *error = QStringLiteral("socat made no pseudo-terminals");
        return false;
    }
    m_fd = ::open(QFile::encodeName(m_b).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        *error = QStringLiteral("cannot open ") + m_b;
        return false;
    }
    termios t{};
    if (::tcgetattr(m_fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    return true;
}

void PtyPair::closePbxEnd()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void PtyPair::stop()
{
    closePbxEnd();
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }
}

QByteArray PtyPair::read(qsizetype size, int msecs)
{
    QByteArray got;
    const QDeadlineTimer deadline(msecs);
    while (got.size() < size && m_fd >= 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(qMin<qint64>(left, 50))) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
        // Keep the test's own child processes' pipes moving.
        QCoreApplication::processEvents();
    }
    return got;
}

QByteArray PtyPair::readFor(int msecs)
{
    return read(std::numeric_limits<qsizetype>::max(), msecs);
}

bool PtyPair::write(const QByteArray &bytes)
{
    return m_fd >= 0 && ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

KestromProcess::KestromProcess(const QString &configDir, const QString &runtimeDir)
    : m_configDir(configDir)
{
    m_process.setProgram(QStringLiteral(KESTROM_EXE));
    m_process.setProcessEnvironment(childEnvironment(runtimeDir));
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
            collect();
            return m_output.contains(text);
        },
        msecs);
}

int KestromProcess::stop(int signalNumber)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
    if (!m_process.waitForFinished(10000))
        return -1;
    collect();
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
