/*
 * Runs the morvath command-line program as a child process against test databases and checks its
 * exit codes, its output and the rows it leaves. The tests cover setting up and filling a
 * database, rating calls from a CSV file, changing the call journal under an audit trail, refusing
 * bad configurations, and writing reports. Each run gets a configuration directory, either one
 * written by set-db or the one TestDb prepares. The parameterised tests run once for each kind of
 * database that testedDbTypes yields.
 */
#include "AuditTrail.h"
#include "Installation.h"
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

// The password goes only through MORVATH_DB_PASSWORD, which is set even when empty, so it never
// appears on the command line. A run longer than 120 s counts as exit code -1 with "timed out" as
// its error.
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
    // Without the schema, so that init-db has tables to add.
    TestDb target(GetParam(), /*withSchema=*/false);
    QTemporaryDir dir;
    const DbSettings &s = target.settings();
    QStringList setDb{u("set-db"), dbTypeName(GetParam()), u("--name"), s.name};
    // SQLite needs only a file name. The other kinds also need server and user, and --no-password
    // because the test server takes none.
    if (GetParam() != DbType::Sqlite)
        setDb << u("--server") << s.server << u("--user") << s.userId << u("--no-password");
    CommandRun r = morvath(dir.path(), setDb);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Before init-db the tables are missing, so the command fails with 1 and names init-db as the
    // next step.
    r = morvath(dir.path(), {u("demo-data")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u("morvath init-db"))) << r.err.toStdString();

    // Two rounds. Only the first init-db reports tables added, and the counts below of exactly one
    // installation row each show that neither command adds anything a second time.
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
    // The demo rows: 50 rooms, 20 of them occupied, and 7 tariff rules in all.
    EXPECT_EQ(countRows(db, u("KF_RoomDetail")), 50);
    EXPECT_EQ(countRows(db, u("KF_OpenRoom"), {{u("Status"), u("IN")}}), 20);
    EXPECT_EQ(countRows(db, u("Tel_FeiLv")), 7);
    EXPECT_EQ(countRows(db, u("Tel_HuaDanRule"), {{u("PBXfst"), u("华为C08")}}), 1);
    EXPECT_EQ(countRows(db, u("Sys_Popedom"), {{u("ModuleID"), 2}, {u("isTransfer"), u("n")}, {u("isBackup"), u("n")}}), 3);

    r = morvath(dir.path(), {u("status")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u("KF_RoomDetail")));
    EXPECT_TRUE(r.out.contains(u("网络上的任何主机都可以连接并提交话费"))) << "any peer may post charges: said";
}

INSTANTIATE_TEST_SUITE_P(Db, MorvathCommand, testing::ValuesIn(testedDbTypes()), dbTypeTestName);

