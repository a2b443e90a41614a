// The single-instance lock: where it lives, what it refuses, and who holds it.

#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

class LockFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        qputenv("MORVATH_LOCK_DIR", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override { qunsetenv("MORVATH_LOCK_DIR"); }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(LockFolder, SecondCopyIsToldWhoHoldsTheLock)
{
    SingleInstance first(u"Probe"_s);
    ASSERT_TRUE(first.tryLock()) << s(first.failure());
    EXPECT_EQ(first.path(), path(u"Probe.lock"_s));
    EXPECT_EQ(QFileInfo(first.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_TRUE(SingleInstance::isHeld(u"Probe"_s));

    SingleInstance second(u"Probe"_s);
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(second.failure().isEmpty()) << s(second.failure());
    EXPECT_TRUE(second.holder().contains(u"进程 %1"_s.arg(::getpid()))) << s(second.holder());
    EXPECT_TRUE(second.holder().contains(first.path())) << s(second.holder());
}

// A link planted where the lock file goes is not followed, and what it points at is left alone.
TEST_F(LockFolder, SymbolicLinkInPlaceOfTheFileIsRefused)
{
    QFile target(path(u"target"_s));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep me\n");
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), path(u"Probe.lock"_s)));

    SingleInstance instance(u"Probe"_s);
    EXPECT_FALSE(instance.tryLock());
    EXPECT_FALSE(instance.failure().isEmpty());
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("keep me\n"));
}

// A folder where others may write is never used for the lock: anyone could take it there first.
TEST_F(LockFolder, FolderOthersMayWriteIsRefused)
{
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 01777), 0);
    SingleInstance instance(u"Probe"_s);
    EXPECT_FALSE(instance.tryLock());
    EXPECT_TRUE(instance.failure().contains(m_dir.path())) << s(instance.failure());
    EXPECT_FALSE(QFileInfo::exists(path(u"Probe.lock"_s)));
}

// Under systemd the unit's runtime folder holds the lock, whatever XDG_RUNTIME_DIR says.
TEST(LockFolderChoice, UnitRuntimeFolderComesFirst)
{
    QTemporaryDir unit;
    QTemporaryDir user;
    qunsetenv("MORVATH_LOCK_DIR");
    qputenv("RUNTIME_DIRECTORY", QFile::encodeName(unit.path()) + ":/elsewhere");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.path()));
    EXPECT_EQ(SingleInstance::lockDirectory(), unit.path());
    qunsetenv("RUNTIME_DIRECTORY");
    EXPECT_EQ(SingleInstance::lockDirectory(), user.path());
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
