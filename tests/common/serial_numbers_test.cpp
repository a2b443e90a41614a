#include "TestDb.h"

#include <QProcess>
#include <QSet>

namespace {

class SerialNumbersAcrossProcesses : public DbTest
{
};

// Two programs drawing numbers for the same code and day at the same moment never get the
// same number, and no number is skipped.
TEST_P(SerialNumbersAcrossProcesses, NeverHandOutTheSameNumberTwice)
{
    constexpr int kPerProcess = 2000;
    QProcess a, b;
    for (QProcess *p : {&a, &b})
        p->start(QStringLiteral(SERIAL_WORKER), {testDb().configDir(), QString::number(kPerProcess)});
    QSet<QString> seen;
    for (QProcess *p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(300000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        int drawn = 0;
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            ++drawn;
            EXPECT_FALSE(seen.contains(QString::fromLatin1(line))) << line.constData();
            seen.insert(QString::fromLatin1(line));
        }
        EXPECT_EQ(drawn, kPerProcess);
    }
    for (int n = 1; n <= 2 * kPerProcess; ++n)
        EXPECT_TRUE(seen.contains(QStringLiteral("HD20240514%1").arg(n, 5, 10, QLatin1Char('0')))) << n;
}

MORVATH_INSTANTIATE_DB_TESTS(SerialNumbersAcrossProcesses);

} // namespace
