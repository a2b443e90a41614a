#include "Transaction.h"

#include "DbError.h"
#include "Dialect.h"

#include <QHash>
#include <QSqlQuery>

namespace {

// The transactions open on each connection of this thread. A connection is used on the thread
// that opened it only, so the count needs no lock.
QHash<QString, int> &openDepths()
{
    thread_local QHash<QString, int> depths;
    return depths;
}

} // namespace

int Transaction::depth(const QSqlDatabase &db)
{
    return openDepths().value(db.connectionName(), 0);
}

Transaction::Transaction(const QSqlDatabase &db, const QString &operation)
    : m_db(db)
    , m_operation(operation)
    , m_depth(depth(db))
{
    if (m_depth > 0) {
        m_savepoint = QStringLiteral("morvath_sp%1").arg(m_depth);
        exec(Dialect::savepointSql(dbTypeOf(m_db), m_savepoint));
    } else if (dbTypeOf(m_db) == DbType::Sqlite) {
        // Take the write lock at once: a deferred transaction that reads first and writes later
        // fails with "database is locked" instead of waiting for the other writer.
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!m_db.transaction()) {
        throw DbError(m_operation, m_db.lastError(), m_db);
    }
    m_open = true;
    openDepths()[m_db.connectionName()] = m_depth + 1;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    end();
    const DbType type = dbTypeOf(m_db);
    if (m_depth > 0) {
        // Back to the savepoint; the outer transaction goes on without this one's work.
        for (const QString &sql : Dialect::rollbackToSavepointSql(type, m_savepoint)) {
            QSqlQuery q(m_db);
            q.exec(sql);
        }
    } else if (type == DbType::Sqlite) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.rollback();
    }
}

void Transaction::exec(const QString &sql)
{
    if (sql.isEmpty())
        return;
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw DbError(m_operation, q.lastError(), m_db);
}

void Transaction::end()
{
    m_open = false;
    QHash<QString, int> &depths = openDepths();
    if (m_depth > 0)
        depths[m_db.connectionName()] = m_depth;
    else
        depths.remove(m_db.connectionName());
}

void Transaction::commit()
{
    if (m_depth > 0) {
        // Kept for the outer commit. The savepoint is not released: the outer transaction's
        // end (or the release or rollback of the savepoint around it) takes it off the stack,
        // and a release of its own would cost a round trip to a server for every posting of a
        // group. A savepoint opened later under the same name lies within this one, and going
        // back to that name goes back to the latest, so the next one of the same depth is undone
        // on its own as before.
        end();
        return;
    }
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
    end();
}
