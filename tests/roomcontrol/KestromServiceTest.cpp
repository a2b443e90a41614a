// Kestrom as it runs in a hotel: a headless kestrom process, its serial line on one end of a
// pseudo-terminal pair, the test playing the PBX on the other end and the front desk in the
// database.

#include "LineSupport.h"
#include "TestDb.h"

#include "IniFile.h"
#include "db/DbError.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>
#include <QVariantMap>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr int kDeadline = 10000; // generous for the sanitizer build; tests wait only as long as they must

// Everything a test needs around one database: rooms, the line, the process.
class Hotel
{
public:
    explicit Hotel(TestDb &db)
        : m_db(db)
        , m_line(m_lineDir.path())
        , m_kestrom(db.configDir(), m_runtimeDir.path())
    {
        for (const auto &[room, phone] : {std::pair{"101", "8101"}, std::pair{"102", ""}})
            insertRow(db.db(), u("KF_RoomDetail"), {{u("RoomID"), u(room)}, {u("Phone"), u(phone)}}, u("fixture"));
        // COM1 (the default) and COM3 both lead to the test's line.
        const QString ini = QDir(db.configDir()).filePath(u("Morvath.ini"));
        IniFile f = IniFile::load(ini);
        f.setValue("Ports", "COM1", QFile::encodeName(m_line.servicePath()));
        f.setValue("Ports", "COM3", QFile::encodeName(m_line.servicePath()));
        f.save(ini);
    }

    ~Hotel()
    {
        m_kestrom.stop(9);
        m_line.stop();
    }

    void addRow(int showOrder, const QString &room, const QString &opMode, const QVariant &eventTime = {})
    {
        QVariantMap values{{u("RoomID"), room}, {u("OpMode"), opMode}, {u("isChuLi"), u("n")}, {u("showorder"), showOrder}};
        if (eventTime.isValid())
            values.insert(u("EventTime"), eventTime);
        insertRow(m_db.db(), u("Tel_Control"), values, u("fixture"));
    }

    // stopBitsIndex 1: 1.5 stop bits, the workstation's default for a line.
    void configureLine(const QString &port, int stopBitsIndex = 0)
    {
        insertRow(m_db.db(), u("Tel_Config"),
                  {{u("ComNumber"), u("COM1")}, {u("ConComNumber"), port}, {u("ConBaudRate"), 9600}, {u("ConJianYWei"), 0},
                   {u("ConShuJWei"), 3}, {u("ConTingZWei"), stopBitsIndex}},
                  u("fixture"));
    }

    // isChuLi of every row, in showorder order.
    QString flags()
    {
        SqlQuery q(m_db.db(), u("select isChuLi from Tel_Control order by showorder"), u("fixture"));
        q.exec();
        QString out;
        while (q.next())
            out += q.text(u("isChuLi"));
        return out;
    }

    bool allProcessed(int rows)
    {
        return waitUntil([&] { return flags() == QString(rows, QLatin1Char('y')); }, kDeadline);
    }

    void startLine()
    {
        QString error;
        ASSERT_TRUE(m_line.start(&error)) << error.toStdString();
    }

    // The bytes the PBX receives, compared once as many as expected have arrived.
    testing::AssertionResult receives(const QByteArray &expected)
    {
        const QByteArray got = m_line.read(expected.size(), kDeadline);
        if (got == expected)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the PBX received\n" << got.toStdString() << "\ninstead of\n"
                                           << expected.toStdString() << "\nkestrom said:\n"
                                           << m_kestrom.output().toStdString() << m_kestrom.errors().toStdString();
    }

    TestDb &m_db;
    QTemporaryDir m_lineDir;
    QTemporaryDir m_runtimeDir;
    PtyPair m_line;
    KestromProcess m_kestrom;
};

class KestromServiceTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_hotel = std::make_unique<Hotel>(testDb());
    }

    void TearDown() override
    {
        m_hotel.reset();
        DbTest::TearDown();
    }

    Hotel &hotel() { return *m_hotel; }

