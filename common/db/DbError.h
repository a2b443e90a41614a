#pragma once

#include <QSqlError>
#include <QString>

#include <stdexcept>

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

private:
    QString m_operation;
    QString m_driverText;
};
