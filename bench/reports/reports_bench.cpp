// Each report's build over a month of a 1,000,000-row journal, against one aggregate query over
// the same rows (COUNT and SUM of the month) measured in the same run; the ratio is the report's
// time over the aggregate's. The fee list is streamed row by row, as `morvath report` does.
//
//   reports_bench [--rows N] [--repeat N]
// Runs on SQLite (a temporary file) and, when MORVATH_TEST_PG names a server as
// host:port:user, on a new PostgreSQL database there.

#include "ReportData.h"
#include "BenchDatabases.h"
#include "db/Database.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <functional>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

const char *const kRules[] = {"市话", "国内长途", "国际长途", "移动电话", "免费服务号", "O'Brien [IDD]|x", "港澳台", "缺省计费规则"};
const ReportRange kMonth{QDate(2026, 3, 1), QDate(2026, 3, 31)};

// A month of calls from 400 extensions, one in seven made while the room was vacant, spread over
// eight rules; written set-based.
void fillJournal(const QSqlDatabase &db, int rows)
{
    for (const char *rule : kRules)
        insertRow(db, u("Tel_FeiLv"), {{u("GsId"), u("1")}, {u("RuleName"), u(rule)}}, u("bench rule"));
    const bool sqlite = db.driverName() == u("QSQLITE");
    QString rule = u("CASE n % 8");
    for (int i = 0; i < 8; ++i)
        rule += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(u(kRules[i]).replace(u("'"), u("''")));
    rule += u(" END");
    const QString day = sqlite ? u("date('2026-03-01', '+' || (n % 31) || ' days')") : u("DATE '2026-03-01' + (n % 31)");
    const QString time = sqlite ? u("printf('%02d:%02d:%02d', n / 3600 % 24, n / 60 % 60, n % 60)")
                                : u("lpad((n / 3600 % 24)::text, 2, '0') || ':' || lpad((n / 60 % 60)::text, 2, '0') || ':' || lpad((n % 60)::text, 2, '0')");
    const QString select = QStringLiteral("SELECT 'B' || n, CASE WHEN n % 7 = 0 THEN '' ELSE 'KT' || (n % 300) END, '8' || (200 + n % 400), "
                                          "'0755' || n, %1, %2, %3, 60, 1, 0, 0.5, 0, 0, (n % 1000) / 100.0 FROM ")
                               .arg(rule, day, time);
    QString sql = u("INSERT INTO Tel_LsHuaDan (HuaDId, KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime, TongHTimeS, HuaFei, "
                    "YouFDHuaFei, FuWuFei, FuJiaFei, ZheKou, ZongJinE) ");
    if (sqlite)
        sql += QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) ").arg(rows) + select + u("c");
    else
        sql += select + QStringLiteral("generate_series(1, %1) AS g(n)").arg(rows);
    SqlQuery(db, u("filling the journal")).execDirect(sql);
    SqlQuery(db, u("analyzing")).execDirect(sqlite ? u("ANALYZE") : u("ANALYZE Tel_LsHuaDan"));
}

long peakRssMb()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss / 1024;
}

// The fastest of `repeat` runs, in milliseconds.
double fastest(int repeat, const std::function<void()> &work)
{
    double best = 1e18;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void run(const QString &label, const QSqlDatabase &db, int rows, int repeat)
{
    QElapsedTimer fill;
    fill.start();
    fillJournal(db, rows);
    out() << label << ": " << rows << " journal rows in March 2026 (filled in " << fill.elapsed() << " ms)" << Qt::endl;

    double journalSum = 0;
    const double aggregate = fastest(repeat, [&] {
        SqlQuery q(db, u("SELECT COUNT(*), SUM(ZongJinE) FROM Tel_LsHuaDan WHERE TongHDate >= :from AND TongHDate <= :to"), u("aggregate"));
        q.bind(u(":from"), kMonth.fromText()).bind(u(":to"), kMonth.toText()).exec().next();
        journalSum = q.value(1).toDouble();
    });
    out() << "  aggregate query (COUNT, SUM)      " << QString::number(aggregate, 'f', 1).rightJustified(9) << " ms  1.00" << Qt::endl;

    const auto report = [&](const char *name, const std::function<double()> &build) {
        const long before = peakRssMb();
        double check = 0;
        const double ms = fastest(repeat, [&] { check = build(); });
        out() << "  " << QString::fromUtf8(name).leftJustified(34) << QString::number(ms, 'f', 1).rightJustified(9) << " ms  "
              << QString::number(ms / aggregate, 'f', 2) << "  (peak memory +" << (peakRssMb() - before) << " MB, total "
              << QString::number(check, 'f', 2) << ")" << Qt::endl;
    };
    report("per-extension summary", [&] {
        double total = 0;
        for (const ExtensionSummaryRow &r : BuildExtensionSummary(db, kMonth).rows)
            total += r.total;
        return total;
    });
    report("daily summary", [&] {
        double total = 0;
        for (const DailySummaryRow &r : BuildDailySummary(db, kMonth).rows) {
            for (double a : r.amounts)
                total += a;
        }
        return total;
    });
    report("fee list (streamed)", [&] {
        double total = 0;
        ForEachFeeListRow(db, kMonth, [&](const QList<QVariant> &row) { total += row.at(10).toDouble(); });
        return total;
    });
    out() << "  the journal's sum of the month: " << QString::number(journalSum, 'f', 2) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = BenchOption(app.arguments(), "--rows", 1000000);
    const int repeat = std::max(1, BenchOption(app.arguments(), "--repeat", 3));

    ForEachBenchDatabase([&](DbType type, const QSqlDatabase &db) {
        run(type == DbType::Sqlite ? u("SQLite (WAL)") : u("PostgreSQL"), db, rows, repeat);
    });
    return 0;
}
