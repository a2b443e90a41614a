#include "PostingWorker.h"

#include "Gbk.h"
#include "RecordChecks.h"
#include "RecordText.h"
#include "ServiceLog.h"
#include "db/DbError.h"
#include "db/Transaction.h"

#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <chrono>
#include <optional>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// How many spooled records one pass hands to the database before the event loop has its turn.
constexpr int kBatch = 200;

// Marks the database work of its scope as in hand, for the receiving side to watch.
class Waiting
{
public:
    explicit Waiting(std::atomic<qint64> &since)
        : m_since(since)
    {
        m_since = PostingWorker::steadyMs();
    }
    ~Waiting() { m_since = 0; }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;

private:
    std::atomic<qint64> &m_since;
};

} // namespace

PostingWorker::PostingWorker(Setup setup, RecordSpool &spool, ServiceLog &log, CollectorHooks hooks)
    : m_setup(std::move(setup))
    , m_spool(spool)
    , m_log(log)
    , m_hooks(std::move(hooks))
    , m_connectionName(QStringLiteral("gathren-posting-") + QUuid::createUuid().toString(QUuid::Id128).left(8))
{
    m_groupLimit = qMax(1, m_setup.groupSize);
}

qint64 PostingWorker::steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PostingWorker::~PostingWorker()
{
    finish();
}

void PostingWorker::start()
{
    // The timers belong to the worker's thread: made here, not in the constructor.
    m_worker = new QTimer(this);
    m_worker->setInterval(m_setup.workerIntervalMs);
    connect(m_worker, &QTimer::timeout, this, &PostingWorker::tick);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &PostingWorker::workOffSpool);
    m_worker->start();
    m_backlog = !m_spool.isEmpty();
    workOffSpool();
}

bool PostingWorker::connectDatabase()
{
    if (m_core)
        return true;
    const Waiting waiting(m_waitingSince);
    try {
        const QSqlDatabase db = Database::open(m_setup.database, m_connectionName, Database::Create::No, m_setup.waits);
        CollectorHooks hooks = m_hooks;
        hooks.reconnect = [db] { return Database::reopen(db); };
        if (m_hooks.serialWrite) {
            // An answer to the PBX says the record is in: not before its group has committed.
            hooks.serialWrite = [this, write = m_hooks.serialWrite](const QByteArray &bytes) {
                afterCommit([write, bytes] { write(bytes); });
                return true;
            };
        }
        m_core = std::make_unique<CollectorCore>(db, m_setup.settings, m_log, std::move(hooks));
    } catch (const DbError &e) {
        away(e.message());
        return false;
    }
    try {
        m_core->poster().load();
    } catch (const std::exception &) {
        // Read again by the first posting.
    }
    return true;
}

void PostingWorker::finish()
{
    if (m_finished)
        return;
    // What the database takes now is not left for the next start.
    if (m_core && !m_away && !m_working) {
        QString why;
        int taken = 0;
        while (postNext(m_groupLimit, &taken, &why)) {
            if (m_spool.isEmpty())
                break;
        }
    }
    m_finished = true;
    if (m_worker)
        m_worker->stop();
    if (m_retry)
        m_retry->stop();
    m_core.reset();
    Database::close(m_connectionName);
}

void PostingWorker::spoolGrew()
{
    // While the database does not answer, the retry timer decides when to try again.
    if (!m_away)
        workOffSpool();
}

void PostingWorker::away(const QString &why)
{
    if (!m_away)
        m_log.append(u("数据库无法写入,话单暂存到本地,数据库恢复后按顺序写入: ") + why);
    m_away = true;
    m_backlog = true;
    scheduleRetry();
}

void PostingWorker::scheduleRetry()
{
    m_pauseMs = m_pauseMs <= 0 ? m_setup.firstPauseMs : qMin(m_pauseMs * 2, m_setup.longestPauseMs);
    if (m_retry && !m_finished)
        m_retry->start(m_pauseMs);
}

void PostingWorker::workOffSpool()
{
    if (m_working || m_finished)
        return;
    m_working = true;
    const auto done = qScopeGuard([this] { m_working = false; });
    if (m_spool.isEmpty())
        return;
    if (!connectDatabase())
        return;
    if (m_away) {
        // A connection that went bad while the server was away is opened afresh.
        const Waiting waiting(m_waitingSince);
        Database::reopen(QSqlDatabase::database(m_connectionName, false));
    }
    for (int taken = 0; taken < kBatch && !m_spool.isEmpty();) {
        QString why;
        if (!postNext(kBatch - taken, &taken, &why))
            return;
    }
    if (!m_spool.isEmpty()) {
        // More to do: the thread's other work has its turn first.
        QTimer::singleShot(0, this, &PostingWorker::workOffSpool);
        return;
    }
    if (m_backlog) {
        m_backlog = false;
        m_log.append(u("暂存话单已全部写入数据库"));
    }
}

