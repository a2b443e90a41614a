// gathren as the hotel runs it: a real process, headless, with the PBX on a TCP connection or
// on a pseudo-terminal serial line.

#include "GathrenSupport.h"

#include "IniFile.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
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

// A PBX end that is closed by the other side reads nothing and ends unconnected.
bool closedByPeer(PbxClient &client, int msecs)
{
    return waitUntil(
        [&] {
            client.socket().waitForReadyRead(20);
            return client.socket().state() == QAbstractSocket::UnconnectedState;
        },
        msecs);
}

class GathrenTcpTest : public testing::TestWithParam<DbType>
{
};

TEST_P(GathrenTcpTest, PostsTheRecordsOfTwoClientsAndAcknowledgesEachOnItsOwnConnection)
{
    DemoHotel hotel(GetParam());
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());

    PbxClient first;
    PbxClient second;
    ASSERT_TRUE(first.connectTo(hotel.port()));
    ASSERT_TRUE(second.connectTo(hotel.port()));
    QStringList calls;
    for (int i = 0; i < 12; ++i) {
        const QByteArray record = demoRecord(i);
        PbxClient &client = i % 3 == 0 ? second : first;
        EXPECT_EQ(client.send(record), kDemoAcknowledgement) << i;
        calls << callKey(record);
    }
    // Nothing was sent to the connection that did not deliver the record.
    EXPECT_TRUE(first.readFor(1, 200).isEmpty());
    EXPECT_TRUE(second.readFor(1, 50).isEmpty());

    EXPECT_TRUE(hotel.waitJournal(calls.size()));
    EXPECT_EQ(hotel.journaledCalls(), calls);
    EXPECT_TRUE(hotel.repeatedCalls().isEmpty()) << s(hotel.repeatedCalls().join(u"; "));
    EXPECT_TRUE(hotel.folioMismatches().isEmpty()) << s(hotel.folioMismatches().join(u"; "));
    // TCP records do not pass through the raw-record table.
    EXPECT_EQ(hotel.rawRows(), 0);

    EXPECT_TRUE(gathren.waitForCount(u("写入成功"), 12, 5000));
    const QString out = gathren.output();
    EXPECT_EQ(out.count(u("客户端正在连接...")), 2);
    EXPECT_EQ(out.count(u("已经连接!")), 2);
    // The text as received, then the parser's lines.
    EXPECT_TRUE(out.contains(QString::fromLatin1(demoRecord(0)) + QLatin1Char('\n'))) << "the text as received is logged";

    first.socket().disconnectFromHost();
    EXPECT_TRUE(gathren.waitForOutput(u("已经断开!"), 5000));
    EXPECT_EQ(gathren.stop(SIGTERM), 0);
    EXPECT_TRUE(gathren.output().contains(u("话单采集服务已停止")));
    PbxClient late;
    EXPECT_FALSE(late.connectTo(hotel.port(), 1000)) << "the listener is closed";
}

INSTANTIATE_TEST_SUITE_P(Db, GathrenTcpTest, testing::ValuesIn(testedDbTypes()), dbTypeTestName);

