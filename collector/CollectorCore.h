#pragma once

#include "KeptRecords.h"
#include "Posting.h"
#include "RawRecordStore.h"
#include "RecordParser.h"
#include "ServiceSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class ServiceLog;

// How the core reaches the program around it. Every member may be left empty.
struct CollectorHooks
{
    // Sends an answer to the PBX on the serial line; false when the port is not open.
    std::function<bool(const QByteArray &)> serialWrite;
    // The front desk's night audit was found running: show the message once (caption "提示",
    // warning icon). Posting waits until the audit is over; records arriving meanwhile are
    // kept and posted then.
    std::function<void(const QString &message)> nightAuditStarted;
    std::function<void()> nightAuditEnded;
    // The pending raw records cannot be read: called once, with the failure's text, however
    // many ticks fail after it ...
    std::function<void(const QString &message)> pendingReadFailed;
    // ... and once when they can be read again.
    std::function<void()> pendingReadRecovered;
    // Opens the database connection again while reads fail. Without it the connection is
    // closed and opened again.
    std::function<bool()> reconnect;
};

// The collection service without its window: ParseRecord for every source, the TCP
// acknowledgement, the raw-record store and its one-second worker, the records kept when
// they cannot be posted, and the pause while the front desk's night audit runs.
// Runs on one thread, the one that owns the connection.
class CollectorCore
{
public:
    using Clock = std::function<QDateTime()>;

    struct RetrySummary
    {
        int taken = 0;        // kept rows taken again
        int posted = 0;       // ... of which PostCall accepted
        int failed = 0;       // ... of which were kept again
        bool nightAudit = false; // stopped (or never started) because the night audit runs
    };

    // A record whose keeping failed too (the database did not answer); held here and written
    // at a later tick.
    using Unsaved = KeptRecords::Row;

    CollectorCore(const QSqlDatabase &db, const ServiceSettings &settings, ServiceLog &log, CollectorHooks hooks = {}, Clock clock = {});

    // "正在夜审过房租,请稍后...点确定后软件自动退出!"
    static QString nightAuditMessage();
    // The reason a record is kept with while the night audit holds posting back.
    static QString nightAuditReason();

    // ParseRecord of a record from source. A record that is not posted (cut failure, format
    // error, posting failure) is kept with its reason; while the night audit runs the record
    // is kept for later without being cut. A cut failure is rethrown (RecordCutError) for the
    // caller to show.
    ParseResult parseRecord(const QString &text, RecordSource source);

    // One read on a TCP connection: logs the text as received, parses it trimmed and returns
    // the acknowledgement to send on that connection. A cut failure throws RecordCutError and
    // nothing is to be sent.
    QByteArray receiveTcpText(const QString &text);

    // Stores a serial record (trimmed) unless the same text is stored. Throws DbError.
    RawRecordStore::Stored storeSerialRecord(const QString &record);

    // The one-second worker: works off every pending raw record in the order stored, each
    // marked before it is parsed; a failing row does not stop the others. Ticks that arrive
    // while one is working return at once.
    void timerTick();

    // Takes every kept record again, oldest first (after the rule or the tariff has been
    // corrected). Nothing is taken while the night audit runs. Throws DbError when the kept
    // rows cannot be read.
    RetrySummary retryKept();

    bool busy() const { return m_busy; }
    bool pausedForNightAudit() const { return m_paused; }
    bool readFailing() const { return m_readFailing; }
    const QList<Unsaved> &unsaved() const { return m_unsaved; }
    // Writes the records held in memory; false when some are still held.
    bool flushUnsaved();

    RecordParser &parser() { return m_parser; }
    CollectionPoster &poster() { return m_poster; }

private:
    QDateTime now() const;
    void keep(const QString &command, const QString &reason, RecordSource source, bool nightAudit = false);
    void enterPause();
    // While paused: whether the audit has ended (and then leaves the pause). Throws DbError.
    bool auditOver();
    void take(const KeptRecords::Row &row, RetrySummary &summary);
    void noteReadFailure(const QString &message);
    void noteReadSuccess();
    void reconnect();

    QSqlDatabase m_db;
    ServiceLog &m_log;
    CollectorHooks m_hooks;
    Clock m_clock;
    CollectionPoster m_poster;
    RecordParser m_parser;
    RawRecordStore m_raw;
    KeptRecords m_kept;
    QList<Unsaved> m_unsaved;
    bool m_busy = false;
    bool m_paused = false;
    bool m_retrying = false;  // kept records are being taken again: no header lines among them
    bool m_readFailing = false;
    bool m_hashesFilled = false;
};
