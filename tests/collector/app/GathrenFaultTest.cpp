// No record the PBX handed over is lost: the database stopped in the middle of a stream of
// records, and gathren killed in the middle of one. In every case each acknowledged (or, on
// the serial line, stored) record ends up posted exactly once, in the order it arrived.

#include "GathrenSupport.h"

#include "CollectorCore.h"
#include "KeptRecords.h"
#include "db/Database.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// After the server was restarted, the test's own connection has to be opened again.
void reopen(const QSqlDatabase &db)
{
    QSqlDatabase d = db;
    d.close();
    d.open();
}

// One PostgreSQL cluster for the suite, that the tests stop and start under gathren.
class GathrenOutageTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!PgCluster::available())
            return;
        s_cluster = new PgCluster;
        QString error;
        if (!s_cluster->start(&error)) {
            s_error = error;
            delete s_cluster;
            s_cluster = nullptr;
        }
    }

    static void TearDownTestSuite()
    {
        delete s_cluster;
        s_cluster = nullptr;
    }

    void SetUp() override
    {
        if (!s_cluster) {
            if (qEnvironmentVariableIsSet("MORVATH_REQUIRE_PG"))
                FAIL() << "no PostgreSQL cluster of the test's own: " << s(s_error);
            GTEST_SKIP() << "PostgreSQL server programs are not installed";
        }
        m_env = std::make_unique<ScopedEnv>("MORVATH_TEST_PG", s_cluster->address().toLatin1());
        m_hotel = std::make_unique<DemoHotel>(DbType::PostgreSql);
    }

    void TearDown() override
    {
        if (s_cluster) {
            QString ignored;
            s_cluster->thaw(&ignored);
            s_cluster->startServer(&ignored); // running again for the next test
        }
        m_hotel.reset();
        m_env.reset();
    }

    void stopDatabase()
    {
        QString error;
        ASSERT_TRUE(s_cluster->stopServer(&error)) << s(error);
    }

    void startDatabase()
    {
        QString error;
        ASSERT_TRUE(s_cluster->startServer(&error)) << s(error);
        reopen(m_hotel->db());
    }

    void freezeDatabase()
    {
        QString error;
        ASSERT_TRUE(s_cluster->freeze(&error)) << s(error);
    }

    void thawDatabase()
    {
        QString error;
        ASSERT_TRUE(s_cluster->thaw(&error)) << s(error);
    }

    static PgCluster *s_cluster;
    static QString s_error;
    std::unique_ptr<ScopedEnv> m_env;
    std::unique_ptr<DemoHotel> m_hotel;
};

PgCluster *GathrenOutageTest::s_cluster = nullptr;
QString GathrenOutageTest::s_error;

