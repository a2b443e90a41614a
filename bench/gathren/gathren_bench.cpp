// Gathren end to end over TCP on SQLite: a PBX client sends a record and waits for its
// acknowledgement before it sends the next, as the PBX does. Measured: acknowledged records
// per second, the 50th and 99th percentile of the time from sending a record to its
// acknowledgement, and the records posted per second (until the journal holds them all), with
// one client, four and eleven at once. Every record is a different call from an occupied
// room's extension, so each one is rated, journaled and added to a folio. A record is
// acknowledged once it is synced to the spool; the records that arrive together share one sync,
// and the posting side commits the records waiting in the spool together.
//
// The rates are also given as ratios to a reference measured in the same run: a loop of
// single-row commits on a SQLite database with the same settings in the same folder (measured
// right before and right after each number of clients, the mean of both).
//
//   gathren_bench [benchmark options]
// The gathren under test is the one built beside this program; it runs headless on a
// temporary SQLite database with the demo hotel.

#include "Base64.h"
#include "DemoData.h"
#include "Gbk.h"
#include "IniFile.h"
#include "Installation.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::atomic<int> g_nextCall{0};

// Call i of the demo PBX's layout; every i a different call.
QByteArray record(int i)
{
    const QDateTime start = QDateTime(QDate(2024, 5, 14), QTime(9, 30, 5)).addSecs(qint64(i) * 97);
    const int seconds = 30 + (i * 37) % 571;
    return QStringLiteral("%1 %2%3 %4:%5:%6")
        .arg(8201 + i % 10)
        .arg(QStringLiteral("02087654321").leftJustified(14, QLatin1Char(' ')))
        .arg(start.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

QByteArray acknowledgement(const QByteArray &rec)
{
    bool ok = false;
    const int n = rec.mid(8, 3).trimmed().toInt(&ok);
    QByteArray sequence = ok ? QByteArray::number(n + 1).rightJustified(3, '0') : rec.mid(8, 3).trimmed();
    return "R1010013" + sequence + "01";
}

// The demo hotel on a temporary SQLite database and a gathren listening for it.
class Service
{
public:
    Service()
    {
        const QString dbPath = QDir(m_dir.path()).filePath(u("bench.db"));
        m_dbPath = dbPath;
        DbSettings settings;
        settings.type = DbType::Sqlite;
        settings.name = dbPath;
        {
            QSqlDatabase db = Database::open(settings, u("bench_setup"), Database::Create::Yes);
            Schema::create(db);
            addInstallationRows(db);
            addDemoData(db);
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
            probe.close();
            SqlQuery(db, u("UPDATE Tel_Config SET ListenPort = :p"), u("bench")).bind(u(":p"), int(m_port)).exec();
        }
        Database::close(u("bench_setup"));
        IniFile ini;
        ini.setValue("Morvath", "dbtype", "sqlite");
        ini.setValue("Morvath", "dbname", Base64Encode(toGbk(dbPath)));
        ini.setValue("Morvath", "LinkMode", "SQL");
        ini.setValue("Morvath", "LinkToZD", "n");
        ini.save(QDir(m_dir.path()).filePath(u("Morvath.ini")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u("MORVATH_LOCK_DIR"), m_dir.path());
        env.insert(u("MORVATH_NO_CLOCK_SET"), u("1"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QDir(m_dir.path()).filePath(u("gathren.log")));
        m_process.setStandardErrorFile(QDir(m_dir.path()).filePath(u("gathren.err")));
        m_process.start(QStringLiteral(GATHREN_EXE), {u("--headless"), u("--config-dir"), m_dir.path(), u("--spool-dir"),
                                                       QDir(m_dir.path()).filePath(u("spool"))});
        m_process.waitForStarted(10000);
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200))
                return;
            QThread::msleep(50);
        }
        std::fprintf(stderr, "gathren did not start listening on port %d\n", m_port);
        std::exit(1);
    }

    ~Service()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    quint16 port() const { return m_port; }

    // Journal rows, read on a connection of the benchmark's own.
    qint64 journalRows()
    {
        if (!m_reader.isValid()) {
            DbSettings settings;
            settings.type = DbType::Sqlite;
            settings.name = m_dbPath;
            m_reader = Database::open(settings, u("bench_reader"));
        }
        SqlQuery q(m_reader, u("SELECT COUNT(*) FROM Tel_LsHuaDan"), u("bench"));
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // The reference: single-row commits per second on a SQLite database of its own in the same
    // folder, opened with the same settings as gathren's, the statement prepared once.
    double referenceCommits(int commits)
    {
        DbSettings settings;
        settings.type = DbType::Sqlite;
        settings.name = QDir(m_dir.path()).filePath(u("reference.db"));
        double rate = 0;
        {
            QSqlDatabase db = Database::open(settings, u("bench_reference"), Database::Create::Yes);
            SqlQuery(db, u("bench")).execDirect(u("CREATE TABLE IF NOT EXISTS BenchCommit (n INTEGER PRIMARY KEY, v VARCHAR(60))"));
            QSqlQuery insert(db);
            insert.prepare(u("INSERT INTO BenchCommit (v) VALUES (?)"));
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < commits; ++i) {
                Transaction tx(db, u("reference commit"));
                insert.addBindValue(u("a short row of about forty characters...."));
                if (!insert.exec())
                    qFatal("the reference insert failed");
                tx.commit();
            }
            rate = commits / (double(t.nsecsElapsed()) / 1e9);
        }
        Database::close(u("bench_reference"));
        return rate;
    }

private:
    QTemporaryDir m_dir;
    QString m_dbPath;
    QSqlDatabase m_reader;
    quint16 m_port = 0;
    QProcess m_process;
};

Service *g_service = nullptr;

struct Measured
{
    double acknowledged = 0; // records per second
    double posted = 0;
    double loop = 0;         // the reference's commits per second around the run
};
std::map<int, Measured> g_measured; // by clients

// One PBX connection sending `count` records stop-and-wait; appends each latency in
// microseconds. Returns false when an acknowledgement was missing or wrong.
bool runClient(int count, std::vector<double> &latencies)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, g_service->port());
    if (!socket.waitForConnected(5000))
        return false;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QElapsedTimer clock;
    for (int k = 0; k < count; ++k) {
        const QByteArray rec = record(g_nextCall++);
        const QByteArray expected = acknowledgement(rec);
        clock.start();
        // Each record ends its line, as the PBX sends it; a record without its line end would
        // wait for the connection to fall quiet.
        socket.write(rec + "\r\n");
        socket.flush();
        QByteArray got;
        while (got.size() < expected.size()) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
                return false;
            got += socket.read(expected.size() - got.size());
        }
        latencies.push_back(double(clock.nsecsElapsed()) / 1000.0);
        if (got != expected)
            return false;
    }
    socket.disconnectFromHost();
    return true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// range(0): clients at once; range(1): records each client sends per iteration.
