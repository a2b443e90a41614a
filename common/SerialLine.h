#pragma once

#include <QSerialPort>
#include <QString>

#include <functional>
#include <optional>

// One of the suite's serial lines (the collector's call-record line, Kestrom's room-control
// line) in the port's own terms.
struct SerialLine
{
    QString portName; // as configured, blanks removed: "COM2"
    QString device;   // where it is on this machine: "/dev/ttyS1"
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // "COM2 (/dev/ttyS1) 9600,N,8,1"
    QString describe() const;
};

// Maps the configured indexes (parity 0-4 none, odd, even, mark, space; data bits index + 5;
// stop bits 0-2 one, one and a half, two) and the port name ([Ports] of Morvath.ini) onto the
// line. An index outside its table gives nothing, with the reason in error.
std::optional<SerialLine> SerialLineFromIndexes(const QString &portName, int baudRate, int parityIndex, int dataBitsIndex,
                                                int stopBitsIndex, QString *error = nullptr);

// The stop bits a port is set to on this machine. Linux has no 1.5 stop bits (the
// workstation's default for a line; asked for them, the port quietly takes 1); a receiver set
// to 2 reads what a sender with 1.5 sends.
QSerialPort::StopBits StopBitsOnThisMachine(QSerialPort::StopBits configured);

// Why a line did not open: the device would not open, or it opened and refused a setting (the
// port is closed again then). reason is the port's own.
struct SerialOpenFailure
{
    bool settingUp = false;
    QString reason;
};

// Opens a line with the fixed settings of the suite's serial lines: the configured baud rate,
// parity, data and stop bits (1.5 as 2, said once through log for the opener's life), no flow
// control, DTR and RTS held off. One opener per line, kept while the line is reopened.
class SerialLineOpener
{
public:
    explicit SerialLineOpener(std::function<void(const QString &line)> log);

    // Nothing when the port is open and set up.
    std::optional<SerialOpenFailure> open(QSerialPort &port, const SerialLine &line);

private:
    std::function<void(const QString &line)> m_log;
    bool m_stopBitsNoted = false;
};
