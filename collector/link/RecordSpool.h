#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QMutex>

#include <deque>
#include <optional>
#include <stdexcept>

// The spool file could not be read or written; the record in hand was not kept.
class SpoolError : public std::runtime_error
{
public:
    explicit SpoolError(const QString &message);
    QString message() const;
};

// Records the service has taken from the PBX but could not hand to the database yet, kept in
// a local file in arrival order until the database has them.
//
// The file is a text file of lines, appended to and never rewritten in place:
//   R <number> <T|S|I> <record, base64> <crc> a record (T from the TCP link, S from the serial
//                                             line, I a TCP piece without its line end)
//   D <number> <crc>                          the record with that number is in the database
// where <crc> is the CRC-32 of the line before it, in hexadecimal. A record line is written
// and synced to the disk before keep() returns, so that an acknowledged record survives a
// crash of the program or of the machine. Done lines are written without a sync: losing
// one only means that record is handed to the database again, which recognises it (the
// journal takes a call once, the raw-record table a text once).
//
// A write that fails (a full disk) is cut back, so that the file ends with a whole line and
// the next line starts on a line of its own. A line that does not check (a write cut short by
// a crash) is dropped when the file is opened; a whole line glued behind such a piece is still
// read. The file is compacted when it is opened and whenever nothing is pending; on a full
// disk the compaction is left for later and the file is used as it stands.
//
// The receiving side keeps records and the posting side takes them, each on its own thread:
// every member may be called from either.
class RecordSpool
{
public:
    enum class Kind {
        Tcp,        // a TCP record, posted
        Serial,     // a serial record, stored as a raw record
        Incomplete, // a piece whose connection closed before its line end: kept, not posted
    };

    struct Entry
    {
        quint64 number = 0;
        Kind kind = Kind::Tcp;
        QByteArray record;
    };

    explicit RecordSpool(const QString &directory);
    ~RecordSpool();
    RecordSpool(const RecordSpool &) = delete;
    RecordSpool &operator=(const RecordSpool &) = delete;

    // Opens the spool (creating the directory and the file), reads back the pending records
    // and returns how many damaged lines were dropped. Throws SpoolError when the file cannot
    // be read or opened for writing; a compaction that fails only leaves its reason in
    // compactionFailure().
    int open();
    QString compactionFailure() const { return m_compactionFailure; }
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Keeps a record: appended and synced before this returns. Throws SpoolError.
    quint64 keep(Kind kind, const QByteArray &record);

    struct Arrival
    {
        Kind kind = Kind::Tcp;
        QByteArray record;
    };
    // Keeps records that arrived together, in their order, with one write and one sync: all
    // are kept once this returns, or (SpoolError) none is taken for pending. Returns their
    // numbers.
    QList<quint64> keepAll(const QList<Arrival> &arrivals);

    bool isEmpty() const;
    qsizetype size() const;
    // The oldest pending record; nothing when none is pending.
    std::optional<Entry> front() const;
    // The oldest pending records, at most n of them.
    QList<Entry> front(qsizetype n) const;
    // The record with that number, the oldest pending, is in the database now. Throws
    // SpoolError.
    void popFront(quint64 number);
    // The records with these numbers, the oldest pending in that order, are in the database
    // now: their done lines go out in one write. Throws SpoolError when the spool is not open.
    // Done lines that cannot be written (a full disk) do not hold anything up: the records
    // leave all the same, and the failure is in doneLinesFailure() until a write succeeds.
    void popFront(const QList<quint64> &numbers);
    QString doneLinesFailure() const;

    QString filePath() const { return m_path; }

private:
    // Appends (and syncs) whole lines; a write or sync that fails is cut back to the file's
    // end before it. Throws SpoolError.
    void appendLine(const QByteArray &line, bool sync);
    void rewrite();

    mutable QMutex m_mutex;
    QString m_directory;
    QString m_path;
    int m_fd = -1;
    qint64 m_end = 0;           // where the file's last whole line ends
    bool m_cutPending = false;  // a failed write could not be cut back yet
    QString m_compactionFailure;
    QString m_doneLinesFailure;
    quint64 m_nextNumber = 1;
    std::deque<Entry> m_pending;
};

// CRC-32 (the polynomial of zip and Ethernet) of bytes.
quint32 Crc32(const QByteArray &bytes);
