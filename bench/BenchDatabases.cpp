/*
 * Gives the bench programs a pass over each test database and a reader for integer options. The
 * SQLite pass always runs, on a file in a temporary folder that is removed when the function
 * returns. The PostgreSQL pass runs only when the variable splits into exactly three parts on ":".
 * It then creates a new database through an admin connection, and that connection stays open until
 * the database is dropped at the end.
 */
#include "BenchDatabases.h"

#include "db/Schema.h"
#include "db/SqlQuery.h"

#include <QTemporaryDir>
#include <QUuid>

void ForEachBenchDatabase(const std::function<void(DbType, const QSqlDatabase &)> &work)
{
    // Adapts the shorter callback by dropping the settings argument.
    ForEachBenchDatabase([&work](DbType type, const DbSettings &, const QSqlDatabase &db) { work(type, db); });
}

void ForEachBenchDatabase(const std::function<void(DbType, const DbSettings &, const QSqlDatabase &)> &work)
{
    QTemporaryDir dir;
    DbSettings sqlite;
    sqlite.type = DbType::Sqlite;
    sqlite.name = dir.filePath(QStringLiteral("bench.db"));
    {
        const QSqlDatabase db = Database::open(sqlite, QStringLiteral("sqlite"), Database::Create::Yes);
        Schema::create(db);
        work(DbType::Sqlite, sqlite, db);
    }
    Database::close(QStringLiteral("sqlite"));

    const QStringList pg = qEnvironmentVariable("MORVATH_TEST_PG").split(QLatin1Char(':'));
    if (pg.size() != 3)
        return;
    // Twelve hex digits of a UUID without dashes give a name like "bench_" plus 12 hex characters,
    // so it needs no quoting.
    const QString name = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    DbSettings admin;
    admin.type = DbType::PostgreSql;
    admin.server = pg[0] + QStringLiteral(":") + pg[1];
    admin.userId = pg[2];
    admin.name = QStringLiteral("postgres");
    {
        const QSqlDatabase a = Database::open(admin, QStringLiteral("admin"));
        SqlQuery(a, QStringLiteral("creating the bench database")).execDirect(QStringLiteral("CREATE DATABASE ") + name);
    }
    DbSettings s = admin;
    s.name = name;
    {
        const QSqlDatabase db = Database::open(s, QStringLiteral("pg"));
        Schema::create(db);
        work(DbType::PostgreSql, s, db);
    }
    // The bench connection closes before the drop, since PostgreSQL refuses to drop a database
    // that still has connections.
    Database::close(QStringLiteral("pg"));
    SqlQuery(QSqlDatabase::database(QStringLiteral("admin")), QStringLiteral("dropping the bench database"))
        .execDirect(QStringLiteral("DROP DATABASE ") + name);
    Database::close(QStringLiteral("admin"));
}

int BenchOption(const QStringList &args, const char *name, int fallback)
{
    // Reads pairs from index 1. For {prog, "--seconds", "5"} only args[1] is compared, and the
    // result is 5. A trailing name with no value is ignored, and a value that is not a number
    // gives 0.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String(name))
            return args[i + 1].toInt();
    }
    return fallback;
}