TEST(GathrenTcp, AnswersEveryRecordWithItsSequenceWhateverTheParserMadeOfIt)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    PbxClient client;
    ASSERT_TRUE(client.connectTo(hotel.port()));
    struct Case
    {
        QByteArray record;
        QByteArray acknowledgement;
    };
    const Case cases[] = {
        // characters 9 to 11 are 040: the next number, three digits
        {"8202 02004054321   2024/05/15 10:00:00 00:01:00", "R101001304101"},
        // 999 goes on to 1000
        {"8203 02099954321   2024/05/15 10:05:00 00:01:00", "R1010013100001"},
        // not a number: as it stands
        {"8204 02012X54321   2024/05/15 10:10:00 00:01:00", "R101001312X01"},
        // blanks and line ends around the record are not part of it
        {"  \r\n8206 02087654321   2024/05/15 10:15:00 00:01:00\r\n", "R101001387701"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(client.send(c.record, 10000, c.acknowledgement.size()), c.acknowledgement) << c.record.constData();

    // A record that cannot be cut (its call time is no number) is acknowledged once it is
    // safe in the spool, like every other, then kept with its reason and reported.
    // (The connection has ended its lines since the last record: its records end theirs.)
    EXPECT_EQ(client.send("8205 02087654321   2024/05/15 10:20:00 00:0X:00\r\n"), "R101001387701");
    EXPECT_TRUE(gathren.waitForOutput(u("提示: "), 5000));
    const QByteArray record = demoRecord(7);
    EXPECT_EQ(client.send(record + "\r\n"), kDemoAcknowledgement);
    EXPECT_TRUE(hotel.waitJournal(5));
    EXPECT_EQ(hotel.journalRows(), 5);
    // The record that could not be cut is kept where the operator finds it.
    EXPECT_EQ(countRows(hotel.db(), u("Tel_HuaDanError"), {{u("Source"), u("tcp")}}), 1);
    EXPECT_TRUE(client.readFor(1, 200).isEmpty());
    EXPECT_EQ(gathren.stop(SIGINT), 0);
}

TEST(GathrenTcp, PbxSimulatorChecksEveryAcknowledgement)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());

    QProcess pbxsim;
    pbxsim.start(QStringLiteral(PBXSIM_EXE), {u("send"), u("--tcp"), QStringLiteral("127.0.0.1:%1").arg(hotel.port()), u("--generate"),
                                              u("20"), u("--extensions"), u("8201-8210"), u("--quiet")});
    ASSERT_TRUE(pbxsim.waitForFinished(60000));
    EXPECT_EQ(pbxsim.exitCode(), 0) << pbxsim.readAllStandardError().constData();
    EXPECT_TRUE(QString::fromUtf8(pbxsim.readAllStandardError()).contains(u("20 acknowledged correctly")));
    EXPECT_TRUE(hotel.waitJournal(20));
    EXPECT_EQ(hotel.journalRows(), 20);
    EXPECT_TRUE(hotel.folioMismatches().isEmpty());
    EXPECT_EQ(gathren.stop(), 0);
}

// The simulator's check is worth something only if it notices a wrong or missing answer.
TEST(PbxSimulator, ReportsWrongAndMissingAcknowledgements)
{
    ensureApp();
    QTcpServer collector;
    ASSERT_TRUE(collector.listen(QHostAddress::LocalHost, 0));
    int reads = 0;
    QObject::connect(&collector, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = collector.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&reads, socket] {
            socket->readAll();
            ++reads;
            if (reads == 1)
                socket->write(kDemoAcknowledgement);
            else if (reads == 2)
                socket->write("R101001399901");
            // the third record gets no answer
        });
    });
    QProcess pbxsim;
    pbxsim.start(QStringLiteral(PBXSIM_EXE), {u("send"), u("--tcp"), QStringLiteral("127.0.0.1:%1").arg(collector.serverPort()), u("--generate"),
                                              u("3"), u("--numbers"), u("02087654321"), u("--timeout"), u("500"), u("--quiet")});
    ASSERT_TRUE(waitUntil([&] { return pbxsim.state() == QProcess::NotRunning; }, 30000))
        << pbxsim.readAllStandardError().constData() << " reads " << reads;
    EXPECT_EQ(pbxsim.exitCode(), 1);
    const QString err = QString::fromUtf8(pbxsim.readAllStandardError());
    EXPECT_TRUE(err.contains(u("sent 3 records, 1 acknowledged correctly, 1 wrong, 1 without acknowledgement"))) << s(err);
}

// A connection that went silent (a PBX that rebooted, an idle host) does not lock the PBX
// out: a twelfth replaces the one silent longest that sent no record within the idle time,
// and silent connections are closed after the idle time.
TEST(GathrenTcp, TwelfthConnectionReplacesTheLongestIdleAndIdleOnesAreClosed)
{
    DemoHotel hotel(DbType::Sqlite);
    hotel.setIni("Gathren", "IdleSeconds", "4");
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());

    QStringList acknowledged;
    std::vector<std::unique_ptr<PbxClient>> clients;
    for (int i = 0; i < 11; ++i) {
        clients.push_back(std::make_unique<PbxClient>());
        ASSERT_TRUE(clients.back()->connectTo(hotel.port()));
        if (i == 0)
            continue; // connected, never sends
        const QByteArray record = demoRecord(i);
        ASSERT_EQ(clients.back()->send(record), kDemoAcknowledgement) << "client " << i;
        acknowledged << callKey(record);
    }
    PbxClient twelfth;
    ASSERT_TRUE(twelfth.connectTo(hotel.port()));
    const QByteArray record = demoRecord(20);
    EXPECT_EQ(twelfth.send(record), kDemoAcknowledgement);
    acknowledged << callKey(record);
    EXPECT_TRUE(gathren.waitForOutput(u("关闭空闲最久的客户端"), 5000));
    EXPECT_TRUE(closedByPeer(*clients[0], 5000)) << "the first client was silent longest";

    // Silent past the idle time: closed, and logged.
    EXPECT_TRUE(closedByPeer(*clients[1], 10000));
    EXPECT_TRUE(gathren.waitForOutput(u("空闲超过4秒,连接已关闭"), 5000));
    EXPECT_TRUE(hotel.waitJournal(acknowledged.size()));
    EXPECT_EQ(hotel.journaledCalls(), acknowledged);
    EXPECT_EQ(gathren.stop(), 0);
}

