/*
 * Writes the rows a hotel front desk produces: stays in KF_OpenRoom and pending room events in
 * Tel_Control. Each public action first checks that the room exists, then works in a Transaction,
 * and events go through addControlRow, which locks against other writers and numbers the event one
 * past the highest showorder. Check-in retries when drawing the day's stay number collides with
 * another writer, while check-out and the single-event actions run once. Unknown rooms and wrong
 * occupancy raise Refused.
 */
#include "FrontDesk.h"

#include "DbError.h"
#include "Dialect.h"
#include "Rows.h"
#include "Schema.h"
#include "SqlQuery.h"
#include "Transaction.h"
#include "WorkingContext.h"

#include <QVariantMap>

namespace FrontDesk {

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Throws Refused with a message naming the room when KF_RoomDetail has no such RoomID.
void requireRoom(const QSqlDatabase &db, const QString &roomId)
{
    if (countRows(db, QStringLiteral("KF_RoomDetail"), {{QStringLiteral("RoomID"), roomId}}) == 0)
        throw Refused(u("房间 %1 不存在").arg(roomId));
}

// The KTSN of the room's stay with Status "IN", or empty.
QString occupiedStay(const QSqlDatabase &db, const QString &roomId)
{
    // Dialect::firstRow builds the database's own single-row form of the query, and nextOnly reads
    // that one row.
    SqlQuery q(db, Dialect::firstRow(dbTypeOf(db), QStringLiteral("KTSN"), QStringLiteral("FROM KF_OpenRoom WHERE RoomID = :room AND Status = :in")),
               QStringLiteral("finding the room's stay"));
    q.bind(QStringLiteral(":room"), roomId);
    q.bind(QStringLiteral(":in"), QStringLiteral("IN"));
    q.exec();
    return q.nextOnly() ? q.text(QStringLiteral("KTSN")) : QString();
}

// The room check runs before the transaction opens; only the event insert is inside it.
ControlRow addEvent(const QSqlDatabase &db, const QString &roomId, const QString &opMode, const QDateTime &eventTime)
{
    requireRoom(db, roomId);
    Transaction tx(db, QStringLiteral("adding a room event"));
    ControlRow row = addControlRow(db, roomId, opMode, eventTime);
    tx.commit();
    return row;
}

} // namespace

// The message reaches what() through toStdString, which encodes it as UTF-8.
Refused::Refused(const QString &why)
    : std::runtime_error(why.toStdString())
{
}

// The showorder is read and the row inserted under the same lock, which is why the caller's
// transaction must already be open.
ControlRow addControlRow(const QSqlDatabase &db, const QString &roomId, const QString &opMode, const QDateTime &eventTime)
{
    const QString op = QStringLiteral("adding a room event");
    QString maxSql = QStringLiteral("select max(showorder) as maxorder from Tel_Control");
    switch (dbTypeOf(db)) {
    case DbType::PostgreSql: {
        // Blocks other writers of the table (not its readers) until the transaction ends.
        SqlQuery lock(db, op);
        lock.execDirect(QStringLiteral("LOCK TABLE Tel_Control IN SHARE ROW EXCLUSIVE MODE"));
        break;
    }
    case DbType::SqlServer:
        // updlock and holdlock keep the range read by max() locked until the transaction ends, so
        // a second writer waits instead of reading the same maximum.
        maxSql = QStringLiteral("select max(showorder) as maxorder from Tel_Control with (updlock, holdlock)");
        break;
    case DbType::Sqlite:
        // The transaction began with BEGIN IMMEDIATE: no other writer until it ends.
        break;
    }
    SqlQuery max(db, maxSql, op);
    max.exec();
    // An empty table gives a null max, so the first event gets 1; a highest showorder of 41 gives
    // 42.
    const int showOrder = (max.nextOnly() && !max.value(0).isNull() ? max.value(0).toInt() : 0) + 1;

    ControlRow row;
    row.showOrder = showOrder;
    row.opMode = opMode;
    // An invalid time leaves eventTime empty and also keeps EventTime out of the insert below.
    row.eventTime = eventTime.isValid() ? eventTime.toString(kStampFormat) : QString();
    QVariantMap values{{QStringLiteral("RoomID"), roomId},
                       {QStringLiteral("OpMode"), opMode},
                       {QStringLiteral("isChuLi"), QStringLiteral("n")},
                       {QStringLiteral("showorder"), showOrder}};
    if (eventTime.isValid())
        values.insert(QStringLiteral("EventTime"), Dialect::dateTimeValue(dbTypeOf(db), eventTime));
    insertRow(db, QStringLiteral("Tel_Control"), values, op);

    // A front desk's own table may have no ControlID: then the row has no number to show.
    if (Schema::columnsOf(db, QStringLiteral("Tel_Control")).contains(QStringLiteral("ControlID"))) {
        // When rows share this showorder, descending order makes nextOnly pick the highest
        // ControlID.
        SqlQuery id(db, QStringLiteral("select ControlID from Tel_Control where showorder = :order order by ControlID desc"), op);
        id.bind(QStringLiteral(":order"), showOrder);
        id.exec();
        if (id.nextOnly())
            row.controlId = id.value(0).toLongLong();
    }
    return row;
}

