#include "TestDb.h"

#include "db/Database.h"
#include "db/Rows.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct CommandRun
{
    int exitCode;
    QString out;
    QString err;
};

CommandRun morvath(const QString &configDir, const QStringList &args, const QString &password = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u("MORVATH_DB_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVATH_EXE), QStringList{u("--config-dir"), configDir} + args);
    if (!p.waitForFinished(120000))
        return {-1, {}, u("timed out")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class MorvathCommand : public testing::TestWithParam<DbType>
{
};

// set-db, init-db twice, demo-data twice: the tables and the installation and demo rows,
// each exactly once.
TEST_P(MorvathCommand, InitialisesAndFillsADatabaseOnce)
{
    TestDb target(GetParam(), /*withSchema=*/false);
    QTemporaryDir dir;
    const DbSettings &s = target.settings();
    QStringList setDb{u("set-db"), dbTypeName(GetParam()), u("--name"), s.name};
    if (GetParam() != DbType::Sqlite)
        setDb << u("--server") << s.server << u("--user") << s.userId;
    CommandRun r = morvath(dir.path(), setDb);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    r = morvath(dir.path(), {u("demo-data")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u("morvath init-db"))) << r.err.toStdString();

    for (int round = 0; round < 2; ++round) {
        r = morvath(dir.path(), {u("init-db")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.contains(u("added")), round == 0) << r.out.toStdString();
        r = morvath(dir.path(), {u("demo-data")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    const QSqlDatabase db = target.db();
    EXPECT_TRUE(Schema::missingTables(db).isEmpty());
    EXPECT_EQ(countRows(db, u("Tel_FeiLv"), {{u("RuleName"), u("缺省计费规则")}}), 1);
    EXPECT_EQ(countRows(db, u("KF_JiZhangType"), {{u("KeMuID"), u("TL")}, {u("KeMuTreeID"), u("00000003")}}), 1);
    EXPECT_EQ(countRows(db, u("CW_CwKm"), {{u("KeMuTreeID"), u("00000003")}}), 1);
    EXPECT_EQ(countRows(db, u("Tel_DxGs"), {{u("GsID"), u("1")}}), 1);
    EXPECT_EQ(countRows(db, u("HR_Corp")), 1);
    EXPECT_EQ(countRows(db, u("Sys_System")), 1);
    EXPECT_EQ(countRows(db, u("CY_Config"), {{u("MokuanID"), u("KF")}}), 1);
    EXPECT_EQ(countRows(db, u("KF_RoomDetail")), 50);
    EXPECT_EQ(countRows(db, u("KF_OpenRoom"), {{u("Status"), u("IN")}}), 20);
    EXPECT_EQ(countRows(db, u("Tel_FeiLv")), 7);
    EXPECT_EQ(countRows(db, u("Tel_HuaDanRule"), {{u("PBXfst"), u("华为C08")}}), 1);
    EXPECT_EQ(countRows(db, u("Sys_Popedom"), {{u("ModuleID"), 2}, {u("isTransfer"), u("n")}, {u("isBackup"), u("n")}}), 3);

    r = morvath(dir.path(), {u("status")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u("KF_RoomDetail")));
}

INSTANTIATE_TEST_SUITE_P(Db, MorvathCommand, testing::ValuesIn(testedDbTypes()), dbTypeTestName);

TEST(MorvathCommandErrors, SaysWhatIsWrongWithTheConfiguration)
{
    QTemporaryDir dir;
    CommandRun r = morvath(dir.path(), {u("init-db")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u("no configuration file"))) << r.err.toStdString();

    QFile f(QDir(dir.path()).filePath(u("Morvath.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Morvath]\ndbtype=oracle\n");
    f.close();
    r = morvath(dir.path(), {u("init-db")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u("dbtype=oracle"))) << r.err.toStdString();

    r = morvath(dir.path(), {u("no-such-command")});
    EXPECT_EQ(r.exitCode, 2);
    r = morvath(dir.path(), {u("--help")});
    EXPECT_EQ(r.exitCode, 0);
    for (const char *cmd : {"set-db", "init-db", "demo-data", "status"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(cmd))) << cmd;
}

TEST(MorvathCommandErrors, PasswordComesFromTheEnvironmentAndIsStoredEncoded)
{
    QTemporaryDir dir;
    CommandRun r = morvath(dir.path(), {u("set-db"), u("sqlserver"), u("--server"), u("db1"), u("--name"), u("hotel"), u("--user"), u("sa")}, u("s3cret"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(QDir(dir.path()).filePath(u("Morvath.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_TRUE(text.contains("czNjcmV0")); // base64 of s3cret
    EXPECT_FALSE(r.out.contains(u("s3cret")));
}

} // namespace
