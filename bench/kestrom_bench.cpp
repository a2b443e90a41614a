// Room events per second ("items_per_second") that Kestrom works off when the front desk has
// left a backlog of 10,000 pending rows (after an outage of the service or of its line), on
// SQLite, the line open to a pseudo-terminal whose other end is read as fast as it comes:
//   Backlog/Queued      one poll: read the pending rows, hand every command to the port,
//                       mark every row (what the service's timer does in one tick);
//   Backlog/ToTheLine   the same poll until the last byte has reached the other end;
//   IdlePoll            one poll that finds nothing pending, with 10,000 processed rows.
// Needs socat. Each measured poll is checked: every row marked, every byte received.

#include "ControlPort.h"
#include "ControlTable.h"
#include "RoomCommands.h"

#include "Database.h"
#include "Rows.h"
#include "Schema.h"
#include "SqlQuery.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Setup inserts exactly this many events, and Backlog treats anything other than kRows rows marked
// in one poll as a failure.
constexpr int kRows = 10000;
// Room i of the events is 1000 + (i * 7) % kRooms, and 7 shares no factor with 400, so each of the
// 400 rooms gets 25 of the 10,000 events.
constexpr int kRooms = 400;

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The far end of the line: a thread that reads everything and counts it.
class Drain
{
public:
    // If the open fails, no thread is started and ok() reports false, which Setup turns into its
    // error.
    explicit Drain(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
        // The 50 ms poll timeout bounds how long the destructor's join waits after m_stop is set.
        m_thread = std::thread([this] {
            char buf[65536];
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    const ssize_t n = ::read(m_fd, buf, sizeof buf);
                    if (n > 0)
                        m_bytes += n;
                }
            }
        });
    }
    ~Drain()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    qint64 bytes() const { return m_bytes; }
    // Busy-waits in 200 µs steps. total is an absolute count, so callers add the bytes counted
    // before the poll.
    bool waitFor(qint64 total, int msecs) const
    {
        const QDeadlineTimer deadline(msecs);
        while (m_bytes < total) {
            if (deadline.hasExpired())
                return false;
            QThread::usleep(200);
        }
        return true;
    }

private:
    int m_fd = -1;
    // Both fields are atomic because the reader thread writes them while the benchmark thread
    // reads them.
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_bytes{0};
    std::thread m_thread;
};

// A single instance, built on first use by setup(), is shared by every benchmark. A non-empty
// error makes each of them skip.
struct Setup
{
    QTemporaryDir dir;
    QProcess socat;
    QSqlDatabase db;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<Drain> drain;
    qint64 bytesPerBacklog = 0;
    QString error;

