#include "CollectorCore.h"

#include "RecordText.h"
#include "ServiceLog.h"
#include "WorkingContext.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Transaction.h"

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

DatabaseUnavailable::DatabaseUnavailable(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString DatabaseUnavailable::message() const
{
    return QString::fromStdString(what());
}

QString StorableRecordText(const QString &text)
{
    if (!text.contains(QChar(0)))
        return text;
    QString out = text;
    out.replace(QChar(0), QStringLiteral("\\x00"));
    return out;
}

QString CollectorCore::unavailableReasonPrefix()
{
    return u("数据库暂时无法写入: ");
}

CollectorCore::CollectorCore(const QSqlDatabase &db, const ServiceSettings &settings, ServiceLog &log, CollectorHooks hooks, Clock clock)
    : m_db(db)
    , m_log(log)
    , m_hooks(std::move(hooks))
    , m_clock(std::move(clock))
    , m_poster(db, [this](const QString &line) { m_log.append(line); })
    , m_alerts(db, [this](const QString &line) { m_log.append(line); })
    , m_parser(
          settings, log, [this](const CallToRate &call) { return postAndWatch(call); },
          [this](const QByteArray &bytes) { return m_hooks.serialWrite ? m_hooks.serialWrite(bytes) : false; }, [this] { return now(); })
    , m_raw(db)
    , m_kept(db)
{
    m_parser.setExtensionCheck([this](const QString &number) { return IsHotelExtension(m_db, number); });
}

CollectionPoster::Result CollectorCore::postAndWatch(const CallToRate &call)
{
    CollectionPoster::Result result = m_poster.PostCall(call);
    // Each call that is journaled is checked against the alert rules, in the posting's
    // transaction group; a failure of the alerts never undoes the call.
    if (result.outcome == CollectionPoster::Outcome::Posted)
        m_alerts.check({call, result.huaDId, result.ktsn, result.rated.total, result.beforeStay});
    return result;
}

QString CollectorCore::nightAuditMessage()
{
    return u("正在夜审过房租,话单暂缓入账,夜审结束后自动入账!");
}

QString CollectorCore::nightAuditReason()
{
    return u("正在夜审过房租,话单暂缓入账");
}

QDateTime CollectorCore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

ParseResult CollectorCore::parseRecord(const QString &text, RecordSource source, WhenUnavailable whenUnavailable)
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
        m_log.append(nightAuditReason() + u(": ") + StorableRecordText(text));
        keep(text, nightAuditReason(), source, true, whenUnavailable);
        ParseResult result;
        result.outcome = ParseResult::Outcome::Deferred;
        return result;
    }

    ParseResult result;
    try {
        result = m_parser.ParseRecord(text, !m_retrying);
    } catch (const RecordCutError &e) {
        keep(text, e.message(), source, false, whenUnavailable);
        throw;
    }
    switch (result.outcome) {
    case ParseResult::Outcome::FormatError:
        keep(text, u("话单格式错误!"), source, false, whenUnavailable);
        break;
    case ParseResult::Outcome::PostFailed:
        if (!result.unavailable)
            keep(text, u("计算话费出错! ") + result.failure, source, false, whenUnavailable);
        else if (whenUnavailable == WhenUnavailable::Throw)
            throw DatabaseUnavailable(result.failure);
        else
            keep(text, unavailableReasonPrefix() + result.failure, source);
        break;
    default:
        break;
    }
    if (result.posted.nightAudit)
        enterPause();
    return result;
}

QString CollectorCore::incompleteReason()
{
    return u("话单不完整,连接在行尾之前断开,未入账");
}

void CollectorCore::keepIncomplete(const QString &text, RecordSource source)
{
    m_log.clearIfFull();
    m_log.append(incompleteReason() + u(": ") + StorableRecordText(text));
    keep(text, incompleteReason(), source, false, WhenUnavailable::Throw);
}