bool PostingWorker::postNext(int most, int *taken, QString *why)
{
    const QList<RecordSpool::Entry> entries = m_spool.front(qMin(most, m_groupLimit));
    if (entries.isEmpty())
        return true;
    bool posted = false;
    {
        const Waiting waiting(m_waitingSince);
        posted = post(entries, why);
    }
    if (!posted) {
        // The group is taken again one record at a time until one commits: a record that
        // spoils every group it is in cannot hold back the records before it.
        m_groupLimit = 1;
        away(*why);
        return false;
    }
    m_away = false;
    m_pauseMs = 0;
    m_groupLimit = qMax(1, m_setup.groupSize);
    QList<quint64> numbers;
    numbers.reserve(entries.size());
    for (const RecordSpool::Entry &e : entries)
        numbers.append(e.number);
    try {
        m_spool.popFront(numbers);
    } catch (const SpoolError &e) {
        m_log.append(u("话单暂存文件写入失败: ") + e.message());
        *why = e.message();
        scheduleRetry(); // posting goes on, whatever the spool's disk does
        return false;
    }
    // Done lines that could not be written hold nothing up: after a restart those records
    // are handed to the database again, which knows them. Said once while it lasts.
    const QString doneFailure = m_spool.doneLinesFailure();
    if (!doneFailure.isEmpty() && !m_doneLinesFailing)
        m_log.append(u("暂存文件无法记下已入库的话单(磁盘空间不足?),继续入库: ") + doneFailure);
    m_doneLinesFailing = !doneFailure.isEmpty();
    *taken += int(entries.size());
    return true;
}

bool PostingWorker::post(const QList<RecordSpool::Entry> &entries, QString *why)
{
    if (entries.size() == 1)
        return take(entries.constFirst(), why);

    QList<CollectorCore::GroupStep> steps;
    steps.reserve(entries.size());
    for (const RecordSpool::Entry &entry : entries) {
        steps.append({[this, &entry](QString *w) { return take(entry, w); },
                      [this, &entry](const QString &reason) {
                          m_core->keepRefused(fromGbk(entry.record), reason,
                                              entry.kind == RecordSpool::Kind::Serial ? RecordSource::Serial : RecordSource::Tcp);
                      }});
    }
    return m_core->postGroup(steps, why);
}

void PostingWorker::afterCommit(std::function<void()> effect)
{
    if (m_core)
        m_core->afterCommit(std::move(effect));
    else
        effect();
}

bool PostingWorker::take(const RecordSpool::Entry &entry, QString *why)
{
    const QString record = fromGbk(entry.record);
    try {
        switch (entry.kind) {
        case RecordSpool::Kind::Serial:
            try {
                // What no database keeps as it stands is kept with its reason on every one.
                if (const auto refused = StoredTextRefusal(record)) {
                    m_core->keepRefused(record, *refused, RecordSource::Serial);
                    break;
                }
                // In a group, a savepoint of its own: a refused insert must not spoil the
                // transaction that keeps it.
                std::optional<Transaction> own;
                if (m_core->inGroup())
                    own.emplace(QSqlDatabase::database(m_connectionName, false), QStringLiteral("storing a raw record"));
                m_core->storeSerialRecord(record);
                if (own)
                    own->commit();
            } catch (const DbError &e) {
                if (e.unavailable())
                    throw DatabaseUnavailable(e.message());
                m_core->keepRefused(record, e.message(), RecordSource::Serial);
            }
            break;
        case RecordSpool::Kind::Tcp:
            try {
                m_core->parseRecord(record, RecordSource::Tcp, CollectorCore::WhenUnavailable::Throw);
            } catch (const RecordCutError &e) {
                // Kept by the core with its reason; the operator is told.
                afterCommit([this, text = e.message()] { emit failure(text); });
            }
            break;
        case RecordSpool::Kind::Incomplete:
            m_core->keepIncomplete(record, RecordSource::Tcp);
            break;
        }
    } catch (const DatabaseUnavailable &e) {
        *why = e.message();
        return false;
    } catch (const DbError &e) {
        if (e.unavailable()) {
            *why = e.message();
            return false;
        }
        m_log.append(e.message());
    } catch (const std::exception &e) {
        m_log.append(QString::fromUtf8(e.what()));
    }
    return true;
}

void PostingWorker::testLine(const QString &line)
{
    if (!connectDatabase()) {
        emit failure(u("数据库无法连接,测试话单未处理"));
        return;
    }
    try {
        m_core->parseRecord(line, RecordSource::Test);
    } catch (const RecordCutError &e) {
        emit failure(e.message());
    } catch (const std::exception &e) {
        emit failure(QString::fromUtf8(e.what()));
    }
}

void PostingWorker::tick()
{
    if (m_finished || !connectDatabase())
        return;
    const Waiting waiting(m_waitingSince);
    m_core->timerTick();
}