// Every sync gathren makes is written, with the file's name, to syncLog.
void countSyncs(GathrenProcess &gathren, const QString &syncLog)
{
    gathren.setEnv(u("LD_PRELOAD"), QStringLiteral(SYNC_COUNTER_SO));
    gathren.setEnv(u("MORVATH_SYNC_LOG"), syncLog);
    gathren.setEnv(u("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + u(":verify_asan_link_order=0"));
}

// Sends the demo records from..to-1, each once the one before is acknowledged, and adds their
// calls to sent.
void sendRange(PbxClient &pbx, GathrenProcess &gathren, int from, int to, QStringList &sent, int msecs = 10000)
{
    for (int i = from; i < to; ++i) {
        const QByteArray record = demoRecord(i);
        ASSERT_EQ(pbx.send(record, msecs), kDemoAcknowledgement) << "record " << i << "\n" << s(gathren.output());
        sent << callKey(record);
    }
}

qint64 waitingKeptRecords(const QSqlDatabase &db)
{
    return countRows(db, u("Tel_HuaDanError"), {{u("isRetried"), u("n")}});
}

TEST_F(GathrenOutageTest, DatabaseStoppedMidStream)
{
    QTemporaryDir work;
    GathrenProcess gathren(m_hotel->configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(m_hotel->port()));

    QStringList sent;
    sendRange(pbx, gathren, 0, 10, sent);
    stopDatabase();
    sendRange(pbx, gathren, 10, 25, sent); // acknowledged: kept in the spool
    EXPECT_TRUE(gathren.waitForOutput(u("话单暂存到本地"), 5000)) << s(gathren.output());
    startDatabase();
    sendRange(pbx, gathren, 25, 35, sent); // behind the spooled ones

    ASSERT_TRUE(waitUntil([&] { return m_hotel->journalRows() >= 35; }, 30000)) << s(gathren.output());
    EXPECT_TRUE(gathren.waitForOutput(u("暂存话单已全部写入数据库"), 10000));
    EXPECT_EQ(m_hotel->journaledCalls(), sent) << "every record once, in the order it arrived";
    EXPECT_TRUE(m_hotel->repeatedCalls().isEmpty());
    EXPECT_TRUE(m_hotel->folioMismatches().isEmpty()) << s(m_hotel->folioMismatches().join(u"; "));
    // The failure the parser noted for the first record of the outage is not left to be taken
    // again: the spool posted that record itself.
    EXPECT_TRUE(waitUntil([&] { return waitingKeptRecords(m_hotel->db()) == 0; }, 10000));
    EXPECT_EQ(gathren.stop(), 0);
}

TEST_F(GathrenOutageTest, KilledWhileTheDatabaseIsAway)
{
    QTemporaryDir work;
    auto gathren = std::make_unique<GathrenProcess>(m_hotel->configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());
    QStringList sent;
    {
        PbxClient pbx;
        ASSERT_TRUE(pbx.connectTo(m_hotel->port()));
        for (int i = 0; i < 20; ++i) {
            if (i == 5)
                stopDatabase();
            const QByteArray record = demoRecord(i);
            ASSERT_EQ(pbx.send(record), kDemoAcknowledgement) << i;
            sent << callKey(record);
        }
        gathren->kill();
    }
    startDatabase();
    // Posting follows the acknowledgement: what was not posted before the kill is in the spool.
    EXPECT_LE(m_hotel->journalRows(), 5);

    gathren = std::make_unique<GathrenProcess>(m_hotel->configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitForOutput(u("暂存话单已全部写入数据库"), 30000)) << s(gathren->output() + gathren->errors());
    EXPECT_EQ(m_hotel->journaledCalls(), sent);
    EXPECT_TRUE(m_hotel->folioMismatches().isEmpty());
    EXPECT_EQ(waitingKeptRecords(m_hotel->db()), 0);
    EXPECT_EQ(gathren->stop(), 0);
}

TEST_F(GathrenOutageTest, SerialRecordsWhileTheDatabaseIsAwayAreStoredInOrderLater)
{
    QTemporaryDir work;
    PtyPair pty(work.path());
    QString error;
    ASSERT_TRUE(pty.start(&error)) << s(error);
    m_hotel->setConfig({{u("ComNumber"), u("COM4")}, {u("ListenPort"), 0}});
    m_hotel->mapPort(u("COM4"), pty.servicePath());
    m_hotel->setIni("Report", "isDebugMode", "y"); // every receive event logged
    GathrenProcess gathren(m_hotel->configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitForOutput(u("串口已打开"), 10000)) << s(gathren.output() + gathren.errors());

    QStringList sent;
    auto burst = [&](int i) {
        ASSERT_TRUE(sendBurst(pty, gathren, demoRecord(i) + "\r\n")) << s(gathren.output());
        sent << QString::fromLatin1(demoRecord(i));
    };
    burst(0);
    ASSERT_TRUE(waitUntil([&] { return m_hotel->journalRows() == 1; }, 10000)) << s(gathren.output());
    stopDatabase();
    for (int i = 1; i < 6; ++i)
        burst(i);
    ASSERT_TRUE(gathren.waitForOutput(u("话单暂存到本地"), 5000)) << s(gathren.output());
    startDatabase();
    burst(6);
    ASSERT_TRUE(waitUntil([&] { return m_hotel->journalRows() == 7; }, 30000)) << s(gathren.output());

    SqlQuery q(m_hotel->db(), u("SELECT Command FROM Tel_YsHuaDanTask ORDER BY OpLsh"), u("listing"));
    q.exec();
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString();
    EXPECT_EQ(stored, sent);
    EXPECT_TRUE(m_hotel->repeatedCalls().isEmpty());
    EXPECT_EQ(gathren.stop(), 0);
}

// A server that hangs (every process stopped) holds up neither receiving nor acknowledging:
// the records wait in the spool and are posted once the server answers again.
TEST_F(GathrenOutageTest, FrozenServerHoldsUpNeitherReceivingNorAcknowledging)
{
    QTemporaryDir work;
    GathrenProcess gathren(m_hotel->configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(m_hotel->port()));
    QStringList acknowledged;
    // Each record is answered within 5 s, also while the database does not answer (it would
    // never be, were the answer waiting for it).
    sendRange(pbx, gathren, 0, 5, acknowledged, 5000);
    ASSERT_TRUE(m_hotel->waitJournal(5)) << s(gathren.output());
    freezeDatabase();
    sendRange(pbx, gathren, 5, 25, acknowledged, 5000);
    thawDatabase();
    sendRange(pbx, gathren, 25, 30, acknowledged, 5000);
    ASSERT_TRUE(m_hotel->waitJournal(30, 30000)) << s(gathren.output());
    EXPECT_EQ(m_hotel->journaledCalls(), acknowledged) << "every acknowledged record once, in order";
    EXPECT_TRUE(m_hotel->folioMismatches().isEmpty());
    EXPECT_EQ(waitingKeptRecords(m_hotel->db()), 0);
    EXPECT_EQ(gathren.stop(), 0);
}

// A wait on a server that does not answer, longer than DbWaitSeconds, is in the log while it
// lasts (whatever the server does with its own time-outs), and its end once it answers again.
TEST_F(GathrenOutageTest, WaitLongerThanDbWaitSecondsIsLoggedWhileItLasts)
{
    m_hotel->setIni("Gathren", "DbWaitSeconds", "2");
    QTemporaryDir work;
    GathrenProcess gathren(m_hotel->configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(m_hotel->port()));
    QStringList acknowledged;
    sendRange(pbx, gathren, 0, 2, acknowledged, 5000);
    ASSERT_TRUE(m_hotel->waitJournal(2)) << s(gathren.output());
    freezeDatabase();
    sendRange(pbx, gathren, 2, 4, acknowledged, 5000);
    EXPECT_TRUE(gathren.waitForOutput(u("无响应(DbWaitSeconds=2)"), 15000)) << s(gathren.output());
    thawDatabase();
    ASSERT_TRUE(m_hotel->waitJournal(4, 30000)) << s(gathren.output());
    EXPECT_TRUE(gathren.waitForOutput(u("数据库已响应"), 5000)) << s(gathren.output());
    EXPECT_EQ(m_hotel->journaledCalls(), acknowledged);
    EXPECT_EQ(gathren.stop(), 0);
}

namespace {

qint64 linesEndingWith(const QString &path, const QString &suffix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 n = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        n += QString::fromLocal8Bit(line).endsWith(suffix) ? 1 : 0;
    return n;
}

bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return QFileInfo::exists(path) && (QFileInfo(path).permissions() & others) == 0;
}

} // namespace

// Another program holds SQLite's write lock for longer than gathren waits for it. Records are
// acknowledged meanwhile; none is parked as a failure; a record parked so by an earlier run is
// taken again by the service; after the connection was opened afresh every commit is still
// synced; and the database and its journal files are readable by their owner only.
TEST(GathrenLockedDatabase, AcknowledgesWhileLockedParksNothingAndStaysDurable)
{
    DemoHotel hotel(DbType::Sqlite);
    hotel.setIni("Gathren", "DbWaitSeconds", "1");
    const QString dbPath = hotel.db().databaseName();
    // Parked while the database was locked, by a collector that kept such records.
    const QByteArray parked = demoRecord(90);
    KeptRecords(hotel.db()).keep(QString::fromLatin1(parked), CollectorCore::unavailableReasonPrefix() + u("database is locked"),
                                 RecordSource::Tcp, QDateTime::currentDateTime());
    QStringList journaled{callKey(parked)};

    QTemporaryDir work;
    const QString syncLog = QDir(work.path()).filePath(u("syncs"));
    GathrenProcess gathren(hotel.configDir(), work.path());
    countSyncs(gathren, syncLog);
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    ASSERT_TRUE(hotel.waitJournal(1)) << "the parked record is posted by the service itself\n" << s(gathren.output());

    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(hotel.port()));
    // Each record is answered within 5 s, also while the database does not answer (it would
    // never be, were the answer waiting for it).
    sendRange(pbx, gathren, 0, 3, journaled, 5000);
    ASSERT_TRUE(hotel.waitJournal(4)) << s(gathren.output());
    {
        SqlQuery lock(hotel.db(), u("holding the write lock"));
        lock.execDirect(u("BEGIN EXCLUSIVE"));
        sendRange(pbx, gathren, 3, 10, journaled, 5000);
        EXPECT_TRUE(gathren.waitForOutput(u("数据库无法写入"), 10000));
        sendRange(pbx, gathren, 10, 12, journaled, 5000);
        lock.execDirect(u("COMMIT"));
    }
    ASSERT_TRUE(hotel.waitJournal(13, 30000)) << s(gathren.output());
    ASSERT_TRUE(gathren.waitForOutput(u("暂存话单已全部写入数据库"), 10000));

    QFile::remove(syncLog);
    sendRange(pbx, gathren, 12, 32, journaled, 5000);
    ASSERT_TRUE(hotel.waitJournal(33)) << s(gathren.output());
    EXPECT_GE(linesEndingWith(syncLog, QFileInfo(dbPath).fileName() + u("-wal")), 20) << "a sync for every commit";

    EXPECT_EQ(hotel.journaledCalls(), journaled);
    EXPECT_TRUE(hotel.repeatedCalls().isEmpty());
    EXPECT_TRUE(hotel.folioMismatches().isEmpty());
    EXPECT_EQ(waitingKeptRecords(hotel.db()), 0) << "nothing parked in Tel_HuaDanError";
    for (const QString &suffix : {u(""), u("-wal"), u("-shm")})
        EXPECT_TRUE(ownerOnly(dbPath + suffix)) << s(dbPath + suffix);
    EXPECT_EQ(gathren.stop(), 0);
}

