#include "SqlQuery.h"

#include "DbError.h"
#include "Dialect.h"
#include "Rows.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlResult>

// The statements one connection keeps, by their text, and the statement whose result it is
// still sending. Only the connection's own thread uses them; the registry of connections is
// shared between threads.
struct SqlConnectionState
{
    QPointer<QSqlDriver> driver; // a connection of the same name made anew has another driver
    const void *session = nullptr; // the driver's native connection, new after a close and open
    QHash<QString, std::shared_ptr<SqlQuery::Statement>> statements;
    const SqlQuery *resultOf = nullptr; // whose result is unread
    QString resultSql;
    QString resultOperation;
};

namespace {

using Kept = SqlConnectionState;

QMutex g_keptMutex;
// Never destroyed: statements of connections a program leaves open at its exit are not
// finished after their drivers have gone.
QHash<QString, std::shared_ptr<Kept>> &g_kept = *new QHash<QString, std::shared_ptr<Kept>>;

const void *pointerIn(const QVariant &handle)
{
    // Drivers hand out their native handles (sqlite3 *, PGconn *, SQLHANDLE) as pointers.
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(void *))
        return nullptr;
    return *static_cast<const void *const *>(handle.constData());
}

std::shared_ptr<Kept> keptFor(const QSqlDatabase &db)
{
    const void *session = pointerIn(db.driver()->handle());
    const QMutexLocker lock(&g_keptMutex);
    std::shared_ptr<Kept> &k = g_kept[db.connectionName()];
    if (!k || k->driver.isNull() || k->driver.data() != db.driver() || k->session != session) {
        k = std::make_shared<Kept>();
        k->driver = db.driver();
        k->session = session;
    }
    return k;
}

// Whether a kept statement can still run: a driver that closed its connection (a close and
// open behind Database's back) has finalised it.
bool stillPrepared(const QSqlQuery &query)
{
    if (query.driver() && query.driver()->dbmsType() == QSqlDriver::SQLite)
        return query.result() && pointerIn(query.result()->handle()) != nullptr;
    return true;
}

void forget(const QSqlDatabase &db, const std::shared_ptr<SqlQuery::Statement> &statement)
{
    const QMutexLocker lock(&g_keptMutex);
    const auto it = g_kept.constFind(db.connectionName());
    if (it == g_kept.cend())
        return;
    Kept &k = **it;
    const auto s = k.statements.constFind(statement->sql);
    if (s != k.statements.cend() && *s == statement)
        k.statements.erase(s);
}

} // namespace

SqlQuery::Statement::Statement(const QSqlDatabase &db)
    : query(db)
{
    query.setForwardOnly(true);
}

SqlQuery::SqlQuery(const QSqlDatabase &db, const QString &operation)
    : m_db(db)
    , m_statement(std::make_shared<Statement>(db))
    , m_operation(operation)
{
}

SqlQuery::SqlQuery(const QSqlDatabase &db, const QString &sql, const QString &operation)
    : m_db(db)
    , m_operation(operation)
{
    prepare(sql);
}

SqlQuery::~SqlQuery()
{
    release();
}

void SqlQuery::release()
{
    freeConnection();
    m_row.reset();
    if (!m_statement || m_statement->sql.isEmpty())
        return;
    // A statement left unfinished would hold SQLite's read snapshot (and a server's result).
    m_statement->query.finish();
    m_statement->inUse = false;
    m_statement.reset();
}

void SqlQuery::freeConnection()
{
    if (m_holding && m_holding->resultOf == this) {
        m_holding->resultOf = nullptr;
        m_holding->resultSql.clear();
        m_holding->resultOperation.clear();
    }
    m_holding.reset();
}

namespace {

QString busyMessage(const QString &sql, const Kept &k)
{
    return QStringLiteral("the statement \"%1\" was not run: the result of \"%2\" (%3) on the same connection "
                          "is still unread; read it to its end or finish it first")
        .arg(sql.simplified(), k.resultSql.simplified(), k.resultOperation);
}

} // namespace

void SqlQuery::requireFreeConnection(const QSqlDatabase &db, const QString &sql, const QString &operation)
{
    if (!db.isOpen())
        return;
    const std::shared_ptr<Kept> k = keptFor(db);
    if (k->resultOf)
        throw DbError(operation, busyMessage(sql, *k));
}

void SqlQuery::run(const QString &sql)
{
    m_row.reset();
    // Running this statement again closes its own result.
    freeConnection();
    if (!m_db.isOpen())
        return; // the driver reports the closed connection
    const std::shared_ptr<Kept> k = keptFor(m_db);
    if (k->resultOf)
        throw DbError(m_operation, busyMessage(sql, *k));
}

void SqlQuery::ran()
{
    const QSqlQuery &q = m_statement->query;
    if (!q.isActive() || !q.isSelect())
        return;
    m_holding = keptFor(m_db);
    m_holding->resultOf = this;
    m_holding->resultSql = q.lastQuery();
    m_holding->resultOperation = m_operation;
}

void SqlQuery::fail()
{
    freeConnection();
    const DbError error(m_operation, m_statement->query.lastError(), m_db);
    if (!m_statement->sql.isEmpty()) {
        // Prepared afresh next time: the failure may have left it unusable (a server that
        // lost it, a table changed under it).
        forget(m_db, m_statement);
        m_statement->sql.clear();
    }
    throw error;
}