// The long-distance example: three calls around a night window with a Monday discount.
TEST_P(MorvathCommand, RatePricesTheWorkedExample)
{
    // Numbers beginning with 0 are charged 0.60 for the first 180 s, then 0.20 a minute. Between
    // 22:00 and 07:00 they are charged 0.30, then 0.10. The service fee is 10 % with a minimum of
    // 0.50, and there is a surcharge of 1.00. The discount row gives 0.80 on ZkWeek 2 from 21:00.
    // The comma and quotes in the name test the CSV quoting.
    TestDb target(GetParam());
    insertRow(target.db(), u("Tel_FeiLv"),
              {{u("GsId"), u("1")}, {u("RuleName"), u("国内长途, \"夜间\"")}, {u("TelTouC"), 1}, {u("TelManner"), u("2")}, {u("TelCode"), u("0;")},
               {u("Feil1"), 0.60}, {u("Times1"), 180}, {u("Feil2"), 0.20}, {u("Times2"), 60}, {u("isYouF"), u("y")},
               {u("YouFBegTime"), u("22:00:00")}, {u("YouFEndTime"), u("07:00:00")}, {u("YouFType"), u("2")}, {u("Feil3"), 0.30},
               {u("Times3"), 180}, {u("Feil4"), 0.10}, {u("Times4"), 60}, {u("FuWuFeil"), 10.0}, {u("FuWuFeiZuiD"), 0.50}, {u("FuJiaFei"), 1.00}},
              u("fixture"));
    insertRow(target.db(), u("Tel_ZkFeiLv"),
              {{u("GsId"), u("1")}, {u("TelType"), u("2")}, {u("ZkWeek"), u("2")}, {u("BegTime1"), u("21:00:00")}, {u("EndTime1"), u("23:59:59")},
               {u("Zkl1"), 0.80}},
              u("fixture"));
    QTemporaryDir dir;
    QFile in(dir.filePath(u("calls.csv")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    // The last call has hour 25, so it is reported with empty figures, and the run still succeeds.
    in.write("extension,number,start,duration\n8201,01012345678,2024-05-06 21:50:00,1000\n8201,01012345678,2024-05-06 23:30:00,2700\n"
             "8201,01012345678,2024-05-07 06:50:00,1200\n8201,01012345678,2024-05-07 25:00:00,60\n");
    in.close();
    const CommandRun r = morvath(target.configDir(), {u("rate"), in.fileName()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    EXPECT_EQ(lines[0], u("extension,number,start,duration,rule,normal,offpeak,discount,service_fee,surcharge,total,error"));
    // The figures fit 600 s before 22:00 (0.60 plus 7 minutes at 0.20 = 2.00) and 400 s after it
    // (0.30 plus 4 minutes at 0.10 = 0.70). 10 % of 2.70 is below the minimum, so the service fee
    // is 0.50. The total is 2.00 + 0.70 + 0.50 + 1.00 - 0.40 = 3.80. The name's inner quotes are
    // doubled.
    EXPECT_EQ(lines[1], u("8201,01012345678,2024-05-06 21:50:00,1000,\"国内长途, \"\"夜间\"\"\",2.000000,0.700000,0.400000,0.500000,1.000000,3.800000,"));
    EXPECT_TRUE(lines[2].endsWith(u(",6.000000,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(u(",5.500000,"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(u("8201,01012345678,2024-05-07 25:00:00,60,,,,,,,,"))) << lines[4].toStdString();
}

// morvath journal add|correct|delete go through the call dialog's checks and posting; the audit
// trail names the system user, and morvath audit lists it.
TEST_P(MorvathCommand, JournalChangesFromTheCommandLineAreTheDialogsAndAudited)
{
    TestDb target(GetParam());
    const QSqlDatabase db = target.db();
    addInstallationRows(db);
    // Only room 201 has a stay, so a call from 8202 has nothing to charge and is refused below.
    insertRow(db, u("KF_RoomDetail"), {{u("RoomID"), u("201")}, {u("Phone"), u("8201")}}, u("fixture"));
    insertRow(db, u("KF_RoomDetail"), {{u("RoomID"), u("202")}, {u("Phone"), u("8202")}}, u("fixture"));
    insertRow(db, u("KF_OpenRoom"), {{u("RoomID"), u("201")}, {u("Status"), u("IN")}, {u("KTSN"), u("KT201")}, {u("GKTSN"), u("G201")}}, u("fixture"));
    // Numbers beginning with 8 cost 0.20 for each minute begun, with no night rate, fee or
    // surcharge.
    insertRow(db, u("Tel_FeiLv"),
              {{u("GsId"), u("1")}, {u("RuleName"), u("市话")}, {u("TelTouC"), 1}, {u("TelManner"), u("2")}, {u("TelCode"), u("8;")},
               {u("Feil1"), 0.20}, {u("Times1"), 60}, {u("Feil2"), 0.20}, {u("Times2"), 60}, {u("isYouF"), u("n")},
               {u("YouFBegTime"), u("")}, {u("YouFEndTime"), u("")}, {u("YouFType"), u("1")}, {u("Feil3"), 0.0}, {u("Times3"), 0},
               {u("Feil4"), 0.0}, {u("Times4"), 0}, {u("FuWuFeil"), 0.0}, {u("FuWuFeiZuiD"), 0.0}, {u("FuJiaFei"), 0.0}},
              u("fixture"));
    const QString dir = target.configDir();

    // Refusals: the dialog's own messages, nothing written.
    struct Refusal
    {
        QStringList args;
        const char *message;
    } refusals[] = {
        {{u("add"), u("8202"), u("88776655"), u("2024-05-07 10:00:00"), u("120"), u("--id"), u("C1")}, "房间号[8202]不可用"},
        {{u("add"), u("8201"), u("88776655"), u("2024-05-07 10:00:00"), u("2m"), u("--id"), u("C1")}, "通话时长请输入整数秒!"},
        {{u("add"), u("8201"), u("88776655"), u("2024-13-07 10:00:00"), u("120"), u("--id"), u("C1")}, "不是有效日期"},
        {{u("correct"), u("NOPE"), u("seconds=3")}, "话单[NOPE]不存在!"},
    };
    // Each refusal must exit with 1 and show the dialog's message; the count after the loop shows
    // that none of them wrote a journal row.
    for (const Refusal &r : refusals) {
        const CommandRun run = morvath(dir, QStringList{u("journal")} + r.args);
        EXPECT_EQ(run.exitCode, 1) << r.message;
        EXPECT_TRUE(run.err.contains(u(r.message))) << run.err.toStdString();
    }
    EXPECT_EQ(countRows(db, u("Tel_LsHuaDan")), 0);

    CommandRun r = morvath(dir, {u("journal"), u("add"), u("8201"), u("88776655"), u("2024-05-07 10:00:00"), u("120"), u("--id"), u("C1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 120 s are two minutes at 0.20, so stay KT201 is charged 0.40.
    EXPECT_EQ(countRows(db, u("KF_OPenItem"), {{u("KTSN"), u("KT201")}, {u("Price"), 0.40}}), 1);
    // After the correction, 300 s are five minutes, or 1.00, and the stay's charge follows the
    // journal row.
    r = morvath(dir, {u("journal"), u("correct"), u("C1"), u("seconds=300"), u("number=88776600")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(countRows(db, u("Tel_LsHuaDan"), {{u("HuaDId"), u("C1")}, {u("DianHHaoM"), u("88776600")}, {u("ZongJinE"), 1.00}}), 1);
    EXPECT_EQ(countRows(db, u("KF_OPenItem"), {{u("KTSN"), u("KT201")}, {u("Price"), 1.00}}), 1);
    r = morvath(dir, {u("journal"), u("delete"), u("C1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(countRows(db, u("Tel_LsHuaDan")), 0);
    // Deleting the call leaves the stay's item in place with a price of 0.
    EXPECT_EQ(countRows(db, u("KF_OPenItem"), {{u("KTSN"), u("KT201")}, {u("Price"), 0.0}}), 1);

    const QString user = AuditActor::systemUser().operatorName;
    ASSERT_FALSE(user.isEmpty());
    // One audit row each for add, correct and delete, all under the system user.
    EXPECT_EQ(countRows(db, u("Tel_AuditLog"), {{u("Operator"), user}}), 3);

    const QString today = QDate::currentDate().toString(u("yyyy-MM-dd"));
    r = morvath(dir, {u("audit"), u("--from"), today, u("--to"), today});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A header and the three entries; the last field is the change in charge, 0.40 on entry and
    // -1.00 on deletion.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[1].contains(u("录入话单")) && lines[1].contains(user) && lines[1].endsWith(u(",0.40"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].contains(u("删除话单")) && lines[3].endsWith(u(",-1.00"))) << lines[3].toStdString();

    // The deletion restored from the command line, and the restore is in the trail too.
    const QString deletion = lines[3].section(QLatin1Char(','), 0, 0);
    // The first CSV field of the deletion's line names the entry that restore undoes; restoring
    // brings the charge back to 1.00.
    r = morvath(dir, {u("audit"), u("restore"), deletion});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(countRows(db, u("KF_OPenItem"), {{u("KTSN"), u("KT201")}, {u("Price"), 1.00}}), 1);
    r = morvath(dir, {u("audit"), u("--from"), today, u("--to"), today, u("--kind"), u("call.restore")});
    // A header and the single restore entry.
    EXPECT_EQ(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2) << r.out.toStdString();

    QTemporaryDir out;
    const QString book = out.filePath(u("audit.xlsx"));
    r = morvath(dir, {u("audit"), u("--from"), today, u("--to"), today, u("--format"), u("xlsx"), u("--output"), book});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile xlsx(book);
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    // An xlsx workbook is a zip archive, and zip files begin with "PK".
    EXPECT_TRUE(xlsx.read(2) == "PK");
}

TEST(MorvathCommandErrors, SaysWhatIsWrongWithTheConfiguration)
{
    QTemporaryDir dir;
    // With no Morvath.ini in the directory, the exit code is 2, as it is for an unknown command;
    // an unsupported dbtype gives 1.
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
    // The password reaches set-db only through the environment.
    CommandRun r = morvath(dir.path(), {u("set-db"), u("sqlserver"), u("--server"), u("db1"), u("--name"), u("hotel"), u("--user"), u("sa")}, u("s3cret"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(QDir(dir.path()).filePath(u("Morvath.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_TRUE(text.contains("czNjcmV0")); // base64 of s3cret
    EXPECT_FALSE(r.out.contains(u("s3cret")));
}

// set-db writes no login without a password unless told so, and no value that would change
// the structure of the SQL Server connection string; a refusal writes nothing.
TEST(MorvathCommandErrors, SetDbRefusesAnEmptyPasswordAndValuesThatBreakTheConnectionString)
{
    struct Case
    {
        QStringList args;
        const char *password;
        const char *said; // in the refusal; nullptr: accepted
    };
    const QStringList sqlServer{u("set-db"), u("sqlserver"), u("--server"), u("db1"), u("--name"), u("hotel"), u("--user"), u("sa")};
    // The first two store an empty password without --no-password. The next four carry a ";" or
    // "}" that would end a value or add a key in a SQL Server connection string. The rest are
    // accepted, including NT link mode with no user.
    const QList<Case> cases{
        {sqlServer, "", "--no-password"},
        {QStringList{u("set-db"), u("postgresql"), u("--server"), u("db1"), u("--name"), u("hotel"), u("--user"), u("billing")}, "", "--no-password"},
        {sqlServer, "x};PORT=9392;A={", "dbPassword"},
        {sqlServer, "a;b", "dbPassword"},
        {QStringList{u("set-db"), u("sqlserver"), u("--server"), u("db1"), u("--name"), u("ho}tel"), u("--user"), u("sa")}, "pw", "dbname"},
        {QStringList{u("set-db"), u("sqlserver"), u("--server"), u("db1;PORT=1"), u("--name"), u("hotel"), u("--user"), u("sa")}, "pw", "dbserver"},
        {sqlServer + QStringList{u("--no-password")}, "", nullptr},
        {QStringList{u("set-db"), u("sqlserver"), u("--server"), u("db1"), u("--name"), u("hotel"), u("--link-mode"), u("NT")}, "", nullptr},
        {QStringList{u("set-db"), u("sqlite"), u("--name"), u("morvath.db")}, "", nullptr},
        // PostgreSQL's values are quoted by its driver: a ";" in a password is only a character.
        {QStringList{u("set-db"), u("postgresql"), u("--server"), u("db1"), u("--name"), u("hotel"), u("--user"), u("b")}, "a;b}", nullptr},
    };
    for (const Case &c : cases) {
        // A new directory per case, so a refusal can be checked to leave no Morvath.ini. A refusal
        // exits with 2 and names the offending option or key; an accepted case must leave a file
        // that only its owner can read or write.
        QTemporaryDir dir;
        const CommandRun r = morvath(dir.path(), c.args, QString::fromUtf8(c.password));
        const QString ini = QDir(dir.path()).filePath(u("Morvath.ini"));
        if (c.said) {
            EXPECT_EQ(r.exitCode, 2) << c.args.join(u(" ")).toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(ini)) << c.args.join(u(" ")).toStdString();
        } else {
            EXPECT_EQ(r.exitCode, 0) << c.args.join(u(" ")).toStdString() << r.err.toStdString();
            EXPECT_TRUE(QFile::exists(ini));
            EXPECT_EQ(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
        }
    }
}

// A configuration file that others may read is said by status (and by every program at
// start); the rights setting and the link's TLS are said too.
TEST(MorvathCommandErrors, StatusSaysWhatIsOpenToOthers)
{
    TestDb target(DbType::Sqlite);
    QTemporaryDir dir;
    CommandRun r = morvath(dir.path(), {u("set-db"), u("sqlite"), u("--name"), target.settings().name});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString ini = QDir(dir.path()).filePath(u("Morvath.ini"));
    // set-db writes the file for its owner only, so status gives no chmod hint at first. Without
    // ChangeRightModule, it says that every operator may change calls.
    r = morvath(dir.path(), {u("status")});
    EXPECT_FALSE(r.out.contains(u("chmod 600"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u("ChangeRightModule is not set: every signed-in operator may"))) << r.out.toStdString();

    // Opening the file to group and others (0644) and adding ChangeRightModule=61 must change both
    // statements.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[Tollvane]\r\nChangeRightModule=61\r\n");
    f.close();
    r = morvath(dir.path(), {u("status")});
    EXPECT_TRUE(r.out.contains(u("chmod 600 ") + ini)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u("(权限 0644)"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u("ChangeRightModule=61: changing calls"))) << r.out.toStdString();
}

// What the PBX sent is shown in the raw report as it came; in CSV a record that a spreadsheet
// would run as a formula is written as a text.
TEST(MorvathReport, RawRecordsThatLookLikeFormulasAreWrittenAsTexts)
{
    TestDb target(DbType::Sqlite);
    // The first command begins with "=", which a spreadsheet would run as a formula, so the report
    // writes it after an apostrophe. The second command is written as it is.
    for (const char *command : {"=cmd|' /C calc'!A0", "8201 02087654321"})
        insertRow(target.db(), u("Tel_YsHuaDanTask"),
                  {{u("Command"), QString::fromUtf8(command)}, {u("isChuLi"), u("y")}, {u("CreateDate"), u("2024-05-14 09:30")},
                   {u("iStransfer"), u("n")}, {u("isBackup"), u("n")}},
                  u("fixture"));
    const CommandRun r = morvath(target.configDir(), {u("report"), u("raw"), u("--from"), u("2024-05-14"), u("--to"), u("2024-05-14")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u(",'=cmd|' /C calc'!A0,"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u(",8201 02087654321,"))) << r.out.toStdString();
}

} // namespace
