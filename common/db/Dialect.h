#pragma once

#include "../Config.h"

#include <QDateTime>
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
// as its one result row. On SQL Server the identity comes from SCOPE_IDENTITY() in the same
// batch: OUTPUT without INTO is refused on a table with a trigger (error 334), and the count of
// the insert is kept back so that the identity is the batch's first result.
QString insertReturning(DbType type, const QString &table, const QString &columns, const QString &values, const QString &identity);

// "UPDATE table SET assignments WHERE where" that also returns the column of the rows it
// changed as its result rows, or an empty text where that cannot be asked of this dialect: SQL
// Server refuses OUTPUT without INTO on a table with triggers, and the tables it is used on
// belong to the front-desk program, which may have some.
QString updateReturning(DbType type, const QString &table, const QString &assignments, const QString &where, const QString &column);

// "SELECT columns FROM table WHERE where" that also locks the rows it finds until the
// transaction ends, so that two programs working on the same rows take turns. (SQLite locks
// the whole database for a write transaction already.) Only the rows found are locked, not
// the ranges between them: on a table without an index on the columns of where (the front
// desk's KF_OpenRoom), a range lock would cover the whole table.
QString selectForUpdate(DbType type, const QString &columns, const QString &table, const QString &where);

// "UPDATE table SET set WHERE where" that changes at most one of the rows matching where, for
// tables without a key of their own (SQL Server: TOP (1); PostgreSQL: the row's ctid; SQLite:
// its rowid).
QString updateOneRow(DbType type, const QString &table, const QString &set, const QString &where);

// "ALTER TABLE table ADD definition". SQL Server fills a new column's default into the rows
// already there only when told WITH VALUES (the others always do).
QString addColumnSql(DbType type, const QString &table, const QString &definition, bool hasDefault);

// "column = placeholder" for a long text column. Qt's ODBC driver sends a text of more than
// 127 characters as SQL_WLONGVARCHAR, which FreeTDS declares as ntext, and SQL Server compares
// no ntext (nor text, which an earlier installation may have given the column): there both
// sides are cast to nvarchar(max).
QString longTextEquals(DbType type, const QString &column, const QString &placeholder);

// A date and time to bind into a date-time column: SQL Server takes it as a typed value (a
// text would be read by the login's DATEFORMAT); the others keep the suite's text
// "yyyy-MM-dd HH:mm:ss" (SQLite's column holds text; PostgreSQL would move a typed value into
// the session's time zone).
QVariant dateTimeValue(DbType type, const QDateTime &value);

// A statement returning one row whose first column says whether the open transaction can
// still be committed (1), is doomed and can only be rolled back (-1) or is absent (0); empty
// where an error never dooms the transaction while leaving it open.
QString transactionStateSql(DbType type);

// The statements run on every connection right after it has been opened: for SQLite the
// write-ahead journal and a sync on every commit; for SQL Server the longest wait for a lock
// (the default is to wait for ever). PostgreSQL takes its time-outs with the connection.
QStringList sessionSettingsSql(DbType type, int lockSeconds);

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