    Setup()
    {
        DbSettings s;
        s.type = DbType::Sqlite;
        s.name = QDir(dir.path()).filePath(u("bench.db"));
        db = Database::open(s, u("bench"), Database::Create::Yes);
        Schema::create(db);
        {
            Transaction tx(db, u("adding the rooms and events"));
            for (int r = 0; r < kRooms; ++r)
                insertRow(db, u("KF_RoomDetail"), {{u("RoomID"), QString::number(1000 + r)}, {u("Phone"), QString::number(8000 + r)}}, u("bench"));
            // A day's mix of events: mostly check-ins, check-outs and wake-up calls.
            static const char *const modes[] = {"KF", "TF", "STX", "KCT", "GCT", "KF", "TF", "STX", "GTX", "DTX"};
            SqlQuery add(db, u("insert into Tel_Control (RoomID, OpMode, EventTime, isChuLi, showorder) values (:room, :op, :t, 'y', :order)"),
                         u("bench"));
            for (int i = 0; i < kRows; ++i) {
                const QString op = u(modes[i % 10]);
                add.bind(u(":room"), QString::number(1000 + (i * 7) % kRooms));
                add.bind(u(":op"), op);
                // Only modes that need a wake time get one. For i = 25 that is "2024-05-15
                // 01:25:00". The others bind an empty string.
                add.bind(u(":t"), RoomCommands::needsWakeTime(op) ? QStringLiteral("2024-05-15 %1:%2:00").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))
                                                                   : QString());
                add.bind(u(":order"), i + 1);
                add.exec();
            }
            tx.commit();
        }
        // The bytes one backlog puts on the line.
        SqlQuery q(db, u("select a.OpMode, a.EventTime, b.Phone from Tel_Control a left join KF_RoomDetail b on a.RoomID = b.RoomID"), u("bench"));
        q.exec();
        while (q.next()) {
            const QString code = RoomCommands::eventCode(q.text(u("OpMode")));
            const QString t = RoomCommands::wakeTimeText(q.value(u("EventTime"))).value_or(QString());
            for (const QString &c : RoomCommands::commandsFor(code, q.text(u("Phone")), t))
                bytesPerBacklog += RoomCommands::toLine(c).size();
        }

        const QString a = QDir(dir.path()).filePath(u("kestrom-bench-a"));
        const QString b = QDir(dir.path()).filePath(u("kestrom-bench-b"));
        // One pseudo-terminal pair: link a becomes the port's device, and link b is read by the
        // drain.
        socat.start(u("socat"), {u("pty,raw,echo=0,link=") + a, u("pty,raw,echo=0,link=") + b});
        const QDeadlineTimer deadline(5000);
        // Waits up to 5 s for both links. If they never appear, Drain cannot open b and error is
        // set.
        while (!(QFileInfo::exists(a) && QFileInfo::exists(b)) && !deadline.hasExpired())
            QThread::msleep(20);
        drain = std::make_unique<Drain>(b);
        if (!drain->ok()) {
            error = u("socat made no pseudo-terminals (is socat installed?)");
            return;
        }
        port = std::make_unique<ControlPort>();
        SerialLine line;
        line.portName = u("COM1");
        line.device = a;
        // An empty string from open means success. Any text here makes every benchmark skip.
        error = port->open(line);
    }

    // The port closes before its far end and socat go. The handle is dropped before
    // Database::close so the named connection is no longer held.
    ~Setup()
    {
        port.reset();
        drain.reset();
        socat.terminate();
        socat.waitForFinished(3000);
        db = QSqlDatabase();
        Database::close(u("bench"));
    }

    // Flips every row at once: true makes all kRows pending, false leaves nothing for a poll to
    // do.
    void setPending(bool pending)
    {
        SqlQuery q(db, u("update Tel_Control set isChuLi = :f"), u("bench"));
        q.bind(u(":f"), pending ? u("n") : u("y"));
        q.exec();
    }

    PollResult poll()
    {
        // Each command goes to the port as a line. The second callback discards whatever text it
        // is given.
        return ControlTable::PollControlTable(
            db, [this](const QString &command) { return port->send(RoomCommands::toLine(command)); }, [](const QString &) {});
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void Backlog(benchmark::State &state, bool toTheLine)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    // The reset and the byte baseline stay outside the timing. The drain counts continuously, so
    // only the difference from before counts.
    for (auto _ : state) {
        state.PauseTiming();
        s.setPending(true);
        const qint64 before = s.drain->bytes();
        state.ResumeTiming();

        const PollResult r = s.poll();
        // Backlog/ToTheLine counts the wait for the port to flush and for the drain to receive the
        // whole backlog.
        if (toTheLine && !(s.port->waitForWritten(60000) && s.drain->waitFor(before + s.bytesPerBacklog, 60000))) {
            state.SkipWithError("the line did not take the commands");
            return;
        }

        state.PauseTiming();
        if (r.marked != kRows || r.interrupted) {
            state.SkipWithError("not every row was worked off");
            return;
        }
        // Backlog/Queued still waits, untimed, so the next iteration does not start with the
        // previous backlog on the line.
        if (!toTheLine && !(s.port->waitForWritten(60000) && s.drain->waitFor(before + s.bytesPerBacklog, 60000))) {
            state.SkipWithError("the line did not take the commands");
            return;
        }
        state.ResumeTiming();
    }
    // Reported per event: 5 iterations give 50,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["bytes_per_backlog"] = static_cast<double>(s.bytesPerBacklog);
}

void BM_Backlog_Queued(benchmark::State &state)
{
    Backlog(state, false);
}

void BM_Backlog_ToTheLine(benchmark::State &state)
{
    Backlog(state, true);
}

void BM_IdlePoll(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    // Set once, outside the loop. A poll that finds no pending rows changes nothing, so every
    // iteration sees the same 10,000 processed rows.
    s.setPending(false);
    for (auto _ : state) {
        const PollResult r = s.poll();
        benchmark::DoNotOptimize(r.rows);
    }
}

// The backlog runs are heavy and involve other threads and waiting, so they use wall-clock time
// and a fixed 5 iterations.
BENCHMARK(BM_Backlog_Queued)->Name("Backlog/Queued")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Backlog_ToTheLine)->Name("Backlog/ToTheLine")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_IdlePoll)->Name("IdlePoll")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library does not recognize ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
