#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <QList>

#include <memory>
#include <utility>

// A prepared statement whose every failure becomes a DbError naming the operation.
// Values are always bound, never pasted into the text; a null QString is bound as the empty
// text, never as NULL.
//
// A statement prepared through a SqlQuery is kept with its connection and used again by the
// next SqlQuery of the same text on that connection, so that it is compiled (and, on a server,
// prepared) once per connection, not once per use. When the SqlQuery ends, its statement is
// finished (SQLite lets go of the read it held) and handed back. The same text in use twice at
// once gets a statement of its own. A statement that failed is not kept; closing or reopening a
// connection through Database drops its statements.
class SqlQuery
{
public:
    SqlQuery(const QSqlDatabase &db, const QString &operation);
    SqlQuery(const QSqlDatabase &db, const QString &sql, const QString &operation);
    ~SqlQuery();
    SqlQuery(const SqlQuery &) = delete;
    SqlQuery &operator=(const SqlQuery &) = delete;

    void prepare(const QString &sql);
    SqlQuery &bind(const QString &placeholder, const QVariant &value);
    SqlQuery &add(const QVariant &value);
    // Runs the prepared statement; returns *this so a caller can write q.exec().next().
    SqlQuery &exec();
    // Prepares and runs a statement without values (DDL, pragmas); never kept.
    void execDirect(const QString &sql);

    bool next();
    QVariant value(const QString &column) const;
    QVariant value(int index) const;
    QString text(const QString &column) const;
    int toInt(const QString &column) const;
    double toDouble(const QString &column) const;
    QSqlRecord record() const;
    int rowsAffected() const;

    QSqlQuery &raw() { return m_statement->query; }

    // Drops the statements kept for a connection (it is closed or opened again).
    static void dropStatements(const QString &connectionName);
    // How many statements a connection keeps (for tests).
    static int keptStatements(const QString &connectionName);

    struct Statement
    {
        explicit Statement(const QSqlDatabase &db);
        QSqlQuery query;
        QString sql; // empty: not kept
        bool inUse = false;
    };

private:
    [[noreturn]] void fail();
    void release();

    QSqlDatabase m_db;
    std::shared_ptr<Statement> m_statement;
    QString m_operation;
    bool m_reused = false; // the statement was kept from an earlier use
    QList<std::pair<QString, QVariant>> m_bound; // what was bound to it, for a second run
};
