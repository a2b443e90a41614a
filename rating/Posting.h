#pragma once

#include "AuditTrail.h"
#include "Rating.h"
#include "TariffRepository.h"
#include "WorkingContext.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// The folio charge type of telephone calls ("TL") with its finance subject. Empty texts when
// the hotel has no "TL" row.
struct TelephoneChargeType
{
    QString keMuID;
    QString keMuName;
    QString keMuTreeID;
    QString keMuTreeName;
};
TelephoneChargeType ReadTelephoneChargeType(const QSqlDatabase &db);

// The occupied stay ("IN") of the room whose extension is given, compared exactly.
struct OccupiedStay
{
    QString roomID;
    QString ktsn;
    QString gktsn;
};
std::optional<OccupiedStay> FindOccupiedStay(const QSqlDatabase &db, const QString &extension);

// Whether some room of the hotel has this extension (KF_RoomDetail.Phone), occupied or not.
bool IsHotelExtension(const QSqlDatabase &db, const QString &extension);

// How a new telephone item on a folio is stamped; the two programs fill it differently.
struct ItemStamp
{
    QString hotelID;
    QString operatorName;
    QString workstation;
    TelephoneChargeType chargeType;
    // The business date and shift in force, asked for each time an item is created.
    std::function<WorkingDay()> workingDay;
};

// Amounts are stored with two decimals, rounded half away from zero as the database does.
double RoundMoney(double amount);

// The collection path: every call the PBX reports. One transaction per call: the journal row,
// the serial number and the folio change are written together or not at all, and the same
// call is never journaled twice, also when two programs post it at the same moment.
class CollectionPoster
{
public:
    using Log = std::function<void(const QString &)>;

    enum class Outcome {
        Posted,           // journaled (and added to the folio when the room is occupied)
        AlreadyJournaled, // the same call is in the journal: nothing written
        NoNumber,         // empty dialled number: nothing rated or written
    };

    struct Result
    {
        Outcome outcome = Outcome::NoNumber;
        RatedCall rated;
        QString huaDId;
        QString ktsn;
        // The front desk's night audit was found running while the folio item was created.
        bool nightAudit = false;
        // The call began before the stay now in the room did (the column of KF_OpenRoom named
        // by StayStartColumn of [Gathren] says when it began): journaled without the stay.
        bool beforeStay = false;
    };

    CollectionPoster(const QSqlDatabase &db, Log log);

    // Reads the telephone charge type and the hotel, as the service does once at start, and
    // the column of KF_OpenRoom that says when a stay began (StayStartColumn of [Gathren] in
    // Morvath.ini; none when it is not set or the table has no such column).
    void load();

    // Posts one parsed call. Errors (rating, database) pass to the caller with nothing written.
    Result PostCall(const CallToRate &call);

private:
    QSqlDatabase m_db;
    Log m_log;
    TariffCache m_tariff;
    TelephoneChargeType m_chargeType;
    QString m_hotelID;
    QString m_workstation;
    QString m_stayStartColumn;
    bool m_loaded = false;
};

// A manual entry refused before anything is written; the text is shown to the operator as it
// stands (caption "提示").
class EntryRefused : public std::runtime_error
{
public:
    // The entry the refusal is about, for the cursor.
    enum class Field { None, HuaDId, Extension, Number, Date, Time, Duration };
    explicit EntryRefused(const QString &message, Field field = Field::None);
    QString message() const;
    Field field() const { return m_field; }

private:
    Field m_field;
};

// The dialog's entries as typed.
struct ManualEntry
{
    QString huaDId;
    QString extension;
    QString number;
    QString date;     // "yyyy-mm-dd"
    QString time;     // "hh:nn:ss"
    QString duration; // whole seconds
};

struct ManualContext
{
    TelephoneChargeType chargeType;
    QString hotelID;       // first row of Sys_System
    QString operatorName;  // EmployeName of the signed-in operator; the audit row names it
    QString workstation;   // also the audit row's workstation
    QString dayStartTime;  // DayStartTime of the "KF" row of CY_Config
    // Shown when the day start time is not a time of day (the item is then stamped with the
    // configured shift and the computer's date).
    std::function<void(const QString &)> warn;
    // The moment of the entry (the computer's clock when empty): no call starts after it.
    std::function<QDateTime()> clock;
};

struct ManualResult
{
    RatedCall rated;
    QString ktsn;
};

// The manual-entry path. A new call is rated, journaled and added to the occupied stay's
// telephone item in one transaction. Throws EntryRefused for the checks the operator must
// answer (in the order: number, extension, a room with it, occupied room, dialled number,
// duration, a start not after the moment of entry),
// RatingError for a date, time or duration that does not convert, DbError otherwise.
ManualResult PostManualInsert(const QSqlDatabase &db, const ManualEntry &entry, const ManualContext &context, TariffCache &tariff);

// A correction of the journal row originalHuaDId: rated again; the row keeps its own stay and
// that stay's telephone item (looked up by stay, "00000003" and "TL") changes by the difference
// of the totals. Refused when that stay no longer exists. A call journaled without a stay (made
// while the room was vacant, or from an extension no room has) is corrected in the journal only.
ManualResult PostManualCorrection(const QSqlDatabase &db, const QString &originalHuaDId, const ManualEntry &entry,
                                  const ManualContext &context, TariffCache &tariff);

// Deletes a journal row and takes its total off the stay's telephone item, in one transaction.
// Returns false when the row does not exist.
bool DeleteJournalRow(const QSqlDatabase &db, const QString &huaDId, const AuditActor &actor = AuditActor::systemUser());

// A journal row as the operator saw it when asking for its deletion.
struct JournalRowSeen
{
    QString huaDId;
    QString ktsn;
    QString extension;
    QString number;
    QString date;
    QString time;
    double total = 0;
};

enum class DeleteOutcome {
    Deleted,
    Gone,    // another program deleted the row meanwhile: nothing written
    Changed, // another program changed the row meanwhile: nothing written
};

// Deletes the row the operator saw, with its folio reversal, in one transaction that holds the
// row locked; a row that is gone or no longer as seen is left alone, so that a charge is never
// taken off a folio twice.
DeleteOutcome DeleteJournalRow(const QSqlDatabase &db, const JournalRowSeen &seen, const AuditActor &actor = AuditActor::systemUser());

// Puts back the call whose deletion the audit row auditId records, as it was (its number, its
// stay and its amounts), through the manual path: the call is journaled again and its total
// added back to its stay's telephone item, in one transaction with an audit row of its own.
// Refused (EntryRefused) when the row records no deletion of a call, when the call's number is
// in the journal again, or when its stay or the stay's telephone item is gone. Returns the
// call's number.
QString RestoreDeletedCall(const QSqlDatabase &db, qint64 auditId, const AuditActor &actor);
