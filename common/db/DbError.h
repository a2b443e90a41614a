#pragma once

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

    const QString &operation() const { return m_operation; }
    const QString &driverText() const { return m_driverText; }
    QString message() const;
    DbRefusal refusal() const { return m_refusal; }

private:
    QString m_operation;
    QString m_driverText;
    DbRefusal m_refusal = DbRefusal::Other;
};

// The kind of a driver's refusal from its native error code (PostgreSQL's SQLSTATE, SQL
// Server's error number, SQLite's result code) and its text.
DbRefusal ClassifyRefusal(const QString &nativeCode, const QString &text);
