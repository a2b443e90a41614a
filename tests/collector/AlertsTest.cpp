// Alert rules checked by the collection service's core as it posts calls, on SQLite and
// PostgreSQL: each rule with a call that matches it and one that does not, the bar of the
// room's long distance, and the hotel's alert program.

#include "CollectorTestSupport.h"
#include "DbSupport.h"
#include "TestSupport.h"

#include "Alerts.h"
#include "AuditTrail.h"
#include "CollectorCore.h"
#include "Config.h"
#include "Installation.h"
#include "ServiceLog.h"
#include "TestDb.h"

#include "db/Rows.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// A record of the position example: extension, number, start "yyyy/mm/dd hh:nn:ss", call time.
QString Record(const char *extension, const QString &number, const char *start, const char *callTime)
{
    return QString::fromLatin1(extension) + u' ' + number.leftJustified(14) + QString::fromLatin1(start) + u' '
        + QString::fromLatin1(callTime);
}

class AlertsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addInstallationRows(db());
        StoreRule(db(), LongDistanceRule());
        insertRow(db(), U("KF_RoomDetail"), {{U("RoomID"), U("201")}, {U("Phone"), U("8201")}}, U("fixture"));
        insertRow(db(), U("KF_RoomDetail"), {{U("RoomID"), U("202")}, {U("Phone"), U("8202")}}, U("fixture"));
        insertRow(db(), U("KF_OpenRoom"), {{U("RoomID"), U("201")}, {U("Status"), U("IN")}, {U("KTSN"), U("KT201")}, {U("GKTSN"), U("GKT201")}},
                  U("fixture"));
    }

    // A collector as the service runs it, fed the records one after the other.
    void feed(const QStringList &records)
    {
        CollectorCore core(db(), PositionExample(), m_log);
        for (const QString &r : records)
            EXPECT_EQ(core.parseRecord(r, RecordSource::Test).outcome, ParseResult::Outcome::Posted) << r.toStdString();
    }

    void clear()
    {
        for (const char *table : {"Tel_Alert", "Tel_AlertRule", "Tel_LsHuaDan", "KF_OPenItem", "Tel_Control"})
            Exec(db(), U("DELETE FROM ") + QString::fromLatin1(table));
        m_log.clear();
    }

    ServiceLog m_log;
};

AlertRule Rule(AlertKind kind)
{
    AlertRule r;
    r.kind = kind;
    return r;
}