// Records that arrive together are synced to the spool together: twelve records in one write,
// one sync (two should the connection split them), and every one answered after it.
TEST(GathrenSpool, RecordsArrivingTogetherShareOneSync)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    const QString syncLog = QDir(work.path()).filePath(u("syncs"));
    GathrenProcess gathren(hotel.configDir(), work.path());
    countSyncs(gathren, syncLog);
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    QFile::remove(syncLog); // the spool's opening syncs too

    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(hotel.port()));
    QByteArray burst;
    QByteArray expected;
    QStringList sent;
    for (int i = 0; i < 12; ++i) {
        burst += demoRecord(i) + "\r\n";
        expected += kDemoAcknowledgement;
        sent << callKey(demoRecord(i));
    }
    ASSERT_TRUE(pbx.write(burst));
    ASSERT_EQ(pbx.readFor(expected.size(), 10000), expected);
    const qint64 syncs = linesEndingWith(syncLog, u("/gathren.spool"));
    EXPECT_GE(syncs, 1);
    EXPECT_LE(syncs, 2);
    ASSERT_TRUE(hotel.waitJournal(12)) << s(gathren.output());
    EXPECT_EQ(hotel.journaledCalls(), sent);
    EXPECT_EQ(gathren.stop(), 0);
}

// A record the spool cannot keep (its disk full) is not acknowledged: the PBX, unanswered,
// sends it again, and once the spool takes it the record is answered and posted, once.
TEST(GathrenSpool, ARecordTheSpoolCannotKeepIsNotAcknowledged)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    const QString full = QDir(work.path()).filePath(u("spool-full"));
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.setEnv(u("LD_PRELOAD"), QStringLiteral(SPOOL_FULL_SO));
    gathren.setEnv(u("MORVATH_SPOOL_FULL"), full);
    gathren.setEnv(u("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + u(":verify_asan_link_order=0"));
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());

    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(hotel.port()));
    ASSERT_EQ(pbx.send(demoRecord(0) + "\r\n"), kDemoAcknowledgement);

    QFile flag(full);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    const QByteArray record = demoRecord(1) + "\r\n";
    ASSERT_TRUE(pbx.write(record));
    ASSERT_TRUE(gathren.waitForOutput(u("话单暂存失败"), 10000)) << s(gathren.output());
    ASSERT_TRUE(QFile::remove(full));

    EXPECT_EQ(pbx.send(record), kDemoAcknowledgement);
    ASSERT_TRUE(hotel.waitJournal(2)) << s(gathren.output());
    EXPECT_EQ(hotel.journaledCalls(), (QStringList{u("8201 2024-05-14 09:30:05"), u("8202 2024-05-14 09:31:42")}));
    EXPECT_EQ(gathren.stop(), 0);
    // Everything the PBX heard on the connection: one answer for each record kept, none for the
    // sending the spool refused.
    pbx.socket().waitForDisconnected(5000);
    EXPECT_EQ(pbx.socket().readAll(), QByteArray());
}

