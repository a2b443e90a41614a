/*
 * Tests the front-desk operations against each database type the fixture provides. Each call
 * writes one Tel_Control row with the next showorder, and check-in and check-out also open and
 * close a KF_OpenRoom stay. The fixture seeds three rooms and reads the rows back in showorder
 * order. The tests cover the written rows and the PBX commands that ControlTable's poll makes from
 * them, refused calls, showorders under concurrent connections, and the morvath commands' exit
 * codes. A separate parameterized suite checks nextOccurrence.
 */
#include "Config.h"
#include "ControlTable.h"
#include "FrontDesk.h"
#include "morvath/FrontDeskCommands.h"
#include "TestDb.h"

#include "db/Database.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QSet>

#include <thread>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A wake-up at 06:30 is already past at 10:00, so it lands on the 15th, while 21:05 stays on the
// 14th.
const QDateTime kNow(QDate(2024, 5, 14), QTime(10, 0, 0));

class FrontDeskTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Each room's phone is "8" plus the room, so room 201 is extension 8201, as seen in the
        // expected PBX commands.
        for (const char *room : {"201", "202", "203"})
            insertRow(db(), u("KF_RoomDetail"), {{u("RoomID"), u(room)}, {u("Phone"), u("8") + u(room)}}, u("fixture"));
    }

    struct Event
    {
        QString room, opMode, eventTime, isChuLi;
        int showOrder;
        bool operator==(const Event &) const = default;
    };

    std::vector<Event> events()
    {
        SqlQuery q(db(), u("select RoomID, OpMode, EventTime, isChuLi, showorder from Tel_Control order by showorder"), u("fixture"));
        q.exec();
        std::vector<Event> out;
        while (q.next()) {
            const QVariant t = q.value(u("EventTime"));
            // EventTime can come back as a QDateTime or as text depending on the backend, so both
            // are brought to one format. A null value gives an empty string, as the fixture row
            // for room 203 shows.
            const QString time = t.metaType().id() == QMetaType::QDateTime ? t.toDateTime().toString(u("yyyy-MM-dd HH:mm:ss")) : t.toString();
            out.push_back({q.text(u("RoomID")), q.text(u("OpMode")), time, q.text(u("isChuLi")), q.toInt(u("showorder"))});
        }
        return out;
    }

    QString stayStatus(const QString &ktsn)
    {
        SqlQuery q(db(), u("select Status from KF_OpenRoom where KTSN = :k"), u("fixture"));
        q.bind(u(":k"), ktsn);
        q.exec();
        // An empty string means no stay has that KTSN.
        return q.next() ? q.text(u("Status")) : QString();
    }
};

// A stay and its room events, as Kestrom finds them: check-in, wake-up, long distance,
// check-out, each with the next showorder after what the table already holds.
TEST_P(FrontDeskTest, WritesTheStayAndTheRoomEvents)
{
    // This row is already marked "y" with showorder 7, so new rows must continue at 8, and the
    // poll sends nothing for it.
    insertRow(db(), u("Tel_Control"), {{u("RoomID"), u("203")}, {u("OpMode"), u("KCT")}, {u("isChuLi"), u("y")}, {u("showorder"), 7}}, u("fixture"));

    const FrontDesk::CheckIn in = FrontDesk::checkIn(db(), u("201"), u("张伟"), kNow);
    EXPECT_EQ(stayStatus(in.ktsn), u("IN"));
    EXPECT_EQ(countRows(db(), u("KF_OpenRoom"), {{u("RoomID"), u("201")}, {u("GuestName"), u("张伟")}, {u("KTSN"), in.ktsn}}), 1);

    FrontDesk::setWakeUp(db(), u("201"), QTime(6, 30), kNow);
    // With change set, the row is GTX instead of STX. 21:05 is still ahead of 10:00, so the date
    // stays the 14th.
    FrontDesk::setWakeUp(db(), u("201"), QTime(21, 5), kNow, /*change=*/true);
    FrontDesk::setLongDistance(db(), u("201"), true, kNow);
    FrontDesk::setLongDistance(db(), u("201"), false, kNow);
    FrontDesk::cancelWakeUp(db(), u("201"), kNow);
    // Check-out an hour later gives the TF row an event time of 11:00.
    const FrontDesk::CheckOut out = FrontDesk::checkOut(db(), u("201"), kNow.addSecs(3600));
    EXPECT_EQ(out.ktsn, in.ktsn);
    EXPECT_EQ(stayStatus(in.ktsn), u("OUT"));

    // The order is KF for check-in, STX for the wake-up, GTX for the change, KCT and GCT for long
    // distance on and off, DTX for cancelling the wake-up, and TF for check-out. Rows other than
    // wake-ups carry the time passed in.
    const std::vector<Event> expected = {
        {u("203"), u("KCT"), u(""), u("y"), 7},
        {u("201"), u("KF"), u("2024-05-14 10:00:00"), u("n"), 8},
        {u("201"), u("STX"), u("2024-05-15 06:30:00"), u("n"), 9},
        {u("201"), u("GTX"), u("2024-05-14 21:05:00"), u("n"), 10},
        {u("201"), u("KCT"), u("2024-05-14 10:00:00"), u("n"), 11},
        {u("201"), u("GCT"), u("2024-05-14 10:00:00"), u("n"), 12},
        {u("201"), u("DTX"), u("2024-05-14 10:00:00"), u("n"), 13},
        {u("201"), u("TF"), u("2024-05-14 11:00:00"), u("n"), 14},
    };
    EXPECT_EQ(events(), expected);

    // What Kestrom makes of them.
    QStringList sent;
    ControlTable::PollControlTable(
        db(), [&](const QString &c) { sent << c; return true; }, [](const QString &) {});
    // The terms are per row in showorder: 4 for KF, one each for STX, GTX, KCT, GCT and DTX, and 5
    // for TF. Room 203's row, already marked, adds nothing.
    EXPECT_EQ(sent.size(), 4 + 1 + 1 + 1 + 1 + 1 + 5);
    // Index 4 is the first command after the four check-in commands; the wake-up time is sent as
    // HHMM.
    EXPECT_EQ(sent.value(4), u("Se wa 8201 ti 0630\r\n"));
    EXPECT_EQ(sent.value(5), u("Se wa 8201 ti 2105\r\n"));
}

