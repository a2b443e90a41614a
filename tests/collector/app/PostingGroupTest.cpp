// The posting side hands the records waiting in the spool to the database in groups, one
// commit for all of them, each record's posting a savepoint of its own: a record the database
// refuses in the middle of a group is kept with its reason while the others are posted, and a
// database that does not answer undoes the whole group, which stays in the spool and is posted
// once later. On SQLite and PostgreSQL.

#include "CollectorTestSupport.h"
#include "DbSupport.h"
#include "TestSupport.h"

#include "Installation.h"
#include "PostingWorker.h"
#include "RecordSpool.h"
#include "ServiceLog.h"
#include "TestDb.h"

#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

const QString kRefused = QStringLiteral("02000000001");   // the journal's trigger refuses it
const QString kNoAnswer = QStringLiteral("02000000002");  // ... answers it as a lock time-out

// A call of extension 8201 to number (11 digits), minute past 9 on 14 May 2024.
QByteArray record(const QString &number, int minute)
{
    return QStringLiteral("8201 %1   2024/05/14 09:%2:05 00:02:41").arg(number).arg(minute, 2, 10, QLatin1Char('0')).toLatin1();
}

QString number(int i)
{
    return QStringLiteral("020876543%1").arg(i, 2, 10, QLatin1Char('0'));
}

class PostingGroupTest : public DbTest
{
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_gathren_posting";
            static char *argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override
    {
        DbTest::SetUp();
        addInstallationRows(db());
        StoreRule(db(), LongDistanceRule());
        insertRow(db(), U("KF_RoomDetail"), {{U("RoomID"), U("201")}, {U("Phone"), U("8201")}}, U("fixture"));
        insertRow(db(), U("KF_OpenRoom"), {{U("RoomID"), U("201")}, {U("Status"), U("IN")}, {U("KTSN"), U("KT201")}, {U("GKTSN"), U("GKT201")}},
                  U("fixture"));
        addTrigger();
        ASSERT_EQ(m_spool.open(), 0);
        makeWorker(20);
    }

    // firstPauseMs: how soon the worker tries again after the database did not answer.
    void makeWorker(int firstPauseMs)
    {
        m_worker.reset();
        PostingWorker::Setup setup;
        setup.database = testDb().settings();
        setup.waits.lockSeconds = 5;
        setup.settings = PositionExample();
        setup.firstPauseMs = firstPauseMs;
        setup.longestPauseMs = qMax(50, firstPauseMs);
        setup.workerIntervalMs = 60000;
        m_worker = std::make_unique<PostingWorker>(std::move(setup), m_spool, m_log, CollectorHooks{});
    }

    void TearDown() override
    {
        m_worker.reset();
        m_spool.close();
        DbTest::TearDown();
    }

    // A trigger of the test's own on the journal: a statement error in the middle of a
    // posting, after its serial number was drawn.
    void addTrigger()
    {
        SqlQuery ddl(db(), U("test"));
        if (GetParam() == DbType::PostgreSql) {
            // The transaction of each journal row is noted too (a savepoint's rows have an
            // xmin of their own; txid_current() gives the transaction they commit with).
            ddl.execDirect(U("CREATE TABLE posting_tx (xid bigint)"));
            ddl.execDirect(U("CREATE FUNCTION refuse_call() RETURNS trigger AS $$ BEGIN "
                             "IF NEW.DianHHaoM = '%1' THEN RAISE EXCEPTION 'refused by the test'; END IF; "
                             "IF NEW.DianHHaoM = '%2' THEN RAISE EXCEPTION 'no answer' USING ERRCODE = '55P03'; END IF; "
                             "INSERT INTO posting_tx VALUES (txid_current()); RETURN NEW; END $$ LANGUAGE plpgsql")
                               .arg(kRefused, kNoAnswer));
            ddl.execDirect(U("CREATE TRIGGER refuse_call BEFORE INSERT ON Tel_LsHuaDan FOR EACH ROW EXECUTE FUNCTION refuse_call()"));
        } else {
            ddl.execDirect(U("CREATE TRIGGER refuse_call BEFORE INSERT ON Tel_LsHuaDan BEGIN SELECT CASE "
                             "WHEN NEW.DianHHaoM = '%1' THEN RAISE(ABORT, 'refused by the test') "
                             "WHEN NEW.DianHHaoM = '%2' THEN RAISE(ABORT, 'database is locked') END; END")
                               .arg(kRefused, kNoAnswer));
        }
    }

