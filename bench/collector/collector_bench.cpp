// Items per second ("items_per_second"):
//   Parse/Position, Parse/Separator     ParseRecord on the example layouts, posting nothing
//   Store/<db>/<rows>                   storing distinct serial records (the repetition test
//                                       and the insert) with <rows> rows already in
//                                       Tel_YsHuaDanTask
//   StoreRepeated/<db>/<rows>           storing a record that is there already
//   IdleTick/<db>/<rows>                the worker's tick when nothing is pending
//   StoreByTurns/<db>                   one store into the empty and one into the large
//                                       table by turns: both rates and full_to_empty, their
//                                       ratio, which a load changing meanwhile cannot skew
// <db> is Sqlite (a temporary file) and, when MORVATH_BENCH_PG or MORVATH_TEST_PG names a
// server as host:port:user, Pg (a new database there, dropped at the end).
//   collector_bench [--rows N] [benchmark options]

#include "CollectorCore.h"
#include "RecordParser.h"
#include "ServiceLog.h"

#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Used for every literal, so that non-ASCII text reaches QString as UTF-8.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Settings for parse mode "0", used by Parse/Position and by every store benchmark. Counted from
// 1, its numbers line up with the sample record "8201 02087654321   2024/05/14 09:30:05 00:02:41":
// 1 and 4 cover "8201", and 20 and 4 cover "2024".
ServiceSettings positionSettings()
{
    ColumnRule r;
    r.zjhm = 1, r.zjhmLen = 4, r.bjhm = 6, r.bjhmLen = 14;
    r.stY = 20, r.stYLen = 4, r.stM = 25, r.stMLen = 2, r.stD = 28, r.stDLen = 2;
    r.stH = 31, r.stHLen = 2, r.stN = 34, r.stNLen = 2, r.stS = 37, r.stSLen = 2;
    r.scFrom = 2, r.scH = 40, r.scHLen = 2, r.scN = 43, r.scNLen = 2, r.scS = 46, r.scSLen = 2;
    ServiceSettings s;
    s.parseMode = u("0");
    s.pbxModel = u("华为C08");
    s.rule = r;
    return s;
}

// Settings for parse mode "1", used by Parse/Separator, whose sample record splits on "|".
ServiceSettings separatorSettings()
{
    ColumnRule r;
    r.fenGeFu = u("|");
    r.zjhmLen = 1, r.bjhmLen = 2, r.stYLen = 3, r.edYLen = 4, r.scLen = 5, r.scFrom = 3;
    ServiceSettings s;
    s.parseMode = u("1");
    s.rule = r;
    return s;
}

// The parser is built outside the loop so that only ParseRecord is timed. Its poster callback
// returns a default Result and does nothing else.
void parse(benchmark::State &state, const ServiceSettings &settings, const QString &record)
{
    ServiceLog log;
    RecordParser parser(settings, log, [](const CallToRate &) { return CollectionPoster::Result{}; });
    for (auto _ : state) {
        // Keeps the result alive, so the call cannot be dropped as unused.
        benchmark::DoNotOptimize(parser.ParseRecord(record));
    }
    state.SetItemsProcessed(state.iterations());
}

// A database with the schema and `rows` processed raw records of earlier days.
struct BenchDb
{
    QString connection;
    QSqlDatabase db;
};

// The database generates all the rows in a single statement: a recursive CTE on SQLite,
// generate_series on PostgreSQL. The Command text varies with n, and isChuLi is 'y', which is the
// value idleTick uses for rows it marks processed. If rows is zero or negative, nothing is added.
void fillRawRecords(const QSqlDatabase &db, int rows)
{
    if (rows <= 0)
        return;
    QString sql;
    // Any other driver gets the PostgreSQL statement, since only these two kinds are opened here.
    if (db.driverName() == u("QSQLITE")) {
        sql = QStringLiteral(
                  "INSERT INTO Tel_YsHuaDanTask (Command, CommandHash, isChuLi, CreateDate, iStransfer, isBackup) "
                  "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
                  "SELECT '8' || (200 + n % 300) || ' 0755' || n || '   2023/01/01 10:00:00 00:01:00', lower(hex(randomblob(20))), 'y', "
                  "'2023-01-01 10:00', 'n', 'n' FROM c");
    } else {
        // Builds a 40-character hash from 32 md5 hex digits plus 8 more, the same length as
        // SQLite's hex of 20 random bytes.
        sql = QStringLiteral(
                  "INSERT INTO Tel_YsHuaDanTask (Command, CommandHash, isChuLi, CreateDate, iStransfer, isBackup) "
                  "SELECT '8' || (200 + n % 300) || ' 0755' || n || '   2023/01/01 10:00:00 00:01:00', md5(n::text) || substr(md5('x' || n), 1, 8), "
                  "'y', '2023-01-01 10:00', 'n', 'n' FROM generate_series(1, CAST(? AS integer)) AS g(n)");
    }
    SqlQuery fill(db, sql, u("filling the raw records"));
    fill.add(rows).exec();
    // Refreshes the statistics after the bulk insert, so the store benchmarks run against plans
    // made for the filled table.
    SqlQuery(db, u("analyzing")).execDirect(u("ANALYZE"));
}

