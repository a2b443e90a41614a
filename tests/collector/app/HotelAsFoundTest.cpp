// The suite installed into the hotel's database as found (tests/support/HotelAsFound.h):
// morvath upgrade-db twice, then posting, the room-control rows, the tariff screens' saves and
// a real gathren over TCP and over a serial line. Nothing lost, nothing doubled, folio sums
// exact.

#include "GathrenSupport.h"
#include "HotelAsFound.h"

#include "ControlTable.h"
#include "Posting.h"
#include "TariffRepository.h"
#include "TariffTables.h"

#include "db/Rows.h"
#include "db/Schema.h"
#include "db/SqlQuery.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Converts to std::string for gtest failure messages.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Exit code and decoded output streams of one morvath run.
struct CommandRun
{
    int exitCode;
    QString out;
    QString err;
};

// Runs the morvath executable against the test's config directory, with --config-dir placed before
// the command's own arguments, and waits up to 60 s for it to finish.
CommandRun morvath(const QString &configDir, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(MORVATH_EXE), QStringList{u("--config-dir"), configDir} + args);
    p.waitForFinished(60000);
    // Both streams are read once the process is done and decoded as UTF-8, so the Chinese values
    // in its output compare as text.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Every test runs once for each database type from testedDbTypes.
class HotelAsFoundTest : public testing::TestWithParam<DbType>
{
protected:
    void SetUp() override
    {
        // Created without the schema, so the tables come only from HotelAsFound::build, as in the
        // hotel's database as found.
        m_db = std::make_unique<TestDb>(GetParam(), /*withSchema=*/false);
        HotelAsFound::build(db());
    }

    QSqlDatabase db() const { return m_db->db(); }

    // The in-process counterpart of morvath upgrade-db: schema changes first, then the tariff
    // stamp that the command also reports installing.
    void upgrade()
    {
        Schema::upgrade(db());
        InstallTariffStamp(db());
    }

    // Runs a query and returns each row as its values joined by '|', so results compare as plain
    // string lists; for example, a Price of 0.2 and a XiaoFeiE of 0.2 give "0.2|0.2".
    QStringList texts(const QString &sql)
    {
        SqlQuery q(db(), sql, u("test"));
        q.exec();
        QStringList values;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            values << row.join(u'|');
        }
        return values;
    }

    // Stays whose telephone items do not hold the sum of their journaled calls, and
    // telephone items with more than one open item per stay.
    QStringList folioMismatches()
    {
        // For each stay with journaled calls, the inner query sums ZongJinE. The three subqueries
        // sum Price, sum XiaoFeiE and count that stay's TL items.
        QStringList out;
        SqlQuery q(db(),
                   u("SELECT j.KTSN, j.total, (SELECT SUM(Price) FROM KF_OPenItem i WHERE i.KTSN = j.KTSN AND i.KeMuID = 'TL'), "
                     "(SELECT SUM(XiaoFeiE) FROM KF_OPenItem i WHERE i.KTSN = j.KTSN AND i.KeMuID = 'TL'), "
                     "(SELECT COUNT(*) FROM KF_OPenItem i WHERE i.KTSN = j.KTSN AND i.KeMuID = 'TL') "
                     "FROM (SELECT KTSN, SUM(ZongJinE) AS total FROM Tel_LsHuaDan WHERE KTSN <> '' GROUP BY KTSN) j"),
                   u("test"));
        q.exec();
        while (q.next()) {
            // A stay is reported when either sum is off by more than 0.001, or when it has
            // anything other than exactly one TL item. A journal of 1.00 against one item holding
            // 1 passes; a stay with no TL item gets a null sum and a count of 0, and is reported.
            const double journal = q.value(1).toDouble();
            if (std::abs(journal - q.value(2).toDouble()) > 0.001 || std::abs(journal - q.value(3).toDouble()) > 0.001 || q.value(4).toInt() != 1)
                out << u("%1: journal %2, Price %3, XiaoFeiE %4, items %5")
                           .arg(q.value(0).toString())
                           .arg(journal)
                           .arg(q.value(2).toString(), q.value(3).toString(), q.value(4).toString());
        }
        return out;
    }

    // Counts every journal row; tests compare it as the two as-found rows plus what they added.
    qint64 journalRows() { return countRows(db(), u("Tel_LsHuaDan")); }
    // Calls journaled more than once.
    QStringList repeatedCalls()
    {
        // The date is grouped on but not selected, so each result has five fields; an empty KTSN
        // makes the string start with '|'.
        return texts(u("SELECT KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHTime FROM Tel_LsHuaDan "
                       "GROUP BY KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime HAVING COUNT(*) > 1"));
    }

    std::unique_ptr<TestDb> m_db;
};

