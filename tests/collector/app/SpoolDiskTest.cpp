// The spool's disk fills up: gathren acknowledges only what the spool holds whole, finds every
// acknowledged record again after a kill, and, started on a full disk, posts what the spool
// holds, listens, and takes no record it cannot keep. The disk is a small tmpfs mounted on the
// spool folder (needs root; skipped where mounting is impossible).

#include "GathrenSupport.h"

#include "db/SqlQuery.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// A tmpfs of a few pages on a folder, for the life of the object.
class SmallDisk
{
public:
    SmallDisk(const QString &dir, const char *size)
        : m_dir(dir)
    {
        QDir().mkpath(dir);
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Writes a file until the disk is full.
    void fill(const QString &name) const
    {
        const int fd = ::open(QFile::encodeName(QDir(m_dir).filePath(name)).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }
    void free(const QString &name) const { QFile::remove(QDir(m_dir).filePath(name)); }

private:
    QString m_dir;
    bool m_mounted = false;
    QString m_error;
};

#define MOUNT_OR_SKIP(disk)                                                                                                           \
    if (!(disk).mounted())                                                                                                            \
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << s((disk).error()) << "); the full spool disk is not tested"

// Records from..to-1 in one write, and the acknowledgements they get.
QByteArray burst(int from, int to, QByteArray *acknowledgements = nullptr, QStringList *calls = nullptr)
{
    QByteArray bytes;
    for (int i = from; i < to; ++i) {
        bytes += demoRecord(i) + "\r\n";
        if (acknowledgements)
            *acknowledgements += kDemoAcknowledgement;
        if (calls)
            *calls << callKey(demoRecord(i));
    }
    return bytes;
}

} // namespace

// A burst of records meets the full disk half way: none of it is acknowledged and the spool
// is cut back to its last whole line. Space comes back, the next record and the PBX's resend
// are acknowledged, gathren is killed while the database is locked: after the restart every
// acknowledged record is posted once, in the order acknowledged.
TEST(GathrenSpoolDisk, FullDiskThenKillLosesNoAcknowledgedRecord)
{
    DemoHotel hotel(DbType::Sqlite);
    hotel.setIni("Gathren", "DbWaitSeconds", "1");
    QTemporaryDir work;
    auto gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    SmallDisk disk(gathren->spoolDir(), "64k");
    MOUNT_OR_SKIP(disk);
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());

    QStringList acknowledged;
    {
        // Nothing leaves the spool until the kill: the database is locked.
        SqlQuery lock(hotel.db(), u("holding the write lock"));
        lock.execDirect(u("BEGIN EXCLUSIVE"));
        PbxClient pbx;
        ASSERT_TRUE(pbx.connectTo(hotel.port()));
        QByteArray expected;
        ASSERT_TRUE(pbx.write(burst(0, 5, &expected, &acknowledged)));
        ASSERT_EQ(pbx.readFor(expected.size(), 10000), expected);

        disk.fill(u("filler"));
        ASSERT_TRUE(pbx.write(burst(5, 65)));
        ASSERT_TRUE(gathren->waitForOutput(u("话单暂存失败"), 10000)) << s(gathren->output());
        EXPECT_TRUE(pbx.readFor(1, 500).isEmpty()) << "nothing of the burst is acknowledged";

        disk.free(u("filler"));
        const QByteArray next = demoRecord(65);
        ASSERT_EQ(pbx.send(next + "\r\n"), kDemoAcknowledgement) << s(gathren->output());
        acknowledged << callKey(next);
        expected.clear();
        ASSERT_TRUE(pbx.write(burst(5, 65, &expected, &acknowledged))); // the PBX sends it again
        ASSERT_EQ(pbx.readFor(expected.size(), 10000), expected) << s(gathren->output());
        gathren->kill();
        lock.execDirect(u("COMMIT"));
    }
    EXPECT_EQ(hotel.journalRows(), 0);

    gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitForOutput(u("暂存话单已全部写入数据库"), 30000)) << s(gathren->output() + gathren->errors());
    EXPECT_FALSE(gathren->output().contains(u("已损坏"))) << s(gathren->output());
    EXPECT_EQ(hotel.journaledCalls(), acknowledged);
    EXPECT_TRUE(hotel.repeatedCalls().isEmpty());
    EXPECT_EQ(gathren->stop(), 0);
}

// Started on a full disk with a spool that needs compacting (a write cut short at its end) and
// more records than one posting group: gathren listens, posts them all, refuses (does not
// acknowledge) a record it cannot keep and says so, and takes the PBX's resend once there is
// space again.
TEST(GathrenSpoolDisk, StartedOnAFullDiskPostsListensAndRefusesWhatItCannotKeep)
{
    DemoHotel hotel(DbType::Sqlite);
    hotel.setIni("Gathren", "DbWaitSeconds", "1");
    QTemporaryDir work;
    auto gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    SmallDisk disk(gathren->spoolDir(), "64k");
    MOUNT_OR_SKIP(disk);
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());
    QStringList acknowledged;
    {
        SqlQuery lock(hotel.db(), u("holding the write lock"));
        lock.execDirect(u("BEGIN EXCLUSIVE"));
        PbxClient pbx;
        ASSERT_TRUE(pbx.connectTo(hotel.port()));
        QByteArray expected;
        ASSERT_TRUE(pbx.write(burst(0, 70, &expected, &acknowledged)));
        ASSERT_EQ(pbx.readFor(expected.size(), 10000), expected) << s(gathren->output());
        gathren->kill();
        lock.execDirect(u("COMMIT"));
    }
    QFile spool(QDir(gathren->spoolDir()).filePath(u("gathren.spool")));
    ASSERT_TRUE(spool.open(QIODevice::Append));
    spool.write("R 71 T ODIwMSAw"); // killed in the middle of a write
    spool.close();
    disk.fill(u("filler"));

    gathren = std::make_unique<GathrenProcess>(hotel.configDir(), work.path());
    gathren->start();
    ASSERT_TRUE(gathren->waitListening()) << s(gathren->output() + gathren->errors());
    ASSERT_TRUE(hotel.waitJournal(70, 30000)) << s(gathren->output());
    EXPECT_EQ(hotel.journaledCalls(), acknowledged);

    // Posting emptied the spool and gave its space back: the disk is filled again.
    disk.fill(u("filler2"));
    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(hotel.port()));
    const QByteArray record = demoRecord(70);
    EXPECT_TRUE(pbx.send(record + "\r\n", 1500).isEmpty()) << "a record the spool cannot keep is not acknowledged";
    EXPECT_TRUE(gathren->waitForOutput(u("话单暂存失败,未应答,交换机将重发"), 5000)) << s(gathren->output());
    disk.free(u("filler"));
    disk.free(u("filler2"));
    ASSERT_EQ(pbx.send(record + "\r\n"), kDemoAcknowledgement) << s(gathren->output());
    acknowledged << callKey(record);
    ASSERT_TRUE(hotel.waitJournal(71)) << s(gathren->output());
    EXPECT_EQ(hotel.journaledCalls(), acknowledged);
    EXPECT_EQ(gathren->stop(), 0);
}

// A spool that cannot be opened at all: gathren ends non-zero, so that the service manager
// starts it again, instead of running without taking records.
TEST(GathrenSpoolDisk, SpoolThatCannotBeOpenedEndsTheService)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    const QString notAFolder = QDir(work.path()).filePath(u("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start({u("--spool-dir"), QDir(notAFolder).filePath(u("spool"))});
    ASSERT_TRUE(gathren.waitFinished(20000)) << s(gathren.output());
    EXPECT_EQ(gathren.exitCode(), 4) << s(gathren.output() + gathren.errors());
    EXPECT_TRUE(gathren.output().contains(u("暂存文件无法打开"))) << s(gathren.output());
}
