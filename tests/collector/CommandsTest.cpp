// morvath parse, feed and retry-failed against a configured database.

#include "CollectorTestSupport.h"
#include "DbSupport.h"
#include "TestSupport.h"

#include "CollectorCommands.h"
#include "CollectorCore.h"
#include "Config.h"
#include "Gbk.h"
#include "Installation.h"
#include "TestDb.h"

#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QBuffer>

namespace {

// Runs once per database type. SetUp puts the installation rows and the long-distance rule in
// place and points Config at this test database's configuration directory, so the commands under
// test read the same database.
class CommandsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addInstallationRows(db());
        StoreRule(db(), LongDistanceRule());
        Config::setConfigDir(testDb().configDir());
    }

    // Both buffers are cleared first so that each call's output stands alone. The streams are
    // flushed before returning because QTextStream holds writes back from the QString until then.
    int run(int (*command)(const QStringList &, QTextStream &, QTextStream &), const QStringList &args)
    {
        m_out.clear();
        m_err.clear();
        QTextStream out(&m_out);
        QTextStream err(&m_err);
        const int code = command(args, out, err);
        out.flush();
        err.flush();
        return code;
    }

    // Works as run does, but runFeed reads its records from a read-only QBuffer holding the given
    // bytes.
    int feed(const QByteArray &input, const QStringList &args = {})
    {
        m_out.clear();
        m_err.clear();
        QBuffer buffer;
        buffer.setData(input);
        buffer.open(QIODevice::ReadOnly);
        QTextStream out(&m_out);
        QTextStream err(&m_err);
        const int code = runFeed(args, out, err, &buffer);
        out.flush();
        err.flush();
        return code;
    }

    QStringList outLines() const { return m_out.split(u'\n', Qt::SkipEmptyParts); }

    // Returns the first column of every row, as text, in the order the query returns them.
    QStringList column(const QString &sql)
    {
        SqlQuery q(db(), sql, U("test"));
        q.exec();
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

    QString m_out;
    QString m_err;
};

TEST_P(CommandsTest, ParseShowsWhatTheRuleTakesAndPostsNothing)
{
    // No rule is stored yet, so parse fails with exit code 1.
    EXPECT_EQ(run(runParse, {PositionRecord()}), 1);
    EXPECT_TRUE(m_err.contains(U("话单取位规则未设置!"))) << m_err.toStdString();

    StoreSettings(db(), PositionExample());
    ASSERT_EQ(run(runParse, {PositionRecord()}), 0) << m_err.toStdString();
    // mid(1) skips the first output line. The end has no columns in this layout and comes out as
    // "-- ::", and 161 is 2*60 + 41.
    EXPECT_EQ(outLines().mid(1), (QStringList{U("主叫号码: 8201"), U("被叫号码: 02087654321"), U("中继线号: "), U("摘机时间: 2024-05-14 09:30:05"),
                                             U("挂机时间: -- ::"), U("通话时长: 161")}));
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan")), 0);

    // A record of blanks is refused with 1; no argument at all gives 2.
    EXPECT_EQ(run(runParse, {U(" \t ")}), 1);
    EXPECT_TRUE(m_err.contains(U("请输入需测试的单笔话单!")));
    EXPECT_EQ(run(runParse, {}), 2);
}

TEST_P(CommandsTest, FeedPostsEachLineAndKeepsWhatFails)
{
    StoreSettings(db(), PositionExample());
    // GBK bytes, a tab where the PBX printed one, Windows line ends and a blank line.
    const QByteArray input = toGbk(U("8201\t02087654321   2024/05/14 09:30:05 00:02:41\r\n"
                                     "\r\n"
                                     "8201 02087654321   2024/05/14 11:00:00 00:01:00\r\n"
                                     "话单 02087654321   2024/05/14 12:00:00 00:0X:00\n"));
    EXPECT_EQ(feed(input), 1);
    // No room has extension 8201 here: the calls are journaled without a folio.
    const QString noRoom = U("房间号[8201]不可用,只计算话单话费,不记录到房间!");
    // The tab shows as a blank in the logged record, which is why that record equals
    // PositionRecord.
    EXPECT_EQ(outLines(), (QStringList{U("接收到话单:") + PositionRecord(),
                                       CallLine(U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), U("161")), noRoom, U("写入成功"),
                                       U("接收到话单:8201 02087654321   2024/05/14 11:00:00 00:01:00"),
                                       CallLine(U("8201"), U("02087654321"), U("2024-05-14 11:00:00"), U("60")), noRoom, U("写入成功"),
                                       U("接收到话单:话单 02087654321   2024/05/14 12:00:00 00:0X:00")}));
    EXPECT_TRUE(m_err.contains(U("line 4: "))) << m_err.toStdString();
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan")), 2);

    EXPECT_EQ(run(runRetryFailed, {U("--list")}), 0);
    EXPECT_TRUE(m_out.contains(U("feed  话单 02087654321"))) << m_out.toStdString();
    EXPECT_TRUE(m_out.contains(U("1 kept records wait")));

    // The kept record still cannot be cut, so retrying fails again and the record stays unretried.
    EXPECT_EQ(run(runRetryFailed, {}), 1);
    EXPECT_TRUE(m_out.contains(U("1 kept records taken again: 0 posted, 1 kept again"))) << m_out.toStdString();
    EXPECT_EQ(countRows(db(), U("Tel_HuaDanError"), {{U("isRetried"), U("n")}}), 1);
}