void SqlQuery::prepare(const QString &sql)
{
    release();
    m_bound.clear();
    if (!m_db.isOpen()) {
        // Closed behind Database's back: what was kept for it is no use, and the prepare below
        // reports the closed connection.
        dropStatements(m_db.connectionName());
    }
    const std::shared_ptr<Kept> kept = keptFor(m_db);
    if (const auto it = kept->statements.constFind(sql); it != kept->statements.cend() && !(*it)->inUse) {
        if (!stillPrepared((*it)->query)) {
            kept->statements.erase(it);
            prepare(sql);
            return;
        }
        m_statement = *it;
        m_statement->inUse = true;
        m_reused = true;
        return;
    }
    m_reused = false;
    m_statement = std::make_shared<Statement>(m_db);
    if (!m_statement->query.prepare(sql))
        fail();
    if (!kept->statements.contains(sql)) {
        m_statement->sql = sql;
        m_statement->inUse = true;
        kept->statements.insert(sql, m_statement);
    }
}

void SqlQuery::dropStatements(const QString &connectionName)
{
    std::shared_ptr<Kept> k;
    {
        const QMutexLocker lock(&g_keptMutex);
        k = g_kept.take(connectionName);
    }
    // Statements still in use end with their SqlQuery.
}

int SqlQuery::keptStatements(const QString &connectionName)
{
    const QMutexLocker lock(&g_keptMutex);
    const auto it = g_kept.constFind(connectionName);
    return it == g_kept.cend() ? 0 : static_cast<int>((*it)->statements.size());
}

namespace {

// A null QString would be bound as SQL NULL; the suite's texts are never NULL on purpose
// ("no stay" is the empty KTSN, which the journal's unique key relies on).
QVariant textNotNull(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

} // namespace

SqlQuery &SqlQuery::bind(const QString &placeholder, const QVariant &value)
{
    m_statement->query.bindValue(placeholder, textNotNull(value));
    if (m_reused)
        m_bound.append({placeholder, value});
    return *this;
}

SqlQuery &SqlQuery::add(const QVariant &value)
{
    m_statement->query.addBindValue(textNotNull(value));
    if (m_reused)
        m_bound.append({QString(), value});
    return *this;
}

SqlQuery &SqlQuery::exec()
{
    run(m_statement->query.lastQuery());
    if (m_statement->query.exec()) {
        m_bound.clear();
        ran();
        return *this;
    }
    // A server session opened anew behind Database's back (a close and open of the connection)
    // knows none of the statements kept for the old one: prepare afresh and run once more.
    // Inside a transaction the server refuses the second run as well; then the first error is
    // reported, and it counts as the connection's, so the work is tried again later.
    if (m_reused && dbTypeOf(m_db) == DbType::PostgreSql && m_statement->query.lastError().nativeErrorCode() == QStringLiteral("26000")) {
        const QSqlError lost = m_statement->query.lastError();
        const QString sql = m_statement->sql;
        const QList<std::pair<QString, QVariant>> bound = std::move(m_bound);
        dropStatements(m_db.connectionName());
        release();
        prepare(sql);
        for (const auto &[name, value] : bound) {
            if (name.isEmpty())
                add(value);
            else
                bind(name, value);
        }
        if (m_statement->query.exec()) {
            ran();
            return *this;
        }
        throw DbError(m_operation, lost, m_db);
    }
    fail();
}

void SqlQuery::execDirect(const QString &sql)
{
    run(sql);
    if (!m_statement->query.exec(sql))
        fail();
    ran();
}

bool SqlQuery::next()
{
    m_row.reset();
    if (m_statement->query.next())
        return true;
    freeConnection();
    return false;
}

bool SqlQuery::nextOnly()
{
    const bool found = next();
    if (found)
        m_row = m_statement->query.record();
    finish();
    return found;
}

void SqlQuery::finish()
{
    freeConnection();
    m_statement->query.finish();
}

QVariant SqlQuery::value(const QString &column) const
{
    const QSqlRecord &r = m_row ? *m_row : m_statement->query.record();
    const int i = r.indexOf(column);
    if (i < 0)
        throw DbError(m_operation, QStringLiteral("the result has no column ") + column);
    return m_row ? m_row->value(i) : m_statement->query.value(i);
}

QVariant SqlQuery::value(int index) const
{
    return m_row ? m_row->value(index) : m_statement->query.value(index);
}

QString SqlQuery::text(const QString &column) const
{
    const QVariant v = value(column);
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return v.toString();
    }
}

QString SqlQuery::dateText(const QString &column) const
{
    return DateTextOf(value(column));
}

int SqlQuery::toInt(const QString &column) const
{
    // Numeric columns may arrive as text ("15.00") from some drivers.
    const QVariant v = value(column);
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok)
        return i;
    return static_cast<int>(v.toDouble());
}

double SqlQuery::toDouble(const QString &column) const
{
    return value(column).toDouble();
}

QSqlRecord SqlQuery::record() const
{
    if (m_row)
        return *m_row;
    return m_statement->query.record();
}

int SqlQuery::rowsAffected() const
{
    return m_statement->query.numRowsAffected();
}
