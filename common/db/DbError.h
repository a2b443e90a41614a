#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <stdexcept>

// What kind of refusal a database failure is, as far as the driver tells: the screens tell the
// operator what to do about the known kinds.
enum class DbRefusal {
    Other,     // anything else: a lost connection, a missing table, ...
    Duplicate, // a unique key or index already holds the value
    InUse,     // another row still refers to the row (a foreign key)
    TooLong,   // a text longer than its column
    BadValue,  // a value the column's type cannot take (a text in a number column, a number out of range)
};

// A database failure with the name of what was being done and the driver's own words,
// e.g. "reading the tariff rules: no such table: Tel_FeiLv".
class DbError : public std::runtime_error
{
public:
    DbError(const QString &operation, const QString &driverText);
    DbError(const QString &operation, const QSqlError &error);
    // As above, and says whether the database could not be reached or did not answer in time
    // (the dialect of db decides), as opposed to refusing what it was given.
    DbError(const QString &operation, const QSqlError &error, const QSqlDatabase &db);

    // The database was away, locked or silent: the same work may well succeed later. False
    // when it refused the statement or its values (a byte it cannot store, a broken rule).
    bool unavailable() const { return m_unavailable; }

    const QString &operation() const { return m_operation; }
    const QString &driverText() const { return m_driverText; }
    QString message() const;
    DbRefusal refusal() const { return m_refusal; }

private:
    QString m_operation;
    QString m_driverText;
    bool m_unavailable = false;
    DbRefusal m_refusal = DbRefusal::Other;
};

// The kind of a driver's refusal from its native error code (PostgreSQL's SQLSTATE, SQL
// Server's error number, SQLite's result code) and its text.
DbRefusal ClassifyRefusal(const QString &nativeCode, const QString &text);
