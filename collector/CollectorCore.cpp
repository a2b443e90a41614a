#include "CollectorCore.h"

#include "RecordText.h"
#include "ServiceLog.h"
#include "WorkingContext.h"
#include "db/DbError.h"
#include "db/Dialect.h"

#include <QScopeGuard>
#include <QSqlQuery>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString messageOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

} // namespace

CollectorCore::CollectorCore(const QSqlDatabase &db, const ServiceSettings &settings, ServiceLog &log, CollectorHooks hooks, Clock clock)
    : m_db(db)
    , m_log(log)
    , m_hooks(std::move(hooks))
    , m_clock(std::move(clock))
    , m_poster(db, [this](const QString &line) { m_log.append(line); })
    , m_parser(
          settings, log, [this](const CallToRate &call) { return m_poster.PostCall(call); },
          [this](const QByteArray &bytes) { return m_hooks.serialWrite ? m_hooks.serialWrite(bytes) : false; }, [this] { return now(); })
    , m_raw(db)
    , m_kept(db)
{
}

QString CollectorCore::nightAuditMessage()
{
    return u("正在夜审过房租,请稍后...点确定后软件自动退出!");
}

QString CollectorCore::nightAuditReason()
{
    return u("正在夜审过房租,话单暂缓入账");
}

QDateTime CollectorCore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

ParseResult CollectorCore::parseRecord(const QString &text, RecordSource source)
{
    bool held = m_paused;
    if (held) {
        try {
            held = !auditOver();
        } catch (const std::exception &) {
            // The audit state cannot be read: better late than during the audit.
        }
    }
    if (held) {
        m_log.clearIfFull();
        m_log.append(nightAuditReason() + u(": ") + text);
        keep(text, nightAuditReason(), source, true);
        ParseResult result;
        result.outcome = ParseResult::Outcome::Deferred;
        return result;
    }

    ParseResult result;
    try {
        result = m_parser.ParseRecord(text, !m_retrying);
    } catch (const RecordCutError &e) {
        keep(text, e.message(), source);
        throw;
    }
    switch (result.outcome) {
    case ParseResult::Outcome::FormatError:
        keep(text, u("话单格式错误!"), source);
        break;
    case ParseResult::Outcome::PostFailed:
        keep(text, u("计算话费出错! ") + result.failure, source);
        break;
    default:
        break;
    }
    if (result.posted.nightAudit)
        enterPause();
    return result;
}

QByteArray CollectorCore::receiveTcpText(const QString &text)
{
    m_log.append(text);
    const QString record = TrimRecord(text);
    const QString sequence = AcknowledgementSequence(record);
    parseRecord(record, RecordSource::Tcp);
    return TcpAcknowledgement(sequence);
}

RawRecordStore::Stored CollectorCore::storeSerialRecord(const QString &record)
{
    if (!m_hashesFilled) {
        m_raw.fillMissingHashes();
        m_hashesFilled = true;
    }
    return m_raw.store(record, now());
}

void CollectorCore::keep(const QString &command, const QString &reason, RecordSource source, bool nightAudit)
{
    const KeptRecords::Row row{0, command, reason, recordSourceName(source), now().toString(QStringLiteral("yyyy-MM-dd HH:mm")), nightAudit};
    // Older records first, so that the kept rows stay in arrival order.
    if (m_unsaved.isEmpty()) {
        try {
            m_kept.keep(row);
            return;
        } catch (const std::exception &) {
        }
    }
    m_unsaved.append(row);
}

bool CollectorCore::flushUnsaved()
{
    while (!m_unsaved.isEmpty()) {
        try {
            m_kept.keep(m_unsaved.first());
        } catch (const std::exception &) {
            return false;
        }
        m_unsaved.removeFirst();
    }
    return true;
}

void CollectorCore::enterPause()
{
    if (m_paused)
        return;
    m_paused = true;
    if (m_hooks.nightAuditStarted)
        m_hooks.nightAuditStarted(nightAuditMessage());
}

