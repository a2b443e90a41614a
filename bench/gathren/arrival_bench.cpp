// Gathren end to end over TCP, on SQLite and (when MORVATH_TEST_PG names a server as
// host:port:user) on PostgreSQL, with the demo hotel: every record is a different call from an
// occupied room's extension, so each one is rated, journaled and added to a folio.
//
// Measured on each database:
// - the time from a record's arrival to its folio change, median and 99th percentile, while one
//   PBX connection sends a steady 10 and 100 calls per second (each record ends its line and
//   waits for its acknowledgement, as the PBX does). The folio change commits with the journal
//   row, so the record's change is seen once the journal, read every millisecond on a
//   connection of the benchmark's own, holds that many rows (one connection posts in order);
// - acknowledged and posted records per second with 1 and 4 clients sending stop-and-wait;
// - a PBX that ends no line: one connection, records per second, each record waiting for its
//   acknowledgement.
// Every figure is also given as a ratio to a reference measured in the same run on the same
// database: a loop of single-row commits (the statement prepared once), right before and right
// after each measurement, the mean of both; times as multiples of one such commit.
//
//   arrival_bench [--seconds N]   (the length of each steady run, 8 by default)
// For PostgreSQL figures that mean anything the server must sync its commits:
// MORVATH_PG_FSYNC=on scripts/pg-test-server.sh start DIR.

#include "Base64.h"
#include "BenchDatabases.h"
#include "DemoData.h"
#include "Gbk.h"
#include "IniFile.h"
#include "Installation.h"
#include "db/Database.h"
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
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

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

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The demo hotel on the bench database and a gathren listening for it.
class Service
{
public:
    Service(DbType type, const DbSettings &settings, const QSqlDatabase &db)
        : m_db(db)
    {
        addInstallationRows(db);
        addDemoData(db);
        m_port = freePort();
        SqlQuery(db, u("UPDATE Tel_Config SET ListenPort = :p"), u("bench")).bind(u(":p"), int(m_port)).exec();
        SqlQuery(db, u("bench")).execDirect(u("CREATE TABLE BenchCommit (n INTEGER PRIMARY KEY, v VARCHAR(60))"));
        if (!m_insert.prepare(u("INSERT INTO BenchCommit (n, v) VALUES (?, ?)")))
            qFatal("the reference statement cannot be prepared");

        IniFile ini;
        ini.setValue("Morvath", "dbtype", dbTypeName(type).toLatin1());
        ini.setValue("Morvath", "dbserver", Base64Encode(toGbk(settings.server)));
        ini.setValue("Morvath", "dbname", Base64Encode(toGbk(settings.name)));
        ini.setValue("Morvath", "dbUserID", Base64Encode(toGbk(settings.userId)));
        ini.setValue("Morvath", "dbPassword", QByteArray());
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
        qFatal("gathren did not start listening on port %d", m_port);
    }

    ~Service()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    quint16 port() const { return m_port; }

    qint64 journalRows()
    {
        SqlQuery q(m_db, u("SELECT COUNT(*) FROM Tel_LsHuaDan"), u("bench"));
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    bool waitJournal(qint64 rows)
    {
        const QDeadlineTimer deadline(180000);
        while (journalRows() < rows) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(2);
        }
        return true;
    }

    // Single-row commits per second on the bench database.
    double referenceCommits(int commits = 200)
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < commits; ++i) {
            Transaction tx(m_db, u("reference commit"));
            m_insert.addBindValue(m_next++);
            m_insert.addBindValue(u("a short row of about forty characters...."));
            if (!m_insert.exec())
                qFatal("the reference insert failed");
            tx.commit();
        }
        return commits / (double(t.nsecsElapsed()) / 1e9);
    }

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    QSqlQuery m_insert{m_db};
    int m_next = 0;
    quint16 m_port = 0;
    QProcess m_process;
};

// A PBX connection that sends records and waits for each acknowledgement.
class Pbx
{
public:
    explicit Pbx(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(5000))
            qFatal("cannot connect to gathren");
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    ~Pbx() { m_socket.disconnectFromHost(); }

    // Sends call i (ending its line unless told not to) and waits for the answer.
    bool send(int i, bool endLine = true)
    {
        const QByteArray rec = record(i);
        const QByteArray expected = acknowledgement(rec);
        m_socket.write(endLine ? rec + "\r\n" : rec);
        m_socket.flush();
        QByteArray got;
        while (got.size() < expected.size()) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(30000))
                return false;
            got += m_socket.read(expected.size() - got.size());
        }
        return got == expected;
    }

private:
    QTcpSocket m_socket;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

QString fixed(double v, int decimals = 2)
{
    return QString::number(v, 'f', decimals);
}