private:
    std::unique_ptr<Hotel> m_hotel;
};

const QByteArray kCheckIn8101 = "Se st 8101 ch\r\nSe st 8101 co on\r\nSe st 8101 e1 on\r\nSe cp 8101 \"welcome\" \r\n";
const QByteArray kCheckOut8101 = "Se st 8101 co off\r\nSe st 8101 e1 off\r\nSe st 8101 e2 off\r\nSe wa 8101 ti off\r\nSe st 8101 ch\r\n";

// Each kind of event reaches the PBX byte for byte, rows in showorder order; rows written while
// the service runs follow; what the PBX answers is logged in arrival order. The line is set to
// 1.5 stop bits, which Linux cannot set: it opens with 2 and says so.
TEST_P(KestromServiceTest, SendsTheCommandsOfEachRowInShowOrder)
{
    hotel().configureLine(u("  COM3 "), 1);
    hotel().addRow(3, u("101"), u("KF"));
    hotel().addRow(1, u("101"), u("STX"), u("2024-05-14 07:00:00"));
    hotel().addRow(2, u("101"), u("TF"));
    hotel().addRow(4, u("101"), u("GCT"));
    hotel().addRow(5, u("101"), u("DTX"));
    hotel().addRow(6, u("101"), u("GTX"), u("2024-05-14 21:05:00"));
    hotel().addRow(7, u("101"), u("KCT"));
    hotel().startLine();
    hotel().m_kestrom.start();

    EXPECT_TRUE(hotel().receives("Se wa 8101 ti 0700\r\n" + kCheckOut8101 + kCheckIn8101
                                 + "Se st 8101 e2 off\r\nSe wa 8101 ti off\r\nSe wa 8101 ti 2105\r\nSe st 8101 e2 on\r\n"));
    EXPECT_TRUE(hotel().allProcessed(7)) << hotel().flags().toStdString();
    EXPECT_TRUE(hotel().m_kestrom.output().contains(u("按2位停止位打开"))) << hotel().m_kestrom.output().toStdString();

    hotel().addRow(8, u("101"), u("GCT"));
    EXPECT_TRUE(hotel().receives("Se st 8101 e2 off\r\n"));
    EXPECT_TRUE(hotel().allProcessed(8));

    // The PBX answers in pieces; a GBK character split between them comes out whole.
    ASSERT_TRUE(hotel().m_line.write("OK 8101 \xD7"));
    EXPECT_TRUE(hotel().m_kestrom.waitForOutput(u("接收 OK 8101 "), kDeadline)) << hotel().m_kestrom.output().toStdString();
    ASSERT_TRUE(hotel().m_line.write("\xDC\r\n"));
    EXPECT_TRUE(hotel().m_kestrom.waitForOutput(u("接收 总\\r\\n"), kDeadline)) << hotel().m_kestrom.output().toStdString();
    EXPECT_LT(hotel().m_kestrom.output().indexOf(u("接收 OK 8101 ")), hotel().m_kestrom.output().indexOf(u("接收 总")));
}

// Rows the PBX has no commands for, and wake-up rows without a time, are marked and hold back
// nothing; codes count with blanks around them but not in lower case; a room without an
// extension gets commands with an empty extension.
TEST_P(KestromServiceTest, PassesOverRowsItCannotSend)
{
    hotel().addRow(1, u("101"), u("kf"));
    hotel().addRow(2, u("101"), u("  TF  "));
    hotel().addRow(3, u("101"), u("STX"));
    hotel().addRow(4, u("101"), u("XYZ"));
    hotel().addRow(5, u("103"), u("KCT"));
    hotel().addRow(6, u("102"), u("KCT"));
    hotel().addRow(7, u("101"), u("GCT"));
    hotel().startLine();
    hotel().m_kestrom.start();

    EXPECT_TRUE(hotel().receives(kCheckOut8101 + "Se st  e2 on\r\nSe st  e2 on\r\nSe st 8101 e2 off\r\n"));
    EXPECT_TRUE(hotel().allProcessed(7)) << hotel().flags().toStdString();
    EXPECT_TRUE(hotel().m_kestrom.output().contains(u("叫醒时间无法读取"))) << hotel().m_kestrom.output().toStdString();
    EXPECT_TRUE(hotel().m_line.readFor(300).isEmpty());
}