TEST_P(HotelAsFoundTest, UpgradeAddsWhatTheProgramsUseAndChangesNoRow)
{
    // Before any upgrade the check must fail and name what the programs need.
    const Schema::Check before = Schema::check(db());
    EXPECT_FALSE(before.ok());
    for (const char *missing : {"表 Tel_HuaDanError", "列 Tel_ZkFeiLv.ZkFeiLvID"})
        EXPECT_TRUE(before.missing.contains(u(missing))) << missing << " in " << s(before.missing.join(u(", ")));
    // No column that only the suite adds to a front-desk table is needed.
    for (const char *column : {"OpenItemID", "ControlID", "ConfigID", "CommandHash"})
        EXPECT_TRUE(before.missing.filter(u(column)).isEmpty()) << column;
    // The failing check's message names the command that fixes it.
    EXPECT_TRUE(before.message().contains(u("morvath upgrade-db")));

    // Snapshots taken before the upgrade, compared afterwards to show that the upgrade adds
    // structure and changes no row.
    const QStringList rows = HotelAsFound::rowCounts(db());
    const QStringList frontDesk = HotelAsFound::frontDeskColumns(db());
    const QStringList discount = texts(u("SELECT GsId, TelType, ZkWeek, BegTime1, EndTime1, Zkl1 FROM Tel_ZkFeiLv"));

    // First run goes through the real executable; each expected output line names one change it
    // made.
    CommandRun r = morvath(m_db->configDir(), {u("upgrade-db")});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    for (const char *line : {"created table Tel_HuaDanError", "added column Tel_ZkFeiLv.ZkFeiLvID", "added column Tel_YsHuaDanTask.CommandHash",
                             "added column Tel_Config.ConfigID", "added index ix_Tel_YsHuaDanTask_CommandHash", "installed the tariff stamp"})
        EXPECT_TRUE(r.out.contains(u(line))) << line << "\n" << s(r.out);
    // The journal holds one call twice: its unique key is left out, the rows are named.
    EXPECT_TRUE(r.out.contains(u("left out the unique key ux_Tel_LsHuaDan_Call: (, 8203, 02012345678, 国内长途, 2024-05-01, 08:00:00) × 2")))
        << s(r.out);

    // Row counts, front-desk columns and the discount rows read the same after the upgrade.
    EXPECT_EQ(HotelAsFound::rowCounts(db()), rows);
    EXPECT_EQ(HotelAsFound::frontDeskColumns(db()), frontDesk);
    EXPECT_FALSE(r.out.contains(u("Sys_MaxLsh"))) << "the front desk's tables are left as they are";
    EXPECT_EQ(texts(u("SELECT GsId, TelType, ZkWeek, BegTime1, EndTime1, Zkl1 FROM Tel_ZkFeiLv")), discount);
    // The discount row that was there received a value in the new ZkFeiLvID column.
    EXPECT_EQ(texts(u("SELECT COUNT(*) FROM Tel_ZkFeiLv WHERE ZkFeiLvID IS NOT NULL")), QStringList{u("1")});
    const Schema::Check after = Schema::check(db());
    EXPECT_TRUE(after.ok()) << s(after.message());
    // The check now passes and only advises the unique key that the duplicated call kept out.
    EXPECT_EQ(after.advised, QStringList{u("唯一键 ux_Tel_LsHuaDan_Call")});

    // A second run must change nothing: no added lines, the same note about the left-out key, the
    // same row counts.
    r = morvath(m_db->configDir(), {u("upgrade-db")});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    EXPECT_TRUE(r.out.contains(u("the schema is up to date"))) << s(r.out);
    EXPECT_FALSE(r.out.contains(u("added"))) << s(r.out);
    EXPECT_TRUE(r.out.contains(u("left out the unique key ux_Tel_LsHuaDan_Call")));
    EXPECT_EQ(HotelAsFound::rowCounts(db()), rows);

    // status reports the left-out key as well.
    r = morvath(m_db->configDir(), {u("status")});
    EXPECT_EQ(r.exitCode, 0) << s(r.out + r.err);
    EXPECT_TRUE(r.out.contains(u("ux_Tel_LsHuaDan_Call"))) << s(r.out);
}

