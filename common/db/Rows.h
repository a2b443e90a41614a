#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Inserts one row; the table and column names are the program's own constants, the values are
// bound. For fixtures, demo data and installation rows rather than hot paths.
void insertRow(const QSqlDatabase &db, const QString &table, const QVariantMap &values, const QString &operation);

// The date part "yyyy-MM-dd" of a value read from a date column, whether the column holds
// text or, as an earlier installation may have made it, a date-time (which Qt's drivers give as
// a QDateTime, whose own text would be "yyyy-MM-ddT00:00:00").
QString DateTextOf(const QVariant &value);

// Number of rows of table matching every column = value of where (all rows when empty).
qint64 countRows(const QSqlDatabase &db, const QString &table, const QVariantMap &where = {});
