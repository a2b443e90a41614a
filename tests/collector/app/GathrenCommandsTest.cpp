// morvath journal and morvath folios: what the collection service posted, as the demo shows it.

#include "GathrenCommands.h"

#include "TestDb.h"
#include "db/Rows.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class GathrenCommandsTest : public DbTest
{
protected:
    // The fixture has two KT1 calls of 1.5 and 2.0 and one call of 0.7 with no KTSN, so the
    // journal total is 4.20. A single KT1 telephone item of 3.5 matches the sum of KT1's calls.
    void SetUp() override
    {
        DbTest::SetUp();
        Config::setConfigDir(testDb().configDir());
        addCall(u("HD2024051400001"), u("KT1"), u("8201"), u("09:30:05"), 1.5);
        addCall(u("HD2024051400002"), u("KT1"), u("8201"), u("09:40:00"), 2.0);
        addCall(u("HD2024051400003"), QString(), u("8301"), u("09:50:00"), 0.7);
        insertRow(db(), u("KF_OPenItem"), {{u("KTSN"), u("KT1")}, {u("RoomID"), u("201")}, {u("KeMuID"), u("TL")}, {u("XiaoFeiE"), 3.5}, {u("Price"), 3.5}},
                  u("fixture"));
    }

    void addCall(const QString &id, const QString &ktsn, const QString &ext, const QString &time, double total)
    {
        insertRow(db(), u("Tel_LsHuaDan"),
                  {{u("HuaDId"), id}, {u("KTSN"), ktsn}, {u("FenJHaoM"), ext}, {u("DianHHaoM"), u("02087654321")}, {u("TongHLeiXing"), u("国内长途")},
                   {u("TongHDate"), u("2024-05-14")}, {u("TongHTime"), time}, {u("TongHTimeS"), 60}, {u("ZongJinE"), total}},
                  u("fixture"));
    }

    // Both buffers are cleared, so each call sees only its own command's text. The streams are
    // flushed before returning, so m_out and m_err hold everything written; the command's exit
    // code is returned.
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

    QString m_out;
    QString m_err;
};

TEST_P(GathrenCommandsTest, JournalShowsTheNewestCallsOldestFirstAndTheTotals)
{
    // "--limit 2" shows only the two newest calls, 002 and then 003, but the summary still counts
    // and totals all three calls.
    ASSERT_EQ(run(runJournal, {u("--limit"), u("2")}), 0) << m_err.toStdString();
    EXPECT_FALSE(m_out.contains(u("HD2024051400001")));
    const qsizetype second = m_out.indexOf(u("HD2024051400002"));
    const qsizetype third = m_out.indexOf(u("HD2024051400003"));
    EXPECT_TRUE(second > 0 && third > second) << m_out.toStdString();
    EXPECT_TRUE(m_out.contains(u("2024-05-14 09:40:00")));
    EXPECT_TRUE(m_out.contains(u("3 calls in the journal, total 4.20"))) << m_out.toStdString();
    // A limit of 0 is refused with exit code 2.
    EXPECT_EQ(run(runJournal, {u("--limit"), u("0")}), 2);
}

TEST_P(GathrenCommandsTest, FoliosCompareEachTelephoneItemWithItsCalls)
{
    // The 3.50 item equals KT1's calls of 1.5 plus 2.0, so nothing differs and the exit code is 0.
    ASSERT_EQ(run(runFolios, {}), 0) << m_err.toStdString() << m_out.toStdString();
    EXPECT_TRUE(m_out.contains(u("1 telephone items, total 3.50"))) << m_out.toStdString();
    EXPECT_FALSE(m_out.contains(u("differs")));

    // One more KT1 call of 1.0 brings KT1's calls to 4.5 against the item's 3.5. The mismatch
    // makes the command exit with 1.
    addCall(u("HD2024051400004"), u("KT1"), u("8201"), u("10:00:00"), 1.0);
    EXPECT_EQ(run(runFolios, {}), 1);
    EXPECT_TRUE(m_out.contains(u("differs")));
}

MORVATH_INSTANTIATE_DB_TESTS(GathrenCommandsTest);

} // namespace