// While the line cannot be opened, rows stay pending: their commands would be lost. The
// service keeps trying and sends them once the line is there. An empty Tel_Config means COM1
// at 9600 baud, 8 data bits, no parity, 1 stop bit.
TEST_P(KestromServiceTest, KeepsRowsPendingUntilThePortOpens)
{
    hotel().addRow(1, u("101"), u("KCT"));
    hotel().m_kestrom.start();
    ASSERT_TRUE(hotel().m_kestrom.waitForOutput(u("串口打开失败"), kDeadline)) << hotel().m_kestrom.output().toStdString();
    EXPECT_TRUE(hotel().m_kestrom.output().contains(u("COM1 (%1) 9600,N,8,1").arg(hotel().m_line.servicePath())))
        << hotel().m_kestrom.output().toStdString();
    EXPECT_EQ(hotel().flags(), u("n"));

    // A row whose commands could not go out stays pending (the poll's own test refuses every
    // command); here the row, pending all along, goes out once the line is there.
    hotel().startLine();
    EXPECT_TRUE(hotel().receives("Se st 8101 e2 on\r\n"));
    EXPECT_TRUE(hotel().allProcessed(1));
    EXPECT_EQ(hotel().m_kestrom.output().count(u("串口打开失败")), 1) << hotel().m_kestrom.output().toStdString();
    EXPECT_EQ(hotel().m_kestrom.output().count(u("串口已打开")), 1);
}

// The line goes away while the service runs (the adapter is pulled) and comes back: rows
// written meanwhile are sent once it is back.
TEST_P(KestromServiceTest, ReopensALineThatWentAway)
{
    hotel().startLine();
    hotel().m_kestrom.start();
    hotel().addRow(1, u("101"), u("KCT"));
    EXPECT_TRUE(hotel().receives("Se st 8101 e2 on\r\n"));

    hotel().m_line.stop();
    ASSERT_TRUE(hotel().m_kestrom.waitForOutput(u("串口断开"), kDeadline)) << hotel().m_kestrom.output().toStdString();
    hotel().addRow(2, u("101"), u("GCT"));
    EXPECT_EQ(hotel().flags(), u("yn"));

    hotel().startLine();
    EXPECT_TRUE(hotel().receives("Se st 8101 e2 off\r\n"));
    EXPECT_TRUE(hotel().allProcessed(2));
}

