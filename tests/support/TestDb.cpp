/*
 * Creates a throwaway database for each test: an SQLite file in a temporary directory, or a new
 * PostgreSQL database on the server named by MORVATH_TEST_PG. It writes a Morvath.ini that points
 * at it and opens it under a unique connection name. Administrative statements go through a
 * short-lived connection to the maintenance database. The destructor closes the test connection
 * first and then drops the PostgreSQL database. DbTest builds one TestDb per parameterised test in
 * SetUp and destroys it in TearDown.
 */
#include "TestDb.h"

#include "Wait.h"

#include "Base64.h"
#include "Gbk.h"
#include "IniFile.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <atomic>

namespace {

struct PgServer
{
    QString host;
    int port = 5432;
    QString user;
};

std::optional<PgServer> pgServer()
{
    const QString spec = qEnvironmentVariable("MORVATH_TEST_PG");
    if (spec.isEmpty())
        return std::nullopt;
    const QStringList parts = spec.split(QLatin1Char(':'));
    PgServer s;
    s.host = parts.value(0, QStringLiteral("127.0.0.1"));
    s.port = parts.value(1, QStringLiteral("5432")).toInt();
    s.user = parts.value(2, QStringLiteral("postgres"));
    return s;
}

QString uniqueName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

void adminExec(const PgServer &pg, const QString &sql)
{
    const QString name = uniqueName("pgadmin_");
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(pg.host);
        admin.setPort(pg.port);
        admin.setUserName(pg.user);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            throw DbError(QStringLiteral("connecting to the PostgreSQL test server"), admin.lastError());
        SqlQuery q(admin, QStringLiteral("administering the test server"));
        q.execDirect(sql);
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void PgAdminExec(const QString &sql)
{
    const auto pg = pgServer();
    if (!pg)
        throw std::runtime_error("MORVATH_TEST_PG is not set: the PostgreSQL test server is not running");
    adminExec(*pg, sql);
}

bool TestDb::postgresAvailable()
{
    return pgServer().has_value();
}

std::vector<DbType> testedDbTypes()
{
    std::vector<DbType> types{DbType::Sqlite};
    // With MORVATH_REQUIRE_PG set but no server, PostgreSQL is still listed, so the TestDb
    // constructor throws and the test fails instead of the run quietly covering SQLite alone.
    if (TestDb::postgresAvailable() || qEnvironmentVariableIsSet("MORVATH_REQUIRE_PG"))
        types.push_back(DbType::PostgreSql);
    return types;
}

std::string dbTypeTestName(const testing::TestParamInfo<DbType> &info)
{
    return dbTypeName(info.param).toStdString();
}

TestDb::TestDb(DbType type, bool withSchema)
    : m_type(type)
    , m_connectionName(uniqueName("test_"))
{
    ensureApp();
    m_settings.type = type;
    m_settings.linkMode = QStringLiteral("SQL");
    if (type == DbType::Sqlite) {
        m_settings.name = QDir(m_dir.path()).filePath(QStringLiteral("test.db"));
    } else {
        const auto pg = pgServer();
        if (!pg)
            throw std::runtime_error("MORVATH_TEST_PG is not set: the PostgreSQL test server is not running");
        // Lowercased because PostgreSQL folds the unquoted name in CREATE DATABASE to lower case,
        // and the same name must later open it.
        m_pgDatabase = uniqueName("t_").toLower();
        // template0 is needed to create a database whose encoding may differ from that of
        // template1.
        adminExec(*pg, QStringLiteral("CREATE DATABASE ") + m_pgDatabase + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
        m_settings.server = QStringLiteral("%1:%2").arg(pg->host).arg(pg->port);
        m_settings.name = m_pgDatabase;
        m_settings.userId = pg->user;
    }

    IniFile ini;
    ini.setValue("Morvath", "dbtype", dbTypeName(type).toLatin1());
    // These values are stored as Base64 of their GBK bytes, the form the programs read back; the
    // password is left empty.
    ini.setValue("Morvath", "dbserver", Base64Encode(toGbk(m_settings.server)));
    ini.setValue("Morvath", "dbname", Base64Encode(toGbk(m_settings.name)));
    ini.setValue("Morvath", "dbUserID", Base64Encode(toGbk(m_settings.userId)));
    ini.setValue("Morvath", "dbPassword", QByteArray());
    ini.setValue("Morvath", "LinkMode", "SQL");
    ini.setValue("Morvath", "LinkToZD", "n");
    ini.save(QDir(m_dir.path()).filePath(QStringLiteral("Morvath.ini")));

    QSqlDatabase d = Database::open(m_settings, m_connectionName, Database::Create::Yes);
    if (withSchema)
        Schema::create(d);
}

TestDb::~TestDb()
{
    Database::close(m_connectionName);
    if (!m_pgDatabase.isEmpty()) {
        try {
            // FORCE ends sessions that are still connected, so that they do not make the drop
            // fail.
            adminExec(*pgServer(), QStringLiteral("DROP DATABASE IF EXISTS ") + m_pgDatabase + QStringLiteral(" WITH (FORCE)"));
        } catch (const std::exception &) {
            // The cluster is thrown away at the end of the run anyway.
        }
    }
}

QSqlDatabase TestDb::db() const
{
    // false: returns the connection opened in the constructor without trying to open it again.
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlDatabase TestDb::openAnother(const QString &connectionName) const
{
    return Database::open(m_settings, connectionName);
}

void DbTest::SetUp()
{
    m_db = std::make_unique<TestDb>(GetParam());
}

void DbTest::TearDown()
{
    m_db.reset();
}
