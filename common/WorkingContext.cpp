/*
 * Supplies the working context the services share: server time, the hotel's business date and
 * shift, the machine's name, GUIDs and daily serial numbers. ServerNow feeds GetBusinessDate,
 * which derives the date from a day-start time. It also feeds GetServiceBusinessDate, which reads
 * the stored date from the KF row of CY_Config, writes it back and may set the machine clock.
 * NewSerialNumber wraps DrawSerialNumber in a transaction and retries on duplicate counter rows.
 * DrawSerialNumber increments or inserts the day's Sys_MaxLsh row, and FormatSerialNumber lays out
 * the result.
 */
#include "WorkingContext.h"

#include "Config.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QHostInfo>
#include <QTimeZone>
#include <QUuid>

#include <ctime>
#include <optional>

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

bool isTimeOfDay(const QString &hhmm)
{
    // Only exactly "HH:mm" with two-digit fields passes, so "6:00" or "06:00:00" gives nothing
    // from BusinessDateFor.
    if (hhmm.size() != 5 || hhmm[2] != QLatin1Char(':'))
        return false;
    return QTime::fromString(hhmm, QStringLiteral("HH:mm")).isValid();
}

} // namespace

std::optional<QDateTime> ServerNow(const QSqlDatabase &db)
{
    SqlQuery q(db, Dialect::serverNowSql(dbTypeOf(db)), QStringLiteral("reading the server time"));
    q.exec();
    if (!q.nextOnly())
        return std::nullopt;
    // The dialect's query returns the time as text in kDateTimeFormat; an unparsable value gives
    // nothing.
    QDateTime t = QDateTime::fromString(q.text(QStringLiteral("CurrDateTime")), kDateTimeFormat);
    if (!t.isValid())
        return std::nullopt;
    // Where the server reports UTC, the parsed time is marked as UTC and converted, so the result
    // is in local time either way.
    if (Dialect::serverNowIsUtc(dbTypeOf(db))) {
        t.setTimeZone(QTimeZone::utc());
        t = t.toLocalTime();
    }
    return t;
}

std::optional<QString> BusinessDateFor(const QDateTime &now, const QString &dayStartTime)
{
    const QString start = dayStartTime.trimmed();
    if (!isTimeOfDay(start))
        return std::nullopt;
    QDate date = now.date();
    // Text comparison as the front desk does it: up to and including the day start, the
    // hotel is still in yesterday.
    if (!(start < now.toString(QStringLiteral("HH:mm"))))
        date = date.addDays(-1);
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

WorkingDay FallbackWorkingDay()
{
    return {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), ReadIniValue(QStringLiteral("Report"), QStringLiteral("BanCiName"))};
}

std::optional<WorkingDay> GetBusinessDate(const QSqlDatabase &db, const QString &dayStartTime)
{
    // An unreadable server time falls back to the local clock, so only a malformed day start gives
    // nothing.
    const QDateTime now = ServerNow(db).value_or(QDateTime::currentDateTime());
    const auto date = BusinessDateFor(now, dayStartTime);
    if (!date)
        return std::nullopt;
    return WorkingDay{*date, ReadIniValue(QStringLiteral("Report"), QStringLiteral("BanCiName"))};
}

ServiceWorkingDay GetServiceBusinessDate(const QSqlDatabase &db)
{
    const QString op = QStringLiteral("reading the business date");
    SqlQuery q(db, QStringLiteral("Select ZzcBindItemName, ZzcBindItemFlag, isWaiMaiTc From CY_Config Where MokuanID = :m"), op);
    q.bind(QStringLiteral(":m"), QStringLiteral("KF")).exec();
    const bool hasRow = q.nextOnly();
    ServiceWorkingDay result;
    QString storedDate;
    QString storedShift;
    if (hasRow) {
        result.nightAudit = q.text(QStringLiteral("isWaiMaiTc")) == QStringLiteral("K");
        storedDate = q.text(QStringLiteral("ZzcBindItemName"));
        storedShift = q.text(QStringLiteral("ZzcBindItemFlag"));
    }

    // The local clock is brought to the server's each time the date is read this way.
    if (const auto now = ServerNow(db))
        SetLocalClock(*now);

    result.day.banCiName = storedShift.isEmpty() ? QStringLiteral("早早班") : storedShift;
    // Only the first ten characters must form a date, but the stored text is kept whole when they
    // do; otherwise today's local date is used.
    const QDate stored = QDate::fromString(storedDate.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    result.day.businessDate = stored.isValid() ? storedDate : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    // The row is written back only when it exists, so the defaults filled in above are saved but
    // no row is created.
    if (hasRow) {
        SqlQuery w(db, QStringLiteral("Update CY_Config Set ZzcBindItemName = :d, ZzcBindItemFlag = :f Where MokuanID = :m"), op);
        w.bind(QStringLiteral(":d"), result.day.businessDate)
            .bind(QStringLiteral(":f"), result.day.banCiName)
            .bind(QStringLiteral(":m"), QStringLiteral("KF"))
            .exec();
    }
    return result;
}

bool NightAuditInProgress(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("Select isWaiMaiTc From CY_Config Where MokuanID = :m"), QStringLiteral("reading the night audit state"));
    q.bind(QStringLiteral(":m"), QStringLiteral("KF")).exec();
    return q.nextOnly() && q.text(QStringLiteral("isWaiMaiTc")) == QStringLiteral("K");
}

