/*
 * Drives one serial control line. open keeps trying on a retry timer until the port opens; a lost
 * device closes the port and restarts the timer while the line is still wanted; close stops both.
 * Bytes are counted when send hands them over and again when the port reports them written, so
 * drained and waitDrained can tell whether everything has left, down to the driver's output queue.
 * Progress and failures go out through logLine and openChanged.
 */
#include "ControlPort.h"

#include "SerialLineLoss.h"

#include <QDeadlineTimer>
#include <QThread>

#include <sys/ioctl.h>
#include <termios.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

std::optional<SerialLine> serialLineFor(const ControlLineSettings &s, QString *error)
{
    // Writes the reason only when an error pointer was given, then returns no line.
    auto fail = [error](const QString &why) -> std::optional<SerialLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString name = s.portName.trimmed();
    if (name.isEmpty())
        return fail(u("未设置串口 (Tel_Config.ConComNumber 为空)"));
    if (s.baudRate <= 0)
        return fail(u("波特率不正确: %1").arg(s.baudRate));
    // Name and speed are checked here; the other settings are turned into a line by
    // SerialLineFromIndexes.
    return SerialLineFromIndexes(name, s.baudRate, s.parityIndex, s.dataBitsIndex, s.stopBitsIndex, error);
}

ControlPort::ControlPort(QObject *parent)
    : QObject(parent)
    , m_opener([this](const QString &line) { emit logLine(line); })
{
    // Retries come every 5000 ms until setRetryInterval changes it; the timer stops itself on the
    // first successful open.
    m_retry.setInterval(5000);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (tryOpen())
            m_retry.stop();
    });
    WatchForLostDevice(m_port, this, [this](const QString &reason) { lose(reason); });
    connect(&m_port, &QSerialPort::bytesWritten, this, [this](qint64 n) { m_written += n; });
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAll();
        if (!bytes.isEmpty())
            emit received(bytes);
    });
}

ControlPort::~ControlPort()
{
    m_retry.stop();
    if (m_port.isOpen())
        m_port.close();
}

void ControlPort::setRetryInterval(int msecs)
{
    m_retry.setInterval(msecs);
}

QString ControlPort::retryText() const
{
    const int ms = m_retry.interval();
    // 5000 ms reads as seconds with 5; 1500 ms, not a whole number of seconds, reads as
    // milliseconds with 1500.
    return ms % 1000 == 0 ? u("每%1秒重试").arg(ms / 1000) : u("每%1毫秒重试").arg(ms);
}

QString ControlPort::open(const SerialLine &line)
{
    // close(0) drops any earlier port without flushing and clears m_wanted, which is set again
    // just after.
    close(0);
    m_line = line;
    m_wanted = true;
    m_lastFailure.clear();
    if (tryOpen())
        return {};
    m_retry.start();
    return m_lastFailure;
}

bool ControlPort::tryOpen()
{
    if (const auto failure = m_opener.open(m_port, m_line)) {
        // Every retry fails the same way while the device is missing: say it once.
        if (failure->reason != m_lastFailure) {
            const char *what = failure->settingUp ? "串口设置失败: %1: %2；%3" : "串口打开失败: %1: %2；%3";
            emit logLine(u(what).arg(m_line.describe(), failure->reason, retryText()));
        }
        m_lastFailure = failure->reason;
        return false;
    }
    m_lastFailure.clear();
    emit logLine(u("串口已打开: %1").arg(m_line.describe()));
    emit openChanged(true);
    return true;
}

void ControlPort::lose(const QString &reason)
{
    m_port.close();
    // Equal counters make drained() report true while the port is closed.
    m_queued = m_written; // what was still queued is gone
    emit logLine(u("串口断开: %1: %2；%3").arg(m_line.describe(), reason, retryText()));
    m_lastFailure = reason;
    emit openChanged(false);
    if (m_wanted)
        m_retry.start();
}

void ControlPort::close(int flushMsecs)
{
    // m_wanted is cleared first, so a later loss does not restart the retry timer.
    m_wanted = false;
    m_retry.stop();
    if (!m_port.isOpen())
        return;
    if (flushMsecs > 0)
        waitForWritten(flushMsecs);
    m_port.close();
    m_queued = m_written;
    emit logLine(u("串口已关闭: %1").arg(m_line.describe()));
    emit openChanged(false);
}

bool ControlPort::isOpen() const
{
    return m_port.isOpen();
}

bool ControlPort::send(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    // A short write adds nothing to m_queued and reports failure.
    if (m_port.write(bytes) != bytes.size())
        return false;
    m_queued += bytes.size();
    return true;
}

bool ControlPort::drained() const
{
    if (!m_port.isOpen())
        return m_queued == m_written;
    if (m_port.bytesToWrite() > 0)
        return false;
    int queued = 0;
    // The driver's own queue: bytes written to it may still wait for the line.
    if (::ioctl(m_port.handle(), TIOCOUTQ, &queued) != 0)
        return true;
    return queued == 0;
}

bool ControlPort::waitDrained()
{
    // Ten bits a character at the line's speed, and a second more.
    const qint64 bytes = m_port.isOpen() ? m_port.bytesToWrite() : 0;
    // Example: 960 bytes waiting at 9600 baud give 1000 + 960 * 10000 / 9600 = 2000 ms; qMax keeps
    // a zero baud rate from dividing by zero.
    const QDeadlineTimer deadline(1000 + bytes * 10000 / qMax(1, m_line.baudRate));
    if (!waitForWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    while (m_port.isOpen() && !drained()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return m_port.isOpen();
}

qint64 ControlPort::bytesToWrite() const
{
    return m_port.isOpen() ? m_port.bytesToWrite() : 0;
}

bool ControlPort::waitForWritten(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        // waitForBytesWritten returns false on timeout or error, and the buffer is then checked
        // once more instead of looping.
        if (!m_port.waitForBytesWritten(static_cast<int>(left)))
            return m_port.bytesToWrite() == 0;
    }
    return m_port.bytesToWrite() == 0;
}
