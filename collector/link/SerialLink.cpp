#include "SerialLink.h"

#include "Config.h"
#include "SerialLineLoss.h"

#include <QDeadlineTimer>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

std::optional<SerialSettings> SerialSettingsFor(const QString &portName, int baudRate, int parityIndex, int dataBitsIndex,
                                                int stopBitsIndex, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<SerialSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
                                                   QSerialPort::MarkParity, QSerialPort::SpaceParity};
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    if (parityIndex < 0 || parityIndex > 4)
        return fail(u("奇偶验证设置不正确: %1").arg(parityIndex));
    if (dataBitsIndex < 0 || dataBitsIndex > 3)
        return fail(u("数据位设置不正确: %1").arg(dataBitsIndex));
    if (stopBitsIndex < 0 || stopBitsIndex > 2)
        return fail(u("停止位设置不正确: %1").arg(stopBitsIndex));
    SerialSettings s;
    s.portName = portName.trimmed();
    s.device = serialDevice(s.portName);
    s.baudRate = baudRate;
    s.parity = parities[parityIndex];
    s.dataBits = static_cast<QSerialPort::DataBits>(dataBitsIndex + 5);
    s.stopBits = stops[stopBitsIndex];
    return s;
}

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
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
    return m_settings.portName + QStringLiteral(" (") + m_settings.device + QStringLiteral(")");
}

SerialLink::~SerialLink()
{
    close();
}

QString SerialLink::open(const SerialSettings &settings)
{
    close();
    m_settings = settings;
    const QString failure = tryOpen();
    m_wanted = failure.isEmpty();
    return failure;
}

QString SerialLink::tryOpen()
{
    m_port.setPortName(m_settings.device);
    if (!m_port.open(QIODevice::ReadWrite))
        return describe() + QStringLiteral(": ") + m_port.errorString();
    // Linux has no 1.5 stop bits (the workstation's default); a receiver set to 2 reads what a
    // sender with 1.5 sends.
    QSerialPort::StopBits stopBits = m_settings.stopBits;
    if (stopBits == QSerialPort::OneAndHalfStop) {
        stopBits = QSerialPort::TwoStop;
        if (!m_stopBitsNoted) {
            m_stopBitsNoted = true;
            emit logLine(u("本机串口不支持1.5位停止位,按2位停止位打开: %1").arg(describe()));
        }
    }
    const bool ok = m_port.setBaudRate(m_settings.baudRate) && m_port.setParity(m_settings.parity)
                    && m_port.setDataBits(m_settings.dataBits) && m_port.setStopBits(stopBits)
                    && m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const QString why = m_port.errorString();
        m_port.close();
        return describe() + QStringLiteral(": ") + why;
    }
    // A line without modem signals (a pseudo-terminal, a USB adapter without them) cannot
    // switch DTR and RTS; that is no reason not to use it.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    m_port.clearError();
    m_piece.clear();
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

void SerialLink::onReadyRead()
{
    const QByteArray bytes = m_port.readAll();
    if (bytes.isEmpty())
        return;
    m_piece += bytes;
    while (m_piece.size() >= kBufferSize) {
        const QByteArray full = m_piece.left(kBufferSize);
        m_piece.remove(0, kBufferSize);
        emit pieceReceived(full);
    }
    if (m_piece.isEmpty())
        m_interval.stop();
    else
        m_interval.start();
}

void SerialLink::deliver()
{
    if (m_piece.isEmpty())
        return;
    const QByteArray piece = m_piece;
    m_piece.clear();
    emit pieceReceived(piece);
}