void SetLocalClock(const QDateTime &localTime)
{
    if (!localTime.isValid() || qEnvironmentVariableIsSet("MORVATH_NO_CLOCK_SET"))
        return;
    const qint64 target = localTime.toMSecsSinceEpoch();
    // Example: a target 1500 ms away is left alone, while one 2500 ms away is set.
    if (qAbs(target - QDateTime::currentMSecsSinceEpoch()) < 2000)
        return;
    // Without the right to set the clock (CAP_SYS_TIME) the call fails with EPERM: skipped.
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(target / 1000);
    // Example: a target ending in 1234 ms gives one more second and 234000000 nanoseconds.
    ts.tv_nsec = static_cast<long>((target % 1000) * 1000000);
    clock_settime(CLOCK_REALTIME, &ts);
}

QString GetWorkstationName()
{
    // Upper-cased and cut to at most 15 characters.
    return QHostInfo::localHostName().toUpper().left(15);
}

QString NewGuidText()
{
    // Id128 gives the 32 hex digits without braces or hyphens.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString FormatSerialNumber(const QString &code, QDate day, qint64 counter, SerialFormat format)
{
    const bool gathren = format == SerialFormat::Gathren;
    const QString date = day.toString(gathren ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyMMdd"));
    // A counter wider than the field is written in full.
    return code + date + QStringLiteral("%1").arg(counter, gathren ? 5 : 4, 10, QLatin1Char('0'));
}

QString DrawSerialNumber(const QSqlDatabase &db, const QString &code, SerialFormat format, QDate today)
{
    if (!today.isValid())
        today = QDate::currentDate();
    const QString op = QStringLiteral("drawing a serial number");
    const QString year = today.toString(QStringLiteral("yyyy"));
    const QString month = today.toString(QStringLiteral("MM"));
    const QString day = today.toString(QStringLiteral("dd"));
    const QString match = QStringLiteral("LshCode = :c And CurYear = :y And CurMonth = :m And CurDay = :d");
    auto bindKey = [&](SqlQuery &q) {
        q.bind(QStringLiteral(":c"), code).bind(QStringLiteral(":y"), year).bind(QStringLiteral(":m"), month).bind(QStringLiteral(":d"), day);
    };

    // The update takes the row's write lock, so a second program waits and then counts on
    // from our number. Where the dialect allows, the same statement returns the number. The
    // front desk may keep CurLsh as text or as a number: it is counted as a number and written
    // back as the column takes it.
    std::optional<qint64> number;
    const QString counting = Dialect::updateReturning(dbTypeOf(db), QStringLiteral("Sys_MaxLsh"), QStringLiteral("CurLsh = CAST(CurLsh AS integer) + 1"), match,
                                                      QStringLiteral("CurLsh"));
    // An empty string means the dialect has no returning form, so a plain update followed by a
    // separate select is used.
    if (!counting.isEmpty()) {
        SqlQuery up(db, counting, op);
        bindKey(up);
        up.exec();
        if (up.nextOnly())
            number = up.value(0).toLongLong();
    } else {
        SqlQuery up(db, QStringLiteral("Update Sys_MaxLsh Set CurLsh = CAST(CurLsh AS integer) + 1 Where ") + match, op);
        bindKey(up);
        up.exec();
        // No affected row means the day's counter row does not exist yet.
        if (up.rowsAffected() > 0) {
            SqlQuery sel(db, QStringLiteral("Select CurLsh From Sys_MaxLsh Where ") + match, op);
            bindKey(sel);
            sel.exec();
            if (!sel.nextOnly())
                throw DbError(op, QStringLiteral("the counter row vanished"));
            number = sel.value(QStringLiteral("CurLsh")).toLongLong();
        }
    }
    // With no counter row, the day starts at 1. A concurrent insert of the same key fails here and
    // is retried by NewSerialNumber.
    if (!number) {
        SqlQuery ins(db,
                     QStringLiteral("Insert Into Sys_MaxLsh (lshID, LshCode, CurYear, CurMonth, CurDay, CurLsh) "
                                    "Values (:id, :c, :y, :m, :d, 1)"),
                     op);
        ins.bind(QStringLiteral(":id"), NewGuidText());
        bindKey(ins);
        ins.exec();
        number = 1;
    }
    return FormatSerialNumber(code, today, *number, format);
}

QString NewSerialNumber(const QSqlDatabase &db, const QString &code, SerialFormat format, QDate today)
{
    // When two programs insert the day's first counter row at once, the unique key lets one
    // of them fail; that one goes round again and counts on from the other's number.
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction tx(db, QStringLiteral("drawing a serial number"));
            const QString number = DrawSerialNumber(db, code, format, today);
            tx.commit();
            return number;
        } catch (const DbError &e) {
            // Six tries in all (attempts 0 to 5); any other database error is rethrown at once.
            if (attempt >= 5 || !Dialect::isUniqueViolation(dbTypeOf(db), e.driverText()))
                throw;
        }
    }
}

// Pieces are appended to list, which keeps its earlier entries, and empty pieces are dropped:
// "a,,b," split on "," adds "a" and "b". An empty separator adds the whole text as one piece when
// it is not empty.
QStringList &SplitFields(QStringList &list, const QString &text, const QString &separator)
{
    QString rest = text;
    if (!separator.isEmpty()) {
        for (qsizetype at = rest.indexOf(separator); at >= 0; at = rest.indexOf(separator)) {
            const QString piece = rest.left(at);
            if (!piece.isEmpty())
                list.append(piece);
            // The separator is one character: the text continues right after it.
            rest = rest.mid(at + 1);
        }
    }
    if (!rest.isEmpty())
        list.append(rest);
    return list;
}