// The line stops taking bytes (held, as flow control holds it) while commands are queued, and
// then goes away: the rows stay pending, since nothing of theirs left the port; once the line
// is back each command reaches the PBX once and the rows are marked.
TEST_P(KestromServiceTest, MarksARowOnlyOnceItsCommandsHaveLeftThePort)
{
    hotel().startLine();
    hotel().m_kestrom.start();
    ASSERT_TRUE(hotel().m_kestrom.waitForOutput(u("串口已打开"), kDeadline)) << hotel().m_kestrom.output().toStdString();
    const int held = ::open(QFile::encodeName(hotel().m_line.servicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const auto release = qScopeGuard([held] { ::close(held); });
    ASSERT_EQ(::tcflow(held, TCOOFF), 0);
    hotel().addRow(1, u("101"), u("STX"), u("2024-05-14 06:30:00"));
    hotel().addRow(2, u("101"), u("KF"));
    hotel().addRow(3, u("101"), u("GTX"), u("2024-05-14 07:00:00"));

    ASSERT_TRUE(hotel().m_kestrom.waitForOutput(u("串口不接受命令"), kDeadline)) << hotel().m_kestrom.output().toStdString();
    EXPECT_EQ(hotel().flags(), u("nnn"));
    hotel().m_line.stop();
    ASSERT_TRUE(hotel().m_kestrom.waitForOutput(u("串口断开"), kDeadline)) << hotel().m_kestrom.output().toStdString();
    EXPECT_EQ(hotel().flags(), u("nnn")) << "nothing reached the PBX";

    hotel().startLine();
    EXPECT_TRUE(hotel().receives("Se wa 8101 ti 0630\r\n" + kCheckIn8101 + "Se wa 8101 ti 0700\r\n"));
    EXPECT_TRUE(hotel().allProcessed(3)) << hotel().flags().toStdString();
    EXPECT_TRUE(hotel().m_line.readFor(1500).isEmpty()) << "no command twice";
}

// Started while the database cannot be reached, the service goes on without it and catches up
// once it can: it reads the line settings, opens the line and sends what is pending.
TEST_P(KestromServiceTest, CatchesUpWhenTheDatabaseComesBack)
{
    hotel().configureLine(u("COM3"));
    hotel().addRow(1, u("101"), u("KCT"));
    hotel().startLine();

    const QString file = testDb().settings().name;
    if (GetParam() == DbType::Sqlite)
        ASSERT_TRUE(QFile::rename(file, file + u(".away")));
    else
        PgAdminExec(u("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(testDb().settings().name));

    hotel().m_kestrom.start();
    ASSERT_TRUE(hotel().m_kestrom.waitForOutput(u("数据库连接失败"), kDeadline)) << hotel().m_kestrom.output().toStdString();
    EXPECT_TRUE(hotel().m_line.readFor(1500).isEmpty());
    EXPECT_TRUE(hotel().m_kestrom.running());

    if (GetParam() == DbType::Sqlite)
        ASSERT_TRUE(QFile::rename(file + u(".away"), file));
    else
        PgAdminExec(u("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(testDb().settings().name));

    EXPECT_TRUE(hotel().receives("Se st 8101 e2 on\r\n"));
    EXPECT_TRUE(hotel().allProcessed(1));
    EXPECT_TRUE(hotel().m_kestrom.output().contains(u("串口已打开: COM3")));
}

MORVATH_INSTANTIATE_DB_TESTS(KestromServiceTest);

std::unique_ptr<TestDb> postgresOrSkip()
{
    if (!TestDb::postgresAvailable() && !qEnvironmentVariableIsSet("MORVATH_REQUIRE_PG"))
        return nullptr;
    return std::make_unique<TestDb>(DbType::PostgreSql);
}

// The server ends the service's connection and refuses new ones for a while: the service
// reconnects as soon as it may, and sends what the front desk wrote meanwhile, once.
TEST(KestromConnection, ReopensADroppedConnection)
{
    const std::unique_ptr<TestDb> db = postgresOrSkip();
    if (!db)
        GTEST_SKIP() << "needs the PostgreSQL test server (MORVATH_TEST_PG)";
    Hotel hotel(*db);
    hotel.startLine();
    hotel.m_kestrom.start();
    hotel.addRow(1, u("101"), u("KCT"));
    ASSERT_TRUE(hotel.receives("Se st 8101 e2 on\r\n"));

    SqlQuery own(db->db(), u("select pg_backend_pid()"), u("fixture"));
    own.exec();
    ASSERT_TRUE(own.next());
    const int ownPid = own.value(0).toInt();
    const QString name = db->settings().name;
    PgAdminExec(u("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name));
    PgAdminExec(u("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND pid <> %2").arg(name).arg(ownPid));
    hotel.addRow(2, u("101"), u("GCT"));

    ASSERT_TRUE(hotel.m_kestrom.waitForOutput(u("数据库连接中断"), kDeadline)) << hotel.m_kestrom.output().toStdString();
    EXPECT_TRUE(hotel.m_line.readFor(1200).isEmpty());
    PgAdminExec(u("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name));

    EXPECT_TRUE(hotel.receives("Se st 8101 e2 off\r\n"));
    EXPECT_TRUE(hotel.allProcessed(2));
    EXPECT_TRUE(hotel.m_line.readFor(1500).isEmpty());
}

// One copy per machine; SIGTERM and SIGINT end it cleanly and free the place for the next;
// without a display and without --headless it says what to do.
TEST(KestromLifecycle, RunsOnceAndStopsCleanly)
{
    TestDb db(DbType::Sqlite);
    Hotel hotel(db);
    hotel.startLine();
    hotel.m_kestrom.start();
    ASSERT_TRUE(hotel.m_kestrom.waitForOutput(u("串口已打开"), kDeadline)) << hotel.m_kestrom.output().toStdString();

    KestromProcess second(db.configDir(), hotel.m_runtimeDir.path());
    second.start();
    ASSERT_TRUE(second.process().waitForFinished(kDeadline));
    EXPECT_EQ(second.process().exitCode(), 1);
    EXPECT_TRUE(second.errors().contains(u("程序运行中...,请勿再次打开!"))) << second.errors().toStdString();
    EXPECT_FALSE(second.output().contains(u("数据库已连接")));

    hotel.addRow(1, u("101"), u("KCT"));
    EXPECT_TRUE(hotel.receives("Se st 8101 e2 on\r\n"));

    EXPECT_EQ(hotel.m_kestrom.stop(SIGTERM), 0);
    EXPECT_TRUE(hotel.m_kestrom.output().contains(u("PMS服务已停止"))) << hotel.m_kestrom.output().toStdString();

    KestromProcess third(db.configDir(), hotel.m_runtimeDir.path());
    third.start();
    ASSERT_TRUE(third.waitForOutput(u("串口已打开"), kDeadline)) << third.output().toStdString() << third.errors().toStdString();
    EXPECT_EQ(third.stop(SIGINT), 0);
    EXPECT_TRUE(third.output().contains(u("PMS服务已停止")));

    QProcess windowed;
    windowed.setProcessEnvironment(childEnvironment(hotel.m_runtimeDir.path()));
    windowed.start(QStringLiteral(KESTROM_EXE), {u("--config-dir"), db.configDir()});
    ASSERT_TRUE(windowed.waitForFinished(kDeadline));
    EXPECT_EQ(windowed.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(windowed.readAllStandardError()).contains(u("--headless")));
}

// The simulator prints what kestrom sends, with the line ends made visible.
TEST(PbxSimulator, ListensToWhatKestromSends)
{
    TestDb db(DbType::Sqlite);
    Hotel hotel(db);
    hotel.addRow(1, u("101"), u("KCT"));
    hotel.addRow(2, u("102"), u("GCT"));
    QString error;
    ASSERT_TRUE(hotel.m_line.start(&error)) << error.toStdString();
    hotel.m_line.closePbxEnd();

    QProcess pbxsim;
    pbxsim.start(QStringLiteral(PBXSIM_EXE), {u("listen"), u("--device"), hotel.m_line.pbxPath(), u("--visible"), u("--max-bytes"), u("33")});
    ASSERT_TRUE(pbxsim.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return pbxsim.readAllStandardError().contains("listening"); }, kDeadline));
    hotel.m_kestrom.start();
    ASSERT_TRUE(pbxsim.waitForFinished(kDeadline)) << hotel.m_kestrom.output().toStdString();
    EXPECT_EQ(pbxsim.exitCode(), 0);
    EXPECT_EQ(pbxsim.readAllStandardOutput(), QByteArray("Se st 8101 e2 on\\r\\n\nSe st  e2 off\\r\\n\n"));
}

} // namespace