// Two records in one read are two records; a piece whose connection closes before its line
// end is kept, not posted, and the PBX's full resend is posted with its right figures.
TEST(GathrenTcpFraming, RecordsSharingAReadAndAPieceCutOffByItsConnection)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    QStringList acknowledged;
    const QByteArray cut = demoRecord(3);
    {
        PbxClient pbx;
        ASSERT_TRUE(pbx.connectTo(hotel.port()));
        const QByteArray first = demoRecord(0);
        const QByteArray second = demoRecord(1);
        ASSERT_TRUE(pbx.write(first + "\r\n" + second + "\r\n"));
        EXPECT_EQ(pbx.readFor(26, 5000), kDemoAcknowledgement + kDemoAcknowledgement);
        acknowledged << callKey(first) << callKey(second);
        const QByteArray third = demoRecord(2);
        EXPECT_EQ(pbx.send(third + "\r\n"), kDemoAcknowledgement);
        acknowledged << callKey(third);
        // The connection drops two characters before the record's end.
        ASSERT_TRUE(pbx.write(cut.left(cut.size() - 2)));
        EXPECT_TRUE(pbx.readFor(1, 300).isEmpty());
        pbx.socket().disconnectFromHost();
    }
    EXPECT_TRUE(gathren.waitForOutput(CollectorCore::incompleteReason(), 5000)) << s(gathren.output());
    // An IPv4 peer of the dual-stack listener is named.
    const QRegularExpression named(u("客户端(\\S+)已经连接!"));
    EXPECT_TRUE(named.match(gathren.output()).hasMatch()) << s(gathren.output());

    PbxClient resend;
    ASSERT_TRUE(resend.connectTo(hotel.port()));
    EXPECT_EQ(resend.send(cut + "\r\n"), kDemoAcknowledgement);
    acknowledged << callKey(cut);
    ASSERT_TRUE(hotel.waitJournal(4)) << s(gathren.output());
    EXPECT_EQ(hotel.journaledCalls(), acknowledged);
    const int seconds = 30 + (3 * 37) % 571;
    EXPECT_EQ(countRows(hotel.db(), u("Tel_LsHuaDan"), {{u("FenJHaoM"), u("8204")}, {u("TongHTimeS"), seconds}}), 1);
    EXPECT_EQ(countRows(hotel.db(), u("Tel_HuaDanError"), {{u("Reason"), CollectorCore::incompleteReason()}}), 1);
    EXPECT_EQ(gathren.stop(), 0);
}

