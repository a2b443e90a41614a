#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>

// The suite's tables in a database: creating them, bringing a database found in place up to
// what the programs use, and checking what is missing. All of it follows SchemaModel.
namespace Schema {

// 2: the audit trail (Tel_AuditLog). 3: alert rules and alerts (Tel_AlertRule, Tel_Alert).
constexpr int kVersion = 3;

// Every table the suite reads or writes, in creation order.
QStringList tableNames(const QSqlDatabase &db);

// The suite's tables that the database does not have.
QStringList missingTables(const QSqlDatabase &db);

struct UpgradeReport
{
    QStringList createdTables;
    QStringList addedColumns; // "Table.Column"
    QStringList addedIndexes;
    // Unique keys left out because rows already break them, each with the rows that do, as
    // "key: (value, value, ...) × n".
    QStringList blockedKeys;
    // The recorded version was older than the programs' and was moved on.
    bool versionStep = false;

    bool changedNothing() const { return createdTables.isEmpty() && addedColumns.isEmpty() && addedIndexes.isEmpty() && !versionStep; }
};

// Creates the missing tables and adds to the suite's own tables the columns, indexes and unique
// keys they lack, without changing a row, in one transaction (the dialects used here take DDL
// in a transaction). The front desk's tables are created only when missing altogether and are
// otherwise left as they are. A unique key that existing rows break is left out and listed.
// Running it again changes nothing. Throws DbError.
UpgradeReport upgrade(const QSqlDatabase &db);

// upgrade(), returning the tables it created.
QStringList create(const QSqlDatabase &db);

// The version recorded in the database (0 when it has none).
int storedVersion(const QSqlDatabase &db);

struct Check
{
    QStringList missing; // tables and columns a program needs
    QStringList advised; // what upgrade-db would add besides: indexes, unique keys, the tariff stamp

    bool ok() const { return missing.isEmpty(); }
    // One message for the operator: what is missing, and that morvath upgrade-db adds it.
    QString message() const;
};

// What the database lacks of the schema.
Check check(const QSqlDatabase &db);

// Throws DbError with Check::message() when a program's needs are missing, so that a program
// started against such a database says so at once instead of failing call by call.
void requireSchema(const QSqlDatabase &db);

// The columns of a table as the database has them, its name matched without regard to case
// (PostgreSQL folds unquoted names to lower case; the driver does not).
QSqlRecord columnsOf(const QSqlDatabase &db, const QString &table);

// Throws DbError naming the first missing table.
void requireTables(const QSqlDatabase &db, const QStringList &tables);

} // namespace Schema
