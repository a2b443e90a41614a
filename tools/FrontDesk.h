#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <stdexcept>

// What the hotel's front-desk software writes when a guest checks in or out, a wake-up call is
// set, or long-distance dialling is opened or closed: the stay in KF_OpenRoom and the room event
// in Tel_Control that Kestrom turns into PBX commands. For demonstrations and tests; a hotel's
// own front desk writes these rows in production.
namespace FrontDesk {

// A front-desk action that cannot be done (unknown room, room already occupied, ...).
class Refused : public std::runtime_error
{
public:
    explicit Refused(const QString &why);
};

// One room event as written to Tel_Control.
struct ControlRow
{
    qint64 controlId = 0;
    int showOrder = 0;
    QString opMode;
    QString eventTime; // "yyyy-MM-dd HH:mm:ss", empty for none
};

struct CheckIn
{
    QString ktsn;
    ControlRow row;
};

// Checks a guest into a room that exists and has no stay "IN": a new stay with a new KTSN and
// the event "KF".
CheckIn checkIn(const QSqlDatabase &db, const QString &roomId, const QString &guestName, const QDateTime &now);

struct CheckOut
{
    QString ktsn;
    ControlRow row;
};

// Checks the room's guest out: the stay "IN" becomes "OUT" with its departure time, and the
// event "TF".
CheckOut checkOut(const QSqlDatabase &db, const QString &roomId, const QDateTime &now);

// The next time the clock shows `at`: today if that is still to come, else tomorrow.
QDateTime nextOccurrence(const QTime &at, const QDateTime &now);

// A wake-up call at the next `at`: "STX", or "GTX" when it changes one already set.
ControlRow setWakeUp(const QSqlDatabase &db, const QString &roomId, const QTime &at, const QDateTime &now, bool change = false);

// Cancels the room's wake-up call: "DTX".
ControlRow cancelWakeUp(const QSqlDatabase &db, const QString &roomId, const QDateTime &now);

// Opens ("KCT") or closes ("GCT") long-distance dialling for the room.
ControlRow setLongDistance(const QSqlDatabase &db, const QString &roomId, bool open, const QDateTime &now);

// Adds one pending room event with the next showorder (one more than the highest). Two front
// desks adding at the same moment never get the same showorder: the table is locked against
// other writers for the transaction the caller holds. Call inside a Transaction.
ControlRow addControlRow(const QSqlDatabase &db, const QString &roomId, const QString &opMode, const QDateTime &eventTime);

} // namespace FrontDesk