class GathrenSerialFaultTest : public testing::Test
{
protected:
    void startOn(DbType type, int stopBitsIndex)
    {
        m_hotel = std::make_unique<DemoHotel>(type);
        m_pty = std::make_unique<PtyPair>(m_work.path());
        QString error;
        ASSERT_TRUE(m_pty->start(&error)) << s(error);
        m_hotel->setConfig({{u("ComNumber"), u("COM4")}, {u("ListenPort"), 0}, {u("TingZWei"), stopBitsIndex}, {u("ComReceiveCs"), 1}});
        m_hotel->mapPort(u("COM4"), m_pty->servicePath());
        m_hotel->setIni("Report", "isDebugMode", "y"); // every receive event logged
        m_gathren = std::make_unique<GathrenProcess>(m_hotel->configDir(), m_work.path());
        m_gathren->start();
        ASSERT_TRUE(m_gathren->waitForOutput(u("串口已打开"), 10000)) << s(m_gathren->output() + m_gathren->errors());
    }

    void burst(const QByteArray &bytes) { ASSERT_TRUE(sendBurst(*m_pty, *m_gathren, bytes)) << s(m_gathren->output()); }

    QTemporaryDir m_work;
    std::unique_ptr<DemoHotel> m_hotel;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<GathrenProcess> m_gathren;
};