// Every rule, one row each: the calls fed in order and those that raise an alert. A long-distance
// call up to 180 s costs 2.10, one of 300 s 2.50.
TEST_P(AlertsTest, EachRuleRaisesAnAlertOnTheCallsItDescribes)
{
    AlertRule amount = Rule(AlertKind::AmountOver);
    amount.amount = 2.20;
    AlertRule longer = Rule(AlertKind::LongerThan);
    longer.minutes = 4;
    AlertRule premium = Rule(AlertKind::Prefix);
    premium.prefixes = {U("0900"), U("00")};
    premium.hoursFrom = U("22:00");
    premium.hoursTo = U("06:00");
    AlertRule allDay = Rule(AlertKind::Prefix);
    allDay.prefixes = {U("0900")};
    AlertRule vacant = Rule(AlertKind::Vacant);
    AlertRule burst = Rule(AlertKind::Burst);
    burst.calls = 2;
    burst.minutes = 10;

    const QString ld = U("02087654321");
    struct Case
    {
        const char *name;
        AlertRule rule;
        QStringList records;
        QStringList alerted; // "extension number start" of each alert, in order
    } cases[] = {
        {"amount", amount,
         {Record("8201", ld, "2024/05/14 09:30:05", "00:02:41"), Record("8201", ld, "2024/05/14 09:40:00", "00:05:00")},
         {U("8201 02087654321 2024-05-14 09:40:00")}},
        {"longer", longer,
         {Record("8201", ld, "2024/05/14 09:30:05", "00:04:00"), Record("8201", ld, "2024/05/14 09:40:00", "00:04:01")},
         {U("8201 02087654321 2024-05-14 09:40:00")}},
        {"prefix within hours, across midnight", premium,
         {Record("8201", U("0900123456"), "2024/05/14 12:00:00", "00:01:00"), Record("8201", U("0900123456"), "2024/05/14 23:30:00", "00:01:00"),
          Record("8201", U("0044207123"), "2024/05/15 05:59:00", "00:01:00"), Record("8201", U("0044207123"), "2024/05/15 06:00:00", "00:01:00"),
          Record("8201", U("0209001234"), "2024/05/15 01:00:00", "00:01:00")},
         {U("8201 0900123456 2024-05-14 23:30:00"), U("8201 0044207123 2024-05-15 05:59:00")}},
        {"prefix all day", allDay, {Record("8201", U("0900123456"), "2024/05/14 12:00:00", "00:01:00")}, {U("8201 0900123456 2024-05-14 12:00:00")}},
        {"vacant room", vacant,
         {Record("8201", ld, "2024/05/14 09:30:05", "00:01:00"), Record("8202", ld, "2024/05/14 09:31:00", "00:01:00")},
         {U("8202 02087654321 2024-05-14 09:31:00")}},
        {"burst, over midnight", burst,
         {Record("8201", ld, "2024/05/14 23:52:00", "00:00:30"), Record("8201", ld, "2024/05/14 23:58:00", "00:00:30"),
          Record("8202", ld, "2024/05/14 23:59:00", "00:00:30"), Record("8201", ld, "2024/05/15 00:01:00", "00:00:30"),
          Record("8201", ld, "2024/05/15 00:30:00", "00:00:30")},
         {U("8201 02087654321 2024-05-15 00:01:00")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        AddAlertRule(db(), c.rule);
        feed(c.records);
        QStringList alerted;
        for (const AlertRow &a : ReadAlerts(db(), true)) {
            alerted << a.extension + u' ' + a.number + u' ' + a.callStart;
            EXPECT_EQ(a.ruleText, c.rule.describe());
            EXPECT_FALSE(a.huaDId.isEmpty());
            EXPECT_FALSE(a.barred);
        }
        EXPECT_EQ(alerted, c.alerted);
        EXPECT_EQ(m_log.lines().filter(U("话费警报: ")).size(), c.alerted.size());
        // Every call stays posted, alert or not.
        EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan")), c.records.size());
        EXPECT_EQ(countRows(db(), U("Tel_Control")), 0);
    }
}

// A rule that bars: the front desk's own "long distance off" row for the room, once, and the
// alert says so; an operator acknowledges it.
TEST_P(AlertsTest, ABarringRuleClosesTheRoomsLongDistance)
{
    AlertRule amount = Rule(AlertKind::AmountOver);
    amount.amount = 2.00;
    amount.barLongDistance = true;
    AddAlertRule(db(), amount);
    AlertRule longer = Rule(AlertKind::LongerThan);
    longer.minutes = 1;
    longer.barLongDistance = true;
    AddAlertRule(db(), longer);
    feed({Record("8201", U("02087654321"), "2024/05/14 09:30:05", "00:02:41")});

    EXPECT_EQ(countRows(db(), U("Tel_Control"), {{U("RoomID"), U("201")}, {U("OpMode"), U("GCT")}, {U("isChuLi"), U("n")}}), 1);
    EXPECT_EQ(countRows(db(), U("Tel_Control")), 1);
    const QList<AlertRow> alerts = ReadAlerts(db(), true);
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[0].barred);
    EXPECT_EQ(alerts[0].roomId, U("201"));
    EXPECT_NEAR(alerts[0].amount, 2.10, 1e-9);
    EXPECT_TRUE(m_log.lines().filter(U("已关闭房间 201 的长途")).size() >= 1) << m_log.lines().join(u'\n').toStdString();

    EXPECT_TRUE(AcknowledgeAlert(db(), alerts[0].id, U("值班经理")));
    EXPECT_FALSE(AcknowledgeAlert(db(), alerts[0].id, U("值班经理")));
    EXPECT_EQ(ReadAlerts(db(), true).size(), 1);
    const QStringList csv = AlertsCsv(ReadAlerts(db(), false)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 3);
    EXPECT_EQ(csv[0], U("time,extension,number,amount,rule,state"));
    EXPECT_TRUE(csv[1].endsWith(U(",8201,02087654321,2.10,\"话费超过 2.00 元,关闭长途\",acked"))) << csv[1].toStdString();
    EXPECT_TRUE(csv[2].endsWith(U(",open"))) << csv[2].toStdString();
}

TEST_P(AlertsTest, RulesThatCannotWorkAreRefused)
{
    AlertRule noPrefix = Rule(AlertKind::Prefix);
    AlertRule letters = Rule(AlertKind::Prefix);
    letters.prefixes = {U("09a")};
    AlertRule halfHours = Rule(AlertKind::Prefix);
    halfHours.prefixes = {U("09")};
    halfHours.hoursFrom = U("22:00");
    AlertRule noAmount = Rule(AlertKind::AmountOver);
    AlertRule noBurst = Rule(AlertKind::Burst);
    noBurst.calls = 3;
    for (const AlertRule &r : {noPrefix, letters, halfHours, noAmount, noBurst})
        EXPECT_THROW(AddAlertRule(db(), r), AlertRuleRefused) << r.describe().toStdString();
    EXPECT_EQ(countRows(db(), U("Tel_AlertRule")), 0);
}

// The hotel's program gets the alert's details as its arguments, each as it stands: quotes
// and blanks in a number are data, never words of a shell.
TEST_P(AlertsTest, TheAlertProgramReceivesTheDetailsAsArguments)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(U("alert.sh"));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
            "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    s.close();
    s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile ini(dir.filePath(U("Morvath.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Gathren]\nAlertProgram=alert.sh\n");
    ini.close();
    const QString savedDir = Config::configDir();
    Config::setConfigDir(dir.path());

    AlertRule premium = Rule(AlertKind::Prefix);
    premium.prefixes = {U("0900")};
    AddAlertRule(db(), premium);
    const QString number = U("0900'$(id)\"1");
    feed({Record("8201", number, "2024/05/14 09:30:05", "00:02:41")});
    Config::setConfigDir(savedDir);

    QFile args(dir.filePath(U("args.txt")));
    const QDeadlineTimer deadline(20000);
    while (!args.exists() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << "the alert program did not run";
    const QStringList lines = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[1], U("[8201]"));
    // The number as journaled (the cutting keeps the characters a dialled number has), quotes
    // and all.
    const QString journaled = ReadAlerts(db(), false).value(0).number;
    EXPECT_TRUE(journaled.contains(u'\'') && journaled.contains(u'"')) << journaled.toStdString();
    EXPECT_EQ(lines[2], U("[") + journaled + U("]"));
    EXPECT_EQ(lines[3], U("[2024-05-14 09:30:05]"));
    EXPECT_EQ(lines[4], U("[161]"));
    EXPECT_EQ(lines[5], U("[2.10]"));
    EXPECT_EQ(lines[6], U("[") + premium.describe() + U("]"));
    EXPECT_EQ(lines[7], U("[]"));
    EXPECT_EQ(lines[8], U("[") + ReadAlerts(db(), false).value(0).huaDId + U("]"));
}

// The configuration file of a test, in a directory of its own for as long as it lives.
class IniScope
{
public:
    explicit IniScope(const QByteArray &text)
        : m_saved(Config::configDir())
    {
        QFile ini(m_dir.filePath(U("Morvath.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(text);
        ini.close();
        Config::setConfigDir(m_dir.path());
    }
    ~IniScope() { Config::setConfigDir(m_saved); }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

// A call that began before the stay now in its room: journaled without the stay, charged to no
// folio, raised for review; a call of the stay goes on its folio as ever.
TEST_P(AlertsTest, ACallOlderThanTheStayIsKeptOffTheFolioAndRaised)
{
    Exec(db(), U("UPDATE KF_OpenRoom SET InDateTime = ? WHERE KTSN = ?"), {U("2024-05-14 12:00"), U("KT201")});
    {
        IniScope ini("[Gathren]\nStayStartColumn=InDateTime\nStaleCallHours=1\n");
        feed({Record("8201", U("02087654321"), "2024/05/14 11:59:30", "00:02:41"), Record("8201", U("02087654321"), "2024/05/14 12:00:00", "00:02:41")});
    }
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan"), {{U("KTSN"), QString()}, {U("TongHTime"), U("11:59:30")}}), 1);
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan"), {{U("KTSN"), U("KT201")}, {U("TongHTime"), U("12:00:00")}}), 1);
    EXPECT_EQ(countRows(db(), U("KF_OPenItem"), {{U("KTSN"), U("KT201")}}), 1);
    EXPECT_EQ(ReadRowValues(db(), U("KF_OPenItem"), U("KTSN = :k"), {{U(":k"), U("KT201")}}, U("test")).value(U("Price")).toDouble(), 2.10);
    // Only the call before the stay is raised: the age counts only without the stay's start.
    const QList<AlertRow> alerts = ReadAlerts(db(), true);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].callStart, U("2024-05-14 11:59:30"));
    EXPECT_EQ(alerts[0].ruleId, 0);
    EXPECT_TRUE(alerts[0].ruleText.contains(U("早于本次入住"))) << alerts[0].ruleText.toStdString();
    EXPECT_EQ(m_log.lines().filter(U("早于房间[201]本次入住时间")).size(), 1);
}

// Where stays carry no start, a call older than the configured age when it is posted is raised.
TEST_P(AlertsTest, WithoutTheStaysStartAnOldCallIsRaisedByItsAge)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray recent = now.addSecs(-3600).toString(U("yyyy/MM/dd HH:mm:ss")).toLatin1();
    {
        IniScope ini("[Gathren]\nStaleCallHours=24\n");
        feed({Record("8201", U("02087654321"), "2024/05/14 09:30:05", "00:02:41"), Record("8201", U("02087654321"), recent.constData(), "00:01:00")});
    }
    const QList<AlertRow> alerts = ReadAlerts(db(), true);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].callStart, U("2024-05-14 09:30:05"));
    EXPECT_TRUE(alerts[0].ruleText.contains(U("24 小时"))) << alerts[0].ruleText.toStdString();
    // Both calls stay on the stay's folio.
    EXPECT_EQ(countRows(db(), U("Tel_LsHuaDan"), {{U("KTSN"), U("KT201")}}), 2);
}

MORVATH_INSTANTIATE_DB_TESTS(AlertsTest);

} // namespace