TEST(GathrenLifecycle, SecondCopyIsRefusedAndTheFirstGoesOn)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    GathrenProcess first(hotel.configDir(), work.path());
    first.start();
    ASSERT_TRUE(first.waitListening()) << s(first.output() + first.errors());

    GathrenProcess second(hotel.configDir(), work.path());
    second.start();
    ASSERT_TRUE(second.waitFinished(15000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.errors().contains(u("程序运行中...,请勿再次打开!"))) << s(second.errors());
    // Who holds the lock.
    EXPECT_TRUE(second.errors().contains(u("进程 %1").arg(first.processId()))) << s(second.errors());

    PbxClient client;
    ASSERT_TRUE(client.connectTo(hotel.port()));
    const QByteArray record = demoRecord(0);
    EXPECT_EQ(client.send(record), kDemoAcknowledgement);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.stop(), 0);

    // The lock goes with the program: the next start is a first copy again.
    GathrenProcess third(hotel.configDir(), work.path());
    third.start();
    EXPECT_TRUE(third.waitListening()) << s(third.output() + third.errors());
    EXPECT_EQ(third.stop(), 0);
}

// The lock lives in the folder systemd makes for the unit; a lock that another user took in the
// machine's shared lock folder, where it used to live, keeps nothing from starting.
TEST(GathrenLifecycle, LockTakenInTheSharedLockFolderDoesNotStopTheStart)
{
    const QFileInfo runLock(u("/run/lock"));
    const QString shared = runLock.isDir() && runLock.isWritable() ? runLock.filePath() : QDir::tempPath();
    const QByteArray lockPath = QFile::encodeName(QDir(shared).filePath(u("HuanDanCaiJiServer.lock")));
    const bool existed = QFileInfo::exists(QFile::decodeName(lockPath));
    const int taken = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(taken, 0);
    ASSERT_EQ(::flock(taken, LOCK_EX | LOCK_NB), 0);

    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    const QString runtime = QDir(work.path()).filePath(u("run"));
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.setEnv(u("MORVATH_LOCK_DIR"), QString());
    gathren.setEnv(u("RUNTIME_DIRECTORY"), runtime);
    gathren.start();
    EXPECT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    EXPECT_TRUE(QFileInfo::exists(QDir(runtime).filePath(u("HuanDanCaiJiServer.lock"))));
    EXPECT_EQ(gathren.stop(), 0);
    ::close(taken);
    if (!existed)
        ::unlink(lockPath.constData());
}

// What gathren writes is its owner's alone, whatever the umask it was started with, and a
// configuration file that others may read (it holds the database password) is said at start.
TEST(GathrenLifecycle, WritesOwnerOnlyAndSaysAConfigurationOthersMayRead)
{
    DemoHotel hotel(DbType::Sqlite);
    const QString ini = QDir(hotel.configDir()).filePath(u("Morvath.ini"));
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    const mode_t before = ::umask(022);
    gathren.start();
    ::umask(before);
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    EXPECT_TRUE(gathren.output().contains(u("chmod 600 ") + ini)) << s(gathren.output());

    PbxClient client;
    ASSERT_TRUE(client.connectTo(hotel.port()));
    const QByteArray record = demoRecord(0);
    EXPECT_EQ(client.send(record), kDemoAcknowledgement);
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(gathren.spoolDir()) & others, 0);
    const QString spoolFile = QDir(gathren.spoolDir()).filePath(u("gathren.spool"));
    ASSERT_TRUE(QFileInfo::exists(spoolFile));
    EXPECT_EQ(QFile::permissions(spoolFile) & others, 0);
    EXPECT_EQ(gathren.stop(), 0);
}

TEST(GathrenLifecycle, NoColumnRuleForThePbxModelEndsTheProgram)
{
    DemoHotel hotel(DbType::Sqlite);
    hotel.setConfig({{u("PBXfst"), u("TCL")}});
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitFinished(15000));
    EXPECT_EQ(gathren.exitCode(), 3);
    EXPECT_TRUE(gathren.output().contains(u("话单取位规则未设置!"))) << s(gathren.output());
}