void BM_TcpAcknowledged(benchmark::State &state)
{
    const int clients = int(state.range(0));
    const int perClient = int(state.range(1));
    std::vector<double> all;
    qint64 records = 0;
    double ackSeconds = 0;
    double postSeconds = 0;
    // The reference right before and right after, the mean of both: the disk's speed drifts.
    const double loopBefore = g_service->referenceCommits(500);
    for (auto _ : state) {
        const qint64 before = g_service->journalRows();
        QElapsedTimer clock;
        clock.start();
        std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
        std::atomic<bool> ok{true};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                if (!runClient(perClient, latencies[size_t(c)]))
                    ok = false;
            });
        }
        for (std::thread &t : threads)
            t.join();
        if (!ok) {
            state.SkipWithError("an acknowledgement was missing or wrong");
            return;
        }
        ackSeconds += double(clock.nsecsElapsed()) / 1e9;
        // Posting follows: the iteration ends when the journal holds every record.
        const QDeadlineTimer deadline(120000);
        while (g_service->journalRows() < before + qint64(clients) * perClient && !deadline.hasExpired())
            QThread::msleep(2);
        postSeconds += double(clock.nsecsElapsed()) / 1e9;
        for (const auto &l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        records += qint64(clients) * perClient;
    }
    state.SetItemsProcessed(records);
    const double loop = (loopBefore + g_service->referenceCommits(500)) / 2;
    g_measured[clients] = {double(records) / ackSeconds, double(records) / postSeconds, loop};
    state.counters["acked_per_s"] = double(records) / ackSeconds;
    state.counters["posted_per_s"] = double(records) / postSeconds;
    state.counters["p50_ms"] = percentile(all, 0.50) / 1000.0;
    state.counters["p99_ms"] = percentile(all, 0.99) / 1000.0;
}

BENCHMARK(BM_TcpAcknowledged)->ArgNames({"clients", "records"})->Args({1, 500})->Args({4, 250})->Args({11, 100})->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Service service;
    g_service = &service;
    // Warm up: the first posting of a stay creates its folio item.
    std::vector<double> ignored;
    runClient(20, ignored);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-8s %14s %14s %14s %16s %16s\n", "clients", "acked/s", "posted/s", "loop commits/s", "acked / loop", "posted / loop");
    for (const auto &[clients, m] : g_measured)
        std::printf("%-8d %14.0f %14.0f %14.0f %16.2f %16.2f\n", clients, m.acknowledged, m.posted, m.loop, m.acknowledged / m.loop,
                    m.posted / m.loop);
    benchmark::Shutdown();
    g_service = nullptr;
    return 0;
}
