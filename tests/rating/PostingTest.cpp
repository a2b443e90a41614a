/*
 * Tests how rated calls are posted into the call journal Tel_LsHuaDan and into a stay's telephone
 * item in KF_OPenItem. Collected calls go through CollectionPoster, front-desk entries through
 * PostManualInsert, PostManualCorrection, DeleteJournalRow and RestoreDeletedCall. The fixture
 * stores one long-distance rule, one Monday discount and two rooms: one occupied by stay KT201,
 * one vacant. Each test then posts calls and counts rows. The tests cover serial numbers,
 * duplicates, rollback after injected failures, two worker processes posting one file, audit rows,
 * and money rounding. The suites are parameterized by DbType, and SQL that differs between SQLite
 * and the other database is chosen from GetParam().
 */
#include "DbSupport.h"
#include "Folio.h"
#include "TestSupport.h"

#include "AuditTrail.h"
#include "Installation.h"
#include "Posting.h"
#include "TestDb.h"

#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Short helper so literals with non-ASCII text are read as UTF-8.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The long-distance rule and Monday discount of the pricing examples: on Monday 6 May 2024
// 21:50:00 a call of 1000 s costs 3.80, on Tuesday 06:50:00 a call of 1200 s costs 5.50.
const CallToRate kMondayCall{u("8201"), u("02087654321"), u("2024-05-06 21:50:00"), 1000};
// Both calls use extension 8201 and the same number, so they land on stay KT201 and differ only in
// start time, duration and price.
const CallToRate kTuesdayCall{u("8201"), u("02087654321"), u("2024-05-07 06:50:00"), 1200};

class PostingTest : public DbTest
{
protected:
    // Room 201 gets extension 8201 and an open stay KT201 with status IN; room 202 gets extension
    // 8202 and no stay, which makes it the unoccupied extension.
    void SetUp() override
    {
        DbTest::SetUp();
        addInstallationRows(db());
        StoreRule(db(), LongDistanceRule());
        StoreDiscount(db(), MondayEveningDiscount());
        room(u("201"), u("8201"), u("KT201"));
        room(u("202"), u("8202"), {});
    }

    void room(const QString &roomId, const QString &phone, const QString &ktsn)
    {
        insertRow(db(), u("KF_RoomDetail"), {{u("RoomID"), roomId}, {u("Phone"), phone}}, u("fixture"));
        // An empty ktsn means the room has no KF_OpenRoom row, so no stay can be found for it.
        if (!ktsn.isEmpty())
            insertRow(db(), u("KF_OpenRoom"), {{u("RoomID"), roomId}, {u("Status"), u("IN")}, {u("KTSN"), ktsn}, {u("GKTSN"), u("G") + ktsn}},
                      u("fixture"));
    }

    CollectionPoster::Result post(const CallToRate &call)
    {
        // A fresh poster is built for each call; its log lines collect in m_log so tests can check
        // that none or exactly one was written.
        CollectionPoster poster(db(), [this](const QString &line) { m_log << line; });
        return poster.PostCall(call);
    }

    // (Price, XiaoFeiE) of every telephone item of a stay, oldest first; each item made as the
    // collector makes it.
    QList<std::pair<double, double>> items(const QString &ktsn)
    {
        SqlQuery q(db(), u("SELECT Number, Operator, isDlPrintEd, KeMuTreeName FROM KF_OPenItem WHERE KTSN = :k"), u("test"));
        q.bind(u(":k"), ktsn).exec();
        // Every item row of the stay must carry the fixed values the collector writes; a row
        // inserted another way would fail here.
        while (q.next()) {
            EXPECT_EQ(q.toInt(u("Number")), 1);
            EXPECT_EQ(q.text(u("Operator")), u("程控"));
            EXPECT_EQ(q.text(u("isDlPrintEd")), u("MX"));
            EXPECT_EQ(q.text(u("KeMuTreeName")), u("电话费"));
        }
        return TelephoneItems(db(), ktsn);
    }

    // An empty map counts every journal row; each entry adds an equality condition on that column.
    qint64 journalRows(const QVariantMap &where = {}) { return countRows(db(), u("Tel_LsHuaDan"), where); }
    void postTheSameCallsFromTwoProcesses();

    QStringList m_log;
};

