// No record the PBX handed over is lost: the database stopped in the middle of a stream of
// records, and gathren killed in the middle of one. In every case each acknowledged (or, on
// the serial line, stored) record ends up posted exactly once, in the order it arrived.

#include "GathrenSupport.h"

#include "KeptRecords.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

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

    static PgCluster *s_cluster;
    static QString s_error;
    std::unique_ptr<ScopedEnv> m_env;
    std::unique_ptr<DemoHotel> m_hotel;
};

PgCluster *GathrenOutageTest::s_cluster = nullptr;
QString GathrenOutageTest::s_error;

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
    auto sendRange = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const QByteArray record = demoRecord(i);
            ASSERT_EQ(pbx.send(record), expectedAcknowledgement(record)) << "record " << i << "\n" << s(gathren.output());
            sent << callKey(record);
        }
    };
    sendRange(0, 10);
    stopDatabase();
    sendRange(10, 25); // acknowledged: kept in the spool
    EXPECT_TRUE(gathren.waitForOutput(u("话单暂存到本地"), 5000)) << s(gathren.output());
    startDatabase();
    sendRange(25, 35); // behind the spooled ones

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
            ASSERT_EQ(pbx.send(record), expectedAcknowledgement(record)) << i;
            sent << callKey(record);
        }
        gathren->kill();
    }
    startDatabase();
    EXPECT_EQ(m_hotel->journalRows(), 5);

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
    GathrenProcess gathren(m_hotel->configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitForOutput(u("串口已打开"), 10000)) << s(gathren.output() + gathren.errors());

    QStringList sent;
    auto burst = [&](int i) {
        ASSERT_TRUE(pty.write(demoRecord(i) + "\r\n"));
        sent << QString::fromLatin1(demoRecord(i));
        QThread::msleep(250);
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
            ASSERT_EQ(pbx.send(record), expectedAcknowledgement(record)) << next;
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
        ASSERT_EQ(pbx.send(record), expectedAcknowledgement(record)) << next;
        if (next > 12)
            sent << callKey(record);
    }
    EXPECT_EQ(hotel.journaledCalls(), sent);
    EXPECT_TRUE(hotel.repeatedCalls().isEmpty());
    EXPECT_TRUE(hotel.folioMismatches().isEmpty());
    EXPECT_EQ(gathren->stop(), 0);
}

} // namespace
