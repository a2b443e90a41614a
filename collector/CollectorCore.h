#pragma once

#include "Alerts.h"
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
#include <stdexcept>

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

// The database was away or did not answer in time while a record was handled: nothing of it
// was written, and the caller still holds the record (in the spool or the raw-record table).
class DatabaseUnavailable : public std::runtime_error
{
public:
    explicit DatabaseUnavailable(const QString &message);
    QString message() const;
};

// A record's text in a form every database takes: the NUL character (which PostgreSQL refuses
// in a text) is written \x00. The same form goes to the log.
QString StorableRecordText(const QString &text);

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

    // Shown when the night audit starts: posting pauses and resumes by itself once it is over.
    static QString nightAuditMessage();
    // The reason a record is kept with while the night audit holds posting back.
    static QString nightAuditReason();

    // What becomes of a record when the database is away or does not answer in time.
    enum class WhenUnavailable {
        Keep,  // kept with a reason that marks it for the service's own retries
        Throw, // DatabaseUnavailable (also when the record cannot even be kept): the caller
               // holds the record and hands it again later
    };

    // ParseRecord of a record from source. A record that is not posted (cut failure, format
    // error, posting failure) is kept with its reason; while the night audit runs the record
    // is kept for later without being cut. A cut failure is rethrown (RecordCutError) for the
    // caller to show.
    ParseResult parseRecord(const QString &text, RecordSource source, WhenUnavailable whenUnavailable = WhenUnavailable::Keep);

    // Keeps a record the database refused for what it holds (storing or posting it failed
    // for a reason other than the database being away), in a form the database takes, and
    // logs it. Throws DatabaseUnavailable when even that cannot be written.
    void keepRefused(const QString &text, const QString &reason, RecordSource source);

    // Keeps a piece of a record whose connection closed before the record's line end: never
    // posted (its figures would be wrong), and logged. Throws DatabaseUnavailable.
    void keepIncomplete(const QString &text, RecordSource source);
    static QString incompleteReason();

    // The reason of a record kept because the database was away: the service takes such
    // records again by itself.
    static QString unavailableReasonPrefix();

    // One read on a TCP connection: logs the text as received, parses it trimmed and returns
    // the acknowledgement to send on that connection. A cut failure throws RecordCutError and
    // nothing is to be sent.
    QByteArray receiveTcpText(const QString &text);

    // Stores a serial record (trimmed) unless the same text is stored. Throws DbError.
    RawRecordStore::Stored storeSerialRecord(const QString &record);

    // The one-second worker: takes again the records kept because the database was away
    // (oldest first, with a growing pause after each attempt that meets the database away
    // again), then works off every pending raw record in the order stored, each marked once
    // its outcome is written; a failing row does not stop the others, a database that does not
    // answer stops the tick and leaves the row pending. Ticks that arrive while one is working
    // return at once.
    void timerTick();

    // Takes again, oldest first, the kept records whose reason is the database being away;
    // false when the database was away again (the rest wait for the next attempt).
    bool retryUnavailableKept();

    // Takes every kept record again, oldest first (after the rule or the tariff has been
    // corrected), groupSize of them in one transaction (see postGroup; a group the database
    // does not take is taken again one record at a time). Nothing is taken while the night
    // audit runs. Throws DbError when the kept rows cannot be read.
    RetrySummary retryKept(int groupSize = 1);

    // The most records posted together: what waits in the spool, a log being fed.
    static constexpr int kGroupSize = 64;

    bool busy() const { return m_busy; }
    bool pausedForNightAudit() const { return m_paused; }
    bool readFailing() const { return m_readFailing; }
    const QList<Unsaved> &unsaved() const { return m_unsaved; }
    // Writes the records held in memory; false when some are still held.
    bool flushUnsaved();

    // What the core remembers of the records it has handled. A caller that undoes their
    // postings (a group rolled back before its commit) sets it back, so that the records taken
    // again are handled as the first time.
    struct Checkpoint
    {
        int headerLinesSkipped = 0;
        bool hashesFilled = false;
    };
    Checkpoint checkpoint() const;
    void restore(const Checkpoint &checkpoint);

    // One record's work in a group. take does it and returns false, with the reason, when the
    // database did not answer; a statement the database refused for what the record holds
    // (a DbError that is not unavailable) undoes the record's work back to its savepoint and
    // refused(reason) keeps the record, throwing DatabaseUnavailable when it cannot.
    struct GroupStep
    {
        std::function<bool(QString *why)> take;
        std::function<void(const QString &reason)> refused;
    };

    // Posts records together: one transaction and one commit, each record's work a savepoint
    // of its own, so that a refused record is kept with its reason while the others stand.
    // What the records say (log lines, effects given to afterCommit) is said once the commit
    // has succeeded. False, with the reason, when the database did not answer or refused the
    // group: then nothing of it is written, nothing of it is said, and the core is set back
    // to where it stood, so that the records can be taken again.
    bool postGroup(const QList<GroupStep> &steps, QString *why);
    // Runs effect now, or, inside postGroup, once the group has committed (dropped when it is
    // undone).
    void afterCommit(std::function<void()> effect);
    bool inGroup() const { return m_inGroup; }

    RecordParser &parser() { return m_parser; }
    CollectionPoster &poster() { return m_poster; }

private:
    QDateTime now() const;
    // PostCall, then the alert rules on a call it journaled.
    CollectionPoster::Result postAndWatch(const CallToRate &call);
    void keep(const QString &command, const QString &reason, RecordSource source, bool nightAudit = false,
              WhenUnavailable whenUnavailable = WhenUnavailable::Keep);
    void enterPause();
    // While paused: whether the audit has ended (and then leaves the pause). Throws DbError.
    bool auditOver();
    // Takes a kept row again. With WhenUnavailable::Throw (inside a group) a database that
    // does not answer throws DatabaseUnavailable or DbError, and a claim it refuses throws.
    void take(const KeptRecords::Row &row, RetrySummary &summary, WhenUnavailable whenUnavailable = WhenUnavailable::Keep);
    void noteReadFailure(const QString &message);
    void noteReadSuccess();
    void reconnect();

    QSqlDatabase m_db;
    ServiceLog &m_log;
    CollectorHooks m_hooks;
    Clock m_clock;
    CollectionPoster m_poster;
    AlertWatcher m_alerts;
    RecordParser m_parser;
    RawRecordStore m_raw;
    KeptRecords m_kept;
    QList<Unsaved> m_unsaved;
    bool m_busy = false;
    bool m_paused = false;
    bool m_retrying = false;  // kept records are being taken again: no header lines among them
    bool m_readFailing = false;
    bool m_hashesFilled = false;
    // The pause before the next retry of records kept while the database was away.
    int m_retryPauseSeconds = 0;
    QDateTime m_retryDue;
    bool m_inGroup = false;
    QList<std::function<void()>> m_afterCommit;
};
