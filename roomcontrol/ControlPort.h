#pragma once

#include "ControlTable.h"
#include "SerialLine.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <optional>

// Maps the room-control line's settings onto the line (see SerialLineFromIndexes). Returns
// nothing, with the reason in error, for a setting the port cannot take (no port name, a baud
// rate of 0, an index outside its table).
std::optional<SerialLine> serialLineFor(const ControlLineSettings &settings, QString *error = nullptr);

// The room-control line to the PBX. Commands are queued to the port and written as the line
// takes them, in the order they were handed over. A port that cannot be opened, or that goes
// away while open, is tried again every retry interval until it opens; each change of state
// is logged once. The port is opened as every serial line of the suite is (SerialLineOpener:
// 1.5 stop bits as 2, logged once).
class ControlPort : public QObject
{
    Q_OBJECT

public:
    explicit ControlPort(QObject *parent = nullptr);
    ~ControlPort() override;

    void setRetryInterval(int msecs);
    int retryInterval() const { return m_retry.interval(); }

    // Opens the line with the fixed settings of the suite's serial ports: no flow control,
    // DTR and RTS off. Returns the reason when this first attempt fails (the port keeps
    // trying), or the empty text.
    QString open(const SerialLine &line);
    // Writes what is still queued (waiting at most flushMsecs), then closes the port and
    // stops retrying.
    void close(int flushMsecs = 2000);

    bool isOpen() const;
    // Queues the bytes for the line; false when the port is not open or refuses them.
    bool send(const QByteArray &bytes);
    // Bytes queued but not yet written to the line.
    qint64 bytesToWrite() const;
    // Waits until everything queued is written, at most msecs; returns whether it was.
    bool waitForWritten(int msecs);

    // The bytes handed over since the program started, and of them the bytes the port has
    // written to the line. What was queued when the line went away is discarded and counts
    // as neither.
    qint64 queuedTotal() const { return m_queued; }
    qint64 writtenTotal() const { return m_written; }
    // Whether everything handed over has left: written, and out of the driver's queue.
    bool drained() const;
    // Waits for that, long enough for the queued bytes at the line's speed; false when they did
    // not leave in time or the line went away.
    bool waitDrained();

signals:
    void received(const QByteArray &bytes);
    void logLine(const QString &line);
    void openChanged(bool open);

private:
    bool tryOpen();
    void lose(const QString &reason);
    QString retryText() const;

    QSerialPort m_port;
    QTimer m_retry;
    SerialLine m_line;
    SerialLineOpener m_opener;
    bool m_wanted = false;
    QString m_lastFailure;
    qint64 m_queued = 0;
    qint64 m_written = 0;
};
