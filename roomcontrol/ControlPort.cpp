#include "ControlPort.h"

#include "Config.h"
#include "SerialLineLoss.h"

#include <QDeadlineTimer>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const char kParityLetters[] = "NOEMS";

} // namespace

QString SerialLine::describe() const
{
    const int parityIndex = parity == QSerialPort::NoParity      ? 0
                            : parity == QSerialPort::OddParity   ? 1
                            : parity == QSerialPort::EvenParity  ? 2
                            : parity == QSerialPort::MarkParity  ? 3
                                                                 : 4;
    const QString stop = stopBits == QSerialPort::OneStop ? QStringLiteral("1") : stopBits == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5") : QStringLiteral("2");
    return QStringLiteral("%1 (%2) %3,%4,%5,%6")
        .arg(portName, device)
        .arg(baudRate)
        .arg(QLatin1Char(kParityLetters[parityIndex]))
        .arg(static_cast<int>(dataBits))
        .arg(stop);
}

std::optional<SerialLine> serialLineFor(const ControlLineSettings &s, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<SerialLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
                                                   QSerialPort::MarkParity, QSerialPort::SpaceParity};
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    const QString name = s.portName.trimmed();
    if (name.isEmpty())
        return fail(u("未设置串口 (Tel_Config.ConComNumber 为空)"));
    if (s.baudRate <= 0)
        return fail(u("波特率不正确: %1").arg(s.baudRate));
    if (s.parityIndex < 0 || s.parityIndex > 4)
        return fail(u("奇偶校验不正确: %1").arg(s.parityIndex));
    if (s.dataBitsIndex < 0 || s.dataBitsIndex > 3)
        return fail(u("数据位不正确: %1").arg(s.dataBitsIndex));
    if (s.stopBitsIndex < 0 || s.stopBitsIndex > 2)
        return fail(u("停止位不正确: %1").arg(s.stopBitsIndex));
    SerialLine line;
    line.portName = name;
    line.device = serialDevice(name);
    line.baudRate = s.baudRate;
    line.parity = parities[s.parityIndex];
    line.dataBits = static_cast<QSerialPort::DataBits>(s.dataBitsIndex + 5);
    line.stopBits = stops[s.stopBitsIndex];
    return line;
}

ControlPort::ControlPort(QObject *parent)
    : QObject(parent)
{
    m_retry.setInterval(5000);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (tryOpen())
            m_retry.stop();
    });
    WatchForLostDevice(m_port, this, [this](const QString &reason) { lose(reason); });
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
    return ms % 1000 == 0 ? u("每%1秒重试").arg(ms / 1000) : u("每%1毫秒重试").arg(ms);
}

QString ControlPort::open(const SerialLine &line)
{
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
    m_port.setPortName(m_line.device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString why = m_port.errorString();
        // Every retry fails the same way while the device is missing: say it once.
        if (why != m_lastFailure)
            emit logLine(u("串口打开失败: %1: %2；%3").arg(m_line.describe(), why, retryText()));
        m_lastFailure = why;
        return false;
    }
    bool ok = m_port.setBaudRate(m_line.baudRate) && m_port.setParity(m_line.parity) && m_port.setDataBits(m_line.dataBits)
              && m_port.setStopBits(m_line.stopBits) && m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const QString why = m_port.errorString();
        m_port.close();
        if (why != m_lastFailure)
            emit logLine(u("串口设置失败: %1: %2；%3").arg(m_line.describe(), why, retryText()));
        m_lastFailure = why;
        return false;
    }
    // DTR and RTS are held off. A line without modem signals (a USB adapter without them, a
    // pseudo-terminal) cannot switch them, which is no reason not to use it.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    m_port.clearError();
    m_lastFailure.clear();
    emit logLine(u("串口已打开: %1").arg(m_line.describe()));
    emit openChanged(true);
    return true;
}

void ControlPort::lose(const QString &reason)
{
    m_port.close();
    emit logLine(u("串口断开: %1: %2；%3").arg(m_line.describe(), reason, retryText()));
    m_lastFailure = reason;
    emit openChanged(false);
    if (m_wanted)
        m_retry.start();
}

void ControlPort::close(int flushMsecs)
{
    m_wanted = false;
    m_retry.stop();
    if (!m_port.isOpen())
        return;
    if (flushMsecs > 0)
        waitForWritten(flushMsecs);
    m_port.close();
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
    return m_port.write(bytes) == bytes.size();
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
        if (!m_port.waitForBytesWritten(static_cast<int>(left)))
            return m_port.bytesToWrite() == 0;
    }
    return m_port.bytesToWrite() == 0;
}