// Shared by every store benchmark and every run, so each generated record differs from all earlier
// ones in the same database. Numbers are padded to at least seven digits: 42 gives "8201
// 02080000042".
int g_serial = 0;

// The sample is stored once before timing starts. In repeated mode every timed store therefore
// meets an existing record and must return Repeated; otherwise each record is new and must return
// Written. Any other result skips the run with an error.
void store(benchmark::State &state, const QSqlDatabase &db, bool repeated)
{
    ServiceLog log;
    CollectorCore core(db, positionSettings(), log);
    const QString same = u("8201 02087654321   2024/05/14 09:30:05 00:02:41");
    core.storeSerialRecord(same);
    for (auto _ : state) {
        const QString record = repeated ? same : QStringLiteral("8201 0208%1   2024/05/14 09:30:05 00:02:41").arg(++g_serial, 7, 10, QLatin1Char('0'));
        const auto result = core.storeSerialRecord(record);
        if (result != (repeated ? RawRecordStore::Stored::Repeated : RawRecordStore::Stored::Written))
            state.SkipWithError("the record was not stored as expected");
    }
    state.SetItemsProcessed(state.iterations());
}

// Stores into the empty and the large table by turns, so that a machine whose load changes
// during the run slows both alike; reports both rates and their ratio.
void storeByTurns(benchmark::State &state, const QSqlDatabase &empty, const QSqlDatabase &full)
{
    // Only the store call runs inside the timer; building the record text does not.
    ServiceLog log;
    CollectorCore small(empty, positionSettings(), log);
    CollectorCore large(full, positionSettings(), log);
    qint64 smallNs = 0;
    qint64 largeNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        // Each iteration does exactly one store per table, so n counts the stores on either side.
        for (CollectorCore *core : {&small, &large}) {
            const QString record = QStringLiteral("8201 0208%1   2024/05/14 09:30:05 00:02:41").arg(++g_serial, 7, 10, QLatin1Char('0'));
            t.start();
            if (core->storeSerialRecord(record) != RawRecordStore::Stored::Written)
                state.SkipWithError("the record was not stored");
            (core == &small ? smallNs : largeNs) += t.nsecsElapsed();
        }
    }
    const double n = double(state.iterations());
    state.counters["empty_per_s"] = n / (smallNs / 1e9);
    state.counters["full_per_s"] = n / (largeNs / 1e9);
    // Divides the empty table's time by the full table's time. With 2 s on the empty table and 4 s
    // on the full one, the result is 0.5: the full table stores at half the rate.
    state.counters["full_to_empty"] = double(smallNs) / double(largeNs);
}

void idleTick(benchmark::State &state, const QSqlDatabase &db)
{
    // The store benchmarks left pending rows: they count as worked off.
    SqlQuery done(db, u("UPDATE Tel_YsHuaDanTask SET isChuLi = ? WHERE isChuLi = ?"), u("marking the rows processed"));
    done.add(u("y")).add(u("n")).exec();
    ServiceLog log;
    CollectorCore core(db, positionSettings(), log);
    // With nothing pending, the loop times only the check a tick makes.
    for (auto _ : state)
        core.timerTick();
    state.SetItemsProcessed(state.iterations());
}

void registerTurns(const QString &label, const QSqlDatabase &empty, const QSqlDatabase &full)
{
    // Measures real time, at least four seconds per run. The lambda copies both handles, and their
    // connections stay open until main finishes running the benchmarks.
    benchmark::RegisterBenchmark(("StoreByTurns/" + label.toStdString()).c_str(),
                                 [empty, full](benchmark::State &s) { storeByTurns(s, empty, full); })
        ->MinTime(4.0)
        ->UseRealTime();
}

void registerDbBenchmarks(const QString &label, const QSqlDatabase &db, int rows)
{
    // With label "Sqlite" and 1000000 rows the tag is "Sqlite/1000000"; the empty database gets
    // "Sqlite/0".
    const std::string tag = label.toStdString() + "/" + std::to_string(rows);
    benchmark::RegisterBenchmark(("Store/" + tag).c_str(), [db](benchmark::State &s) { store(s, db, false); })->MinTime(2.0)->UseRealTime();
    benchmark::RegisterBenchmark(("StoreRepeated/" + tag).c_str(), [db](benchmark::State &s) { store(s, db, true); })->MinTime(1.0)->UseRealTime();
    // IdleTick is registered after both store benchmarks on the same database, and its update of
    // the rows they left pending relies on that order.
    benchmark::RegisterBenchmark(("IdleTick/" + tag).c_str(), [db](benchmark::State &s) { idleTick(s, db); })->MinTime(1.0)->UseRealTime();
}

