#pragma once

#include "CollectorCore.h"
#include "Config.h"
#include "RecordSpool.h"
#include "ServiceSettings.h"
#include "db/Database.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class ServiceLog;

// The posting side of Gathren. On a thread of its own and with a database connection of its
// own it hands the records that the receiving side put in the spool to the database, oldest
// first, and works off the raw-record table every second. The receiving side never waits for
// it: a database that is locked, away or does not answer only makes the spool longer, and the
// spool is worked off in order once the database answers again.
//
// A record leaves the spool once its outcome is in the database: posted, stored as a raw
// record, or kept in Tel_HuaDanError with its reason (a record the database refuses for what
// it holds is kept there too, so that the records behind it go on).
//
// The records waiting in the spool go to the database in groups: one transaction and one
// commit for up to groupSize of them, each record's work a savepoint of its own inside it. A
// record the database refuses is undone back to its savepoint and kept with its reason while
// the others stand; a database that does not answer undoes the whole group, which stays in the
// spool and is taken again, one record at a time until one commits. What the group's records
// have to say (log lines, messages, answers to the PBX) is said once the commit has succeeded.
class PostingWorker : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        DbSettings database;
        Database::Waits waits;
        ServiceSettings settings;
        int workerIntervalMs = 1000; // the raw-record worker
        int firstPauseMs = 500;      // the first pause after the database did not answer ...
        int longestPauseMs = 10000;  // ... doubled after each attempt, up to this
        int groupSize = CollectorCore::kGroupSize; // the most spooled records committed together
    };

    PostingWorker(Setup setup, RecordSpool &spool, ServiceLog &log, CollectorHooks hooks);
    ~PostingWorker() override;

    // The members below run on the worker's thread; the receiving side calls them queued.

    // Opens the connection (and keeps trying while the database is away) and starts the
    // raw-record worker.
    void start();
    // New records are in the spool.
    void spoolGrew();
    // The service window's test line.
    void testLine(const QString &line);
    // Stops the timers and closes the connection; the records still in the spool stay there.
    void finish();

    // When the database work in hand began (milliseconds of the steady clock), 0 while none
    // is: the receiving side reports a wait longer than it should be. Read from any thread.
    qint64 waitingSince() const { return m_waitingSince.load(); }
    static qint64 steadyMs();

signals:
    // A failure the operator is shown (a record that cannot be cut).
    void failure(const QString &text);

private:
    bool connectDatabase();
    void workOffSpool();
    // Hands the oldest waiting records (a group) to the database and takes them off the spool;
    // false, with the reason, when the database did not answer or the spool could not be
    // written. Those records stay in the spool.
    bool postNext(int most, int *taken, QString *why);
    // Hands records to the database: one alone as it stands, more in one transaction; false
    // with the reason when the database did not answer (nothing of them is written then).
    bool post(const QList<RecordSpool::Entry> &entries, QString *why);
    // Hands one spooled record to the database; false, with the reason, when the database did
    // not answer.
    bool take(const RecordSpool::Entry &entry, QString *why);
    // Runs now, or once the group in hand has committed (dropped when it is undone).
    void afterCommit(std::function<void()> effect);
    void away(const QString &why);
    void scheduleRetry();
    void tick();

    Setup m_setup;
    RecordSpool &m_spool;
    ServiceLog &m_log;
    CollectorHooks m_hooks;
    QString m_connectionName;
    std::unique_ptr<CollectorCore> m_core;
    QTimer *m_worker = nullptr;
    QTimer *m_retry = nullptr;
    int m_pauseMs = 0;
    int m_groupLimit = 0;     // the size of the next group; 1 after a group was undone
    bool m_away = false;     // the database did not answer at the last attempt
    bool m_backlog = false;  // the spool held records from an outage or an earlier run
    bool m_working = false;
    bool m_doneLinesFailing = false;
    std::atomic<qint64> m_waitingSince{0}; // the spool's done lines could not be written
    bool m_finished = false;
};
