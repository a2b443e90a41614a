// The journal screen over a big journal: a month's filter over a million rows, the time to the
// first rows the grid shows and to the footer's figures, as ratios to one
// "SELECT COUNT(*), SUM(ZongJinE)" of the same filter in the same run. Loading the whole month
// at once (what a list without paging would do) is shown for comparison.
//
//   journal_bench [--rows N] [--repeat N]
// Runs on SQLite (a temporary file) and, when MORVATH_TEST_PG names a server as
// host:port:user, on a new PostgreSQL database there.

#include "Installation.h"
#include "JournalModel.h"
#include "JournalQuery.h"
#include "BenchDatabases.h"
#include "db/Database.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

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

// Calls spread over three years (1095 days), about n / 1095 a day, written set-based.
void fillJournal(const QSqlDatabase &db, int rows)
{
    const bool sqlite = db.driverName() == u("QSQLITE");
    const QString date = sqlite ? u("date('2021-01-01', '+' || (n % 1095) || ' days')") : u("date '2021-01-01' + (n % 1095)");
    const QString time = sqlite ? u("printf('%02d:%02d:%02d', (n / 1095) % 24, (n / 7) % 60, n % 60)")
                                : u("lpad(((n / 1095) % 24)::text, 2, '0') || ':' || lpad(((n / 7) % 60)::text, 2, '0') || ':' || lpad((n % 60)::text, 2, '0')");
    const QString select = QStringLiteral("SELECT 'HD' || n, 'KT' || (n % 50), '82' || (n % 50), '0755' || n, 'x', %1, %2, n % 600, 1, 0, 0.5, 1, 0, 2.5 FROM ")
                               .arg(date, time);
    QString sql = QStringLiteral("INSERT INTO Tel_LsHuaDan (HuaDId, KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime, TongHTimeS, HuaFei, "
                                 "YouFDHuaFei, FuWuFei, FuJiaFei, ZheKou, ZongJinE) ");
    if (sqlite)
        sql += QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) ").arg(rows) + select + u("c");
    else
        sql += select + QStringLiteral("generate_series(1, %1) AS g(n)").arg(rows);
    SqlQuery(db, u("filling the journal")).execDirect(sql);
    SqlQuery(db, u("analyzing")).execDirect(sqlite ? u("ANALYZE") : u("ANALYZE Tel_LsHuaDan"));
}

// Median of repeated runs, in milliseconds.
double medianMs(int repeat, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void run(const QString &label, const QSqlDatabase &db, int rows, int repeat)
{
    addInstallationRows(db);
    fillJournal(db, rows);
    JournalFilter month;
    month.startDate = QDate(2022, 3, 1);
    month.endDate = QDate(2022, 3, 31);
    const JournalCondition condition = BuildJournalCondition(month);

    qint64 count = 0;
    const double reference = medianMs(repeat, [&] {
        SqlQuery q(db, u("SELECT COUNT(*), SUM(ZongJinE) FROM Tel_LsHuaDan WHERE TongHDate >= ? AND TongHDate <= ?"), u("reference"));
        q.add(u("2022-03-01")).add(u("2022-03-31")).exec();
        q.next();
        count = q.value(0).toLongLong();
    });
    const double firstRows = medianMs(repeat, [&] { ReadJournalPage(db, condition, std::nullopt, TJournalModel::kPageSize); });
    const double footer = medianMs(repeat, [&] { ReadJournalSummary(db, condition); });
    const double screen = medianMs(repeat, [&] {
        TJournalModel m;
        m.open(db, condition);
    });
    qsizetype loaded = 0;
    const double whole = medianMs(std::max(1, repeat / 3), [&] {
        TJournalModel m;
        m.open(db, condition);
        m.fetchAll();
        loaded = m.rowCount();
    });
    const auto ratio = [reference](double ms) { return QString::number(ms / reference, 'f', 2); };
    out() << label << ": " << rows << " rows, the month holds " << count << " calls (" << loaded << " loaded when all are read)\n"
          << "  reference COUNT+SUM " << QString::number(reference, 'f', 1) << " ms = 1.00\n"
          << "  first " << TJournalModel::kPageSize << " rows " << ratio(firstRows) << ", footer " << ratio(footer)
          << ", both as the screen opens " << ratio(screen) << ", whole month loaded " << ratio(whole) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = BenchOption(app.arguments(), "--rows", 1000000);
    const int repeat = std::max(1, BenchOption(app.arguments(), "--repeat", 9));

    ForEachBenchDatabase([&](DbType type, const QSqlDatabase &db) {
        run(type == DbType::Sqlite ? u("SQLite") : u("PostgreSQL"), db, rows, repeat);
    });
    return 0;
}
