#pragma once

#include "../Config.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

// Every difference between SQL Server, PostgreSQL and SQLite that the suite's statements meet
// lives here, and nowhere else.
DbType dbTypeOf(const QSqlDatabase &db);

namespace Dialect {

// A statement returning one row with the column CurrDateTime: the server's date and time as
// the text "yyyy-mm-dd hh:nn:ss", in local time or, where serverNowIsUtc says so, in UTC.
QString serverNowSql(DbType type);

// Whether serverNowSql gives UTC. PostgreSQL's local time is that of the session's time zone,
// which follows the server's settings rather than the hotel's, so it is read in UTC and the
// program turns it into the hotel's wall-clock time.
bool serverNowIsUtc(DbType type);

// An expression giving the date part of a date or date-time column as "yyyy-mm-dd".
QString dateText(DbType type, const QString &expr);

// String concatenation of SQL expressions.
QString concat(DbType type, const QStringList &parts);

// "SELECT <columns> FROM ..." limited to its first row.
QString firstRow(DbType type, const QString &columns, const QString &rest);

// "SELECT <columns> FROM ..." limited to its first n rows (rest ends with its ORDER BY).
QString firstRows(DbType type, const QString &columns, const QString &rest, int n);

// "INSERT INTO table (columns) VALUES (values)" that returns the new row's identity column
// as its one result row.
QString insertReturning(DbType type, const QString &table, const QString &columns, const QString &values, const QString &identity);

// "UPDATE table SET assignments WHERE where" that also returns the column of the rows it
// changed as its result rows, or an empty text where that cannot be asked of this dialect: SQL
// Server refuses OUTPUT without INTO on a table with triggers, and the tables it is used on
// belong to the front-desk program, which may have some.
QString updateReturning(DbType type, const QString &table, const QString &assignments, const QString &where, const QString &column);

// "SELECT columns FROM table WHERE where" that also locks the rows it finds until the
// transaction ends, so that two programs working on the same rows take turns. (SQLite locks
// the whole database for a write transaction already.)
QString selectForUpdate(DbType type, const QString &columns, const QString &table, const QString &where);

// "UPDATE table SET set WHERE where" that changes at most one of the rows matching where, for
// tables without a key of their own (SQL Server: TOP (1); PostgreSQL: the row's ctid; SQLite:
// its rowid).
QString updateOneRow(DbType type, const QString &table, const QString &set, const QString &where);

// The statements of a savepoint inside an open transaction, by name: setting it, keeping its
// work for the outer commit (an empty text where the dialect needs none), and undoing its
// work while the outer transaction goes on.
QString savepointSql(DbType type, const QString &name);
QString releaseSavepointSql(DbType type, const QString &name);
QStringList rollbackToSavepointSql(DbType type, const QString &name);

// A statement listing the names of the indexes (keys included) of the database's tables.
QString indexNamesSql(DbType type);

// A statement listing the names of the triggers of the database's tables.
QString triggerNamesSql(DbType type);

// Whether an error says that the database could not be reached or did not answer in time
// (connection lost, server shutting down, lock or statement timeout, busy, disk full): work
// that met it may succeed later. Errors about the statement or its values are not.
bool isUnavailable(DbType type, const QSqlError &error);

// Whether an error from the driver says that a unique key was violated.
bool isUniqueViolation(DbType type, const QString &driverText);

} // namespace Dialect