void CollectorCore::keepRefused(const QString &text, const QString &reason, RecordSource source)
{
    m_log.clearIfFull();
    m_log.append(u("数据库拒收话单,已另存: ") + StorableRecordText(text) + u(" (") + reason + u(")"));
    keep(text, u("数据库拒收: ") + reason, source, false, WhenUnavailable::Throw);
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

CollectorCore::Checkpoint CollectorCore::checkpoint() const
{
    return {m_parser.headerLinesSkipped(), m_hashesFilled};
}

void CollectorCore::restore(const Checkpoint &checkpoint)
{
    m_parser.setHeaderLinesSkipped(checkpoint.headerLinesSkipped);
    m_hashesFilled = checkpoint.hashesFilled;
}

void CollectorCore::keep(const QString &command, const QString &reason, RecordSource source, bool nightAudit,
                         WhenUnavailable whenUnavailable)
{
    const KeptRecords::Row row{0, StorableRecordText(command), reason, recordSourceName(source),
                               now().toString(QStringLiteral("yyyy-MM-dd HH:mm")), nightAudit};
    if (whenUnavailable == WhenUnavailable::Throw) {
        try {
            m_kept.keep(row);
        } catch (const DbError &e) {
            // Refused even in its storable form: the database is not fit to take records
            // (a table missing, say). The record stays with the caller rather than be lost.
            throw DatabaseUnavailable(e.message());
        }
        return;
    }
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
    Database::reopen(m_db);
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
    if (!m_retryDue.isValid() || now() >= m_retryDue) {
        if (retryUnavailableKept()) {
            m_retryPauseSeconds = 0;
            m_retryDue = QDateTime();
        } else {
            // 1, 2, 4 ... seconds, at most a minute, between attempts.
            m_retryPauseSeconds = qBound(1, m_retryPauseSeconds * 2, 60);
            m_retryDue = now().addSecs(m_retryPauseSeconds);
            return;
        }
    }
    for (const RawRecordStore::Pending &row : std::as_const(rows)) {
        if (m_paused)
            return;
        try {
            // Marked once its outcome (the journal row or the kept row) is written: a
            // database that does not answer leaves the row pending for the next tick.
            parseRecord(TrimRecord(row.command), RecordSource::Serial, WhenUnavailable::Throw);
        } catch (const DatabaseUnavailable &) {
            return;
        } catch (const std::exception &) {
            // Logged and kept by the parser where it matters; the next row goes on.
        }
        try {
            m_raw.markTaken(row.opLsh);
        } catch (const std::exception &) {
            return;
        }
    }
}

bool CollectorCore::retryUnavailableKept()
{
    QList<KeptRecords::Row> rows;
    try {
        rows = m_kept.waiting(KeptRecords::Which::Unavailable, unavailableReasonPrefix());
    } catch (const DbError &e) {
        return !e.unavailable();
    }
    for (const KeptRecords::Row &row : std::as_const(rows)) {
        if (m_paused)
            return true;
        try {
            parseRecord(row.command, recordSourceFromName(row.source), WhenUnavailable::Throw);
        } catch (const DatabaseUnavailable &) {
            return false;
        } catch (const std::exception &) {
            // Kept again with its new reason.
        }
        try {
            m_kept.claim(row.errorId);
        } catch (const std::exception &) {
            return false;
        }
    }
    return true;
}

void CollectorCore::take(const KeptRecords::Row &row, RetrySummary &summary, WhenUnavailable whenUnavailable)
{
    const bool grouped = whenUnavailable == WhenUnavailable::Throw;
    try {
        if (!m_kept.claim(row.errorId))
            return;
    } catch (const std::exception &) {
        if (grouped)
            throw;
        return;
    }
    ++summary.taken;
    m_retrying = true;
    const auto done = qScopeGuard([this] { m_retrying = false; });
    try {
        const ParseResult r = parseRecord(row.command, recordSourceFromName(row.source), whenUnavailable);
        if (r.outcome == ParseResult::Outcome::Posted)
            ++summary.posted;
        else if (r.outcome != ParseResult::Outcome::Empty && r.outcome != ParseResult::Outcome::Skipped)
            ++summary.failed;
    } catch (const DatabaseUnavailable &) {
        if (grouped)
            throw;
        ++summary.failed;
    } catch (const std::exception &) {
        ++summary.failed;
    }
}

CollectorCore::RetrySummary CollectorCore::retryKept(int groupSize)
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
    for (qsizetype first = 0; first < rows.size(); first += qMax(1, groupSize)) {
        if (m_paused) {
            summary.nightAudit = true;
            break;
        }
        const QList<KeptRecords::Row> chunk = rows.mid(first, qMax(1, groupSize));
        if (chunk.size() > 1) {
            RetrySummary part;
            QList<GroupStep> steps;
            for (const KeptRecords::Row &row : chunk) {
                steps.append({[this, &row, &part](QString *why) {
                                  // Once the night audit runs the rest wait, as they do one at a time.
                                  if (m_paused)
                                      return true;
                                  try {
                                      take(row, part, WhenUnavailable::Throw);
                                  } catch (const DatabaseUnavailable &e) {
                                      *why = e.message();
                                      return false;
                                  }
                                  return true;
                              },
                              // The posting's own failures are kept by parseRecord: what the
                              // database refuses here is the claim, and the row waits as it does
                              // when taken alone.
                              [](const QString &) {}});
            }
            QString why;
            if (postGroup(steps, &why)) {
                summary.taken += part.taken;
                summary.posted += part.posted;
                summary.failed += part.failed;
                continue;
            }
        }
        for (const KeptRecords::Row &row : chunk) {
            if (m_paused) {
                summary.nightAudit = true;
                break;
            }
            take(row, summary);
        }
    }
    return summary;
}

bool CollectorCore::postGroup(const QList<GroupStep> &steps, QString *why)
{
    const Checkpoint before = checkpoint();
    m_log.hold();
    m_inGroup = true;
    bool committed = false;
    try {
        Transaction group(m_db, QStringLiteral("posting records together"));
        bool answered = true;
        for (const GroupStep &step : steps) {
            try {
                Transaction one(m_db, QStringLiteral("posting a record of the group"));
                if (!step.take(why)) {
                    answered = false;
                    break;
                }
                one.commit();
            } catch (const DbError &e) {
                // An error that doomed the whole group's transaction (SQL Server: a deadlock,
                // a conversion error) is the database's, not the record's: the group is undone
                // and taken again one record at a time.
                if (e.unavailable() || Transaction::doomed(m_db)) {
                    *why = e.message();
                    answered = false;
                    break;
                }
                // A statement the database refused left the record's work unusable (PostgreSQL
                // gives up the transaction until it goes back to the savepoint): that work is
                // undone, and the record is kept with the reason.
                try {
                    step.refused(e.message());
                } catch (const DatabaseUnavailable &kept) {
                    *why = kept.message();
                    answered = false;
                    break;
                }
            }
        }
        if (answered) {
            group.commit();
            committed = true;
        }
    } catch (const DbError &e) {
        // The group could not be begun or committed: the database did not answer (a commit it
        // refused for another reason is taken the same way).
        *why = e.message();
    }
    m_inGroup = false;
    const QList<std::function<void()>> effects = std::exchange(m_afterCommit, {});
    m_log.releaseHeld(committed);
    if (!committed) {
        restore(before);
        return false;
    }
    for (const std::function<void()> &effect : effects)
        effect();
    return true;
}

void CollectorCore::afterCommit(std::function<void()> effect)
{
    if (m_inGroup)
        m_afterCommit.append(std::move(effect));
    else
        effect();
}
