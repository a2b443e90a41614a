/*
 * Turns the configured line settings into a SerialLine, prints a line as one short text and opens
 * a QSerialPort with it. SerialLineFromIndexes checks the three indexes against their tables
 * before building the line. describe() maps the enums back onto letters and numbers in the same
 * order. SerialLineOpener::open sets the device name, opens the port and then applies every
 * setting. Its only state is whether the stop-bits substitution has been logged, so that note
 * appears once for all reopenings through the same opener.
 */
#include "SerialLine.h"

#include "Config.h"

namespace {

// Wraps the UTF-8 literals of the messages below as QString.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Indexed in the same order as the parity table in SerialLineFromIndexes: none, odd, even, mark,
// space.
const char kParityLetters[] = "NOEMS";

} // namespace

QString SerialLine::describe() const
{
    // Any parity other than the first four falls through to index 4, the space letter. Example:
    // 9600 baud, even parity, Data7 and one stop bit print as "COM2 (/dev/ttyS1) 9600,E,7,1".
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

std::optional<SerialLine> SerialLineFromIndexes(const QString &portName, int baudRate, int parityIndex, int dataBitsIndex,
                                                int stopBitsIndex, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<SerialLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
                                                   QSerialPort::MarkParity, QSerialPort::SpaceParity};
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    // Each index is checked before it reads its table, so an out-of-range value returns nullopt
    // with a message naming the index.
    if (parityIndex < 0 || parityIndex > 4)
        return fail(u("奇偶校验设置不正确: %1").arg(parityIndex));
    if (dataBitsIndex < 0 || dataBitsIndex > 3)
        return fail(u("数据位设置不正确: %1").arg(dataBitsIndex));
    if (stopBitsIndex < 0 || stopBitsIndex > 2)
        return fail(u("停止位设置不正确: %1").arg(stopBitsIndex));
    SerialLine line;
    line.portName = portName.trimmed();
    line.device = serialDevice(line.portName);
    line.baudRate = baudRate;
    line.parity = parities[parityIndex];
    // Data bits are the index plus five: index 0 gives Data5 and index 3 gives Data8.
    line.dataBits = static_cast<QSerialPort::DataBits>(dataBitsIndex + 5);
    line.stopBits = stops[stopBitsIndex];
    return line;
}

QSerialPort::StopBits StopBitsOnThisMachine(QSerialPort::StopBits configured)
{
    return configured == QSerialPort::OneAndHalfStop ? QSerialPort::TwoStop : configured;
}

SerialLineOpener::SerialLineOpener(std::function<void(const QString &line)> log)
    : m_log(std::move(log))
{
}

std::optional<SerialOpenFailure> SerialLineOpener::open(QSerialPort &port, const SerialLine &line)
{
    port.setPortName(line.device);
    if (!port.open(QIODevice::ReadWrite))
        return SerialOpenFailure{false, port.errorString()};
    const QSerialPort::StopBits stopBits = StopBitsOnThisMachine(line.stopBits);
    // Only the first substitution per opener is logged; later reopenings of the same line stay
    // quiet.
    if (stopBits != line.stopBits && !m_stopBitsNoted) {
        m_stopBitsNoted = true;
        if (m_log)
            m_log(u("本机串口不支持1.5位停止位,按2位停止位打开: %1").arg(line.describe()));
    }
    // The && chain stops at the first setting the port refuses, so errorString() then describes
    // that one.
    const bool ok = port.setBaudRate(line.baudRate) && port.setParity(line.parity) && port.setDataBits(line.dataBits)
                    && port.setStopBits(stopBits) && port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const QString why = port.errorString();
        port.close();
        return SerialOpenFailure{true, why};
    }
    // A line without modem signals (a pseudo-terminal, a USB adapter without them) cannot
    // switch DTR and RTS; that is no reason not to use it.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    // A refused DTR or RTS request can leave an error recorded on the port; clearing it means a
    // successful open leaves none behind.
    port.clearError();
    return std::nullopt;
}
