#pragma once

#include <QSqlDatabase>
#include <QString>

// A write transaction that rolls back unless committed, so that an error in the middle of
// a posting never leaves half of it behind and the connection stays usable.
class Transaction
{
public:
    Transaction(const QSqlDatabase &db, const QString &operation);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    QString m_operation;
    bool m_open = false;
};