// With isDebugMode "y" in [Report] the port values are shown before the link opens; "Y" is
// not "y".
class GathrenDebugModeTest : public testing::TestWithParam<const char *>
{
};

TEST_P(GathrenDebugModeTest, ShowsThePortValuesOnlyForLowerCaseY)
{
    DemoHotel hotel(DbType::Sqlite);
    const QString path = QDir(hotel.configDir()).filePath(u("Morvath.ini"));
    IniFile ini = IniFile::load(path);
    ini.setValue("Report", "isDebugMode", GetParam());
    ini.save(path);
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    const QString shown = u("提示: 端口号：TCP/IP 波特率：9600 奇偶验证：0 数据位：3 停止位：0");
    EXPECT_EQ(gathren.output().contains(shown), QByteArray(GetParam()) == "y") << s(gathren.output());
    if (QByteArray(GetParam()) == "y") {
        EXPECT_LT(gathren.output().indexOf(shown), gathren.output().indexOf(u("等待客户端连接...")));
    }
    EXPECT_EQ(gathren.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Switch, GathrenDebugModeTest, testing::Values("y", "Y"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.index == 0 ? "LowerY" : "UpperY"); });

// A step of the start-up that fails is reported and the steps after it are skipped; the
// service keeps running, and the raw-record worker still works off stored records.
class GathrenFailingLinkTest : public testing::TestWithParam<const char *>
{
};

TEST_P(GathrenFailingLinkTest, IsReportedAndTheWorkerStillRuns)
{
    DemoHotel hotel(DbType::Sqlite);
    const QString portName = QString::fromUtf8(GetParam());
    QTcpServer occupant;
    if (portName == u("TCP/IP"))
        ASSERT_TRUE(occupant.listen(QHostAddress::Any, hotel.port()));
    else
        hotel.setConfig({{u("ComNumber"), portName}});
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitForOutput(u("提示: "), 10000)) << s(gathren.output() + gathren.errors());
    EXPECT_FALSE(gathren.output().contains(u("等待客户端连接...")));

    insertRow(hotel.db(), u("Tel_YsHuaDanTask"),
              {{u("Command"), QString::fromLatin1(demoRecord(5))}, {u("isChuLi"), u("n")}, {u("CreateDate"), u("2024-05-14 09:40")}},
              u("fixture"));
    EXPECT_TRUE(waitUntil([&] { return hotel.journalRows() == 1; }, 10000)) << s(gathren.output());
    EXPECT_TRUE(gathren.running());
    EXPECT_EQ(gathren.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, GathrenFailingLinkTest, testing::Values("TCP/IP", "tcp/ip", "TCP/IP "),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "PortTaken" : info.index == 1 ? "LowerCase" : "TrailingBlank");
                         });

class GathrenSerialTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hotel = std::make_unique<DemoHotel>(DbType::Sqlite);
        m_pty = std::make_unique<PtyPair>(m_work.path());
        QString error;
        ASSERT_TRUE(m_pty->start(&error)) << s(error);
        // " COM3 " with blanks around it is COM3.
        m_hotel->setConfig({{u("ComNumber"), u(" COM3 ")}, {u("ListenPort"), 0}});
        m_hotel->mapPort(u("COM3"), m_pty->servicePath());
        m_hotel->setIni("Report", "isDebugMode", "y"); // every receive event logged
    }

    void startGathren()
    {
        m_gathren = std::make_unique<GathrenProcess>(m_hotel->configDir(), m_work.path());
        m_gathren->start();
        ASSERT_TRUE(m_gathren->waitForOutput(u("串口已打开"), 10000)) << s(m_gathren->output() + m_gathren->errors());
    }

    // One burst, taken by gathren as a receive event of its own.
    void burst(const QByteArray &bytes) { ASSERT_TRUE(sendBurst(*m_pty, *m_gathren, bytes)) << s(m_gathren->output()); }

    QStringList storedCommands()
    {
        SqlQuery q(m_hotel->db(), u("SELECT Command FROM Tel_YsHuaDanTask ORDER BY OpLsh"), u("listing"));
        q.exec();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    QTemporaryDir m_work;
    std::unique_ptr<DemoHotel> m_hotel;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<GathrenProcess> m_gathren;
};