// 1.5 stop bits open (as 2); two lines in one burst are two records; a line that goes away is
// opened again and what is sent afterwards is posted.
TEST_F(GathrenSerialFaultTest, LineOfOneAndAHalfStopBitsThatGoesAwayAndComesBack)
{
    startOn(DbType::Sqlite, 1);
    EXPECT_TRUE(m_gathren->waitForOutput(u("按2位停止位打开"), 1000)) << s(m_gathren->output());
    burst(demoRecord(0) + "\r\n" + demoRecord(1) + "\r\n");
    ASSERT_TRUE(m_hotel->waitJournal(2)) << s(m_gathren->output());

    m_pty->stop();
    ASSERT_TRUE(m_gathren->waitForOutput(u("串口断开"), 5000)) << s(m_gathren->output());
    QString error;
    ASSERT_TRUE(m_pty->start(&error)) << s(error);
    ASSERT_TRUE(m_gathren->waitForOutput(u("串口已恢复"), 12000)) << s(m_gathren->output());
    burst(demoRecord(2) + "\r\n");
    ASSERT_TRUE(m_hotel->waitJournal(3)) << s(m_gathren->output());
    EXPECT_EQ(m_hotel->journaledCalls(), (QStringList{callKey(demoRecord(0)), callKey(demoRecord(1)), callKey(demoRecord(2))}));
    EXPECT_EQ(m_hotel->rawRows(), 3);
    EXPECT_EQ(m_gathren->stop(), 0);
}

// A NUL byte, which PostgreSQL cannot store in a text: the record is kept in a form it can,
// and the records behind it are stored and posted.
TEST_F(GathrenSerialFaultTest, RecordTheDatabaseRefusesIsKeptAndTheLineGoesOn)
{
    if (!qEnvironmentVariableIsSet("MORVATH_TEST_PG"))
        GTEST_SKIP() << "needs MORVATH_TEST_PG";
    startOn(DbType::PostgreSql, 0);
    QByteArray refused = demoRecord(1);
    refused[4] = '\0';
    burst(demoRecord(0) + "\r\n");
    burst(refused + "\r\n");
    burst(demoRecord(2) + "\r\n");
    ASSERT_TRUE(m_hotel->waitJournal(2)) << s(m_gathren->output());
    EXPECT_TRUE(m_gathren->waitForOutput(u("数据库拒收话单"), 5000));
    EXPECT_EQ(m_hotel->journaledCalls(), (QStringList{callKey(demoRecord(0)), callKey(demoRecord(2))}));
    SqlQuery kept(m_hotel->db(), u("SELECT Command, Source FROM Tel_HuaDanError"), u("listing"));
    kept.exec();
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(kept.value(0).toString(), QString::fromLatin1(demoRecord(1)).replace(4, 1, u("\\x00")));
    EXPECT_EQ(kept.value(1).toString(), u("serial"));
    EXPECT_FALSE(kept.next());
    EXPECT_EQ(m_hotel->rawRows(), 2);
    EXPECT_EQ(m_gathren->stop(), 0);
}

