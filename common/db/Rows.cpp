/*
 * Helpers that build a statement from a map of column names to values, bind those values to
 * numbered placeholders and run it through SqlQuery, plus one that normalises a date value read
 * back from a column into its "yyyy-MM-dd" text.
 */
#include "Rows.h"

#include "SqlQuery.h"

#include <QDateTime>
#include <QStringList>

void insertRow(const QSqlDatabase &db, const QString &table, const QVariantMap &values, const QString &operation)
{
    // A QVariantMap iterates in key order, so the placeholders :v0, :v1 … follow the sorted column
    // names; the binding loop below walks the same map again and so meets each column with its own
    // placeholder number.
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        params << QStringLiteral(":v") + QString::number(params.size());
    }
    SqlQuery q(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))), operation);
    int i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bind(QStringLiteral(":v") + QString::number(i++), it.value());
    q.exec();
}

// Each key becomes "key = :wN" joined with AND, with N counting from 0 in key order, so {Room:
// 101, State: 1} gives "Room = :w0 AND State = :w1".
qint64 countRows(const QSqlDatabase &db, const QString &table, const QVariantMap &where)
{
    QStringList conds;
    for (auto it = where.cbegin(); it != where.cend(); ++it)
        conds << it.key() + QStringLiteral(" = :w") + QString::number(conds.size());
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    SqlQuery q(db, sql, QStringLiteral("counting rows of ") + table);
    int i = 0;
    for (auto it = where.cbegin(); it != where.cend(); ++it)
        q.bind(QStringLiteral(":w") + QString::number(i++), it.value());
    q.exec();
    // A result without a row is reported as a count of 0.
    return q.nextOnly() ? q.value(0).toLongLong() : 0;
}

QString DateTextOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Any other type, such as a text column already holding "yyyy-MM-dd", is returned as its plain
    // text.
    default:
        return value.toString();
    }
}