TEST_F(GathrenSerialTest, EveryBurstIsOneRecordStoredOnceTrimmedAndPosted)
{
    startGathren();
    burst(demoRecord(0) + "\r\n");
    burst(demoRecord(1) + "\r\n");
    burst("\r\n" + demoRecord(0) + " \r\n"); // the same text again
    burst("\r\n  \r\n");                      // a blank record
    burst(demoRecord(2) + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_hotel->journalRows() == 3; }, 10000)) << s(m_gathren->output());
    EXPECT_EQ(storedCommands(), (QStringList{QString::fromLatin1(demoRecord(0)), QString::fromLatin1(demoRecord(1)),
                                             QString::fromLatin1(demoRecord(2))}));
    // A row is marked once its call is posted.
    EXPECT_TRUE(waitUntil([&] { return countRows(m_hotel->db(), u("Tel_YsHuaDanTask"), {{u("isChuLi"), u("y")}}) == 3; }, 5000));
    EXPECT_EQ(m_hotel->journaledCalls(), (QStringList{callKey(demoRecord(0)), callKey(demoRecord(1)), callKey(demoRecord(2))}));
    EXPECT_TRUE(m_hotel->folioMismatches().isEmpty());
    EXPECT_EQ(m_gathren->stop(), 0);
}

TEST_F(GathrenSerialTest, TwoEventsMakeARecordAndABlankRecordKeepsTheCountInStep)
{
    m_hotel->setConfig({{u("ComReceiveCs"), 2}});
    startGathren();
    burst(demoRecord(0));
    burst("\r\n");
    burst("\r\n"); // two blank events complete a blank record ...
    burst("\r\n");
    burst(demoRecord(1)); // ... and the next record is framed as before
    burst("\r\n");
    ASSERT_TRUE(waitUntil([&] { return storedCommands().size() == 2; }, 10000)) << s(m_gathren->output());
    EXPECT_EQ(storedCommands(), (QStringList{QString::fromLatin1(demoRecord(0)), QString::fromLatin1(demoRecord(1))}));
    EXPECT_TRUE(waitUntil([&] { return m_hotel->journalRows() == 2; }, 10000));
    EXPECT_EQ(m_gathren->stop(), 0);
}

TEST_F(GathrenSerialTest, PbxSimulatorOnTheLine)
{
    startGathren();
    QProcess pbxsim;
    pbxsim.start(QStringLiteral(PBXSIM_EXE), {u("send"), u("--device"), m_pty->pbxPath(), u("--generate"), u("5"), u("--pace"), u("250"),
                                              u("--quiet")});
    ASSERT_TRUE(pbxsim.waitForFinished(60000));
    EXPECT_EQ(pbxsim.exitCode(), 0) << pbxsim.readAllStandardError().constData();
    ASSERT_TRUE(waitUntil([&] { return m_hotel->journalRows() == 5; }, 10000)) << s(m_gathren->output());
    EXPECT_EQ(m_hotel->rawRows(), 5);
    EXPECT_EQ(m_gathren->stop(), 0);
}

TEST_F(GathrenSerialTest, AnsweredModelGetsItsAnswerOnTheLine)
{
    // The Fujitsu model with the demo layout: answered once the call is posted.
    const QString model = u("富士通HMSI_V51");
    SqlQuery(m_hotel->db(), u("UPDATE Tel_HuaDanRule SET PBXfst = :m"), u("fixture")).bind(u(":m"), model).exec();
    m_hotel->setConfig({{u("PBXfst"), model}, {u("ListenPort"), 1}});
    startGathren();
    burst(demoRecord(0) + "\r\n");
    EXPECT_EQ(m_pty->read(13, 10000), QByteArray("R001001387701"));
    EXPECT_TRUE(m_gathren->waitForOutput(u("话单传送返回原语: R001001387701"), 5000));
    EXPECT_EQ(m_gathren->stop(), 0);
}

TEST_F(GathrenSerialTest, StopSignalClosesThePortAfterTheRecordInHand)
{
    startGathren();
    ASSERT_TRUE(m_pty->write(demoRecord(3) + "\r\n"));
    // Stopped before the line's read interval has ended: the record is still stored.
    EXPECT_EQ(m_gathren->stop(SIGTERM), 0);
    EXPECT_EQ(storedCommands(), QStringList{QString::fromLatin1(demoRecord(3))});
    // The port is free again: the next copy opens it.
    startGathren();
    EXPECT_EQ(m_gathren->stop(), 0);
}

} // namespace