TEST_P(FrontDeskTest, RefusesWhatTheFrontDeskWouldRefuse)
{
    // The cases are an unknown room, a check-out without a stay, an unknown room for long
    // distance, a second check-in, and a second check-out.
    EXPECT_THROW(FrontDesk::checkIn(db(), u("999"), {}, kNow), FrontDesk::Refused);
    EXPECT_THROW(FrontDesk::checkOut(db(), u("201"), kNow), FrontDesk::Refused);
    EXPECT_THROW(FrontDesk::setLongDistance(db(), u("999"), true, kNow), FrontDesk::Refused);
    const FrontDesk::CheckIn first = FrontDesk::checkIn(db(), u("201"), {}, kNow);
    EXPECT_THROW(FrontDesk::checkIn(db(), u("201"), {}, kNow), FrontDesk::Refused);
    FrontDesk::checkOut(db(), u("201"), kNow);
    EXPECT_THROW(FrontDesk::checkOut(db(), u("201"), kNow), FrontDesk::Refused);
    // A new stay after the last one ended has a new KTSN.
    const FrontDesk::CheckIn second = FrontDesk::checkIn(db(), u("201"), {}, kNow);
    EXPECT_NE(second.ktsn, first.ktsn);
    EXPECT_EQ(countRows(db(), u("KF_OpenRoom"), {{u("RoomID"), u("201")}}), 2);
    // Refused calls write no rows, so only the two check-ins and the one check-out remain.
    EXPECT_EQ(countRows(db(), u("Tel_Control")), 3); // KF, TF, KF
}