TEST_P(HotelAsFoundTest, PostingRoomControlAndTariffSavesWorkOnIt)
{
    upgrade();
    // Posted call numbers embed the current date as yyyyMMdd.
    const QString today = QDate::currentDate().toString(u("yyyyMMdd"));
    QStringList log;
    CollectionPoster poster(db(), [&log](const QString &line) { log << line; });

    // Number 2 of the day is taken: the counter, kept as text, goes on to 3.
    const CallToRate first{u("8201"), u("02087654321"), u("2024-05-14 10:00:00"), 125};
    auto r = poster.PostCall(first);
    EXPECT_EQ(r.outcome, CollectionPoster::Outcome::Posted);
    // HD, today's date, then the counter padded to five digits: counter 3 gives 00003.
    EXPECT_EQ(r.huaDId, u("HD") + today + u("00003"));
    EXPECT_EQ(texts(u("SELECT CurLsh FROM Sys_MaxLsh")), QStringList{u("3")});
    EXPECT_NEAR(r.rated.total, 0.60, 1e-9);
    // Posting the same call again finds it in the journal instead of adding a row.
    EXPECT_EQ(poster.PostCall(first).outcome, CollectionPoster::Outcome::AlreadyJournaled);

    // 202's telephone item has no amounts yet: they become the call's total.
    const CallToRate second{u("8202"), u("075512345"), u("2024-05-14 10:05:00"), 60};
    EXPECT_EQ(poster.PostCall(second).outcome, CollectionPoster::Outcome::Posted);
    EXPECT_EQ(poster.PostCall(second).outcome, CollectionPoster::Outcome::AlreadyJournaled);
    // The call the journal holds twice is still found by query, without the unique key.
    EXPECT_EQ(poster.PostCall({u("8203"), u("02012345678"), u("2024-05-01 08:00:00"), 60}).outcome, CollectionPoster::Outcome::AlreadyJournaled);
    // The same extension and number at another time is a new call and is posted.
    EXPECT_EQ(poster.PostCall({u("8203"), u("02012345678"), u("2024-05-14 11:00:00"), 60}).outcome, CollectionPoster::Outcome::Posted);

    // The operator's manual entry, correction and deletion keep the folio in step.
    ManualContext context;
    context.chargeType = ReadTelephoneChargeType(db());
    context.hotelID = u("0001");
    context.operatorName = u("前台");
    context.workstation = u("FRONT1");
    context.dayStartTime = u("06:00");
    TariffCache tariff;
    const ManualEntry entry{u("M0001"), u("8201"), u("0201234"), u("2024-05-14"), u("12:00:00"), u("300")};
    // 300 s rates at 1.00; the correction to 90 s rewrites the same row, found by its HuaDId, at
    // 0.40.
    EXPECT_NEAR(PostManualInsert(db(), entry, context, tariff).rated.total, 1.00, 1e-9);
    ManualEntry corrected = entry;
    corrected.duration = u("90");
    EXPECT_NEAR(PostManualCorrection(db(), entry.huaDId, corrected, context, tariff).rated.total, 0.40, 1e-9);
    const ManualEntry spare{u("M0002"), u("8202"), u("0203333"), u("2024-05-14"), u("12:30:00"), u("60")};
    // The spare entry is posted and then deleted, so the folio must lose its amount again.
    PostManualInsert(db(), spare, context, tariff);
    EXPECT_TRUE(DeleteJournalRow(db(), spare.huaDId));

    // Two as-found rows plus three posted calls and the one corrected manual entry; the deleted
    // spare does not count.
    EXPECT_EQ(journalRows(), 2 + 4);
    EXPECT_TRUE(folioMismatches().isEmpty()) << s(folioMismatches().join(u"; "));
    // 0.60 from the first call plus 0.40 from the corrected manual entry on 8201 gives 1.
    EXPECT_EQ(texts(u("SELECT Price FROM KF_OPenItem WHERE KTSN = 'KT201' AND KeMuID = 'TL'")), QStringList{u("1")});
    // KT202 holds only the 60 s call's total; the spare entry's amount left with its deletion.
    EXPECT_EQ(texts(u("SELECT Price, XiaoFeiE FROM KF_OPenItem WHERE KTSN = 'KT202' AND KeMuID = 'TL'")), QStringList{u("0.2|0.2")});
    EXPECT_EQ(texts(u("SELECT Price FROM KF_OPenItem WHERE KeMuID = 'FZ'")), QStringList{u("300")});

    // Kestrom works off the pending command rows by showorder, kept as text, and marks them.
    QStringList sent;
    // The sender accepts every command by returning true; marked counts the rows this poll set as
    // processed.
    const PollResult poll = ControlTable::PollControlTable(
        db(), [&sent](const QString &command) { sent << command; return true; }, [](const QString &) {});
    EXPECT_EQ(poll.marked, 2);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().contains(u("8201"))) << s(sent.join(u"")) ;
    EXPECT_TRUE(sent.last().contains(u("8202 ti 0630"))) << s(sent.join(u""));
    // All three rooms' rows end up processed, so a second poll has nothing to send and marks
    // nothing.
    EXPECT_EQ(texts(u("SELECT RoomID, isChuLi FROM Tel_Control ORDER BY RoomID")), (QStringList{u("201|y"), u("202|y"), u("203|y")}));
    sent.clear();
    EXPECT_EQ(ControlTable::PollControlTable(db(), [&sent](const QString &c) { sent << c; return true; }, [](const QString &) {}).marked, 0);
    EXPECT_TRUE(sent.isEmpty());

    // The tariff screens' saves: a discount row added, changed and removed by its number.
    DiscountRepository discounts(db());
    DiscountRow row;
    row.gsId = u("1");
    row.telType = u("2");
    row.zkWeek = u("7");
    row.begTime[0] = u("00:00:00");
    row.endTime[0] = u("23:59:59");
    row.zkl[0] = 50;
    // insert returns the new row's number, which update and remove then use to address it.
    const qint64 id = discounts.insert(row);
    // The as-found row plus the new one.
    EXPECT_EQ(discounts.list().size(), 2);
    row.zkl[0] = 60;
    discounts.update(id, row);
    EXPECT_EQ(countRows(db(), u("Tel_ZkFeiLv"), {{u("Zkl1"), 60}}), 1);
    discounts.remove(id);
    EXPECT_EQ(countRows(db(), u("Tel_ZkFeiLv")), 1);
    // The stamp installed by the upgrade is still there after the saves.
    EXPECT_TRUE(TariffRepository(db()).hasStamp());
}

