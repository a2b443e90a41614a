#pragma once

#include "SerialLine.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

// The serial PBX line. The bytes that arrive are delivered in pieces, as the PBX's line
// driver always delivered them: a piece ends when no further byte arrives within the read
// interval (100 ms) of the previous one, or when it holds 4096 bytes; a full piece ends with
// its last line end, and the rest waits for the next one. A PBX that prints a record in one
// burst thus gives one piece per record. A line of more than 4096 bytes, longer than any
// record, is dropped up to its end (or the next pause) and logged.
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
    QString open(const SerialLine &line);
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
    bool m_overlong = false; // dropping a line longer than the buffer up to its end
    SerialLine m_line;
    SerialLineOpener m_opener;
    bool m_wanted = false;
};
