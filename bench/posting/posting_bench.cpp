// Posts per second through the collection path, one transaction per call, and as gathren's
// posting side hands over the calls waiting in its spool (a group of them in one transaction,
// each call a savepoint of its own), with an empty journal and with a million journal rows in
// place, each as a ratio to a reference measured in
// the same run on the same connection: a loop of single-row commits (one short row per
// transaction, the statement prepared once), which is what the disk allows. PostgreSQL's rate
// is also given as a ratio to SQLite's.
//
// `morvath feed` (a PBX log saved during an outage, posted in groups) is measured the same way,
// against the loop run in turns with it.
//
//   posting_bench [--rows N] [--calls N]
// Runs on SQLite (a temporary file) and, when MORVATH_TEST_PG names a server as
// host:port:user, on a new PostgreSQL database there. For figures that mean anything the
// server must sync its commits: MORVATH_PG_FSYNC=on scripts/pg-test-server.sh start DIR.

#include "CollectorCommands.h"
#include "CollectorCore.h"
#include "Installation.h"
#include "Posting.h"
#include "ServiceLog.h"
#include "BenchDatabases.h"
#include "db/Database.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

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

void fixture(const QSqlDatabase &db)
{
    addInstallationRows(db);
    insertRow(db, u("Tel_FeiLv"),
              {{u("GsId"), u("1")}, {u("RuleName"), u("国内长途")}, {u("TelTouC"), 1}, {u("TelManner"), u("2")}, {u("TelCode"), u("0;")},
               {u("Feil1"), 0.6}, {u("Times1"), 180}, {u("Feil2"), 0.2}, {u("Times2"), 60}, {u("isYouF"), u("n")}, {u("FuWuFeil"), 10.0},
               {u("FuWuFeiZuiD"), 0.5}, {u("FuJiaFei"), 1.0}},
              u("bench"));
    for (int r = 0; r < 20; ++r) {
        const QString room = QString::number(200 + r);
        insertRow(db, u("KF_RoomDetail"), {{u("RoomID"), room}, {u("Phone"), u("8") + room}}, u("bench"));
        insertRow(db, u("KF_OpenRoom"), {{u("RoomID"), room}, {u("Status"), u("IN")}, {u("KTSN"), u("KT") + room}, {u("GKTSN"), u("KT") + room}},
                  u("bench"));
    }
}