namespace {

// gathren run as the user nobody, headless, until it ends by itself.
QString runAsNobody(const QString &configDir, const QString &lockDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u("MORVATH_LOCK_DIR"), lockDir);
    p.setProcessEnvironment(env);
    p.start(u("setpriv"), {u("--reuid=65534"), u("--regid=65534"), u("--clear-groups"), u("--"), QStringLiteral(GATHREN_EXE),
                           u("--headless"), u("--config-dir"), configDir});
    if (!p.waitForFinished(20000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardError());
}

} // namespace

// Root's gathren was killed and left its lock file, which another user cannot remove or
// write: it blocks no start of that user's gathren. A lock that cannot be made at all is
// reported as that, not as a running copy.
TEST(GathrenLock, LockFileOfAnotherUserLeftBehindBlocksNoStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two users needs root";
    QTemporaryDir base;
    QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString config = base.filePath(u("config"));
    const QString lockDir = base.filePath(u("lock"));
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QDir().mkpath(lockDir));
    // A database that is not there: the start ends at the connection, past the lock.
    QFile ini(QDir(config).filePath(u("Morvath.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Morvath]\r\ndbtype=sqlite\r\ndbname=" + QByteArray("missing.db").toBase64() + "\r\n");
    ini.close();
    ::chmod(QFile::encodeName(config).constData(), 0755);
    ::chmod(QFile::encodeName(ini.fileName()).constData(), 0644);
    ::chmod(QFile::encodeName(lockDir).constData(), 01777);
    QFile lock(QDir(lockDir).filePath(u("HuanDanCaiJiServer.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("4194000\ngathren\n");
    lock.close();
    ::chmod(QFile::encodeName(lock.fileName()).constData(), 0644);

    QString errors = runAsNobody(config, lockDir);
    EXPECT_FALSE(errors.contains(u("程序运行中"))) << s(errors);
    EXPECT_TRUE(errors.contains(u("does not exist"))) << s(errors);

    // No lock file, and a directory the user cannot write.
    ASSERT_TRUE(lock.remove());
    ::chmod(QFile::encodeName(lockDir).constData(), 0755);
    errors = runAsNobody(config, lockDir);
    EXPECT_TRUE(errors.contains(u("无法建立单实例锁"))) << s(errors);
    EXPECT_FALSE(errors.contains(u("程序运行中"))) << s(errors);
}

// Killed with SIGKILL while a record is on its way: the PBX sends what was not acknowledged
// again once gathren is back, and nothing is posted twice.
TEST(GathrenKill, KilledMidStreamAndStartedAgain)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    auto gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());

    QStringList sent;
    int next = 0;
    {
        PbxClient pbx;
        ASSERT_TRUE(pbx.connectTo(hotel.port()));
        for (; next < 12; ++next) {
            const QByteArray record = demoRecord(next);
            ASSERT_EQ(pbx.send(record), kDemoAcknowledgement) << next;
            sent << callKey(record);
        }
        // The next record goes out and gathren dies before (or after) it has answered.
        ASSERT_TRUE(pbx.write(demoRecord(next)));
        gathren->kill();
        sent << callKey(demoRecord(next));
    }

    gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());
    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(hotel.port()));
    // The record that was not acknowledged is sent again, then the stream goes on.
    for (; next < 25; ++next) {
        const QByteArray record = demoRecord(next);
        ASSERT_EQ(pbx.send(record), kDemoAcknowledgement) << next;
        if (next > 12)
            sent << callKey(record);
    }
    EXPECT_TRUE(hotel.waitJournal(sent.size()));
    EXPECT_EQ(hotel.journaledCalls(), sent);
    EXPECT_TRUE(hotel.repeatedCalls().isEmpty());
    EXPECT_TRUE(hotel.folioMismatches().isEmpty());
    EXPECT_EQ(gathren->stop(), 0);
}