// A steady rate of calls on one connection; the time from each record's sending to the journal
// (and so the folio) holding it, in milliseconds.
std::vector<double> steadyRun(Service &service, int perSecond, int seconds)
{
    const int count = perSecond * seconds;
    const qint64 before = service.journalRows();
    std::vector<qint64> sentNs(size_t(count), 0);
    std::vector<qint64> seenNs(size_t(count), 0);
    std::atomic<int> sent{0};
    std::atomic<bool> ok{true};
    QElapsedTimer clock;
    clock.start();
    std::thread sender([&] {
        Pbx pbx(service.port());
        const qint64 intervalNs = 1000000000LL / perSecond;
        for (int k = 0; k < count; ++k) {
            const qint64 due = k * intervalNs;
            while (clock.nsecsElapsed() < due)
                QThread::usleep(200);
            sentNs[size_t(k)] = clock.nsecsElapsed();
            sent = k + 1;
            if (!pbx.send(g_nextCall++)) {
                ok = false;
                return;
            }
        }
    });
    qint64 seen = 0;
    const QDeadlineTimer deadline(qint64(seconds) * 1000 + 180000);
    while (seen < count && ok && !deadline.hasExpired()) {
        const qint64 rows = service.journalRows() - before;
        const qint64 now = clock.nsecsElapsed();
        for (; seen < rows && seen < count; ++seen)
            seenNs[size_t(seen)] = now;
        QThread::usleep(1000);
    }
    sender.join();
    if (!ok || seen < count)
        qFatal("the steady run at %d calls/s did not finish", perSecond);
    std::vector<double> ms;
    for (int k = 0; k < count; ++k)
        ms.push_back(double(seenNs[size_t(k)] - sentNs[size_t(k)]) / 1e6);
    return ms;
}

struct Rates
{
    double acknowledged = 0;
    double posted = 0;
};

// Clients sending stop-and-wait, each its share of the records.
Rates clientsRun(Service &service, int clients, int perClient)
{
    const qint64 before = service.journalRows();
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            Pbx pbx(service.port());
            for (int k = 0; k < perClient; ++k) {
                if (!pbx.send(g_nextCall++)) {
                    ok = false;
                    return;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double ackSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (!ok || !service.waitJournal(before + qint64(clients) * perClient))
        qFatal("records of %d clients were not acknowledged or posted", clients);
    const double postSeconds = double(clock.nsecsElapsed()) / 1e9;
    const double records = double(clients) * perClient;
    return {records / ackSeconds, records / postSeconds};
}

// A PBX that ends no line: records per second on one connection, each acknowledged before the
// next is sent.
double unterminatedRun(Service &service, int count)
{
    const qint64 before = service.journalRows();
    QElapsedTimer clock;
    clock.start();
    {
        Pbx pbx(service.port());
        for (int k = 0; k < count; ++k) {
            if (!pbx.send(g_nextCall++, false))
                qFatal("a record without its line end was not acknowledged");
        }
    }
    const double rate = count / (double(clock.nsecsElapsed()) / 1e9);
    if (!service.waitJournal(before + count))
        qFatal("records without their line end were not posted");
    return rate;
}

struct Measured
{
    double posted1 = 0;
    double loop = 0;
};

Measured measure(const QString &label, DbType type, const DbSettings &settings, const QSqlDatabase &db, int seconds)
{
    Service service(type, settings, db);
    // Warm up: the first posting of a stay creates its folio item.
    {
        Pbx pbx(service.port());
        for (int k = 0; k < 20; ++k)
            pbx.send(g_nextCall++);
    }
    service.waitJournal(20);

    Measured result;
    for (const int rate : {10, 100}) {
        const double before = service.referenceCommits();
        const std::vector<double> ms = steadyRun(service, rate, seconds);
        const double loop = (before + service.referenceCommits()) / 2;
        const double commitMs = 1000.0 / loop;
        const double p50 = percentile(ms, 0.50), p99 = percentile(ms, 0.99);
        out() << label << ": arrival to folio at " << rate << " calls/s: median " << fixed(p50, 1) << " ms = " << fixed(p50 / commitMs)
              << " single-row commits, 99th percentile " << fixed(p99, 1) << " ms = " << fixed(p99 / commitMs) << " commits ("
              << qRound(loop) << " commits/s)" << Qt::endl;
    }
    for (const int clients : {1, 4}) {
        const double before = service.referenceCommits();
        const Rates r = clientsRun(service, clients, clients == 1 ? 400 : 150);
        const double loop = (before + service.referenceCommits()) / 2;
        out() << label << ": " << clients << (clients == 1 ? " client: " : " clients: ") << qRound(r.acknowledged) << " acknowledged/s = "
              << fixed(r.acknowledged / loop) << " of the loop, " << qRound(r.posted) << " posted/s = " << fixed(r.posted / loop) << " of the loop ("
              << qRound(loop) << " commits/s)" << Qt::endl;
        if (clients == 1)
            result = {r.posted, loop};
    }
    {
        const double before = service.referenceCommits();
        const double rate = unterminatedRun(service, 60);
        const double loop = (before + service.referenceCommits()) / 2;
        out() << label << ": a PBX that ends no line, one connection: " << fixed(rate, 1) << " records/s = " << fixed(rate / loop)
              << " of the loop (" << qRound(loop) << " commits/s)" << Qt::endl;
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = BenchOption(app.arguments(), "--seconds", 8);
    qputenv("MORVATH_NO_CLOCK_SET", "1");
    Measured sqlite;
    ForEachBenchDatabase([&](DbType type, const DbSettings &settings, const QSqlDatabase &db) {
        if (type == DbType::Sqlite) {
            sqlite = measure(u("SQLite (WAL)"), type, settings, db, seconds);
            return;
        }
        SqlQuery fsync(db, u("SELECT current_setting('fsync')"), u("reading the server's settings"));
        fsync.exec();
        const QString synced = fsync.next() ? fsync.value(0).toString() : u("?");
        const Measured pg = measure(u("PostgreSQL (fsync=") + synced + u(")"), type, settings, db, seconds);
        out() << "PostgreSQL through gathren, 1 client: posted = " << fixed(pg.posted1 / sqlite.posted1) << " of SQLite's ("
              << fixed((pg.posted1 / pg.loop) / (sqlite.posted1 / sqlite.loop)) << " each against its own commit loop)" << Qt::endl;
    });
    return 0;
}
