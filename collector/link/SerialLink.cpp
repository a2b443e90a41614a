#include "SerialLink.h"

#include "SerialLineLoss.h"

#include <QDeadlineTimer>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
    , m_opener([this](const QString &line) { emit logLine(line); })
{
    m_interval.setSingleShot(true);
    m_interval.setInterval(kReadIntervalMs);
    connect(&m_interval, &QTimer::timeout, this, &SerialLink::deliver);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    WatchForLostDevice(m_port, this, [this](const QString &reason) { lose(reason); });
    m_reopen.setInterval(kReopenMs);
    connect(&m_reopen, &QTimer::timeout, this, [this] {
        if (!m_wanted || m_port.isOpen() || !tryOpen().isEmpty())
            return;
        m_reopen.stop();
        emit logLine(u("串口已恢复: %1").arg(describe()));
    });
}

QString SerialLink::describe() const
{
    return m_line.portName + QStringLiteral(" (") + m_line.device + QStringLiteral(")");
}

SerialLink::~SerialLink()
{
    close();
}

QString SerialLink::open(const SerialLine &line)
{
    close();
    m_line = line;
    const QString failure = tryOpen();
    m_wanted = failure.isEmpty();
    return failure;
}

QString SerialLink::tryOpen()
{
    if (const auto failure = m_opener.open(m_port, m_line))
        return describe() + QStringLiteral(": ") + failure->reason;
    m_piece.clear();
    m_overlong = false;
    return {};
}

void SerialLink::lose(const QString &reason)
{
    // What arrived before the line went away is still a piece.
    m_interval.stop();
    deliver();
    m_port.close();
    emit logLine(u("串口断开: %1: %2；每%3秒重新打开").arg(describe(), reason).arg(m_reopen.interval() / 1000));
    if (m_wanted)
        m_reopen.start();
}

void SerialLink::close()
{
    m_wanted = false;
    m_reopen.stop();
    m_interval.stop();
    if (!m_port.isOpen())
        return;
    // Bytes that are on their way still belong to the piece in hand: take them until the line
    // has been quiet for a read interval (at most a second).
    QDeadlineTimer limit(1000);
    while (!limit.hasExpired() && m_port.waitForReadyRead(kReadIntervalMs))
        ;
    onReadyRead();
    m_interval.stop();
    deliver();
    waitForWritten(2000);
    m_port.close();
}

bool SerialLink::write(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    return m_port.write(bytes) == bytes.size();
}

bool SerialLink::waitForWritten(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !m_port.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            return m_port.bytesToWrite() == 0;
    }
    return true;
}

namespace {

// Where the first line end of bytes stands, from `from` on; -1 when there is none.
qsizetype firstLineEnd(const QByteArray &bytes, qsizetype from = 0)
{
    for (qsizetype i = from; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n')
            return i;
    }
    return -1;
}

} // namespace

void SerialLink::onReadyRead()
{
    QByteArray bytes = m_port.readAll();
    if (bytes.isEmpty())
        return;
    if (m_overlong) {
        // The rest of a line that is longer than a record may be: dropped up to its end.
        const qsizetype end = firstLineEnd(bytes);
        if (end < 0) {
            m_interval.start();
            return;
        }
        bytes.remove(0, end + 1);
        m_overlong = false;
    }
    m_piece += bytes;
    // A full buffer is a piece of its own; it ends with its last line end, so that no line
    // is cut in two, and a buffer without line end holds a line too long to be a record.
    while (m_piece.size() >= kBufferSize) {
        qsizetype end = -1;
        for (qsizetype i = kBufferSize - 1; i >= 0; --i) {
            if (m_piece[i] == '\r' || m_piece[i] == '\n') {
                end = i;
                break;
            }
        }
        if (end >= 0) {
            const QByteArray full = m_piece.left(end + 1);
            m_piece.remove(0, end + 1);
            emit pieceReceived(full);
            continue;
        }
        emit logLine(u("串口收到的话单超过%1字节,已丢弃").arg(kBufferSize));
        end = firstLineEnd(m_piece, kBufferSize);
        if (end < 0) {
            m_piece.clear();
            m_overlong = true;
            break;
        }
        m_piece.remove(0, end + 1);
    }
    if (m_piece.isEmpty() && !m_overlong)
        m_interval.stop();
    else
        m_interval.start();
}

void SerialLink::deliver()
{
    // A pause ends a line that was too long.
    m_overlong = false;
    if (m_piece.isEmpty())
        return;
    const QByteArray piece = m_piece;
    m_piece.clear();
    emit pieceReceived(piece);
}
