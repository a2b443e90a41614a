#include "Database.h"

#include "DbError.h"
#include "Dialect.h"
#include "SqlQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString braced(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// "host,port" (SQL Server's way) or "host:port".
void splitHostPort(const QString &server, QString *host, int *port)
{
    *host = server.trimmed();
    *port = -1;
    qsizetype sep = host->lastIndexOf(QLatin1Char(','));
    if (sep < 0 && host->count(QLatin1Char(':')) == 1)
        sep = host->indexOf(QLatin1Char(':'));
    if (sep < 0)
        return;
    bool ok = false;
    const int p = host->mid(sep + 1).trimmed().toInt(&ok);
    if (ok && p > 0 && p < 65536) {
        *port = p;
        *host = host->left(sep).trimmed();
    }
}

// The waits each named connection was opened with, for the settings sent again when it is
// opened anew or cloned.
QMutex g_waitsMutex;
QHash<QString, Database::Waits> g_waits;

void rememberWaits(const QString &connectionName, Database::Waits waits)
{
    const QMutexLocker lock(&g_waitsMutex);
    g_waits.insert(connectionName, waits);
}

Database::Waits waitsOf(const QString &connectionName)
{
    const QMutexLocker lock(&g_waitsMutex);
    return g_waits.value(connectionName);
}

} // namespace

namespace Database {

QString postgresConnectOptions(const DbSettings &s, const QString &serverOptions)
{
    QString o = QStringLiteral("connect_timeout=30;options='%1'").arg(serverOptions);
    const QString sslMode = postgresSslMode(s);
    if (!sslMode.isEmpty())
        o += QStringLiteral(";sslmode=") + sslMode;
    if (!s.sslRootCert.isEmpty())
        o += QStringLiteral(";sslrootcert=") + s.sslRootCert;
    return o;
}

QString odbcConnectionString(const DbSettings &s, Waits waits)
{
    QString host;
    int port;
    splitHostPort(s.server, &host, &port);
    QString cs = QStringLiteral("DRIVER={FreeTDS};SERVER=") + braced(host);
    if (port > 0)
        cs += QStringLiteral(";PORT=") + QString::number(port);
    cs += QStringLiteral(";DATABASE=") + braced(s.name);
    if (s.integratedAuth())
        cs += QStringLiteral(";Trusted_Connection=Yes");
    else
        cs += QStringLiteral(";UID=") + braced(s.userId) + QStringLiteral(";PWD=") + braced(s.password);
    // Texts travel as UTF-8 between FreeTDS and the program; the server keeps them in its
    // own (GBK) collation.
    cs += QStringLiteral(";TDS_Version=7.3;ClientCharset=UTF-8");
    // FreeTDS verifies the server's certificate against the "ca file" of freetds.conf.
    if (s.encrypt)
        cs += QStringLiteral(";Encryption=require");
    // FreeTDS's query time-out: a statement that has not been answered in time is cancelled
    // (SQLSTATE HYT00). The connection attribute of the same name bounds only the login.
    if (waits.statementSeconds > 0)
        cs += QStringLiteral(";Timeout=") + QString::number(waits.statementSeconds);
    return cs;
}

QString describe(const DbSettings &s)
{
    switch (s.type) {
    case DbType::Sqlite:
        return QStringLiteral("SQLite database ") + Config::resolvePath(s.name);
    case DbType::PostgreSql:
        return QStringLiteral("PostgreSQL database %1 on %2").arg(s.name, s.server.isEmpty() ? QStringLiteral("localhost") : s.server);
    case DbType::SqlServer:
        return QStringLiteral("SQL Server database %1 on %2").arg(s.name, s.server);
    }
    return {};
}

void applySessionSettings(const QSqlDatabase &db)
{
    const int lockSeconds = waitsOf(db.connectionName()).lockSeconds;
    for (const QString &sql : Dialect::sessionSettingsSql(dbTypeOf(db), lockSeconds > 0 ? lockSeconds : Waits{}.lockSeconds)) {
        SqlQuery q(db, QStringLiteral("setting up the connection"));
        q.execDirect(sql);
    }
}

bool reopen(QSqlDatabase db)
{
    // The statements kept for the old session are gone with it.
    SqlQuery::dropStatements(db.connectionName());
    db.close();
    if (!db.open())
        return false;
    try {
        applySessionSettings(db);
    } catch (const DbError &) {
        db.close();
        return false;
    }
    return true;
}

QSqlDatabase open(const DbSettings &s, const QString &connectionName, Create create, Waits waits)
{
    const int wait = waits.lockSeconds > 0 ? waits.lockSeconds : Waits{}.lockSeconds;
    close(connectionName);
    rememberWaits(connectionName, waits);
    const QString what = QStringLiteral("connecting to ") + describe(s);
    const QString problem = connectionSettingsProblem(s);
    if (!problem.isEmpty())
        throw DbError(what, problem);
    QSqlDatabase db;
    switch (s.type) {
    case DbType::Sqlite: {
        const QString path = Config::resolvePath(s.name);
        if (path.isEmpty())
            throw DbError(what, QStringLiteral("no database file is configured (dbname)"));
        if (create == Create::No && !QFileInfo::exists(path))
            throw DbError(what, QStringLiteral("the file does not exist; create it with: morvath init-db"));
        if (!QFileInfo::exists(path)) {
            // Created owner-only before SQLite sees it; the -wal and -shm files take its mode.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(path);
        // Another program may hold the write lock for a moment; wait rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(wait * 1000));
        break;
    }
    case DbType::PostgreSql: {
        QString host;
        int port;
        splitHostPort(s.server, &host, &port);
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(host);
        if (port > 0)
            db.setPort(port);
        db.setDatabaseName(s.name);
        if (!s.integratedAuth()) {
            db.setUserName(s.userId);
            db.setPassword(s.password);
        }
        // A server that holds a lock (or works on a statement) for longer gives up on it.
        QString options = QStringLiteral("-c lock_timeout=%1").arg(wait * 1000);
        if (waits.statementSeconds > 0)
            options += QStringLiteral(" -c statement_timeout=%1").arg(waits.statementSeconds * 1000);
        db.setConnectOptions(postgresConnectOptions(s, options));
        break;
    }
    case DbType::SqlServer:
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
        db.setDatabaseName(odbcConnectionString(s, waits));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                                 .arg(qMax(wait, waits.statementSeconds)));
        break;
    }
    if (!db.isValid())
        throw DbError(what, QStringLiteral("the Qt database driver for ") + dbTypeName(s.type) + QStringLiteral(" is not installed"));
    if (!db.open()) {
        const QSqlError err = db.lastError();
        db = QSqlDatabase(); // let go of the handle, or removing the connection complains
        close(connectionName);
        throw DbError(what, err);
    }
    try {
        applySessionSettings(db);
    } catch (const DbError &) {
        db = QSqlDatabase();
        close(connectionName);
        throw;
    }
    return db;
}

QSqlDatabase cloneFor(const QSqlDatabase &db, const QString &connectionName)
{
    close(connectionName);
    rememberWaits(connectionName, waitsOf(db.connectionName()));
    QSqlDatabase c = QSqlDatabase::cloneDatabase(db, connectionName);
    if (!c.open()) {
        const QSqlError err = c.lastError();
        c = QSqlDatabase();
        close(connectionName);
        throw DbError(QStringLiteral("opening a second connection"), err);
    }
    applySessionSettings(c);
    return c;
}

void close(const QString &connectionName)
{
    SqlQuery::dropStatements(connectionName);
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace Database