// Killed with SIGKILL while a group of records is in its transaction: another program holds
// the stay of one of them, so the group waits in the middle with the records before it
// written and not committed. After the restart every acknowledged record is posted exactly
// once, from the spool, and the folios agree with the journal.
TEST(GathrenKill, KilledWhileAGroupIsBeingCommitted)
{
    if (!qEnvironmentVariableIsSet("MORVATH_TEST_PG"))
        GTEST_SKIP() << "needs MORVATH_TEST_PG";
    DemoHotel hotel(DbType::PostgreSql);
    QTemporaryDir work;
    auto gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());

    // Room 203 (extension 8203, records 2, 12, 22 ...) is held by the front desk.
    const auto closeFrontDesk = qScopeGuard([] { Database::close(u("front-desk")); });
    QSqlDatabase frontDesk = hotel.testDb().openAnother(u("front-desk"));
    ASSERT_TRUE(frontDesk.transaction());
    SqlQuery(frontDesk, u("SELECT KTSN FROM KF_OpenRoom WHERE RoomID = '203' FOR UPDATE"), u("holding a stay")).exec();

    // Four connections send their records at once, without waiting for the answers.
    constexpr int kClients = 4;
    constexpr int kEach = 8;
    QStringList acknowledged;
    {
        std::vector<std::unique_ptr<PbxClient>> pbx;
        for (int c = 0; c < kClients; ++c) {
            pbx.push_back(std::make_unique<PbxClient>());
            ASSERT_TRUE(pbx.back()->connectTo(hotel.port()));
        }
        for (int k = 0; k < kEach; ++k) {
            for (int c = 0; c < kClients; ++c)
                ASSERT_TRUE(pbx[std::size_t(c)]->write(demoRecord(c + kClients * k) + "\r\n"));
        }
        for (int c = 0; c < kClients; ++c) {
            QByteArray expected;
            for (int k = 0; k < kEach; ++k)
                expected += kDemoAcknowledgement;
            ASSERT_EQ(pbx[std::size_t(c)]->readFor(expected.size(), 10000), expected) << "client " << c << "\n" << s(gathren->output());
            for (int k = 0; k < kEach; ++k)
                acknowledged << callKey(demoRecord(c + kClients * k));
        }
        // The posting side waits for the stay in the middle of its group: killed now.
        ASSERT_TRUE(waitUntil(
            [&] {
                SqlQuery q(hotel.db(), u("SELECT COUNT(*) FROM pg_locks WHERE NOT granted"), u("test"));
                q.exec();
                return q.next() && q.value(0).toLongLong() > 0;
            },
            10000))
            << s(gathren->output());
        gathren->kill();
    }
    frontDesk.rollback();
    EXPECT_LT(hotel.journalRows(), kClients * kEach) << "the group in hand was not committed";

    gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());
    ASSERT_TRUE(hotel.waitJournal(kClients * kEach)) << s(gathren->output());
    ASSERT_TRUE(gathren->waitForOutput(u("暂存话单已全部写入数据库"), 10000)) << s(gathren->output());
    QStringList journaled = hotel.journaledCalls();
    journaled.sort();
    acknowledged.sort();
    EXPECT_EQ(journaled, acknowledged);
    EXPECT_TRUE(hotel.repeatedCalls().isEmpty());
    EXPECT_TRUE(hotel.folioMismatches().isEmpty());
    EXPECT_EQ(countRows(hotel.db(), u("Tel_HuaDanError")), 0);
    EXPECT_EQ(gathren->stop(), 0);
}

} // namespace
