/*
 * Runs socat to join two pseudo-terminals under the link paths chosen at construction, then holds
 * the PBX end open in raw, non-blocking mode so the test can read and write it directly. start
 * must succeed before read or write do anything. stop, which the destructor also runs, closes the
 * descriptor before it ends socat.
 */
#include "PtyPair.h"

#include "Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair(const QString &dir)
{
    // Ten hex digits of a random UUID keep pairs made in one directory apart.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_a = QDir(dir).filePath(QStringLiteral("line-%1-a").arg(tag));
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
    // socat makes the links only some time after it has started, so both must exist before the
    // open below.
    if (!waitUntil([this] { return QFileInfo::exists(m_a) && QFileInfo::exists(m_b); }, 5000)) {
        *error = QStringLiteral("socat made no pseudo-terminals");
        return false;
    }
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal; O_NONBLOCK lets
    // read rely on poll and never block in read itself.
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
        // A socat that ignores the terminate request within 3 s is killed.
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
        // Polling in slices of at most 50 ms lets the event loop below run between them even when
        // nothing arrives.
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
    // No size can be reached, so only the deadline or a closed end stops the loop.
    return read(std::numeric_limits<qsizetype>::max(), msecs);
}

bool PtyPair::write(const QByteArray &bytes)
{
    // True only when a single write call took every byte; always false once the PBX end is closed.
    return m_fd >= 0 && ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}
