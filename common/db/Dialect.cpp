#include "Dialect.h"

DbType dbTypeOf(const QSqlDatabase &db)
{
    const QString d = db.driverName();
    if (d == QStringLiteral("QSQLITE"))
        return DbType::Sqlite;
    if (d == QStringLiteral("QPSQL"))
        return DbType::PostgreSql;
    return DbType::SqlServer;
}

namespace {

// Qt's ODBC driver gives the native error number of the diagnostic records (6.4: of the last
// one; later versions: all of them, separated by ";", with their SQLSTATEs after the message).
// The server's numbers: 1205 deadlock victim, 1222 lock time-out, 3930 and 3998 a transaction
// an earlier error doomed (it can only be rolled back), 1204 no lock left, 701 and
// 8645 out of memory, 9002 log full, 1105 filegroup full, 6005 shutting down, 17142 paused,
// 922 and 942 database being recovered or offline, 233/64/10053/10054/10060 the link dropped.
// FreeTDS's own (libtds's message numbers): 20001-20022 and 20056 the link failed, 20003 it
// timed out. FreeTDS reports a query time-out as SQLSTATE HYT00 "Timeout expired" and a dead
// link as 08S01 "Communication link failure", both with the native number 0.
bool isSqlServerUnavailable(const QString &code, const QString &text)
{
    static const QList<int> numbers = {1205,  1222,  3930,  3998,  1204,  701,   8645,  9002,  1105,  6005,  17142, 922,   942,   233,  64,
                                       10053, 10054, 10060, 20001, 20002, 20003, 20004, 20006, 20008, 20009, 20017, 20020, 20022, 20056};
    for (const QString &c : code.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = c.trimmed().toInt(&ok);
        if (ok && numbers.contains(n))
            return true;
    }
    static const char *const states[] = {"HYT00", "HYT01", "08S01", "08001", "08003", "08007", "40001"};
    for (const char *state : states) {
        if (text.contains(QLatin1String(state)))
            return true;
    }
    static const char *const messages[] = {"Timeout expired", "Communication link failure", "Read from the server failed",
                                           "Write to the server failed", "Unexpected EOF from the server", "connection timed out",
                                           "Unable to connect"};
    for (const char *message : messages) {
        if (text.contains(QLatin1String(message), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

namespace Dialect {

QString serverNowSql(DbType type)
{
    switch (type) {
    case DbType::SqlServer:
        return QStringLiteral("Select convert(varchar(19), GetDate(), 120) As CurrDateTime");
    case DbType::PostgreSql:
        return QStringLiteral("Select to_char(CURRENT_TIMESTAMP AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') As CurrDateTime");
    case DbType::Sqlite:
        return QStringLiteral("Select datetime('now', 'localtime') As CurrDateTime");
    }
    return {};
}

bool serverNowIsUtc(DbType type)
{
    return type == DbType::PostgreSql;
}

QString dateText(DbType type, const QString &expr)
{
    switch (type) {
    case DbType::SqlServer:
        return QStringLiteral("convert(varchar(10), %1, 20)").arg(expr);
    case DbType::PostgreSql:
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(expr);
    case DbType::Sqlite:
        return QStringLiteral("substr(%1, 1, 10)").arg(expr);
    }
    return {};
}

QString concat(DbType type, const QStringList &parts)
{
    return parts.join(type == DbType::SqlServer ? QStringLiteral(" + ") : QStringLiteral(" || "));
}

QString firstRow(DbType type, const QString &columns, const QString &rest)
{
    if (type == DbType::SqlServer)
        return QStringLiteral("SELECT TOP 1 %1 %2").arg(columns, rest);
    return QStringLiteral("SELECT %1 %2 LIMIT 1").arg(columns, rest);
}

QString firstRows(DbType type, const QString &columns, const QString &rest, int n)
{
    if (type == DbType::SqlServer)
        return QStringLiteral("SELECT TOP %3 %1 %2").arg(columns, rest).arg(n);
    return QStringLiteral("SELECT %1 %2 LIMIT %3").arg(columns, rest).arg(n);
}

QString insertReturning(DbType type, const QString &table, const QString &columns, const QString &values, const QString &identity)
{
    if (type == DbType::SqlServer)
        return QStringLiteral("SET NOCOUNT ON; INSERT INTO %1 (%2) VALUES (%3); SET NOCOUNT OFF; SELECT CAST(SCOPE_IDENTITY() AS bigint) AS %4")
            .arg(table, columns, values, identity);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4").arg(table, columns, values, identity);
}

QString updateReturning(DbType type, const QString &table, const QString &assignments, const QString &where, const QString &column)
{
    if (type == DbType::SqlServer)
        return {};
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4").arg(table, assignments, where, column);
}

QString selectForUpdate(DbType type, const QString &columns, const QString &table, const QString &where)
{
    switch (type) {
    case DbType::SqlServer:
        return QStringLiteral("SELECT %1 FROM %2 WITH (UPDLOCK, ROWLOCK) WHERE %3").arg(columns, table, where);
    case DbType::PostgreSql:
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 FOR UPDATE").arg(columns, table, where);
    case DbType::Sqlite:
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns, table, where);
    }
    return {};
}

QString updateOneRow(DbType type, const QString &table, const QString &set, const QString &where)
{
    switch (type) {
    case DbType::SqlServer:
        return QStringLiteral("UPDATE TOP (1) %1 SET %2 WHERE %3").arg(table, set, where);
    case DbType::PostgreSql:
        return QStringLiteral("UPDATE %1 SET %2 WHERE ctid = (SELECT ctid FROM %1 WHERE %3 LIMIT 1)").arg(table, set, where);
    case DbType::Sqlite:
        return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT rowid FROM %1 WHERE %3 LIMIT 1)").arg(table, set, where);
    }
    return {};
}

QString longTextEquals(DbType type, const QString &column, const QString &placeholder)
{
    if (type == DbType::SqlServer)
        return QStringLiteral("CAST(%1 AS nvarchar(max)) = CAST(%2 AS nvarchar(max))").arg(column, placeholder);
    return QStringLiteral("%1 = %2").arg(column, placeholder);
}

QVariant dateTimeValue(DbType type, const QDateTime &value)
{
    if (!value.isValid())
        return QVariant(QStringLiteral(""));
    if (type == DbType::SqlServer)
        return value;
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString transactionStateSql(DbType type)
{
    if (type == DbType::SqlServer)
        return QStringLiteral("SELECT XACT_STATE() AS State");
    return {};
}

QString addColumnSql(DbType type, const QString &table, const QString &definition, bool hasDefault)
{
    if (type == DbType::SqlServer)
        return QStringLiteral("ALTER TABLE %1 ADD %2%3").arg(table, definition, hasDefault ? QStringLiteral(" WITH VALUES") : QString());
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition);
}

QStringList sessionSettingsSql(DbType type, int lockSeconds)
{
    switch (type) {
    case DbType::Sqlite:
        // Every commit reaches the disk before it returns.
        return {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL")};
    case DbType::SqlServer:
        // Dates sent as text ("yyyy-mm-dd", into a datetime column that an earlier
        // installation made) are read year, month, day whatever the login's language.
        return {QStringLiteral("SET LOCK_TIMEOUT %1").arg(qMax(1, lockSeconds) * 1000), QStringLiteral("SET DATEFORMAT ymd")};
    case DbType::PostgreSql:
        return {};
    }
    return {};
}

QString savepointSql(DbType type, const QString &name)
{
    if (type == DbType::SqlServer)
        return QStringLiteral("SAVE TRANSACTION %1").arg(name);
    return QStringLiteral("SAVEPOINT %1").arg(name);
}

QString releaseSavepointSql(DbType type, const QString &name)
{
    // SQL Server has no release: the savepoint's work simply stays in the transaction.
    if (type == DbType::SqlServer)
        return {};
    return QStringLiteral("RELEASE SAVEPOINT %1").arg(name);
}

QStringList rollbackToSavepointSql(DbType type, const QString &name)
{
    if (type == DbType::SqlServer)
        return {QStringLiteral("ROLLBACK TRANSACTION %1").arg(name)};
    // Rolling back to a savepoint keeps it open; the release takes it off the stack.
    return {QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(name), QStringLiteral("RELEASE SAVEPOINT %1").arg(name)};
}

QString indexNamesSql(DbType type)
{
    switch (type) {
    case DbType::SqlServer:
        return QStringLiteral("SELECT name FROM sys.indexes WHERE name IS NOT NULL");
    case DbType::PostgreSql:
        return QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()");
    case DbType::Sqlite:
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'");
    }
    return {};
}

QString triggerNamesSql(DbType type)
{
    switch (type) {
    case DbType::SqlServer:
        return QStringLiteral("SELECT name FROM sys.triggers");
    case DbType::PostgreSql:
        return QStringLiteral("SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                              "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT t.tgisinternal AND n.nspname = current_schema()");
    case DbType::Sqlite:
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'");
    }
    return {};
}

bool isUnavailable(DbType type, const QSqlError &error)
{
    const QString code = error.nativeErrorCode().trimmed();
    // Qt's SQLite driver files every failed step as a connection error, a statement the
    // database refused (a constraint, a trigger) as well: there the result code decides.
    if (error.type() == QSqlError::ConnectionError && (type != DbType::Sqlite || code.isEmpty()))
        return true;
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    switch (type) {
    case DbType::Sqlite: {
        // Primary result codes: BUSY, LOCKED, NOMEM, IOERR, FULL, CANTOPEN, PROTOCOL.
        bool ok = false;
        const int primary = code.toInt(&ok) & 0xff;
        if (ok && (primary == 5 || primary == 6 || primary == 7 || primary == 10 || primary == 13 || primary == 14 || primary == 15))
            return true;
        return text.contains(QStringLiteral("database is locked")) || text.contains(QStringLiteral("disk I/O error"));
    }
    case DbType::PostgreSql:
        // No SQLSTATE at all: the server never answered (connection lost). Class 08 connection,
        // 53 resources, 57 operator intervention (shutdown, statement timeout), 58 system
        // error; 40 serialisation and deadlock, 55P03 lock timeout; 26000 a prepared statement
        // the server does not know: the session behind the connection is a new one.
        if (code.isEmpty())
            return true;
        return code == QStringLiteral("26000") || code.startsWith(QStringLiteral("08")) || code.startsWith(QStringLiteral("53")) || code.startsWith(QStringLiteral("57"))
            || code.startsWith(QStringLiteral("58")) || code.startsWith(QStringLiteral("40")) || code == QStringLiteral("55P03");
    case DbType::SqlServer:
        return isSqlServerUnavailable(code, text);
    }
    return false;
}

bool isUniqueViolation(DbType type, const QString &driverText)
{
    switch (type) {
    case DbType::SqlServer:
        // 2627: violation of a unique constraint, 2601: duplicate key row in a unique index.
        return driverText.contains(QStringLiteral("2627")) || driverText.contains(QStringLiteral("2601"))
            || driverText.contains(QStringLiteral("duplicate key"), Qt::CaseInsensitive);
    case DbType::PostgreSql:
        return driverText.contains(QStringLiteral("23505")) || driverText.contains(QStringLiteral("duplicate key"));
    case DbType::Sqlite:
        return driverText.contains(QStringLiteral("UNIQUE constraint failed"));
    }
    return false;
}

} // namespace Dialect