bool CollectorCore::auditOver()
{
    if (NightAuditInProgress(m_db))
        return false;
    m_paused = false;
    if (m_hooks.nightAuditEnded)
        m_hooks.nightAuditEnded();
    return true;
}

void CollectorCore::noteReadFailure(const QString &message)
{
    if (m_readFailing)
        return;
    m_readFailing = true;
    if (m_hooks.pendingReadFailed)
        m_hooks.pendingReadFailed(message);
}

void CollectorCore::noteReadSuccess()
{
    if (!m_readFailing)
        return;
    m_readFailing = false;
    if (m_hooks.pendingReadRecovered)
        m_hooks.pendingReadRecovered();
}

void CollectorCore::reconnect()
{
    if (m_hooks.reconnect) {
        m_hooks.reconnect();
        return;
    }
    // A server that went away leaves the connection open but dead: open it afresh.
    m_db.close();
    if (m_db.open() && dbTypeOf(m_db) == DbType::Sqlite) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
}

void CollectorCore::timerTick()
{
    if (m_busy)
        return;
    m_busy = true;
    const auto release = qScopeGuard([this] { m_busy = false; });

    if (m_readFailing)
        reconnect();
    flushUnsaved();

    QList<KeptRecords::Row> held;
    QList<RawRecordStore::Pending> rows;
    try {
        if (m_paused && !auditOver()) {
            noteReadSuccess();
            return;
        }
    } catch (const std::exception &e) {
        noteReadFailure(messageOf(e));
        return;
    }
    try {
        held = m_kept.waiting(KeptRecords::Which::NightAudit);
    } catch (const std::exception &) {
        // Without the table of kept records (a database not brought up to date) nothing is
        // held back: the raw records must still be worked off.
    }
    try {
        // Records held back by another collector (or a feed) wait for the audit's end too.
        if (!held.isEmpty() && NightAuditInProgress(m_db)) {
            noteReadSuccess();
            enterPause();
            return;
        }
        rows = m_raw.pending();
        noteReadSuccess();
    } catch (const std::exception &e) {
        noteReadFailure(messageOf(e));
        return;
    }

    RetrySummary summary;
    for (const KeptRecords::Row &row : std::as_const(held)) {
        if (m_paused)
            return;
        take(row, summary);
    }
    for (const RawRecordStore::Pending &row : std::as_const(rows)) {
        if (m_paused)
            return;
        try {
            if (!m_raw.markTaken(row.opLsh))
                continue;
            parseRecord(TrimRecord(row.command), RecordSource::Serial);
        } catch (const std::exception &) {
            // Logged and kept by the parser where it matters; the next row goes on.
        }
    }
}

void CollectorCore::take(const KeptRecords::Row &row, RetrySummary &summary)
{
    try {
        if (!m_kept.claim(row.errorId))
            return;
    } catch (const std::exception &) {
        return;
    }
    ++summary.taken;
    m_retrying = true;
    const auto done = qScopeGuard([this] { m_retrying = false; });
    try {
        const ParseResult r = parseRecord(row.command, recordSourceFromName(row.source));
        if (r.outcome == ParseResult::Outcome::Posted)
            ++summary.posted;
        else if (r.outcome != ParseResult::Outcome::Empty && r.outcome != ParseResult::Outcome::Skipped)
            ++summary.failed;
    } catch (const std::exception &) {
        ++summary.failed;
    }
}

CollectorCore::RetrySummary CollectorCore::retryKept()
{
    RetrySummary summary;
    if (NightAuditInProgress(m_db)) {
        enterPause();
        summary.nightAudit = true;
        return summary;
    }
    if (m_paused)
        auditOver();
    flushUnsaved();
    const QList<KeptRecords::Row> rows = m_kept.waiting();
    for (const KeptRecords::Row &row : rows) {
        if (m_paused) {
            summary.nightAudit = true;
            break;
        }
        take(row, summary);
    }
    return summary;
}