// The connection name is also the file's base name, so "sqlite_empty" opens "sqlite_empty.db" in
// dir. The file is created, and the schema is added to it.
QSqlDatabase openSqlite(const QTemporaryDir &dir, const QString &name)
{
    DbSettings s;
    s.type = DbType::Sqlite;
    s.name = dir.filePath(name + u(".db"));
    const QSqlDatabase db = Database::open(s, name, Database::Create::Yes);
    Schema::create(db);
    return db;
}

// Holds the admin settings and every database created through them, which main drops at the end.
struct PgServer
{
    DbSettings admin;
    QStringList created;
};

// MORVATH_BENCH_PG takes priority over MORVATH_TEST_PG. Anything other than three parts returns
// null, and then no Pg benchmarks are registered. The connection bench_admin stays open until main
// closes it, because openPg and the final drops look it up by name.
std::unique_ptr<PgServer> pgServer()
{
    QString server = qEnvironmentVariable("MORVATH_BENCH_PG");
    if (server.isEmpty())
        server = qEnvironmentVariable("MORVATH_TEST_PG");
    const QStringList parts = server.split(u':');
    if (parts.size() != 3)
        return nullptr;
    auto pg = std::make_unique<PgServer>();
    pg->admin.type = DbType::PostgreSql;
    pg->admin.server = parts[0] + u(":") + parts[1];
    pg->admin.userId = parts[2];
    pg->admin.name = u("postgres");
    Database::open(pg->admin, u("bench_admin"));
    return pg;
}

// Each call creates a database with a new random name and adds it to created, so that main can
// drop it. The new connection reuses the admin's server and user.
QSqlDatabase openPg(PgServer &pg, const QString &connection)
{
    const QString name = u("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    SqlQuery(QSqlDatabase::database(u("bench_admin")), u("creating the bench database")).execDirect(u("CREATE DATABASE ") + name);
    pg.created << name;
    DbSettings s = pg.admin;
    s.name = name;
    const QSqlDatabase db = Database::open(s, connection);
    Schema::create(db);
    return db;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("MORVATH_NO_CLOCK_SET", "1");
    int rows = 1000000;
    // Takes "--rows N" out of the arguments; everything else, with argv[0] first, goes to
    // benchmark::Initialize. A "--rows" with no value after it is passed on unchanged.
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rows" && i + 1 < argc)
            rows = std::atoi(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    benchmark::RegisterBenchmark("Parse/Position", [](benchmark::State &s) {
        parse(s, positionSettings(), u("8201 02087654321   2024/05/14 09:30:05 00:02:41"));
    });
    benchmark::RegisterBenchmark("Parse/Separator", [](benchmark::State &s) {
        parse(s, separatorSettings(), u("8201|02087654321|2024-05-14 09:30:05|2024-05-14 09:32:46|161"));
    });

    // dir holds both SQLite files, and it must outlive the benchmark run, so it lives in main.
    QTemporaryDir dir;
    const QSqlDatabase empty = openSqlite(dir, u("sqlite_empty"));
    const QSqlDatabase full = openSqlite(dir, u("sqlite_full"));
    QElapsedTimer fill;
    fill.start();
    fillRawRecords(full, rows);
    std::fprintf(stderr, "SQLite: %d raw records written in %lld ms\n", rows, static_cast<long long>(fill.elapsed()));
    registerDbBenchmarks(u("Sqlite"), empty, 0);
    registerDbBenchmarks(u("Sqlite"), full, rows);
    registerTurns(u("Sqlite"), empty, full);

    // Runs only after the SQLite benchmarks are registered, so every Pg benchmark runs after them.
    std::unique_ptr<PgServer> pg = pgServer();
    if (pg) {
        const QSqlDatabase pgEmpty = openPg(*pg, u("pg_empty"));
        const QSqlDatabase pgFull = openPg(*pg, u("pg_full"));
        fill.restart();
        fillRawRecords(pgFull, rows);
        std::fprintf(stderr, "PostgreSQL: %d raw records written in %lld ms\n", rows, static_cast<long long>(fill.elapsed()));
        registerDbBenchmarks(u("Pg"), pgEmpty, 0);
        registerDbBenchmarks(u("Pg"), pgFull, rows);
        registerTurns(u("Pg"), pgEmpty, pgFull);
    }

    // Connections and databases are needed until this returns; only then are the PostgreSQL
    // connections closed and their databases dropped.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchmark::ClearRegisteredBenchmarks();

    if (pg) {
        Database::close(u("pg_empty"));
        Database::close(u("pg_full"));
        // The drops go through bench_admin after pg_empty and pg_full are closed, because
        // PostgreSQL will not drop a database that is in use.
        for (const QString &name : pg->created)
            SqlQuery(QSqlDatabase::database(u("bench_admin")), u("dropping the bench database")).execDirect(u("DROP DATABASE ") + name);
        Database::close(u("bench_admin"));
    }
    return 0;
}
