// Calls per second ("items_per_second") for pricing against tariffs of 20, 1,000 and 20,000
// codes:
//   Core/Scan, Core/Index   the tables already in memory: the ordered scan of every code list
//                           against the compiled rule index;
//   Sqlite/Fresh            every call reads the rule list and the discount row (no stamp);
//   Sqlite/Stamped          one read of the tariff stamp per call, the rest from the index;
//   Pg/Fresh, Pg/Stamped    the same on PostgreSQL, when MORVATH_BENCH_PG="host:port:user".
// Before measuring, every generated call is priced both ways and the results compared; a
// difference aborts the benchmark.

#include "Rating.h"
#include "RuleIndex.h"
#include "Tariff.h"
#include "TariffRepository.h"

#include "Dialect.h"
#include "Rows.h"
#include "Schema.h"
#include "SqlQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <map>
#include <memory>
#include <random>

namespace {

// Everything one benchmark size needs: the rules in matching order, a fallback rule, one discount
// row and 4096 calls. Tariff builds it once per code count, and the scan, the index and the
// database benchmarks all share it.
struct GeneratedTariff
{
    QList<TariffRule> rules;  // in matching order
    TariffRule defaultRule;
    DiscountRow discount;
    std::vector<CallToRate> calls;
};

// Fills every price field from the serial so that the rules differ. For example, serial 9 gives 9
// % 7 = 2 and so feil1 0.80, and isYouF is "n" for serials 0, 3, 6 and "y" for the rest. The
// caller sets gsId, telManner, telTouC and telCode.
TariffRule BaseRule(int serial)
{
    TariffRule rule;
    rule.ruleName = QStringLiteral("rule%1").arg(serial);
    rule.times1 = 180;
    rule.feil1 = 0.60 + serial % 7 * 0.1;
    rule.times2 = 60;
    rule.feil2 = 0.20;
    rule.isYouF = serial % 3 == 0 ? QStringLiteral("n") : QStringLiteral("y");
    rule.youFBegTime = QStringLiteral("22:00:00");
    rule.youFEndTime = QStringLiteral("07:00:00");
    rule.youFType = QStringLiteral("2");
    rule.times3 = 180;
    rule.feil3 = 0.30;
    rule.times4 = 60;
    rule.feil4 = 0.10;
    rule.fuWuFeil = 10;
    rule.fuWuFeiZuiD = 0.50;
    rule.fuJiaFei = 1.00;
    return rule;
}

// A tariff shaped like a Chinese hotel's: per carrier, exact service numbers, area codes of
// three and four digits, mobile number blocks of seven digits and international prefixes; at
// most 200 codes a rule (the code list holds 8000 characters).
GeneratedTariff Generate(int codeCount)
{
    // The seed comes from the code count, so each size gives the same tariff and calls on every
    // run (20 codes gives seed 158380). Every draw shares this engine, so the order of draws below
    // fixes every value after it.
    std::mt19937 random(static_cast<unsigned>(codeCount) * 7919u);
    const auto digits = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s.append(QChar(u'0' + std::uniform_int_distribution<int>(0, 9)(random)));
        return s;
    };
    struct Kind
    {
        QString manner;
        int length;
        QString lead;
        double share;  // of all codes, as far as the kind's number space allows
    };
    const Kind kinds[] = {
        {QStringLiteral("1"), 5, QStringLiteral("1"), 0.05},    // 10086, 12315 ...
        {QStringLiteral("2"), 3, QStringLiteral("0"), 0.05},    // 010, 020 ...
        {QStringLiteral("2"), 4, QStringLiteral("0"), 0.30},    // 0755 ...
        {QStringLiteral("2"), 5, QStringLiteral("00"), 0.10},   // 00852 ...
        {QStringLiteral("2"), 7, QStringLiteral("1"), 1.00},    // 1380013 ...: all the rest
    };
    GeneratedTariff t;
    int serial = 0;
    int remaining = codeCount;
    for (const Kind &kind : kinds) {
        // This is the number of distinct codes after the lead. A length of 4 with lead "0" gives
        // 10^3 = 1000, and a length of 5 with lead "00" also gives 1000.
        const int space = static_cast<int>(std::pow(10.0, kind.length - static_cast<int>(kind.lead.size())));
        // The rounded share, at least 1, capped at 90% of the space and at what is left. For 1000
        // codes that gives 50, 50, 300 (cap 900), 100 and then the remaining 500. For 20000 codes
        // it gives 1000, 90 (the cap of 100), 900, 900 and then 17110. The cap lets the loop below
        // finish without drawing almost every value.
        const int wanted = std::min({std::max(1, static_cast<int>(codeCount * kind.share + 0.5)), space * 9 / 10,
                                     remaining});
        remaining -= wanted;
        std::set<QString> codes;
        // The set drops repeated draws, so the loop runs until it holds exactly `wanted` distinct
        // codes.
        while (static_cast<int>(codes.size()) < wanted)
            codes.insert(kind.lead + digits(kind.length - static_cast<int>(kind.lead.size())));
        std::vector<QString> list(codes.begin(), codes.end());
        // The set hands the codes back sorted, so they are shuffled before each rule's run of 200
        // is taken.
        std::shuffle(list.begin(), list.end(), random);
        // Each rule holds at most 200 codes. The 500 seven-digit codes of the 1000-code tariff
        // become three rules of 200, 200 and 100 codes.
        for (std::size_t first = 0; first < list.size(); first += 200) {
            TariffRule rule = BaseRule(serial++);
            rule.gsId = QString::number(serial % 3 + 1);
            rule.telManner = kind.manner;
            rule.telTouC = kind.length;
            for (std::size_t i = first; i < std::min(list.size(), first + 200); ++i)
                rule.telCode += list[i] + u';';
            t.rules.append(rule);
        }
    }
    // Sorts by carrier, then by manner ("1" before "2"), then by the longer telTouC first. A
    // seven-digit mobile block therefore comes before a four-digit area code of the same carrier
    // and manner. The stable sort keeps the generation order among equal keys.
    std::stable_sort(t.rules.begin(), t.rules.end(), [](const TariffRule &a, const TariffRule &b) {
        if (a.gsId != b.gsId)
            return a.gsId < b.gsId;
        if (a.telManner != b.telManner)
            return a.telManner < b.telManner;
        return a.telTouC > b.telTouC;
    });
    // The fallback takes the next serial and carrier "1". PriceWith uses it whenever no rule
    // matched.
    t.defaultRule = BaseRule(serial++);
    t.defaultRule.gsId = QStringLiteral("1");
    t.defaultRule.ruleName = DefaultRuleName();
    // The tariff has a single discount row: zkWeek "2", 21:00:00 to 23:59:59, factor 0.8.
    // FindDiscountRow decides which calls it applies to.
    t.discount.zkWeek = QStringLiteral("2");
    t.discount.begTime[0] = QStringLiteral("21:00:00");
    t.discount.endTime[0] = QStringLiteral("23:59:59");
    t.discount.zkl[0] = 0.8;