// A log of 70 calls is fed in groups of 64: the second record refused by the journal, one
// of the last group answered as a lock time-out. The refused one is kept with its reason while
// its group commits; the group that met no answer is fed again one record at a time, saying
// each record once. retry-failed takes the kept records again as one group.
TEST_P(CommandsTest, FeedPostsGroupsAndFeedsAGroupWithoutAnswerOneByOne)
{
    StoreSettings(db(), PositionExample());
    // number(1) is 02087650001 and number(66) is 02087650066: the second record of the first group
    // and the third of the second.
    const auto number = [](int i) { return QStringLiteral("0208765%1").arg(i, 4, 10, QLatin1Char('0')); };
    const QString refused = number(1);
    const QString noAnswer = number(66);
    SqlQuery ddl(db(), U("test"));
    if (GetParam() == DbType::PostgreSql) {
        // Each journal row notes the transaction it commits with.
        ddl.execDirect(U("CREATE TABLE posting_tx (xid bigint)"));
        ddl.execDirect(U("CREATE FUNCTION refuse_call() RETURNS trigger AS $$ BEGIN "
                         "IF NEW.DianHHaoM = '%1' THEN RAISE EXCEPTION 'refused by the test'; END IF; "
                         "IF NEW.DianHHaoM = '%2' THEN RAISE EXCEPTION 'no answer' USING ERRCODE = '55P03'; END IF; "
                         "INSERT INTO posting_tx VALUES (txid_current()); RETURN NEW; END $$ LANGUAGE plpgsql")
                           .arg(refused, noAnswer));
        ddl.execDirect(U("CREATE TRIGGER refuse_call BEFORE INSERT ON Tel_LsHuaDan FOR EACH ROW EXECUTE FUNCTION refuse_call()"));
    } else {
        ddl.execDirect(U("CREATE TRIGGER refuse_call BEFORE INSERT ON Tel_LsHuaDan BEGIN SELECT CASE "
                         "WHEN NEW.DianHHaoM = '%1' THEN RAISE(ABORT, 'refused by the test') "
                         "WHEN NEW.DianHHaoM = '%2' THEN RAISE(ABORT, 'database is locked') END; END")
                           .arg(refused, noAnswer));
    }
    QByteArray input;
    // Start times run from 09:00:00 to 09:00:59 for records 0-59 and from 09:01:00 to 09:01:09 for
    // records 60-69.
    for (int i = 0; i < 70; ++i)
        input += QStringLiteral("8201 %1   2024/05/14 09:%2:%3 00:01:00\n")
                     .arg(number(i))
                     .arg(i / 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .toLatin1();
    EXPECT_EQ(feed(input), 1) << m_err.toStdString();

    // 68 = 63 from the first group (all but record 1) + 5 from the second group fed one by one
    // (all but record 66).
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan")), 68);
    EXPECT_EQ(outLines().count(U("写入成功")), 68);
    // Each record is announced once, even though the second group is fed twice.
    EXPECT_EQ(outLines().filter(U("接收到话单:")).size(), 70) << m_out.toStdString();
    const QStringList kept = column(U("SELECT Reason FROM Tel_HuaDanError ORDER BY ErrorID"));
    ASSERT_EQ(kept.size(), 2);
    // Record 1 is kept first with the rating failure reason; record 66 is kept second with the
    // unavailable prefix.
    EXPECT_TRUE(kept[0].startsWith(U("计算话费出错!"))) << kept[0].toStdString();
    EXPECT_TRUE(kept[1].startsWith(CollectorCore::unavailableReasonPrefix())) << kept[1].toStdString();
    if (GetParam() == DbType::PostgreSql) {
        // One commit for the first 63 postings, one for each of the last five.
        EXPECT_EQ(column(U("SELECT xid FROM posting_tx")).size(), 68);
        EXPECT_EQ(column(U("SELECT DISTINCT xid FROM posting_tx")).size(), 6);
    }

    // PostgreSQL names the table in DROP TRIGGER; SQLite does not.
    ddl.execDirect(U("DROP TRIGGER refuse_call") + (GetParam() == DbType::PostgreSql ? U(" ON Tel_LsHuaDan") : QString()));
    EXPECT_EQ(run(runRetryFailed, {}), 0) << m_err.toStdString();
    // Both kept records are retried together and now post, bringing the journal to 70 rows.
    EXPECT_TRUE(m_out.contains(U("2 kept records taken again: 2 posted, 0 kept again"))) << m_out.toStdString();
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan")), 70);
    EXPECT_EQ(countRows(db(), U("Tel_HuaDanError"), {{U("isRetried"), U("n")}}), 0);
}

MORVATH_INSTANTIATE_DB_TESTS(CommandsTest);

} // namespace