TEST_P(HotelAsFoundTest, GathrenSaysWhatIsMissingThenCollectsOverTcpAndSerial)
{
    ensureApp();
    QTemporaryDir work;
    {
        // Started before the upgrade, gathren exits with code 1 and its errors name the command
        // and the missing table.
        GathrenProcess gathren(m_db->configDir(), work.path());
        gathren.start();
        ASSERT_TRUE(gathren.waitFinished(20000));
        EXPECT_EQ(gathren.exitCode(), 1);
        EXPECT_TRUE(gathren.errors().contains(u("morvath upgrade-db"))) << s(gathren.errors());
        EXPECT_TRUE(gathren.errors().contains(u("Tel_HuaDanError"))) << s(gathren.errors());
    }
    upgrade();
    // A free port is written into Tel_Config for the second start.
    const quint16 port = freeTcpPort();
    SqlQuery(db(), u("UPDATE Tel_Config SET ListenPort = :p"), u("test")).bind(u(":p"), int(port)).exec();
    {
        GathrenProcess gathren(m_db->configDir(), work.path());
        gathren.start();
        // On failure the message carries everything the process printed.
        ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
        PbxClient pbx;
        ASSERT_TRUE(pbx.connectTo(port));
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(pbx.send(demoRecord(i)), kDemoAcknowledgement) << i;
        // Record 1 sent again is still acknowledged; the journal count below shows it was not
        // written twice.
        EXPECT_EQ(pbx.send(demoRecord(1)), kDemoAcknowledgement); // sent again
        // Seven success lines: one per send, the resend included.
        EXPECT_TRUE(gathren.waitForCount(u("写入成功"), 7, 10000)) << s(gathren.output());
        EXPECT_EQ(gathren.stop(), 0);
    }
    // Six new calls on top of the two as-found rows.
    EXPECT_EQ(journalRows(), 2 + 6);

    // The serial line: the row an earlier collector left pending is worked off first.
    PtyPair pty(work.path());
    QString error;
    ASSERT_TRUE(pty.start(&error)) << s(error);
    // ListenPort 0 together with a COM number switches collection to the serial line.
    SqlQuery(db(), u("UPDATE Tel_Config SET ComNumber = 'COM3', ListenPort = 0"), u("test")).exec();
    {
        const QString path = QDir(m_db->configDir()).filePath(u("Morvath.ini"));
        IniFile ini = IniFile::load(path);
        // Morvath.ini maps COM3 to the pty's device path.
        ini.setValue("Ports", "COM3", QFile::encodeName(pty.servicePath()));
        ini.setValue("Report", "isDebugMode", "y"); // every receive event logged
        ini.save(path);
    }
    GathrenProcess gathren(m_db->configDir(), work.path());
    gathren.start();
    // Sending waits until gathren reports that the serial port is open.
    ASSERT_TRUE(gathren.waitForOutput(u("串口已打开"), 10000)) << s(gathren.output() + gathren.errors());
    // Record 7 goes twice; each record goes with its CR LF as one burst.
    for (int i : {7, 8, 7, 9})
        ASSERT_TRUE(sendBurst(pty, gathren, demoRecord(i) + "\r\n")) << s(gathren.output());
    // Waits for four more journal rows; repeatedCalls below shows that record 7 was not doubled.
    ASSERT_TRUE(waitUntil([&] { return journalRows() == 2 + 6 + 4; }, 10000)) << s(gathren.output());
    EXPECT_EQ(gathren.stop(), 0);

    // Two task rows from before plus three, matching the distinct records 7, 8 and 9; all are
    // marked processed and all carry a CommandHash.
    EXPECT_EQ(countRows(db(), u("Tel_YsHuaDanTask")), 2 + 3);
    EXPECT_EQ(countRows(db(), u("Tel_YsHuaDanTask"), {{u("isChuLi"), u("y")}}), 2 + 3);
    EXPECT_EQ(texts(u("SELECT COUNT(*) FROM Tel_YsHuaDanTask WHERE CommandHash IS NULL")), QStringList{u("0")});
    // Only the call the as-found journal held twice repeats; nothing collected over either link
    // was doubled.
    EXPECT_EQ(repeatedCalls(), QStringList{u("|8203|02012345678|国内长途|08:00:00")});
    EXPECT_TRUE(folioMismatches().isEmpty()) << s(folioMismatches().join(u"; "));
}

// One instantiation per tested database type, with test names made by dbTypeTestName.
INSTANTIATE_TEST_SUITE_P(Db, HotelAsFoundTest, testing::ValuesIn(testedDbTypes()), dbTypeTestName);

} // namespace