    // Calls: most to numbers some rule covers, the rest to whatever (the default rule).
    for (int i = 0; i < 4096; ++i) {
        QString number;
        // Three calls in four (i % 4 != 0) dial a code taken from a random rule. Every fourth call
        // dials 11 random digits, which may or may not hit a rule.
        if (i % 4 != 0) {
            const TariffRule &rule = t.rules[std::uniform_int_distribution<qsizetype>(0, t.rules.size() - 1)(random)];
            const QStringList codes = SplitCodeList(rule.telCode);
            // The draw leaves out the last element of the split list.
            number = codes[std::uniform_int_distribution<qsizetype>(0, codes.size() - 2)(random)];
            // Service numbers (manner "1") are dialled exactly. Other codes are padded to 11
            // digits for even i and 12 for odd i. For example, "0755" with odd i gets 11 - 4 + 1 =
            // 8 more digits.
            if (rule.telManner != u"1")
                number += digits(11 - static_cast<int>(number.size()) + i % 2);
        } else {
            number = digits(11);
        }
        // Days run from 06 to 12 and the other fields come from i. For example, i = 5 gives
        // "2024-05-11 11:05:05".
        const QString start = QStringLiteral("2024-05-%1 %2:%3:%4")
                                  .arg(6 + i % 7, 2, 10, QLatin1Char('0'))
                                  .arg(i * 7 % 24, 2, 10, QLatin1Char('0'))
                                  .arg(i * 13 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        // Every call comes from extension 8201. The duration is i * 37 % 3000, so it lies between
        // 0 and 2999 seconds, and i = 0 gives a call of 0 seconds.
        t.calls.push_back(CallToRate{QStringLiteral("8201"), number, start, static_cast<qint32>(i * 37 % 3000)});
    }
    return t;
}

// Generates a tariff on the first request for a code count and returns the same object afterwards.
// Map nodes never move on insertion, so references handed out earlier stay valid as other sizes
// are added.
const GeneratedTariff &Tariff(int codeCount)
{
    static std::map<int, GeneratedTariff> tariffs;
    auto it = tariffs.find(codeCount);
    if (it == tariffs.end())
        it = tariffs.emplace(codeCount, Generate(codeCount)).first;
    return it->second;
}

// Compares the money fields with exact ==, so the scan and the index must produce bit-identical
// amounts, not merely close ones.
bool Same(const RatedCall &a, const RatedCall &b)
{
    return a.ruleName == b.ruleName && a.normal == b.normal && a.offPeak == b.offPeak && a.discount == b.discount
        && a.serviceFee == b.serviceFee && a.surcharge == b.surcharge && a.total == b.total;
}

// Both lookups end here, so their results differ only in the rule chosen. A null `matched` falls
// back to the default rule. The one-element discount list is built on each call and is part of the
// measured cost.
RatedCall PriceWith(const GeneratedTariff &t, const TariffRule *matched, const CallToRate &call)
{
    const CallStart start = ReadCallStart(call.start, RatingPath::Collection);
    const TariffRule *rule = matched ? matched : &t.defaultRule;
    const QList<DiscountRow> discounts{t.discount};
    return PriceCall(start, call.duration, rule, FindDiscountRow(discounts, start.date, start.weekday));
}

RatedCall PriceByScan(const GeneratedTariff &t, const CallToRate &call)
{
    const qsizetype found = FindRuleByScan(t.rules, call.number);
    return PriceWith(t, found >= 0 ? &t.rules[found] : nullptr, call);
}

RatedCall PriceByIndex(const GeneratedTariff &t, const RuleIndex &index, const CallToRate &call)
{
    return PriceWith(t, index.match(call.number), call);
}

// Walks the 4096 calls in order and wraps around. The "rules" counter reports how many rules the
// scan had to walk; the 1000-code tariff has 8.
void CoreScan(benchmark::State &state)
{
    const GeneratedTariff &t = Tariff(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PriceByScan(t, t.calls[i]));
        i = (i + 1) % t.calls.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rules"] = static_cast<double>(t.rules.size());
}

void CoreIndex(benchmark::State &state)
{
    const GeneratedTariff &t = Tariff(static_cast<int>(state.range(0)));
    // The index is built before the timed loop, so its construction is not measured.
    const RuleIndex index(t.rules);
    // Every call is checked before timing. A difference marks the run as skipped and returns
    // before the timed loop.
    for (const CallToRate &call : t.calls) {
        if (!Same(PriceByScan(t, call), PriceByIndex(t, index, call))) {
            state.SkipWithError("the index priced a call differently from the scan");
            return;
        }
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PriceByIndex(t, index, t.calls[i]));
        i = (i + 1) % t.calls.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- On a database ----

void StoreTariff(const QSqlDatabase &db, const GeneratedTariff &t)
{
    const auto k = [](const char16_t *name) { return QString::fromUtf16(name); };
    // A copy of the handle shares the connection, which lets a transaction be opened through a
    // const reference. All rows are inserted in that single transaction.
    QSqlDatabase(db).transaction();
    // The default rule is stored as an ordinary rule row, after the others.
    QList<TariffRule> all = t.rules;
    all.append(t.defaultRule);
    for (const TariffRule &r : all) {
        insertRow(db, k(u"Tel_FeiLv"),
                  QVariantMap{{k(u"GsId"), r.gsId}, {k(u"RuleName"), r.ruleName}, {k(u"TelTouC"), r.telTouC},
                              {k(u"TelManner"), r.telManner}, {k(u"TelCode"), r.telCode}, {k(u"Feil1"), r.feil1},
                              {k(u"Times1"), r.times1}, {k(u"Feil2"), r.feil2}, {k(u"Times2"), r.times2},
                              {k(u"isYouF"), r.isYouF}, {k(u"YouFBegTime"), r.youFBegTime},
                              {k(u"YouFEndTime"), r.youFEndTime}, {k(u"YouFType"), r.youFType},
                              {k(u"Feil3"), r.feil3}, {k(u"Times3"), r.times3}, {k(u"Feil4"), r.feil4},
                              {k(u"Times4"), r.times4}, {k(u"FuWuFeil"), r.fuWuFeil},
                              {k(u"FuWuFeiZuiD"), r.fuWuFeiZuiD}, {k(u"FuJiaFei"), r.fuJiaFei}},
                  k(u"storing the benchmark tariff"));
    }
    // Only the first slot of the discount row is stored, because it is the only one Generate
    // fills.
    insertRow(db, k(u"Tel_ZkFeiLv"),
              QVariantMap{{k(u"ZkWeek"), t.discount.zkWeek}, {k(u"BegTime1"), t.discount.begTime[0]},
                          {k(u"EndTime1"), t.discount.endTime[0]}, {k(u"Zkl1"), t.discount.zkl[0]}},
              k(u"storing the benchmark discount"));
    QSqlDatabase(db).commit();
}

// One database per tariff size and kind, made on first use and kept for the run.
class BenchDatabases
{
public:
    // Each connection is closed and removed first. The PostgreSQL databases are then dropped, WITH
    // (FORCE) so that any session still attached does not block the drop.
    ~BenchDatabases()
    {
        for (const QString &name : m_connections) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        for (const QString &name : m_pgDatabases)
            pgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    }

    // Returns the connection named after the kind and size. A later request for the same pair gets
    // it back without loading again. If creation or opening fails, an invalid handle is returned,
    // whose isOpen() is false.
    QSqlDatabase get(DbType type, int codeCount)
    {
        const QString name = QStringLiteral("bench_%1_%2").arg(dbTypeName(type)).arg(codeCount);
        if (m_connections.contains(name))
            return QSqlDatabase::database(name, false);
        QSqlDatabase db;
        if (type == DbType::Sqlite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(m_dir.path()).filePath(name + QStringLiteral(".db")));
        } else {
            // Eight hex digits of a fresh UUID keep each run's database name apart from earlier
            // runs on the same server.
            const QString pgName = name.toLower() + QUuid::createUuid().toString(QUuid::Id128).left(8);
            if (!pgAdmin(QStringLiteral("CREATE DATABASE ") + pgName))
                return {};
            m_pgDatabases.append(pgName);
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            configurePg(db);
            db.setDatabaseName(pgName);
        }
        // The name is recorded before opening, so the destructor removes the connection even when
        // the open fails.
        m_connections.append(name);
        if (!db.open())
            return {};
        // The schema is created, the tariff rows are stored, and then the tariff stamp is
        // installed, in that order.
        Schema::create(db);
        StoreTariff(db, Tariff(codeCount));
        InstallTariffStamp(db);
        return db;
    }

    static bool pgConfigured() { return !qEnvironmentVariable("MORVATH_BENCH_PG").isEmpty(); }

private:
    static void configurePg(QSqlDatabase &db)
    {
        // The variable has the form host:port:user, and parts that are absent fall back to
        // defaults. For example, "db1" gives host db1, port 5432, user postgres. A part that is
        // present but empty stays empty.
        const QStringList parts = qEnvironmentVariable("MORVATH_BENCH_PG").split(QLatin1Char(':'));
        db.setHostName(parts.value(0, QStringLiteral("127.0.0.1")));
        db.setPort(parts.value(1, QStringLiteral("5432")).toInt());
        db.setUserName(parts.value(2, QStringLiteral("postgres")));
    }

    // CREATE and DROP DATABASE run through a short-lived connection to the "postgres" database.
    // The inner scope destroys the handle before removeDatabase, because Qt expects no handle to a
    // connection to remain when it is removed.
    static bool pgAdmin(const QString &sql)
    {
        bool ok = false;
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
            configurePg(admin);
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (admin.open()) {
                QSqlQuery q(admin);
                ok = q.exec(sql);
                admin.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
        return ok;
    }

    // Holds the SQLite files. It is destroyed after the destructor body has closed their
    // connections.
    QTemporaryDir m_dir;
    QStringList m_connections;
    QStringList m_pgDatabases;
};

// Set by main only while RunSpecifiedBenchmarks runs, and OnDatabase dereferences it.
BenchDatabases *g_databases = nullptr;

void OnDatabase(benchmark::State &state, DbType type, TariffCache::Mode mode)
{
    const int codeCount = static_cast<int>(state.range(0));
    const GeneratedTariff &t = Tariff(codeCount);
    QSqlDatabase db = g_databases->get(type, codeCount);
    if (!db.isOpen()) {
        state.SkipWithError("cannot open the benchmark database");
        return;
    }
    TariffCache cache(mode);
    const RuleIndex index(t.rules);
    // Checks every 16th call, 256 of the 4096, against the in-memory index before timing starts.
    for (std::size_t i = 0; i < t.calls.size(); i += 16) {
        if (!Same(cache.rate(db, t.calls[i], RatingPath::Collection), PriceByIndex(t, index, t.calls[i]))) {
            state.SkipWithError("the database priced a call differently from the tariff in memory");
            return;
        }
    }
    // These checking calls have already gone through the cache. If the stamped mode has still not
    // compiled after them, its timing would not be of the indexed path, so the run is skipped.
    if (mode == TariffCache::Mode::Automatic && !cache.compiled()) {
        state.SkipWithError("the tariff stamp is missing");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.rate(db, t.calls[i], RatingPath::Collection));
        i = (i + 1) % t.calls.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void SqliteFresh(benchmark::State &state)
{
    OnDatabase(state, DbType::Sqlite, TariffCache::Mode::Fresh);
}

void SqliteStamped(benchmark::State &state)
{
    OnDatabase(state, DbType::Sqlite, TariffCache::Mode::Automatic);
}

void PgFresh(benchmark::State &state)
{
    OnDatabase(state, DbType::PostgreSql, TariffCache::Mode::Fresh);
}

void PgStamped(benchmark::State &state)
{
    OnDatabase(state, DbType::PostgreSql, TariffCache::Mode::Automatic);
}

} // namespace

// Each Arg is a code count, which reaches Tariff through state.range(0).
BENCHMARK(CoreScan)->Name("Core/Scan")->Arg(20)->Arg(1000)->Arg(20000);
BENCHMARK(CoreIndex)->Name("Core/Index")->Arg(20)->Arg(1000)->Arg(20000);
// The database benchmarks count calls per second of wall time: the server's share counts too.
BENCHMARK(SqliteFresh)->Name("Sqlite/Fresh")->Arg(20)->Arg(1000)->Arg(20000)->UseRealTime();
BENCHMARK(SqliteStamped)->Name("Sqlite/Stamped")->Arg(20)->Arg(1000)->Arg(20000)->UseRealTime();

int main(int argc, char **argv)
{
    // The Qt SQL drivers need an application object to exist before any connection is made.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The PostgreSQL benchmarks are registered at run time, and only when the server variable is
    // set.
    if (BenchDatabases::pgConfigured()) {
        benchmark::RegisterBenchmark("Pg/Fresh", PgFresh)->Arg(20)->Arg(1000)->Arg(20000)->UseRealTime();
        benchmark::RegisterBenchmark("Pg/Stamped", PgStamped)->Arg(20)->Arg(1000)->Arg(20000)->UseRealTime();
    }
    // The databases live across all benchmarks and are dropped when main returns, after the global
    // pointer has been cleared.
    BenchDatabases databases;
    g_databases = &databases;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_databases = nullptr;
    return 0;
}
