#pragma once

#include <QSqlDatabase>
#include <QString>

// A write transaction that rolls back unless committed, so that an error in the middle of
// a posting never leaves half of it behind and the connection stays usable.
//
// Opened while another Transaction is open on the same connection (a group of postings
// committed together), it is a savepoint inside that one: commit() keeps its work for the
// outer commit, and leaving it uncommitted undoes only its own work, so that one posting of
// the group can fail while the others stand. Nothing of it is durable before the outermost
// transaction commits.
class Transaction
{
public:
    Transaction(const QSqlDatabase &db, const QString &operation);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

    // Whether this is a savepoint inside another transaction of the connection.
    bool nested() const { return m_depth > 0; }

    // How many transactions are open on the connection (savepoints included); 0 outside any.
    static int depth(const QSqlDatabase &db);

    // Whether an error has left the connection's open transaction doomed: it can only be
    // rolled back as a whole, and going back to a savepoint fails (SQL Server after a deadlock
    // or a conversion error). Work that met the error is then to be done again, not refused.
    // True as well when the state cannot be read.
    static bool doomed(const QSqlDatabase &db);

private:
    void exec(const QString &sql);
    void end();

    QSqlDatabase m_db;
    QString m_operation;
    QString m_savepoint;
    int m_depth = 0;
    bool m_open = false;
};