    void answerAgain()
    {
        SqlQuery ddl(db(), U("test"));
        ddl.execDirect(U("DROP TRIGGER refuse_call") + (GetParam() == DbType::PostgreSql ? U(" ON Tel_LsHuaDan") : QString()));
    }

    QStringList column(const QString &sql)
    {
        SqlQuery q(db(), sql, U("test"));
        q.exec();
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

    QStringList journaledNumbers() { return column(U("SELECT DianHHaoM FROM Tel_LsHuaDan ORDER BY TongHTime")); }

    bool waitSpoolEmpty(int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!m_spool.isEmpty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        QCoreApplication::processEvents(); // the log's queued lines
        return m_spool.isEmpty();
    }

    QTemporaryDir m_dir;
    RecordSpool m_spool{m_dir.path()};
    ServiceLog m_log;
    std::unique_ptr<PostingWorker> m_worker;
};

TEST_P(PostingGroupTest, RefusedRecordInTheMiddleIsKeptAndTheOthersCommitTogether)
{
    QList<RecordSpool::Arrival> arrivals;
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        const QString n = i == 2 ? kRefused : number(i);
        arrivals.append({RecordSpool::Kind::Tcp, record(n, i)});
        if (i != 2)
            expected << n;
    }
    m_spool.keepAll(arrivals);
    m_worker->start();
    ASSERT_TRUE(waitSpoolEmpty()) << m_log.lines().join(u'\n').toStdString();

    EXPECT_EQ(journaledNumbers(), expected);
    // The refused posting's serial number went back with its savepoint.
    EXPECT_EQ(column(U("SELECT HuaDId FROM Tel_LsHuaDan ORDER BY HuaDId")).join(u',').count(U("0000")), 4);
    EXPECT_TRUE(column(U("SELECT HuaDId FROM Tel_LsHuaDan ORDER BY HuaDId")).last().endsWith(U("00004")));
    const QStringList kept = column(U("SELECT Command FROM Tel_HuaDanError"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0], QString::fromLatin1(record(kRefused, 2)));
    EXPECT_NEAR(column(U("SELECT Price FROM KF_OPenItem WHERE KTSN = 'KT201'")).value(0).toDouble(), 4 * 2.10, 1e-9);
    if (GetParam() == DbType::PostgreSql) {
        // One transaction wrote the four postings.
        EXPECT_EQ(column(U("SELECT xid FROM posting_tx")).size(), 4);
        EXPECT_EQ(column(U("SELECT DISTINCT xid FROM posting_tx")).size(), 1);
    }
    EXPECT_EQ(m_log.lines().count(U("写入成功")), 4);
    EXPECT_EQ(m_log.lines().count(U("计算话费出错!")), 1);
}

TEST_P(PostingGroupTest, GroupWhoseDatabaseDoesNotAnswerStaysInTheSpoolAndIsPostedOnceLater)
{
    // The attempt after the pause may post the group one call at a time: keep it well after
    // the checks of the first attempt, however slow the machine is.
    makeWorker(3000);
    m_spool.keepAll({{RecordSpool::Kind::Tcp, record(number(0), 0)}});
    m_worker->start();
    ASSERT_TRUE(waitSpoolEmpty());
    m_log.clear();

    QList<RecordSpool::Arrival> arrivals;
    for (int i = 1; i < 5; ++i)
        arrivals.append({RecordSpool::Kind::Tcp, record(i == 3 ? kNoAnswer : number(i), i)});
    m_spool.keepAll(arrivals);
    m_worker->spoolGrew();
    // Nothing of the group is written, nothing of it claims to be.
    EXPECT_EQ(m_spool.size(), 4);
    EXPECT_EQ(journaledNumbers(), QStringList{number(0)});
    EXPECT_TRUE(column(U("SELECT Command FROM Tel_HuaDanError")).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.lines().count(U("写入成功")), 0) << m_log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(U("数据库无法写入"))) << m_log.lines().join(u'\n').toStdString();

    answerAgain();
    ASSERT_TRUE(waitSpoolEmpty()) << m_log.lines().join(u'\n').toStdString();
    EXPECT_EQ(journaledNumbers(), (QStringList{number(0), number(1), number(2), kNoAnswer, number(4)}));
    EXPECT_EQ(m_log.lines().count(U("写入成功")), 4);
    EXPECT_NEAR(column(U("SELECT Price FROM KF_OPenItem WHERE KTSN = 'KT201'")).value(0).toDouble(), 5 * 2.10, 1e-9);
}

MORVATH_INSTANTIATE_DB_TESTS(PostingGroupTest);

} // namespace
