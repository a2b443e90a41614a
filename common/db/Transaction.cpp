#include "Transaction.h"

#include "DbError.h"
#include "Dialect.h"

#include <QSqlQuery>

Transaction::Transaction(const QSqlDatabase &db, const QString &operation)
    : m_db(db)
    , m_operation(operation)
{
    if (dbTypeOf(m_db) == DbType::Sqlite) {
        // Take the write lock at once: a deferred transaction that reads first and writes later
        // fails with "database is locked" instead of waiting for the other writer.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw DbError(m_operation, q.lastError(), m_db);
    } else if (!m_db.transaction()) {
        throw DbError(m_operation, m_db.lastError(), m_db);
    }
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    if (dbTypeOf(m_db) == DbType::Sqlite) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.rollback();
    }
}

void Transaction::commit()
{
    bool ok;
    QSqlError err;
    if (dbTypeOf(m_db) == DbType::Sqlite) {
        QSqlQuery q(m_db);
        ok = q.exec(QStringLiteral("COMMIT"));
        err = q.lastError();
    } else {
        ok = m_db.commit();
        err = m_db.lastError();
    }
    if (!ok)
        throw DbError(m_operation, err, m_db); // the destructor rolls back
    m_open = false;
}
