// morvath parse, feed and retry-failed against a configured database.

#include "CollectorTestSupport.h"
#include "DbSupport.h"
#include "TestSupport.h"

#include "CollectorCommands.h"
#include "Config.h"
#include "Gbk.h"
#include "Installation.h"
#include "TestDb.h"

#include "db/Rows.h"

#include <QBuffer>

namespace {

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

    QString m_out;
    QString m_err;
};

TEST_P(CommandsTest, ParseShowsWhatTheRuleTakesAndPostsNothing)
{
    EXPECT_EQ(run(runParse, {PositionRecord()}), 1);
    EXPECT_TRUE(m_err.contains(U("话单取位规则未设置!"))) << m_err.toStdString();

    StoreSettings(db(), PositionExample());
    ASSERT_EQ(run(runParse, {PositionRecord()}), 0) << m_err.toStdString();
    EXPECT_EQ(outLines().mid(1), (QStringList{U("主叫号码: 8201"), U("被叫号码: 02087654321"), U("中继线号: "), U("摘机时间: 2024-05-14 09:30:05"),
                                             U("挂机时间: -- ::"), U("通话时长: 161")}));
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan")), 0);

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

    EXPECT_EQ(run(runRetryFailed, {}), 1);
    EXPECT_TRUE(m_out.contains(U("1 kept records taken again: 0 posted, 1 kept again"))) << m_out.toStdString();
    EXPECT_EQ(countRows(db(), U("Tel_HuaDanError"), {{U("isRetried"), U("n")}}), 1);
}

MORVATH_INSTANTIATE_DB_TESTS(CommandsTest);

} // namespace