CheckIn checkIn(const QSqlDatabase &db, const QString &roomId, const QString &guestName, const QDateTime &now)
{
    requireRoom(db, roomId);
    // The stay's number is drawn with the stay: when another program starts the day's counter
    // at the same moment, the unique key refuses one of them, which goes round again.
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction tx(db, QStringLiteral("checking a guest in"));
            // Occupancy is checked inside the transaction, so each retry sees the rows as they are
            // now.
            if (const QString stay = occupiedStay(db, roomId); !stay.isEmpty())
                throw Refused(u("房间 %1 已有住客 (%2)").arg(roomId, stay));
            CheckIn result;
            result.ktsn = DrawSerialNumber(db, QStringLiteral("KT"), SerialFormat::Gathren, now.date());
            insertRow(db, QStringLiteral("KF_OpenRoom"),
                      {{QStringLiteral("KTSN"), result.ktsn},
                       {QStringLiteral("GKTSN"), result.ktsn},
                       {QStringLiteral("RoomID"), roomId},
                       {QStringLiteral("Status"), QStringLiteral("IN")},
                       {QStringLiteral("GuestName"), guestName},
                       {QStringLiteral("InDateTime"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm"))}},
                      QStringLiteral("checking a guest in"));
            result.row = addControlRow(db, roomId, QStringLiteral("KF"), now);
            tx.commit();
            return result;
        } catch (const DbError &e) {
            if (attempt >= 5 || !Dialect::isUniqueViolation(dbTypeOf(db), e.driverText()))
                throw;
        }
    }
}

// There is no retry here: the stay already has its number, and the only new number is the
// showorder, drawn under the table lock.
CheckOut checkOut(const QSqlDatabase &db, const QString &roomId, const QDateTime &now)
{
    requireRoom(db, roomId);
    CheckOut result;
    Transaction tx(db, QStringLiteral("checking a guest out"));
    result.ktsn = occupiedStay(db, roomId);
    if (result.ktsn.isEmpty())
        throw Refused(u("房间 %1 没有住客").arg(roomId));
    SqlQuery q(db, QStringLiteral("update KF_OpenRoom set Status = :out, OutDateTime = :at where KTSN = :ktsn"),
               QStringLiteral("checking a guest out"));
    q.bind(QStringLiteral(":out"), QStringLiteral("OUT"));
    q.bind(QStringLiteral(":at"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    q.bind(QStringLiteral(":ktsn"), result.ktsn);
    q.exec();
    result.row = addControlRow(db, roomId, QStringLiteral("TF"), now);
    tx.commit();
    return result;
}

// Seconds are dropped and a time equal to now counts as past: at 06:30:45 with now at 06:30:00
// gives tomorrow 06:30.
QDateTime nextOccurrence(const QTime &at, const QDateTime &now)
{
    const QTime time(at.hour(), at.minute());
    QDateTime when(now.date(), time);
    if (when <= now)
        when = QDateTime(now.date().addDays(1), time);
    return when;
}

ControlRow setWakeUp(const QSqlDatabase &db, const QString &roomId, const QTime &at, const QDateTime &now, bool change)
{
    // The event time is the computed wake-up moment, not now.
    return addEvent(db, roomId, change ? QStringLiteral("GTX") : QStringLiteral("STX"), nextOccurrence(at, now));
}

ControlRow cancelWakeUp(const QSqlDatabase &db, const QString &roomId, const QDateTime &now)
{
    // Cancelling records now as the event time.
    return addEvent(db, roomId, QStringLiteral("DTX"), now);
}

ControlRow setLongDistance(const QSqlDatabase &db, const QString &roomId, bool open, const QDateTime &now)
{
    return addEvent(db, roomId, open ? QStringLiteral("KCT") : QStringLiteral("GCT"), now);
}

} // namespace FrontDesk
