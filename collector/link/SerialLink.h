#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <optional>

// The call-record line's settings in the port's own terms.
struct SerialSettings
{
    QString portName; // as configured, blanks removed: "COM1"
    QString device;   // where it is on this machine: "/dev/ttyS0"
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Maps the configured indexes (parity 0-4 none, odd, even, mark, space; data bits index + 5;
// stop bits 0-2 one, one and a half, two) and the port name ([Ports] of Morvath.ini) onto the
// port's settings. An index outside its table gives nothing, with the reason in error.
std::optional<SerialSettings> SerialSettingsFor(const QString &portName, int baudRate, int parityIndex, int dataBitsIndex,
                                                int stopBitsIndex, QString *error = nullptr);

// The serial PBX line. The bytes that arrive are delivered in pieces, as the PBX's line
// driver always delivered them: a piece ends when no further byte arrives within the read
// interval (100 ms) of the previous one, or when it holds 4096 bytes. A PBX that prints a
// record in one burst thus gives one piece per record.
//
// A line that goes away (an adapter unplugged, the other end closed) is closed, logged once,
// and opened again every 5 seconds until it is back, which is logged too. 1.5 stop bits, which
// Linux cannot set, are opened as 2 stop bits, logged once.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReadIntervalMs = 100;
    static constexpr qsizetype kBufferSize = 4096;
    static constexpr int kReopenMs = 5000;

    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    // Opens the port with the fixed settings of the suite's serial lines: no flow control,
    // DTR and RTS held off. Returns the port's reason when it cannot be opened or set up.
    QString open(const SerialSettings &settings);
    void setReopenInterval(int msecs) { m_reopen.setInterval(msecs); }
    // Delivers what is still collected, writes what is queued, and closes the port.
    void close();
    bool isOpen() const { return m_port.isOpen(); }

    // Queues bytes for the line and returns at once; false when the port is not open.
    bool write(const QByteArray &bytes);
    bool waitForWritten(int msecs);

signals:
    void pieceReceived(const QByteArray &piece);
    void logLine(const QString &line);

private:
    QString tryOpen();
    void onReadyRead();
    void lose(const QString &reason);
    void deliver();
    QString describe() const;

    QSerialPort m_port;
    QTimer m_interval;
    QTimer m_reopen;
    QByteArray m_piece;
    SerialSettings m_settings;
    bool m_wanted = false;
    bool m_stopBitsNoted = false;
};
