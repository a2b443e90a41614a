// Records no call can be: a real gathren takes them (the PBX is answered), charges none of
// them and keeps each in Tel_HuaDanError with its reason, the same way on every database.

#include "GathrenSupport.h"

#include "CollectorCore.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// The demo record with the dialled number also at its end (from character 49, up to 60
// characters), where the rule of this test reads it.
QByteArray withNumber(int i, const QByteArray &number = "02087654321")
{
    return demoRecord(i) + ' ' + number;
}

QByteArray withDuration(int i, const QByteArray &duration)
{
    QByteArray record = withNumber(i);
    record.replace(39, 8, duration);
    return record;
}

class GathrenRefusedRecords : public testing::TestWithParam<DbType>
{
};

TEST_P(GathrenRefusedRecords, ImplausibleRecordsAreKeptNotCharged)
{
    DemoHotel hotel(GetParam());
    SqlQuery(hotel.db(), u("UPDATE Tel_HuaDanRule SET Bjhm = 49, BjhmLen = 60"), u("moving the number")).exec();
    hotel.setIni("Gathren", "MaxCallSeconds", "36000");

    QByteArray withNul = withNumber(5);
    withNul[1] = '\0';
    const struct
    {
        QByteArray record;
        const char *reason;
    } refused[] = {
        {withDuration(1, "-1:-1:-1"), "有负数"},
        {withDuration(2, "99:99:99"), "超过59"},
        {withDuration(3, "10:00:01"), "超过上限36000秒"},
        {withNumber(4, "020\x1b[2J87654321"), "'020\\x1b[2J87654321'含有控制字符"},
        {withNul, "'8\\x0006'含有控制字符"},
        {withNumber(6, QByteArray(40, '7')), "超过32个字符"},
    };

    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(hotel.port()));
    const QByteArray first = withNumber(0);
    const QByteArray last = withDuration(7, "10:00:00"); // the longest call taken
    ASSERT_EQ(pbx.send(first + "\r\n"), kDemoAcknowledgement);
    for (const auto &r : refused)
        ASSERT_EQ(pbx.send(r.record + "\r\n"), kDemoAcknowledgement) << "taken from the PBX all the same";
    ASSERT_EQ(pbx.send(last + "\r\n"), kDemoAcknowledgement);
    ASSERT_TRUE(hotel.waitJournal(2)) << s(gathren.output());
    ASSERT_TRUE(waitUntil([&] { return countRows(hotel.db(), u("Tel_HuaDanError")) >= qint64(std::size(refused)); }, 10000))
        << s(gathren.output());

    EXPECT_EQ(hotel.journaledCalls(), (QStringList{callKey(first), callKey(last)}));
    EXPECT_TRUE(hotel.folioMismatches().isEmpty()) << s(hotel.folioMismatches().join(u"; "));
    SqlQuery kept(hotel.db(), u("SELECT Command, Reason FROM Tel_HuaDanError ORDER BY ErrorID"), u("listing"));
    kept.exec();
    for (const auto &r : refused) {
        ASSERT_TRUE(kept.next());
        EXPECT_EQ(kept.value(0).toString(), StorableRecordText(QString::fromLatin1(r.record)));
        EXPECT_TRUE(kept.value(1).toString().contains(u(r.reason))) << s(kept.value(1).toString());
    }
    EXPECT_FALSE(kept.next());
    EXPECT_EQ(gathren.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, GathrenRefusedRecords, testing::ValuesIn(testedDbTypes()), dbTypeTestName);

} // namespace
