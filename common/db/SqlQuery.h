#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// A prepared statement whose every failure becomes a DbError naming the operation.
// Values are always bound, never pasted into the text; a null QString is bound as the empty
// text, never as NULL.
class SqlQuery
{
public:
    SqlQuery(const QSqlDatabase &db, const QString &operation);
    SqlQuery(const QSqlDatabase &db, const QString &sql, const QString &operation);

    void prepare(const QString &sql);
    SqlQuery &bind(const QString &placeholder, const QVariant &value);
    SqlQuery &add(const QVariant &value);
    // Runs the prepared statement; returns *this so a caller can write q.exec().next().
    SqlQuery &exec();
    // Prepares and runs a statement without values (DDL, pragmas).
    void execDirect(const QString &sql);

    bool next();
    QVariant value(const QString &column) const;
    QVariant value(int index) const;
    QString text(const QString &column) const;
    int toInt(const QString &column) const;
    double toDouble(const QString &column) const;
    QSqlRecord record() const;
    int rowsAffected() const;

    QSqlQuery &raw() { return m_query; }

private:
    [[noreturn]] void fail() const;

    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_operation;
};
