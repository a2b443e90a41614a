#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A fresh, empty database of one kind, dropped again when the object goes.
// SQLite: a file in a temporary directory. PostgreSQL: a new database on the server named by
// MORVATH_TEST_PG ("host:port:user"), which the test command starts.
class TestDb
{
public:
    explicit TestDb(DbType type, bool withSchema = true);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    QSqlDatabase db() const;
    const DbSettings &settings() const { return m_settings; }
    // A directory holding a Morvath.ini that points at this database.
    QString configDir() const { return m_dir.path(); }
    // Opens a further connection to the same database under another name.
    QSqlDatabase openAnother(const QString &connectionName) const;

    // Whether the PostgreSQL test server is configured; when MORVATH_REQUIRE_PG is set, its
    // absence is a failure rather than a reason to skip.
    static bool postgresAvailable();

private:
    DbType m_type;
    DbSettings m_settings;
    QTemporaryDir m_dir;
    QString m_connectionName;
    QString m_pgDatabase;
};

// Runs a statement on the maintenance database of the PostgreSQL test server (MORVATH_TEST_PG).
void PgAdminExec(const QString &sql);

// The kinds of database every database test runs against.
std::vector<DbType> testedDbTypes();
std::string dbTypeTestName(const testing::TestParamInfo<DbType> &info);

// Base for parameterised database tests: db() is a fresh database with the schema.
class DbTest : public testing::TestWithParam<DbType>
{
protected:
    void SetUp() override;
    void TearDown() override;
    QSqlDatabase db() const { return m_db->db(); }
    TestDb &testDb() { return *m_db; }

private:
    std::unique_ptr<TestDb> m_db;
};

#define MORVATH_INSTANTIATE_DB_TESTS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Db, Suite, testing::ValuesIn(testedDbTypes()), dbTypeTestName)
