#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <optional>

// The audit trail: one row of Tel_AuditLog for every change an operator or a script makes to
// the call journal, the tariff tables or the PBX configuration, written by the caller inside
// the transaction of the change itself, so that neither is ever kept without the other.

// Who made a change and where.
struct AuditActor
{
    QString operatorName;
    QString workstation;

    // The system user who runs this process, on this computer (scripts and servers).
    static AuditActor systemUser();
};

enum class AuditKind {
    CallInsert,
    CallCorrect,
    CallDelete,
    CallRestore,
    RuleSave,
    RuleDelete,
    DiscountSave,
    DiscountDelete,
    CarrierSave,
    CarrierDelete,
    PbxSave,
};

// The stored code of a kind ("call.delete" ...), the kind of a stored code, and the caption the
// operators read ("删除话单" ...).
QString AuditKindCode(AuditKind kind);
std::optional<AuditKind> AuditKindFromCode(const QString &code);
QString AuditKindCaption(AuditKind kind);
const QList<AuditKind> &AuditKinds();

// One change: what was there before (empty for an insert) and after (empty for a deletion),
// and the amount it moved on a stay's folio.
struct AuditChange
{
    AuditKind kind = AuditKind::CallInsert;
    QString key;
    QJsonObject before;
    QJsonObject after;
    QString folioKtsn;
    double folioChange = 0;
};

// Writes the audit row of a change. Call inside the change's own Transaction. Throws DbError.
void WriteAudit(const QSqlDatabase &db, const AuditActor &actor, const AuditChange &change);

// A row of a table as values by column name (named as the schema names the table's columns):
// numbers stay numbers, dates become "yyyy-mm-dd", everything else its text; null is left out.
QJsonObject RecordValues(const QSqlRecord &record, const QString &table = {});

// The values of the one row `select * from table where where` finds, or an empty object.
// The caller binds nothing: the key values are given as (placeholder, value) pairs.
QJsonObject ReadRowValues(const QSqlDatabase &db, const QString &table, const QString &where,
                          const QList<std::pair<QString, QVariant>> &values, const QString &operation);

struct AuditFilter
{
    QDate from;             // inclusive; invalid: no bound
    QDate to;               // inclusive; invalid: no bound
    QString operatorName;   // exact; empty: any
    std::optional<AuditKind> kind;
};

struct AuditEntry
{
    qint64 id = 0;
    QString changedAt; // "yyyy-mm-dd hh:nn:ss"
    QString operatorName;
    QString workstation;
    std::optional<AuditKind> kind;
    QString kindCode;
    QString key;
    QJsonObject before;
    QJsonObject after;
    QString folioKtsn;
    double folioChange = 0;
};

// The audit rows of a filter, oldest first. Throws DbError.
QList<AuditEntry> ReadAudit(const QSqlDatabase &db, const AuditFilter &filter);
// One audit row by its number, or nothing.
std::optional<AuditEntry> ReadAuditEntry(const QSqlDatabase &db, qint64 id);

// The columns of an audit listing (the window's grid, the CSV and the spreadsheet) and one
// entry as the texts of those columns.
QStringList AuditColumnTitles();
QStringList AuditRowTexts(const AuditEntry &entry);
// Values as one line "Column=value; ..." for reading, sorted by column name.
QString AuditValuesText(const QJsonObject &values);
