/*
 * Test helpers that run the collector program (gathren) against a demo hotel database and drive it
 * from outside. DemoHotel builds the database, writes the PBX configuration and Morvath.ini, and
 * reads the journal back for checks. GathrenProcess starts the program headless and gathers its
 * output into buffers that every wait and count method refills before it looks. PbxClient and
 * sendBurst feed it records over TCP or a pseudo-terminal. PgCluster runs a private PostgreSQL
 * server that a test can stop, restart or freeze while gathren is running.
 */
#include "GathrenSupport.h"

#include "DemoData.h"
#include "Gbk.h"
#include "IniFile.h"
#include "Installation.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : m_name(name)
{
    // Remembers whether the variable was set at all, so the destructor can unset a variable that
    // was absent rather than set it to an empty value.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name, *m_old);
    else
        qunsetenv(m_name);
}

quint16 freeTcpPort()
{
    // Port 0 lets the system pick a free port. The server closes when it goes out of scope, so the
    // returned number is free but not held, and it is 0 if listen failed.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QByteArray demoRecord(int i)
{
    // Worked example for i = 1: the start is 09:30:05 + 97 s = 09:31:42, the duration is 30 + 37 =
    // 67 s, written as 00:01:07, and the extension is 8202. At i = 10 the extension wraps back to
    // 8201.
    const QDateTime start = QDateTime(QDate(2024, 5, 14), QTime(9, 30, 5)).addSecs(qint64(i) * 97);
    const int seconds = 30 + (i * 37) % 571;
    // The number is padded to 14 characters and the date follows it with no separator. That puts
    // the extension at characters 0 to 3, the date at 19 to 28, the time at 30 to 37 and the
    // duration at 39 to 46, which are the offsets callKey relies on.
    const QString text = QStringLiteral("%1 %2%3 %4:%5:%6")
                             .arg(8201 + i % 10)
                             .arg(QStringLiteral("02087654321").leftJustified(14, QLatin1Char(' ')))
                             .arg(start.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text.toLatin1();
}

QString callKey(const QByteArray &record)
{
    const QString text = QString::fromLatin1(record);
    // For i = 0 this gives "8201 2024-05-14 09:30:05", with the date's slashes turned into dashes.
    return text.left(4) + QLatin1Char(' ') + text.mid(19, 10).replace(QLatin1Char('/'), QLatin1Char('-')) + QLatin1Char(' ')
           + text.mid(30, 8);
}

DemoHotel::DemoHotel(DbType type)
    : m_db(std::make_unique<TestDb>(type))
{
    // Installation rows and demo data go in first, so the Tel_Config row that setConfig updates
    // already exists.
    addInstallationRows(db());
    addDemoData(db());
    m_port = freeTcpPort();
    setConfig({{QStringLiteral("ListenPort"), int(m_port)}});
}

void DemoHotel::setConfig(const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        // The column names are the test's own constants.
        SqlQuery(db(), QStringLiteral("UPDATE Tel_Config SET %1 = :v").arg(it.key()), QStringLiteral("configuring the PBX"))
            .bind(QStringLiteral(":v"), it.value())
            .exec();
    }
}

void DemoHotel::mapPort(const QString &portName, const QString &device)
{
    // Each call loads the whole file, sets one key and writes it back. The device path goes
    // through QFile::encodeName to get the local file-name encoding.
    const QString path = QDir(configDir()).filePath(QStringLiteral("Morvath.ini"));
    IniFile ini = IniFile::load(path);
    ini.setValue("Ports", portName.toLatin1(), QFile::encodeName(device));
    ini.save(path);
}

qint64 DemoHotel::journalRows() const
{
    SqlQuery q(db(), QStringLiteral("SELECT COUNT(*) FROM Tel_LsHuaDan"), QStringLiteral("counting"));
    // COUNT(*) always yields exactly one row, so the result of next() is not checked.
    q.exec().next();
    return q.value(0).toLongLong();
}

bool DemoHotel::waitJournal(qint64 n, int msecs) const
{
    // Polls the count through waitUntil until it reaches n or msecs pass.
    return waitUntil([&] { return journalRows() >= n; }, msecs);
}

void DemoHotel::setIni(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const QString path = QDir(configDir()).filePath(QStringLiteral("Morvath.ini"));
    IniFile ini = IniFile::load(path);
    ini.setValue(section, key, value);
    ini.save(path);
}

QStringList DemoHotel::repeatedCalls() const
{
    SqlQuery q(db(),
               QStringLiteral("SELECT FenJHaoM, TongHDate, TongHTime, COUNT(*) FROM Tel_LsHuaDan GROUP BY FenJHaoM, TongHDate, TongHTime "
                              "HAVING COUNT(*) > 1"),
               QStringLiteral("checking"));
    q.exec();
    QStringList out;
    // Each entry reads "extension date time xN", for example with N = 2 when a call was posted
    // twice.
    while (q.next())
        out << QStringLiteral("%1 %2 %3 x%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
    return out;
}

QStringList DemoHotel::journaledCalls() const
{
    SqlQuery q(db(), QStringLiteral("SELECT FenJHaoM, TongHDate, TongHTime FROM Tel_LsHuaDan ORDER BY HuaDId"), QStringLiteral("listing"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return out;
}

QStringList DemoHotel::folioMismatches() const
{
    SqlQuery q(db(),
               QStringLiteral("SELECT j.KTSN, j.total, i.XiaoFeiE FROM (SELECT KTSN, SUM(ZongJinE) AS total FROM Tel_LsHuaDan "
                              "WHERE KTSN <> '' GROUP BY KTSN) j LEFT JOIN KF_OPenItem i ON i.KTSN = j.KTSN AND i.KeMuID = 'TL'"),
               QStringLiteral("checking the folios"));
    q.exec();
    QStringList out;
    while (q.next()) {
        const double journal = q.value(1).toDouble();
        const double folio = q.value(2).toDouble();
        // A stay with no telephone item gets a null folio and is always reported. Otherwise a
        // half-cent tolerance absorbs rounding: a journal total of 12.30 against a folio of 12.304
        // passes.
        if (q.value(2).isNull() || std::abs(journal - folio) > 0.005)
            out << QStringLiteral("%1: journal %2, folio %3").arg(q.value(0).toString()).arg(journal).arg(q.value(2).toString());
    }
    return out;
}

qint64 DemoHotel::rawRows() const
{
    SqlQuery q(db(), QStringLiteral("SELECT COUNT(*) FROM Tel_YsHuaDanTask"), QStringLiteral("counting"));
    q.exec().next();
    return q.value(0).toLongLong();
}

GathrenProcess::GathrenProcess(const QString &configDir, const QString &workDir)
    : m_configDir(configDir)
    , m_workDir(workDir)
{
    ensureApp();
    // The lock directory is created before the program starts, and its path is handed to the
    // program through the environment.
    QDir().mkpath(lockDir());
    m_process.setProgram(QStringLiteral(GATHREN_EXE));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORVATH_LOCK_DIR"), lockDir());
    env.insert(QStringLiteral("MORVATH_NO_CLOCK_SET"), QStringLiteral("1"));
    // Removing the display variables keeps the child from reaching a display even when the test
    // runs in a desktop session.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(env);
    // These signals fire only while Qt processes events, so every wait below also calls collect
    // itself.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { collect(); });
}

GathrenProcess::~GathrenProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Kills a still-running program so that it cannot outlive the test and keep its port or
        // lock.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString GathrenProcess::spoolDir() const
{
    return QDir(m_workDir).filePath(QStringLiteral("spool"));
}

QString GathrenProcess::lockDir() const
{
    return QDir(m_workDir).filePath(QStringLiteral("lock"));
}

void GathrenProcess::setEnv(const QString &name, const QString &value)
{
    // QProcess reads the environment only when it starts, so this change affects the next start,
    // not a program already running.
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

void GathrenProcess::start(const QStringList &extraArgs)
{
    // Clearing the buffers makes counts and waits refer to this run only. A failed start is not
    // reported here; running() and the waits show it.
    m_output.clear();
    m_errors.clear();
    m_process.setArguments(QStringList{QStringLiteral("--headless"), QStringLiteral("--config-dir"), m_configDir, QStringLiteral("--spool-dir"),
                                       spoolDir()}
                           + extraArgs);
    m_process.start();
    m_process.waitForStarted(5000);
}

void GathrenProcess::collect()
{
    // Both channels are decoded as UTF-8 and appended, so the buffers hold everything read so far.
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
}

bool GathrenProcess::waitForOutput(const QString &text, int msecs)
{
    return waitUntil(
        [&] {
            collect();
            // An exit ends the wait early. The check after the wait then returns false if the text
            // never came.
            return m_output.contains(text) || m_process.state() == QProcess::NotRunning;
        },
        msecs)
           && m_output.contains(text);
}

bool GathrenProcess::waitForCount(const QString &text, qsizetype n, int msecs)
{
    return waitUntil(
        [&] {
            collect();
            // The count is over all output since start(), so callers that want new occurrences
            // pass the earlier count plus their step, as sendBurst does.
            return m_output.count(text) >= n || m_process.state() == QProcess::NotRunning;
        },
        msecs)
           && m_output.count(text) >= n;
}

qsizetype GathrenProcess::count(const QString &text)
{
    collect();
    return m_output.count(text);
}

bool GathrenProcess::waitListening(int msecs)
{
    // Looks for the line the program prints once its listener is open. It returns false on timeout
    // or if the program exits first.
    return waitForOutput(QString::fromUtf8("等待客户端连接..."), msecs);
}

int GathrenProcess::stop(int signalNumber)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
    if (!m_process.waitForFinished(15000))
        return -1;
    // Reads what the program wrote before it ended, since no event loop ran while waiting.
    collect();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void GathrenProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    m_process.waitForFinished(10000);
    collect();
}

// Returns true at once when the program is not running, and collects output either way.
bool GathrenProcess::waitFinished(int msecs)
{
    const bool done = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(msecs);
    collect();
    return done;
}

bool GathrenProcess::running() const
{
    // A program still in the Starting state counts as not running.
    return m_process.state() == QProcess::Running;
}

QString GathrenProcess::output()
{
    // What the program wrote so far may still be in the pipe: take it all.
    for (int i = 0; i < 20 && m_process.state() == QProcess::Running && m_process.waitForReadyRead(30); ++i)
        collect();
    collect();
    return m_output;
}

QString GathrenProcess::errors()
{
    collect();
    return m_errors;
}

bool PbxClient::connectTo(quint16 port, int msecs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(msecs))
        return false;
    // Turns off Nagle's algorithm so that each small record goes out at once instead of being held
    // to be merged with the next one.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool PbxClient::write(const QByteArray &bytes)
{
    m_socket.write(bytes);
    // waitForBytesWritten can return false when everything was already written, so an empty write
    // buffer also counts as success.
    return m_socket.waitForBytesWritten(5000) || m_socket.bytesToWrite() == 0;
}

QByteArray PbxClient::readFor(qsizetype size, int msecs)
{
    QByteArray got;
    const QDeadlineTimer deadline(msecs);
    while (got.size() < size && !deadline.hasExpired()) {
        // It waits only when nothing is buffered, for the time left on the deadline, kept between
        // 1 ms and 60 s so it fits in an int.
        if (m_socket.bytesAvailable() == 0
            && !m_socket.waitForReadyRead(static_cast<int>(qBound(qint64(1), deadline.remainingTime(), qint64(60000)))))
            break;
        // It reads no more than is still missing, so bytes past size stay in the socket for the
        // next read. The result may be short or empty when the deadline passes.
        got += m_socket.read(size - got.size());
    }
    return got;
}

QByteArray PbxClient::send(const QByteArray &record, int msecs, qsizetype answerSize)
{
    // A failed write returns an empty answer without reading.
    if (!write(record))
        return {};
    return readFor(answerSize, msecs);
}

bool sendBurst(PtyPair &pty, GathrenProcess &gathren, const QByteArray &bytes, int msecs)
{
    // The debug line of a receive event: "... 原始话单：<the bytes received>".
    const QString event = QString::fromUtf8("原始话单：");
    // Takes the count before writing, so the wait needs one new receive event rather than any
    // earlier one.
    const qsizetype before = gathren.count(event);
    return pty.write(bytes) && gathren.waitForCount(event, before + 1, msecs);
}

namespace {

QString postgresBin()
{
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Tries the version directories from the last in name order and returns the first one that has
    // pg_ctl. It returns empty when there is none.
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFileInfo::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

bool runTool(const QString &program, const QStringList &args, QString *error, int msecs = 120000)
{
    QProcess p;
    // The server refuses to run as root; the test server script does the same.
    if (::geteuid() == 0) {
        p.setProgram(QStringLiteral("runuser"));
        p.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args);
    } else {
        p.setProgram(program);
        p.setArguments(args);
    }
    // Merged channels put both stdout and stderr into the error text. A timeout, a crash or a
    // nonzero exit all count as failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForFinished(msecs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

} // namespace

PgCluster::PgCluster()
    : m_bin(postgresBin())
{
}

PgCluster::~PgCluster()
{
    // A positive port means start succeeded. The immediate stop skips a clean shutdown, and its
    // errors are ignored.
    if (m_port > 0) {
        QString ignored;
        pgCtl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")}, &ignored);
    }
}

bool PgCluster::available()
{
    // Both the server programs and the test server script must be present.
    return !postgresBin().isEmpty() && QFileInfo::exists(QStringLiteral(MORVATH_PG_SCRIPT));
}

bool PgCluster::start(QString *error)
{
    // The script makes the cluster and starts it on a free port.
    QProcess p;
    p.start(QStringLiteral(MORVATH_PG_SCRIPT), {QStringLiteral("start"), m_dir.path()});
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        *error = QStringLiteral("pg-test-server.sh: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    m_address = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    m_port = m_address.section(QLatin1Char(':'), 1, 1).toInt();
    return m_port > 0;
}

bool PgCluster::pgCtl(const QStringList &args, QString *error)
{
    // The cluster's data directory is data inside the temporary directory, which the script
    // creates.
    return runTool(m_bin + QStringLiteral("/pg_ctl"), QStringList{QStringLiteral("-D"), m_dir.path() + QStringLiteral("/data")} + args, error);
}

bool PgCluster::stopServer(QString *error)
{
    return pgCtl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}, error);
}

bool PgCluster::startServer(QString *error)
{
    // Restarts on the saved port with the socket in the temporary directory, listening only on
    // 127.0.0.1. It waits up to 60 s for the server to be ready and logs to server.log.
    return pgCtl({QStringLiteral("-l"), m_dir.path() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                  QStringLiteral("60"), QStringLiteral("-o"),
                  QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(m_port).arg(m_dir.path()),
                  QStringLiteral("start")},
                 error);
}

bool PgCluster::signalServer(int signalNumber, QString *error)
{
    QFile pidFile(m_dir.path() + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no postmaster.pid");
        return false;
    }
    // The first line of postmaster.pid holds the server's process id.
    const pid_t postmaster = static_cast<pid_t>(pidFile.readLine().trimmed().toInt());
    if (postmaster <= 0) {
        *error = QStringLiteral("no server process");
        return false;
    }
    // The server and every process it started (the backends among them).
    QList<pid_t> pids{postmaster};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&ok));
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields are taken after the last ')' because the command name in parentheses may itself
        // hold spaces or parentheses. In "123 (postgres) S 100 …" the list starts with "S", so
        // fields[1] is the parent id, 100.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Only direct children of the server are collected.
        if (fields.size() > 1 && fields[1].toInt() == postmaster)
            pids.append(pid);
    }
    for (const pid_t pid : std::as_const(pids))
        ::kill(pid, signalNumber);
    return true;
}

bool PgCluster::freeze(QString *error)
{
    // SIGSTOP cannot be caught, so the server and its children stop answering without closing
    // their connections until thaw sends SIGCONT.
    return signalServer(SIGSTOP, error);
}

bool PgCluster::thaw(QString *error)
{
    return signalServer(SIGCONT, error);
}