// Front desks writing at the same moment each get a showorder of their own.
TEST_P(FrontDeskTest, ConcurrentWritersGetDistinctShowOrders)
{
    // 3 writers × 15 calls = 45 rows on a table that starts empty.
    constexpr int kWriters = 3;
    constexpr int kEach = 15;
    std::vector<std::thread> threads;
    std::vector<std::string> failures(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([this, w, &failures] {
            const QString name = u("writer%1").arg(w);
            try {
                // Each thread opens its own named connection, since a QSqlDatabase connection is
                // used only on the thread that made it.
                QSqlDatabase conn = testDb().openAnother(name);
                for (int i = 0; i < kEach; ++i)
                    FrontDesk::setLongDistance(conn, u("202"), i % 2 == 0, kNow);
            } catch (const std::exception &e) {
                // Failures are stored per writer index, so no locking is needed; they are checked
                // only after every thread has joined.
                failures[w] = e.what();
            }
            // This runs outside the try block, so the connection is closed even when a write
            // throws.
            Database::close(name);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const std::string &f : failures)
        EXPECT_EQ(f, "");
    QSet<int> orders;
    for (const Event &e : events())
        orders.insert(e.showOrder);
    // 45 distinct values mean no two writers got the same showorder, and a maximum of 45 means
    // none skipped past the count.
    EXPECT_EQ(orders.size(), kWriters * kEach);
    EXPECT_EQ(*std::max_element(orders.begin(), orders.end()), kWriters * kEach);
}

// The morvath commands on the configured database: exit code 2 for wrong arguments (nothing
// written), 1 for what the front desk refuses, 0 with the rows written.
TEST_P(FrontDeskTest, MorvathCommandsWriteTheRows)
{
    // The commands find the database through the config directory instead of taking a connection.
    Config::setConfigDir(testDb().configDir());
    const QStringList none;
    EXPECT_EQ(cmdCheckin(none), 2);
    // "6:3" is refused but "7:05" is accepted, so the minutes need two digits while the hour may
    // have one.
    EXPECT_EQ(cmdWakeup({u("201"), u("6:3")}), 2);
    EXPECT_EQ(cmdWakeup({u("201"), u("24:00")}), 2);
    // "off" cannot be combined with --change.
    EXPECT_EQ(cmdWakeup({u("201"), u("off"), u("--change")}), 2);
    EXPECT_EQ(cmdLd({u("201"), u("yes")}), 2);
    // Every refused argument list wrote nothing.
    EXPECT_EQ(countRows(db(), u("Tel_Control")), 0);

    EXPECT_EQ(cmdCheckin({u("999")}), 1);
    EXPECT_EQ(cmdCheckout({u("201")}), 1);

    EXPECT_EQ(cmdCheckin({u("201"), u("--guest"), u("王芳")}), 0);
    EXPECT_EQ(cmdWakeup({u("201"), u("06:30")}), 0);
    EXPECT_EQ(cmdWakeup({u("201"), u("7:05"), u("--change")}), 0);
    EXPECT_EQ(cmdWakeup({u("201"), u("off")}), 0);
    EXPECT_EQ(cmdLd({u("201"), u("on")}), 0);
    EXPECT_EQ(cmdLd({u("201"), u("off")}), 0);
    EXPECT_EQ(cmdCheckout({u("201")}), 0);
    // Checking in again after check-out opens a second stay, which gives the final KF row.
    EXPECT_EQ(cmdCheckin({u("201")}), 0);

    QStringList modes;
    for (const Event &e : events())
        modes << e.opMode + QLatin1Char('/') + e.isChuLi;
    EXPECT_EQ(modes, (QStringList{u("KF/n"), u("STX/n"), u("GTX/n"), u("DTX/n"), u("KCT/n"), u("GCT/n"), u("TF/n"), u("KF/n")}));
    const std::vector<Event> all = events();
    // Only the time of day is checked, because these commands are given no fixed now.
    EXPECT_TRUE(all[1].eventTime.endsWith(u(" 06:30:00"))) << all[1].eventTime.toStdString();
    EXPECT_TRUE(all[2].eventTime.endsWith(u(" 07:05:00"))) << all[2].eventTime.toStdString();
    // The ended stay keeps its guest name and moves to OUT.
    EXPECT_EQ(countRows(db(), u("KF_OpenRoom"), {{u("RoomID"), u("201")}, {u("Status"), u("OUT")}, {u("GuestName"), u("王芳")}}), 1);
    EXPECT_EQ(countRows(db(), u("KF_OpenRoom"), {{u("RoomID"), u("201")}, {u("Status"), u("IN")}}), 1);
}

MORVATH_INSTANTIATE_DB_TESTS(FrontDeskTest);

struct OccurrenceCase
{
    const char *name;
    QTime now;
    QTime at;
    // The number of days after 2024-12-31 at which the occurrence is expected.
    int dayOffset;
};

class NextOccurrence : public testing::TestWithParam<OccurrenceCase>
{
};

TEST_P(NextOccurrence, IsTodayUnlessTheTimeHasPassed)
{
    const OccurrenceCase &c = GetParam();
    const QDateTime now(QDate(2024, 12, 31), c.now);
    EXPECT_EQ(FrontDesk::nextOccurrence(c.at, now), QDateTime(QDate(2024, 12, 31).addDays(c.dayOffset), c.at));
}

// A time equal to now, or earlier in the current minute, goes to the next day. 00:00 seen at
// 23:59:30 on 31 December lands on 1 January of the next year.
INSTANTIATE_TEST_SUITE_P(Times, NextOccurrence,
                         testing::Values(OccurrenceCase{"laterToday", QTime(10, 0), QTime(10, 1), 0},
                                         OccurrenceCase{"earlierIsTomorrow", QTime(10, 0), QTime(6, 30), 1},
                                         OccurrenceCase{"thisMinuteIsTomorrow", QTime(10, 0, 30), QTime(10, 0), 1},
                                         OccurrenceCase{"exactlyNowIsTomorrow", QTime(10, 0), QTime(10, 0), 1},
                                         OccurrenceCase{"lastMinuteOfTheDay", QTime(23, 58, 59), QTime(23, 59), 0},
                                         OccurrenceCase{"intoTheNewYear", QTime(23, 59, 30), QTime(0, 0), 1}),
                         [](const testing::TestParamInfo<OccurrenceCase> &info) { return std::string(info.param.name); });

} // namespace
