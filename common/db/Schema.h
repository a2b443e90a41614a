#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The suite's tables, created from the DDL of the connected database's dialect.
namespace Schema {

constexpr int kVersion = 1;

// Every table the suite reads or writes, in creation order.
QStringList tableNames(const QSqlDatabase &db);

// The suite's tables that the database does not have.
QStringList missingTables(const QSqlDatabase &db);

// Creates the tables that are missing (with their indexes) in one transaction where the
// database allows DDL in transactions, and records the schema version. Returns the tables it
// created; running it again creates nothing. Throws DbError.
QStringList create(const QSqlDatabase &db);

// The version recorded in the database (0 when it has none).
int storedVersion(const QSqlDatabase &db);

// Throws DbError naming the first missing table, so that a program started against an
// uninitialised database says what is wrong instead of failing on its first query.
void requireTables(const QSqlDatabase &db, const QStringList &tables);

} // namespace Schema
