#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <QList>

#include <memory>
#include <optional>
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
//
// A connection carries one open result at a time, as SQL Server through FreeTDS does: a
// statement that returns rows keeps its connection until its result has been read to its end
// (next() returned false), finish() was called or the SqlQuery ended. Running another
// statement on the connection before that throws a DbError naming both statements, on every
// database, so that the rule holds wherever the programs run.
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
    // Reads the first row of the result, if there is one, and finishes the statement, so that
    // the connection is free for the next; the row's values stay readable.
    bool nextOnly();
    // Reads no more of the result and frees the connection.
    void finish();
    QVariant value(const QString &column) const;
    QVariant value(int index) const;
    // A column's value as text; a date or date-time (SQL Server's datetime columns) as
    // "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", as the suite writes them.
    QString text(const QString &column) const;
    // The date part "yyyy-MM-dd" of a date column, whether it holds text or a date-time.
    QString dateText(const QString &column) const;
    int toInt(const QString &column) const;
    double toDouble(const QString &column) const;
    QSqlRecord record() const;
    int rowsAffected() const;

    QSqlQuery &raw() { return m_statement->query; }

    // Drops the statements kept for a connection (it is closed or opened again).
    static void dropStatements(const QString &connectionName);
    // How many statements a connection keeps (for tests).
    static int keptStatements(const QString &connectionName);
    // Throws a DbError naming both statements when a result of another statement is still
    // unread on db: for statements run outside a SqlQuery (transactions, savepoints).
    static void requireFreeConnection(const QSqlDatabase &db, const QString &sql, const QString &operation);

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
    void run(const QString &sql); // before a statement runs: the connection must be free
    void ran();                    // after it ran: a result keeps the connection
    void freeConnection();

    QSqlDatabase m_db;
    std::shared_ptr<Statement> m_statement;
    QString m_operation;
    bool m_reused = false; // the statement was kept from an earlier use
    QList<std::pair<QString, QVariant>> m_bound; // what was bound to it, for a second run
    std::shared_ptr<struct SqlConnectionState> m_holding; // the connection this result keeps
    std::optional<QSqlRecord> m_row;                         // the row nextOnly() read
};