// A million old calls of other days, written set-based.
void fillJournal(const QSqlDatabase &db, int rows)
{
    const QString select = QStringLiteral(
        "SELECT 'OLD' || n, 'KT2' || (n % 20), '82' || (n % 20), '0755' || n, 'x', '2023-01-01', '10:00:00', 60, 1, 0, 0.5, 1, 0, 2.5 FROM ");
    QString sql = QStringLiteral("INSERT INTO Tel_LsHuaDan (HuaDId, KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime, TongHTimeS, HuaFei, "
                                 "YouFDHuaFei, FuWuFei, FuJiaFei, ZheKou, ZongJinE) ");
    if (db.driverName() == u("QSQLITE"))
        sql += QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) ").arg(rows) + select + u("c");
    else
        sql += select + QStringLiteral("generate_series(1, %1) AS g(n)").arg(rows);
    SqlQuery(db, u("filling the journal")).execDirect(sql);
    // The fill's own write-back is done before the rates are measured, not during.
    if (db.driverName() == u("QPSQL")) {
        SqlQuery(db, u("analyzing")).execDirect(u("ANALYZE Tel_LsHuaDan"));
        SqlQuery(db, u("checkpoint")).execDirect(u("CHECKPOINT"));
    } else {
        SqlQuery(db, u("checkpoint")).execDirect(u("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}

// Calls posted through the collection path and single-row commits of the reference loop, in
// turns of a few dozen each so that both meet the same disk (a shared disk's speed drifts).
class Race
{
public:
    explicit Race(const QSqlDatabase &db)
        : m_db(db)
        , m_poster(db, {})
        , m_insert(db)
    {
        m_poster.load();
        if (!m_insert.prepare(u("INSERT INTO BenchCommit (n, v) VALUES (?, ?)")))
            qFatal("the reference statement cannot be prepared");
    }

    struct Rates
    {
        double posts = 0;
        double grouped = 0;
        double commits = 0;
    };

    // kTurn calls is also the size of a group: what gathren's posting side takes at once when
    // that many records wait.
    static constexpr int kTurn = 50;

    Rates run(int calls, int round)
    {
        qint64 postNs = 0, groupNs = 0, commitNs = 0;
        for (int done = 0; done < calls; done += kTurn) {
            const int n = qMin(kTurn, calls - done);
            QElapsedTimer t;
            t.start();
            for (int i = done; i < done + n; ++i)
                post(i, round);
            postNs += t.nsecsElapsed();
            t.restart();
            {
                Transaction group(m_db, u("posting a group"));
                for (int i = done; i < done + n; ++i) {
                    Transaction one(m_db, u("posting one of the group"));
                    post(calls + i, round);
                    one.commit();
                }
                group.commit();
            }
            groupNs += t.nsecsElapsed();
            t.restart();
            for (int i = 0; i < n; ++i)
                commitOne();
            commitNs += t.nsecsElapsed();
        }
        return {calls / (postNs / 1e9), calls / (groupNs / 1e9), calls / (commitNs / 1e9)};
    }

private:
    void post(int i, int round)
    {
        const int room = 200 + i % 20;
        const QString start = QStringLiteral("2024-05-%1 %2:%3:%4")
                                  .arg(7 + round + 2 * (i / 36000), 2, 10, QLatin1Char('0'))
                                  .arg(10 + i / 3600 % 10, 2, 10, QLatin1Char('0'))
                                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        const auto r = m_poster.PostCall({u("8") + QString::number(room), u("0755") + QString::number(i), start, 30 + i % 300});
        if (r.outcome != CollectionPoster::Outcome::Posted)
            qFatal("call %d was not posted", i);
    }

    // The reference: one short row per transaction, its statement prepared once, on the same
    // connection with the same settings.
    void commitOne()
    {
        Transaction tx(m_db, u("reference commit"));
        m_insert.addBindValue(m_next++);
        m_insert.addBindValue(u("a short row of about forty characters...."));
        if (!m_insert.exec())
            qFatal("the reference insert failed");
        tx.commit();
    }

    QSqlDatabase m_db;
    CollectionPoster m_poster;
    QSqlQuery m_insert;
    int m_next = 0;
};

// The fixed-column layout of the bench's PBX: extension 1-4, dialled number 6-19, start
// "yyyy/mm/dd hh:nn:ss" from 20, call time "hh:nn:ss" from 40.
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

// A saved PBX log fed in turns of two groups with the loop's single-row commits.
class FeedRace
{
public:
    explicit FeedRace(const QSqlDatabase &db)
        : m_db(db)
        , m_core(db, positionSettings(), m_log)
        , m_insert(db)
    {
        if (!m_insert.prepare(u("INSERT INTO BenchCommit (n, v) VALUES (?, ?)")))
            qFatal("the reference statement cannot be prepared");
    }

    struct Rates
    {
        double fed = 0;
        double commits = 0;
    };

    Rates run(int calls)
    {
        const int turn = 2 * CollectorCore::kGroupSize;
        qint64 feedNs = 0, commitNs = 0;
        QString errors;
        QTextStream err(&errors);
        for (int done = 0; done < calls; done += turn) {
            const int n = qMin(turn, calls - done);
            QByteArray log;
            for (int i = done; i < done + n; ++i)
                log += line(i).toLatin1() + "\r\n";
            QBuffer source(&log);
            source.open(QIODevice::ReadOnly);
            QElapsedTimer t;
            t.start();
            if (FeedRecords(m_core, source, false, err) != 0)
                qFatal("records of the log were not posted: %s", qPrintable(errors));
            feedNs += t.nsecsElapsed();
            t.restart();
            for (int i = 0; i < n; ++i) {
                Transaction tx(m_db, u("reference commit"));
                m_insert.addBindValue(1000000 + m_next++);
                m_insert.addBindValue(u("a short row of about forty characters...."));
                if (!m_insert.exec())
                    qFatal("the reference insert failed");
                tx.commit();
            }
            commitNs += t.nsecsElapsed();
        }
        return {calls / (feedNs / 1e9), calls / (commitNs / 1e9)};
    }

private:
    static QString line(int i)
    {
        const QString start = QStringLiteral("2024/06/%1 %2:%3:%4")
                                  .arg(1 + i / 36000, 2, 10, QLatin1Char('0'))
                                  .arg(10 + i / 3600 % 10, 2, 10, QLatin1Char('0'))
                                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        return QStringLiteral("8%1 %2%3 00:%4:%5")
            .arg(200 + i % 20)
            .arg(u("0755") + QString::number(1000000 + i), -14)
            .arg(start)
            .arg(i / 60 % 5, 2, 10, QLatin1Char('0'))
            .arg(i % 60, 2, 10, QLatin1Char('0'));
    }

    QSqlDatabase m_db;
    ServiceLog m_log;
    CollectorCore m_core;
    QSqlQuery m_insert;
    int m_next = 0;
};

QString ratio(double a, double b)
{
    return QString::number(a / b, 'f', 2);
}

// Returns the rates with an empty journal.
Race::Rates run(const QString &label, const QSqlDatabase &db, int rows, int calls)
{
    fixture(db);
    SqlQuery(db, u("making the reference table")).execDirect(u("CREATE TABLE BenchCommit (n INTEGER PRIMARY KEY, v VARCHAR(60))"));
    Race race(db);
    const Race::Rates empty = race.run(calls, 0);
    QElapsedTimer fill;
    fill.start();
    fillJournal(db, rows);
    const qint64 fillMs = fill.elapsed();
    const Race::Rates full = race.run(calls, 1);
    out() << label << ": " << qRound(empty.posts) << " posts/s with an empty journal = " << ratio(empty.posts, empty.commits)
          << " of the single-row commit loop (" << qRound(empty.commits) << " commits/s)" << Qt::endl
          << label << ": " << qRound(full.posts) << " posts/s with " << rows << " rows = " << ratio(full.posts, full.commits) << " of the loop ("
          << qRound(full.commits) << " commits/s); " << ratio(full.posts / full.commits, empty.posts / empty.commits)
          << " of the empty journal's ratio (filling took " << fillMs << " ms)" << Qt::endl
          << label << ": grouped by " << Race::kTurn << ": " << qRound(empty.grouped) << " posts/s with an empty journal = "
          << ratio(empty.grouped, empty.commits) << " of the loop; " << qRound(full.grouped) << " posts/s with " << rows
          << " rows = " << ratio(full.grouped, full.commits) << " of the loop, " << ratio(full.grouped / full.commits, empty.grouped / empty.commits)
          << " of the empty journal's ratio" << Qt::endl;
    FeedRace feed(db);
    const FeedRace::Rates fed = feed.run(calls);
    out() << label << ": morvath feed: " << qRound(fed.fed) << " records/s = " << ratio(fed.fed, fed.commits) << " of the loop ("
          << qRound(fed.commits) << " commits/s, with " << rows << " rows)" << Qt::endl;
    return empty;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = BenchOption(app.arguments(), "--rows", 1000000);
    const int calls = BenchOption(app.arguments(), "--calls", 2000);
    qputenv("MORVATH_NO_CLOCK_SET", "1");

    Race::Rates sqliteRate;
    ForEachBenchDatabase([&](DbType type, const QSqlDatabase &db) {
        if (type == DbType::Sqlite) {
            sqliteRate = run(u("SQLite (WAL)"), db, rows, calls);
            return;
        }
        SqlQuery fsync(db, u("SELECT current_setting('fsync')"), u("reading the server's settings"));
        fsync.exec();
        const QString synced = fsync.next() ? fsync.value(0).toString() : u("?");
        const Race::Rates pgRate = run(u("PostgreSQL (fsync=") + synced + u(")"), db, rows, calls);
        // Also each against its own loop, so that the disk's drift between the two runs does not count.
        out() << "PostgreSQL posting = " << ratio(pgRate.posts, sqliteRate.posts) << " of SQLite's ("
              << ratio(pgRate.posts / pgRate.commits, sqliteRate.posts / sqliteRate.commits) << " each against its own commit loop; "
              << "PostgreSQL's loop = " << ratio(pgRate.commits, sqliteRate.commits) << " of SQLite's)" << Qt::endl
              << "PostgreSQL posting grouped = " << ratio(pgRate.grouped, sqliteRate.grouped) << " of SQLite's grouped ("
              << ratio(pgRate.grouped / pgRate.commits, sqliteRate.grouped / sqliteRate.commits) << " each against its own commit loop)"
              << Qt::endl;
    });
    return 0;
}