TEST_P(PostingTest, FirstCallCreatesTheItemAndLaterCallsAddToIt)
{
    auto r = post(kTuesdayCall);
    EXPECT_EQ(r.outcome, CollectionPoster::Outcome::Posted);
    EXPECT_NEAR(r.rated.total, 5.50, 1e-9);
    EXPECT_TRUE(r.huaDId.startsWith(u("HD") + QDate::currentDate().toString(u("yyyyMMdd"))));
    // "HD", then the 8-digit date, then a 5-digit serial: 2 + 8 + 5 = 15 characters.
    EXPECT_EQ(r.huaDId.size(), 15);
    EXPECT_EQ(items(u("KT201")), (QList<std::pair<double, double>>{{5.50, 5.50}}));

    // The second call adds to the same open item instead of making another: 5.50 + 3.80 = 9.30 in
    // both Price and XiaoFeiE.
    r = post(kMondayCall);
    EXPECT_NEAR(r.rated.total, 3.80, 1e-9);
    const auto after = items(u("KT201"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_NEAR(after[0].first, 9.30, 1e-9);
    EXPECT_NEAR(after[0].second, 9.30, 1e-9);

    EXPECT_EQ(journalRows({{u("KTSN"), u("KT201")},
                           {u("FenJHaoM"), u("8201")},
                           {u("TongHLeiXing"), LongDistanceRule().ruleName},
                           {u("TongHTime"), u("21:50:00")},
                           {u("TongHTimeS"), 1000},
                           {u("ZongJinE"), 3.80}}),
              1);
    // A posted call on an occupied extension writes no log line.
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_P(PostingTest, EmptyAmountsOnTheItemCountAsNothing)
{
    post(kTuesdayCall);
    // NULL amounts must read as zero, so after the Monday call the item holds 0 + 3.80 rather than
    // failing or staying NULL.
    Exec(db(), u("UPDATE KF_OPenItem SET Price = NULL, XiaoFeiE = NULL"));
    post(kMondayCall);
    const auto list = items(u("KT201"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_NEAR(list[0].first, 3.80, 1e-9);
    EXPECT_NEAR(list[0].second, 3.80, 1e-9);
}

TEST_P(PostingTest, SerialNumbersInUseAreSkipped)
{
    // The day's counter was set back: its next two numbers are in the journal already.
    const QString day = QDate::currentDate().toString(u("yyyyMMdd"));
    // Journal rows for another extension already hold serials 00001 and 00002 for today.
    for (const char *n : {"00001", "00002"})
        insertRow(db(), u("Tel_LsHuaDan"), {{u("HuaDId"), u("HD") + day + u(n)}, {u("FenJHaoM"), u("8299")}, {u("DianHHaoM"), u(n)}, {u("TongHDate"), u("2024-05-01")}},
                  u("fixture"));
    // The poster steps past the used numbers, so the first new call gets 00003 and the next 00004,
    // and the HD counter in Sys_MaxLsh ends at 4.
    EXPECT_EQ(post(kMondayCall).huaDId, u("HD") + day + u("00003"));
    EXPECT_EQ(post(kTuesdayCall).huaDId, u("HD") + day + u("00004"));
    EXPECT_EQ(journalRows(), 4);
    EXPECT_EQ(countRows(db(), u("Sys_MaxLsh"), {{u("LshCode"), u("HD")}, {u("CurLsh"), 4}}), 1);
}

TEST_P(PostingTest, TheSameCallIsPostedOnce)
{
    EXPECT_EQ(post(kMondayCall).outcome, CollectionPoster::Outcome::Posted);
    // The second post of the identical call is recognized and adds nothing: one journal row, and
    // the item stays at 3.80 instead of 7.60.
    EXPECT_EQ(post(kMondayCall).outcome, CollectionPoster::Outcome::AlreadyJournaled);
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(items(u("KT201")).size(), 1);
    EXPECT_NEAR(items(u("KT201"))[0].first, 3.80, 1e-9);
}

// The duplicate is found by the insert itself on some databases, after the serial number has
// been drawn: that number goes back, so the journal's numbers run on without a gap.
TEST_P(PostingTest, ACallJournaledAlreadyUsesUpNoSerialNumber)
{
    const auto first = post(kMondayCall);
    ASSERT_EQ(first.outcome, CollectionPoster::Outcome::Posted);
    EXPECT_EQ(post(kMondayCall).outcome, CollectionPoster::Outcome::AlreadyJournaled);
    const auto second = post(kTuesdayCall);
    ASSERT_EQ(second.outcome, CollectionPoster::Outcome::Posted);
    // The last four digits of the serials must be consecutive, which shows the refused duplicate
    // did not consume a number.
    EXPECT_EQ(second.huaDId.right(4).toInt(), first.huaDId.right(4).toInt() + 1) << second.huaDId.toStdString();
    EXPECT_EQ(journalRows(), 2);
}

TEST_P(PostingTest, TheSameCallPricedByAnotherRuleIsAnotherCall)
{
    post(kMondayCall);
    // The tariff changes: the number now falls under an exact-number rule.
    StoreRule(db(), MatchRule(u("1"), u("1"), 11, u("02087654321;"), u("专线")));
    EXPECT_EQ(post(kMondayCall).outcome, CollectionPoster::Outcome::Posted);
    EXPECT_EQ(journalRows(), 2);
}

TEST_P(PostingTest, ACancelledItemStartsANewOne)
{
    post(kMondayCall);
    // Marking the item cancelled makes the poster open a second item for the Tuesday call rather
    // than add to the first, so the list holds 3.80 and then 5.50 in order.
    Exec(db(), u("UPDATE KF_OPenItem SET isCancel = 'y'"));
    post(kTuesdayCall);
    const auto list = items(u("KT201"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_NEAR(list[0].first, 3.80, 1e-9);
    EXPECT_NEAR(list[1].first, 5.50, 1e-9);
}

TEST_P(PostingTest, AnUnoccupiedExtensionIsJournaledOnly)
{
    const CallToRate call{u("8202"), u("02087654321"), u("2024-05-06 21:50:00"), 1000};
    EXPECT_EQ(post(call).outcome, CollectionPoster::Outcome::Posted);
    EXPECT_EQ(journalRows({{u("KTSN"), QString()}, {u("FenJHaoM"), u("8202")}}), 1);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem")), 0);
    // The vacant extension gets a journal row with an empty KTSN, no folio item, and exactly one
    // log line.
    EXPECT_EQ(m_log, QStringList{u("房间号[8202]不可用,只计算话单话费,不记录到房间!")});
    // Without a dialled number nothing is written at all.
    EXPECT_EQ(post({u("8201"), QString(), u("2024-05-06 21:50:00"), 10}).outcome, CollectionPoster::Outcome::NoNumber);
    EXPECT_EQ(journalRows(), 1);
}

TEST_P(PostingTest, AFailureInTheMiddleLeavesNothingAndTheNextCallPosts)
{
    // The folio item cannot be written: the journal row written before it must go too.
    if (GetParam() == DbType::Sqlite) {
        Exec(db(), u("CREATE TRIGGER fail_item BEFORE INSERT ON KF_OPenItem BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    } else {
        SqlQuery(db(), u("fixture"))
            .execDirect(u("CREATE FUNCTION fail_item() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'injected failure'; END $$ LANGUAGE plpgsql"));
        SqlQuery(db(), u("fixture")).execDirect(u("CREATE TRIGGER fail_item BEFORE INSERT ON KF_OPenItem FOR EACH ROW EXECUTE FUNCTION fail_item()"));
    }
    EXPECT_THROW(post(kMondayCall), DbError);
    // The journal row, the item and the serial counter row are all gone after the failure, so the
    // whole posting ran in one transaction.
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem")), 0);
    EXPECT_EQ(countRows(db(), u("Sys_MaxLsh")), 0);

    // The DROP syntax differs: SQLite names the trigger alone, the other database also needs its
    // table.
    SqlQuery(db(), u("fixture")).execDirect(GetParam() == DbType::Sqlite ? u("DROP TRIGGER fail_item") : u("DROP TRIGGER fail_item ON KF_OPenItem"));
    EXPECT_EQ(post(kMondayCall).outcome, CollectionPoster::Outcome::Posted);
    EXPECT_EQ(journalRows(), 1);
    EXPECT_NEAR(items(u("KT201"))[0].first, 3.80, 1e-9);
}

// Two open telephone items of one stay alike in every column that names an item cannot be told
// apart: the call is refused rather than charged to both, and nothing of it is written.
TEST_P(PostingTest, TwoItemsAlikeRefuseTheCallRatherThanChargeBoth)
{
    post(kTuesdayCall);
    // INSERT ... SELECT copies the existing item row, giving two open items of KT201 that match in
    // every copied column.
    Exec(db(), u("INSERT INTO KF_OPenItem (KTSN, KeMuTreeID, KeMuID, ItemLsh, Price, XiaoFeiE, Number, Operator, isDlPrintEd, "
                 "KeMuTreeName, isItemOfSet, isCanCel) SELECT KTSN, KeMuTreeID, KeMuID, ItemLsh, Price, XiaoFeiE, Number, Operator, "
                 "isDlPrintEd, KeMuTreeName, isItemOfSet, isCanCel FROM KF_OPenItem"));
    EXPECT_THROW(post(kMondayCall), DbError);
    // Only the earlier Tuesday call stays journaled, and both copies keep 5.50, so the refused
    // call changed nothing.
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(items(u("KT201")), (QList<std::pair<double, double>>{{5.50, 5.50}, {5.50, 5.50}}));
}

TEST_P(PostingTest, ItemCarriesTheFrontDesksBusinessDayAndNightAuditIsReported)
{
    // The business date and shift name are read from the KF row of CY_Config and copied onto the
    // new item together with HotelID.
    Exec(db(), u("UPDATE CY_Config SET ZzcBindItemName = '2024-05-06', ZzcBindItemFlag = '夜班' WHERE MokuanID = 'KF'"));
    EXPECT_FALSE(post(kMondayCall).nightAudit);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem"), {{u("BusinessDate"), u("2024-05-06")}, {u("BanCiName"), u("夜班")}, {u("HotelID"), u("0001")}}), 1);

    // Setting isWaiMaiTc to 'K' turns on the night-audit report. The earlier item is cancelled so
    // the Tuesday call has to create a new one.
    Exec(db(), u("UPDATE CY_Config SET isWaiMaiTc = 'K'"));
    Exec(db(), u("UPDATE KF_OPenItem SET isCancel = 'y'"));
    const auto r = post(kTuesdayCall);
    EXPECT_TRUE(r.nightAudit);
    EXPECT_EQ(r.outcome, CollectionPoster::Outcome::Posted); // the call in progress is completed
}

TEST_P(PostingTest, TwoProcessesPostingTheSameCallsWriteEachOnce)
{
    postTheSameCallsFromTwoProcesses();
}

// A journal found with repeated calls cannot take the unique key: the duplicate test alone,
// under the serial counter's lock, keeps each call once.
TEST_P(PostingTest, WithoutTheJournalsUniqueKeyTwoProcessesStillWriteEachCallOnce)
{
    SqlQuery(db(), u("fixture")).execDirect(u("DROP INDEX ux_Tel_LsHuaDan_Call"));
    postTheSameCallsFromTwoProcesses();
}

// Writes 60 minutes times 2 start seconds = 120 calls as CSV lines of extension, number, start and
// duration, then has two worker processes post the same file at once.
void PostingTest::postTheSameCallsFromTwoProcesses()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u("calls.csv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    double expected = 0;
    int n = 0;
    for (int minute = 0; minute < 60; ++minute) {
        for (int sec : {5, 35}) {
            const QString start = QStringLiteral("2024-05-07 10:%1:%2").arg(minute, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
            // The dialled number and the duration both vary with the minute, so no two lines
            // describe the same call.
            f.write(QStringLiteral("8201,0755%1,%2,%3\n").arg(minute).arg(start).arg(30 + minute).toUtf8());
            ++n;
        }
    }
    f.close();
    // Each call of this tariff between 10:00 and 11:00 on a Tuesday: first period 0.60,
    // service fee raised to 0.50, surcharge 1.00.
    expected = n * (0.60 + 0.50 + 1.00);

    QProcess a, b;
    for (QProcess *p : {&a, &b})
        p->start(QStringLiteral(POST_WORKER), {testDb().configDir(), file});
    int posted = 0;
    for (QProcess *p : {&a, &b}) {
        // Each worker has five minutes to finish; a nonzero exit code fails the test and prints
        // the worker's stderr.
        ASSERT_TRUE(p->waitForFinished(300000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
        // Each worker prints how many calls it posted. The sum must equal n, so no call was posted
        // by both workers and none was lost.
        posted += p->readAllStandardOutput().trimmed().toInt();
    }
    EXPECT_EQ(posted, n);
    EXPECT_EQ(journalRows(), n);
    const auto list = items(u("KT201"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_NEAR(list[0].first, expected, 1e-6);
    EXPECT_NEAR(list[0].second, expected, 1e-6);
}

class ManualEntryTest : public PostingTest
{
protected:
    // Each call builds a new context whose clock always returns 2024-05-07 12:00:00, so the
    // future-date and future-time checks do not depend on when the test runs.
    ManualContext context()
    {
        ManualContext c = FrontDeskContext(db());
        c.dayStartTime = u("6:00"); // not a time of day: warned, fallback stamp
        // Warnings are collected rather than shown, so tests can count them.
        c.warn = [this](const QString &w) { m_warnings << w; };
        c.clock = [] { return QDateTime(QDate(2024, 5, 7), QTime(12, 0, 0)); };
        return c;
    }
    QStringList m_warnings;
    TariffCache m_tariff;
};

// Each case fills every field before the one it breaks, so the expected message shows that the
// checks run in a fixed order and the first failing check wins. Each case also names the field the
// refusal points to.
TEST_P(ManualEntryTest, ChecksComeInOrderAndWriteNothing)
{
    using F = EntryRefused::Field;
    struct Case
    {
        ManualEntry entry;
        const char *message;
        F field;
    } cases[] = {
        {{u(" "), u("8201"), u("0755"), u("2024-05-07"), u("10:00:00"), u("60")}, "请输入话单号!", F::HuaDId},
        {{u("M1"), u(""), u(""), u("2024-05-07"), u("10:00:00"), u("")}, "请输入分机号!", F::Extension},
        {{u("M1"), u("8999"), u(""), u("2024-05-07"), u("10:00:00"), u("")}, "分机号[8999]不属于任何房间,请检查分机号!", F::Extension},
        {{u("M1"), u("8202"), u(""), u("2024-05-07"), u("10:00:00"), u("")}, "房间号[8202]不可用,请检查房间是否开房状态或房间是否设有分机号!", F::Extension},
        {{u("M1"), u(" 8201 "), u(" "), u("2024-05-07"), u("10:00:00"), u("")}, "请输入电话号码!", F::Number},
        {{u("M1"), u("8201"), u("0755"), u("2024-05-07"), u("10:00:00"), u(" ")}, "请输入通话时长!", F::Duration},
        // Entered at 2024-05-07 12:00:00: no call starts after that.
        {{u("M1"), u("8201"), u("0755"), u("2024-05-09"), u("08:00:00"), u("60")}, "通话日期[2024-05-09]晚于今天,不能录入!", F::Date},
        {{u("M1"), u("8201"), u("0755"), u("2024-05-07"), u("12:00:01"), u("60")}, "通话时间[12:00:01]晚于当前时间,不能录入!", F::Time},
    };
    for (const Case &c : cases) {
        try {
            PostManualInsert(db(), c.entry, context(), m_tariff);
            // Reaching this line means the entry was accepted, so the expected message is reported
            // as the failure.
            ADD_FAILURE() << c.message;
        } catch (const EntryRefused &e) {
            EXPECT_EQ(e.message(), u(c.message));
            EXPECT_EQ(e.field(), c.field) << c.message;
        }
    }
    // A duration that is not a plain number ("1m") raises RatingError rather than EntryRefused,
    // and no case above writes a row.
    EXPECT_THROW(PostManualInsert(db(), {u("M1"), u("8201"), u("0755"), u("2024-05-07"), u("10:00:00"), u("1m")}, context(), m_tariff), RatingError);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem")), 0);

    // The very moment of entry is no future.
    PostManualInsert(db(), {u("M1"), u("8201"), u("0755123"), u("2024-05-07"), u("12:00:00"), u("60")}, context(), m_tariff);
    EXPECT_EQ(journalRows(), 1);
}

// A call that came in while the room was vacant is journaled without a stay: a correction
// re-rates the row and leaves every folio alone; it is refused into the future like any entry.
TEST_P(ManualEntryTest, ACallOfAVacantRoomIsCorrectedInTheJournalOnly)
{
    // The call on the vacant extension 8202 is journaled without a stay. It is then corrected from
    // 600 s to 1200 s, which is the 5.50 Tuesday price.
    const CollectionPoster::Result posted = post({u("8202"), u("02087654321"), u("2024-05-07 06:50:00"), 600});
    ASSERT_EQ(posted.outcome, CollectionPoster::Outcome::Posted);
    const QString huaDId = posted.huaDId;
    const ManualEntry corrected{huaDId, u("8202"), u("02087654321"), u("2024-05-07"), u("06:50:00"), u("1200")};
    const ManualResult r = PostManualCorrection(db(), huaDId, corrected, context(), m_tariff);
    EXPECT_NEAR(r.rated.total, 5.50, 1e-9);
    EXPECT_EQ(journalRows({{u("HuaDId"), huaDId}, {u("ZongJinE"), 5.50}, {u("TongHTimeS"), 1200}}), 1);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem")), 0);

    ManualEntry future = corrected;
    future.date = u("2024-05-08");
    future.duration = u("60");
    // A correction dated after the fixed clock is refused, and the journal row keeps its 1200 s.
    EXPECT_THROW(PostManualCorrection(db(), huaDId, future, context(), m_tariff), EntryRefused);
    EXPECT_EQ(journalRows({{u("TongHTimeS"), 1200}}), 1);
}

TEST_P(ManualEntryTest, InsertCorrectAndDeleteKeepTheFolioInStep)
{
    // The entry's start is Tuesday 06:50:00 for 1200 s, which prices at 5.50; it lands on stay
    // KT201 with the context's operator and workstation.
    const ManualEntry entry{u("HD0805070001"), u("8201"), u("02087654321"), u("2024-05-07"), u("06:50:00"), u("1200")};
    const ManualResult r = PostManualInsert(db(), entry, context(), m_tariff);
    EXPECT_NEAR(r.rated.total, 5.50, 1e-9);
    EXPECT_EQ(r.ktsn, u("KT201"));
    EXPECT_EQ(countRows(db(), u("KF_OPenItem"), {{u("Operator"), u("前台收银")}, {u("CurPosName"), u("FRONT1")}, {u("Price"), 5.50}}), 1);
    // The single warning comes from the context's dayStartTime.
    EXPECT_EQ(m_warnings.size(), 1);

    // Same number typed again: refused.
    EXPECT_THROW(PostManualInsert(db(), entry, context(), m_tariff), EntryRefused);

    // A correction to a call of 3.80 lowers the item by 1.70; the row keeps its stay.
    ManualEntry corrected = entry;
    corrected.date = u("2024-05-06");
    corrected.time = u("21:50:00");
    corrected.duration = u("1000");
    EXPECT_NEAR(PostManualCorrection(db(), entry.huaDId, corrected, context(), m_tariff).rated.total, 3.80, 1e-9);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem"), {{u("Price"), 3.80}, {u("XiaoFeiE"), 3.80}}), 1);
    EXPECT_EQ(journalRows({{u("HuaDId"), entry.huaDId}, {u("ZongJinE"), 3.80}, {u("KTSN"), u("KT201")}}), 1);

    EXPECT_TRUE(DeleteJournalRow(db(), entry.huaDId));
    EXPECT_FALSE(DeleteJournalRow(db(), entry.huaDId));
    EXPECT_EQ(journalRows(), 0);
    // Deleting the journal row sets the item to 0.00 rather than removing it; a second delete of
    // the same key returns false.
    EXPECT_EQ(countRows(db(), u("KF_OPenItem"), {{u("Price"), 0.0}}), 1);
}

TEST_P(ManualEntryTest, TheDayStartWarningComesAfterTheCallIsSaved)
{
    // A second connection only sees committed rows, so the count taken inside the warning callback
    // shows whether the call was already committed when warn ran.
    const QSqlDatabase other = testDb().openAnother(u("observer"));
    qint64 savedWhenWarned = -1;
    ManualContext c = context();
    c.warn = [&](const QString &) { savedWhenWarned = countRows(other, u("Tel_LsHuaDan")); };
    PostManualInsert(db(), {u("M1"), u("8201"), u("0755123"), u("2024-05-07"), u("10:00:00"), u("30")}, c, m_tariff);
    EXPECT_EQ(savedWhenWarned, 1);
}

TEST_P(ManualEntryTest, ACorrectionStaysWithItsOwnStayOrIsRefused)
{
    const ManualEntry entry{u("M1"), u("8201"), u("0755123"), u("2024-05-07"), u("10:00:00"), u("30")};
    PostManualInsert(db(), entry, context(), m_tariff);
    // The guest leaves, the stay is moved out of KF_OpenRoom, a new guest takes the room.
    Exec(db(), u("DELETE FROM KF_OpenRoom WHERE KTSN = 'KT201'"));
    insertRow(db(), u("KF_OpenRoom"), {{u("RoomID"), u("201")}, {u("Status"), u("IN")}, {u("KTSN"), u("KT201B")}, {u("GKTSN"), u("G")}}, u("fixture"));
    ManualEntry corrected = entry;
    corrected.duration = u("300");
    try {
        PostManualCorrection(db(), entry.huaDId, corrected, context(), m_tariff);
        // The correction must not move to the new stay; the refusal names the original KT201.
        FAIL() << "the stay of the call is gone";
    } catch (const EntryRefused &e) {
        EXPECT_TRUE(e.message().contains(u("KT201"))) << e.what();
    }
    // The journal row still has 30 s and KT201, and the new stay received no item.
    EXPECT_EQ(journalRows({{u("KTSN"), u("KT201")}, {u("TongHTimeS"), 30}}), 1);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem"), {{u("KTSN"), u("KT201B")}}), 0);
}

// Every manual change leaves one audit row that says who, what was there before and after, and
// what it did to the folio.
TEST_P(ManualEntryTest, EachManualChangeIsAuditedWithItsValuesAndFolioChange)
{
    const ManualEntry entry{u("M1"), u("8201"), u("02087654321"), u("2024-05-07"), u("06:50:00"), u("1200")};
    PostManualInsert(db(), entry, context(), m_tariff);
    ManualEntry corrected = entry;
    corrected.date = u("2024-05-06");
    corrected.time = u("21:50:00");
    corrected.duration = u("1000");
    PostManualCorrection(db(), entry.huaDId, corrected, context(), m_tariff);
    // The delete passes its own actor, so the third audit row names a different operator and
    // workstation from the two entries before it.
    EXPECT_TRUE(DeleteJournalRow(db(), entry.huaDId, AuditActor{u("夜审"), u("BACK2")}));

    const QList<AuditEntry> trail = ReadAudit(db(), {});
    ASSERT_EQ(trail.size(), 3);
    struct Expected
    {
        AuditKind kind;
        const char *operatorName;
        const char *workstation;
        std::optional<double> totalBefore, totalAfter;
        // Folio changes trace the item: +5.50 on insert, 3.80 - 5.50 = -1.70 on correction, -3.80
        // on delete.
        double folio;
    } expected[] = {
        {AuditKind::CallInsert, "前台收银", "FRONT1", std::nullopt, 5.50, 5.50},
        {AuditKind::CallCorrect, "前台收银", "FRONT1", 5.50, 3.80, -1.70},
        {AuditKind::CallDelete, "夜审", "BACK2", 3.80, std::nullopt, -3.80},
    };
    for (int i = 0; i < 3; ++i) {
        const AuditEntry &e = trail[i];
        const Expected &x = expected[i];
        SCOPED_TRACE(AuditKindCode(x.kind).toStdString());
        EXPECT_EQ(e.kind, x.kind);
        EXPECT_EQ(e.key, u("M1"));
        EXPECT_EQ(e.operatorName, u(x.operatorName));
        EXPECT_EQ(e.workstation, u(x.workstation));
        EXPECT_EQ(e.folioKtsn, u("KT201"));
        EXPECT_NEAR(e.folioChange, x.folio, 1e-9);
        // An insert has no before snapshot and a delete no after snapshot; each is checked as
        // empty exactly when the expected total is absent.
        EXPECT_EQ(e.before.isEmpty(), !x.totalBefore);
        EXPECT_EQ(e.after.isEmpty(), !x.totalAfter);
        if (x.totalBefore) {
            EXPECT_NEAR(e.before.value(u("ZongJinE")).toVariant().toDouble(), *x.totalBefore, 1e-9);
        }
        if (x.totalAfter) {
            EXPECT_NEAR(e.after.value(u("ZongJinE")).toVariant().toDouble(), *x.totalAfter, 1e-9);
        }
        // changedAt starts with the ISO date of the real day, not the context's fixed clock.
        EXPECT_EQ(e.changedAt.left(10), QDate::currentDate().toString(u("yyyy-MM-dd")));
    }
    EXPECT_EQ(trail[1].after.value(u("TongHDate")).toString(), u("2024-05-06"));

    AuditFilter byKind;
    byKind.kind = AuditKind::CallDelete;
    EXPECT_EQ(ReadAudit(db(), byKind).size(), 1);
    AuditFilter byOperator;
    byOperator.operatorName = u("前台收银");
    EXPECT_EQ(ReadAudit(db(), byOperator).size(), 2);
    AuditFilter yesterday;
    // A from/to range on yesterday alone excludes every row written today.
    yesterday.from = yesterday.to = QDate::currentDate().addDays(-1);
    EXPECT_TRUE(ReadAudit(db(), yesterday).isEmpty());
}

// The audit table taken away makes the audit row fail after the change has been written: the
// change must go with it.
TEST_P(ManualEntryTest, AFailureAfterTheChangeLeavesNeitherChangeNorAuditRow)
{
    const ManualEntry entry{u("M1"), u("8201"), u("02087654321"), u("2024-05-07"), u("06:50:00"), u("1200")};
    PostManualInsert(db(), entry, context(), m_tariff);
    ManualEntry corrected = entry;
    corrected.duration = u("60");
    // The three kinds of change each run while the audit table is renamed away, so the audit
    // insert fails after the change itself has been written.
    const std::function<void()> changes[] = {
        [&] { PostManualInsert(db(), {u("M2"), u("8201"), u("0755123"), u("2024-05-07"), u("10:00:00"), u("30")}, context(), m_tariff); },
        [&] { PostManualCorrection(db(), entry.huaDId, corrected, context(), m_tariff); },
        [&] { DeleteJournalRow(db(), entry.huaDId); },
    };
    for (const auto &change : changes) {
        SqlQuery(db(), u("test")).execDirect(u("ALTER TABLE Tel_AuditLog RENAME TO Tel_AuditAway"));
        EXPECT_THROW(change(), DbError);
        // The table is renamed back before the checks, so each loop pass starts from the same
        // state: one M1 row at 1200 s and 5.50, its item at 5.50, and one audit row from the first
        // insert.
        SqlQuery(db(), u("test")).execDirect(u("ALTER TABLE Tel_AuditAway RENAME TO Tel_AuditLog"));
        EXPECT_EQ(journalRows(), 1);
        EXPECT_EQ(journalRows({{u("HuaDId"), u("M1")}, {u("TongHTimeS"), 1200}, {u("ZongJinE"), 5.50}}), 1);
        EXPECT_EQ(countRows(db(), u("KF_OPenItem"), {{u("Price"), 5.50}, {u("XiaoFeiE"), 5.50}}), 1);
        EXPECT_EQ(countRows(db(), u("Tel_AuditLog")), 1);
    }
}

// A deleted call comes back exactly as it was, on the same folio, through its audit row.
TEST_P(ManualEntryTest, RestorePutsTheCallAndTheFolioBackExactly)
{
    PostManualInsert(db(), {u("M1"), u("8201"), u("02087654321"), u("2024-05-07"), u("06:50:00"), u("1200")}, context(), m_tariff);
    // Two calls on KT201: M1 at 5.50 and M2 at 3.80, so the snapshot of the item holds 9.30.
    PostManualInsert(db(), {u("M2"), u("8201"), u("02087654321"), u("2024-05-06"), u("21:50:00"), u("1000")}, context(), m_tariff);
    const QJsonObject row = ReadRowValues(db(), u("Tel_LsHuaDan"), u("HuaDId = :id"), {{u(":id"), u("M1")}}, u("test"));
    const QJsonObject item = ReadRowValues(db(), u("KF_OPenItem"), u("KTSN = :k"), {{u(":k"), u("KT201")}}, u("test"));
    ASSERT_TRUE(DeleteJournalRow(db(), u("M1")));
    // The tariff changes meanwhile: the call comes back as it was charged, not as it would be now.
    Exec(db(), u("UPDATE Tel_FeiLv SET Feil1 = 9"));
    EXPECT_NEAR(ReadRowValues(db(), u("KF_OPenItem"), u("KTSN = :k"), {{u(":k"), u("KT201")}}, u("test")).value(u("Price")).toDouble(), 3.80, 1e-9);

    AuditFilter deletions;
    deletions.kind = AuditKind::CallDelete;
    const qint64 auditId = ReadAudit(db(), deletions).value(0).id;
    // The restore returns the key it brought back and writes its own audit row with a folio change
    // of +5.50, restoring the item to 9.30.
    EXPECT_EQ(RestoreDeletedCall(db(), auditId, {u("经理"), u("OFFICE")}), u("M1"));
    EXPECT_EQ(ReadRowValues(db(), u("Tel_LsHuaDan"), u("HuaDId = :id"), {{u(":id"), u("M1")}}, u("test")), row);
    EXPECT_EQ(ReadRowValues(db(), u("KF_OPenItem"), u("KTSN = :k"), {{u(":k"), u("KT201")}}, u("test")), item);
    AuditFilter restores;
    restores.kind = AuditKind::CallRestore;
    const QList<AuditEntry> restored = ReadAudit(db(), restores);
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored[0].operatorName, u("经理"));
    EXPECT_NEAR(restored[0].folioChange, 5.50, 1e-9);

    // Not twice, and only a deletion can be restored.
    EXPECT_THROW(RestoreDeletedCall(db(), auditId, {}), EntryRefused);
    EXPECT_THROW(RestoreDeletedCall(db(), restored[0].id, {}), EntryRefused);
    EXPECT_EQ(journalRows(), 2);
    // Audit rows: two inserts, one delete and one restore make four.
    EXPECT_EQ(countRows(db(), u("Tel_AuditLog")), 4);
}

MORVATH_INSTANTIATE_DB_TESTS(PostingTest);
MORVATH_INSTANTIATE_DB_TESTS(ManualEntryTest);

TEST(RoundMoney, RoundsHalfAwayFromZeroAsTheAmountReads)
{
    // 2.675 and 1.005 lie just below their decimal value in binary, yet they round up as written.
    // -1.005 rounds away from zero to -1.01. 0.1 + 0.2, which is slightly above 0.3, still gives
    // 0.30.
    EXPECT_DOUBLE_EQ(RoundMoney(2.675), 2.68);
    EXPECT_DOUBLE_EQ(RoundMoney(1.005), 1.01);
    EXPECT_DOUBLE_EQ(RoundMoney(-1.005), -1.01);
    EXPECT_DOUBLE_EQ(RoundMoney(3.8049999), 3.80);
    EXPECT_DOUBLE_EQ(RoundMoney(0.1 + 0.2), 0.30);
}

} // namespace
