#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Inserts one row; the table and column names are the program's own constants, the values are
// bound. For fixtures, demo data and installation rows rather than hot paths.
void insertRow(const QSqlDatabase &db, const QString &table, const QVariantMap &values, const QString &operation);

// Number of rows of table matching every column = value of where (all rows when empty).
qint64 countRows(const QSqlDatabase &db, const QString &table, const QVariantMap &where = {});
