// morvath: the suite's administration command.

#include "AlertCommands.h"
#include "Base64.h"
#include "Config.h"
#include "CollectorCommands.h"
#include "ConfiguredDatabase.h"
#include "DemoData.h"
#include "GathrenCommands.h"
#include "FrontDeskCommands.h"
#include "Gbk.h"
#include "IniFile.h"
#include "JournalCommands.h"
#include "Installation.h"
#include "PbxCommands.h"
#include "SignIn.h"
#include "TariffRepository.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Rows.h"
#include "db/Schema.h"
#include "db/SchemaModel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>

namespace {

// Created on first use, then shared by every command in this file; Qt::endl flushes it.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Created on first use and shared like out(), for messages on standard error.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Thrown for wrong arguments and a missing configuration file; main turns it into exit code 2,
// while any other std::exception gives 1.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// main prints this first, followed by the help texts of the other command groups.
const char *const kHelp = R"(usage: morvath [--config-dir DIR] COMMAND [ARGS]

The configuration file Morvath.ini (or DbConfig.ini) is read from DIR, from the directory
named by MORVATH_CONFIG_DIR, or from the directory of the morvath executable.

Commands:
  set-db TYPE [--server HOST] [--name NAME] [--user LOGIN] [--link-mode NT|SQL]
         [--no-password] [--encrypt] [--verify-server]
                 write the database settings to Morvath.ini (readable by its owner only);
                 TYPE is sqlite, postgresql or sqlserver. For sqlite, --name is the database
                 file (relative paths are relative to the configuration directory). The
                 password is read from the environment variable MORVATH_DB_PASSWORD, never
                 from the command line; an empty one is refused unless --no-password is
                 given. --encrypt requires TLS on the link, --verify-server also checks the
                 server's certificate and name (Encrypt, TrustServerCertificate)
  init-db        upgrade-db, then add the rows a new installation needs (default charging
                 rule, carrier 1, the telephone charge type, hotel record, system row,
                 front-desk configuration); running it again changes nothing
  upgrade-db     bring a database found in place up to what the programs use: create the
                 missing tables, add to the suite's own tables the columns, indexes, unique
                 keys and the tariff stamp they lack, without changing a row; the front
                 desk's tables are left as they are. A unique key that existing rows break is
                 left out and the rows are listed. Running it again changes nothing
  schema-sql [sqlite|postgresql|sqlserver]
                 print the DDL of the suite's tables for the configured (or the named)
                 database kind, for a database administrator
  demo-data      add a small demonstration hotel: rooms with extensions, guests, operators,
                 carriers, a tariff, a discount and the PBX configuration
  status         show the database, the schema version, what the programs need and the
                 database lacks, what upgrade-db would add besides, and row counts
  rate [--manual] [FILE]
                 price calls read as CSV (extension,number,start,duration) from FILE or
                 standard input; write the priced calls as CSV to standard output
  report fee-list|extensions|daily|raw --from YYYY-MM-DD --to YYYY-MM-DD
         [--format csv|xlsx|html|pdf] [--output FILE]
                 the workstation's reports over the call journal (fee list, per-extension
                 and daily summaries) or the raw records; CSV (UTF-8) to standard output
                 unless --output names a file; xlsx and pdf need --output
  help           show this text
)";

// Rethrows a missing configuration file as a UsageError, so it exits with 2 like a wrong argument.
QSqlDatabase openConfigured(Database::Create create)
{
    try {
        return OpenConfiguredDatabase(QStringLiteral("morvath"), create);
    } catch (const NoConfigurationFile &e) {
        throw UsageError(e.what());
    }
}

// Takes the first occurrence of name and the value after it out of args; an absent option gives an
// empty string. A repeated option leaves its second copy in args, which the caller then reports as
// an unknown argument.
QString optionValue(QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return {};
    if (i + 1 >= args.size())
        throw UsageError((name + QStringLiteral(" needs a value")).toStdString());
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

// Every argument is read and checked, and the settings are validated, before the ini file is
// loaded, so a refused call leaves the file unchanged.
int cmdSetDb(QStringList args)
{
    if (args.isEmpty())
        throw UsageError("set-db needs the database type: sqlite, postgresql or sqlserver");
    // The type is lowercased, so "SQLite" is accepted and written as "sqlite".
    const QString type = args.takeFirst().toLower();
    if (type != QStringLiteral("sqlite") && type != QStringLiteral("postgresql") && type != QStringLiteral("sqlserver"))
        throw UsageError("the database type is one of sqlite, postgresql, sqlserver");
    const QString server = optionValue(args, QStringLiteral("--server"));
    const QString name = optionValue(args, QStringLiteral("--name"));
    const QString user = optionValue(args, QStringLiteral("--user"));
    QString linkMode = optionValue(args, QStringLiteral("--link-mode"));
    const bool noPassword = args.removeAll(QStringLiteral("--no-password")) > 0;
    const bool verifyServer = args.removeAll(QStringLiteral("--verify-server")) > 0;
    // --verify-server implies encryption. The resulting Encrypt/TrustServerCertificate pairs are:
    // no flag gives no/yes, --encrypt gives yes/yes, --verify-server gives yes/no.
    const bool encrypt = args.removeAll(QStringLiteral("--encrypt")) > 0 || verifyServer;
    if (!args.isEmpty())
        throw UsageError("unknown argument: " + args.first().toStdString());
    // With no --link-mode the link mode is SQL.
    if (linkMode.isEmpty())
        linkMode = QStringLiteral("SQL");
    // The password comes only from the environment; an unset variable reads as empty.
    const QString password = qEnvironmentVariable("MORVATH_DB_PASSWORD");

    DbSettings settings;
    settings.type = type == QStringLiteral("sqlite") ? DbType::Sqlite : type == QStringLiteral("postgresql") ? DbType::PostgreSql : DbType::SqlServer;
    settings.server = server;
    settings.name = name;
    settings.userId = user;
    settings.password = password;
    settings.linkMode = linkMode;
    // A login without a password is said, never slipped in by a variable that was not set.
    if (settings.type != DbType::Sqlite && !settings.integratedAuth() && password.isEmpty() && !noPassword)
        throw UsageError("MORVATH_DB_PASSWORD is not set or empty; set it, or give --no-password for a login without one");
    // A non-empty text from connectionSettingsProblem becomes the usage error, before anything is
    // written.
    const QString problem = connectionSettingsProblem(settings);
    if (!problem.isEmpty())
        throw UsageError(problem.toStdString());

    const QString path = Config::mainFilePath();
    IniFile ini = IniFile::load(path);
    // Both sections receive the same values. Server, name, user and password are GBK-encoded and
    // then Base64-encoded; the link mode is GBK only.
    for (const char *section : {"Morvath", "ZongDian"}) {
        ini.setValue(section, "dbtype", type.toLatin1());
        ini.setValue(section, "dbserver", Base64Encode(toGbk(server)));
        ini.setValue(section, "dbname", Base64Encode(toGbk(name)));
        ini.setValue(section, "dbUserID", Base64Encode(toGbk(user)));
        ini.setValue(section, "dbPassword", Base64Encode(toGbk(password)));
        ini.setValue(section, "LinkMode", toGbk(linkMode));
        ini.setValue(section, "Encrypt", encrypt ? "yes" : "no");
        ini.setValue(section, "TrustServerCertificate", verifyServer ? "no" : "yes");
    }
    // LinkToZD is given "n" only when it is absent, so an existing value survives.
    if (!ini.contains("Morvath", "LinkToZD"))
        ini.setValue("Morvath", "LinkToZD", "n");
    ini.save(path);
    out() << "wrote " << path << Qt::endl;
    return 0;
}

// Brings the schema up to date and reports what it did.
void upgradeSchema(const QSqlDatabase &db)
{
    // The upgrade runs first. The check on the next line then sees only what it could not add,
    // which is how the tariff stamp's absence is detected.
    const Schema::UpgradeReport report = Schema::upgrade(db);
    // Lets every program see a tariff change with one cheap read per call.
    const QStringList before = Schema::check(db).advised;
    // The stamp counts as present when no advised item mentions Tel_FeiLvVer or any "_Ver" name;
    // this is read before InstallTariffStamp, so it reflects the state before this run.
    const bool hadStamp = before.filter(QStringLiteral("Tel_FeiLvVer")).isEmpty() && before.filter(QStringLiteral("_Ver")).isEmpty();
    // Called on every run, whether or not the stamp was already there.
    InstallTariffStamp(db);
    for (const QString &t : report.createdTables)
        out() << "created table " << t << Qt::endl;
    for (const QString &c : report.addedColumns)
        out() << "added column " << c << Qt::endl;
    for (const QString &i : report.addedIndexes)
        out() << "added index " << i << Qt::endl;
    if (!hadStamp)
        out() << "installed the tariff stamp" << Qt::endl;
    for (const QString &k : report.blockedKeys)
        out() << "left out the unique key " << k << " (existing rows break it; remove the repetitions and run upgrade-db again)" << Qt::endl;
    // Prints "up to date" only when the upgrade reports no change and the stamp was already in
    // place.
    if (report.changedNothing() && hadStamp)
        out() << "the schema is up to date" << Qt::endl;
}

// Create::Yes lets the configured database be created when it does not exist. The schema is
// upgraded before the installation rows go in, and each row reported as added is printed.
int cmdInitDb(const QStringList &)
{
    QSqlDatabase db = openConfigured(Database::Create::Yes);
    upgradeSchema(db);
    for (const QString &row : addInstallationRows(db))
        out() << "added " << row << Qt::endl;
    return 0;
}

int cmdUpgradeDb(const QStringList &)
{
    // Create::No, so only an existing database is opened and upgraded.
    QSqlDatabase db = openConfigured(Database::Create::No);
    upgradeSchema(db);
    return 0;
}

// With no argument, the type comes from the connection file's Morvath section. An argument is
// matched case-insensitively against dbTypeName, and arguments after the first are ignored.
int cmdSchemaSql(const QStringList &args)
{
    DbType type = DbType::SqlServer;
    if (args.isEmpty()) {
        type = readDbSettings(IniFile::load(Config::connectionFilePath()), "Morvath").type;
    } else {
        bool known = false;
        for (const DbType t : {DbType::Sqlite, DbType::PostgreSql, DbType::SqlServer}) {
            if (args.first().compare(dbTypeName(t), Qt::CaseInsensitive) == 0) {
                type = t;
                known = true;
            }
        }
        if (!known)
            throw UsageError("schema-sql takes sqlite, postgresql or sqlserver");
    }
    out() << SchemaModel::script(type);
    return 0;
}

int cmdDemoData(const QStringList &)
{
    QSqlDatabase db = openConfigured(Database::Create::No);
    // The tables are checked before any row is added. The installation rows' own report is
    // dropped; only the demo data's lines are printed.
    Schema::requireTables(db, Schema::tableNames(db));
    addInstallationRows(db);
    for (const QString &line : addDemoData(db))
        out() << line << Qt::endl;
    return 0;
}

// Reports the configuration before it opens the database, so the file, its exposure and the link
// settings are shown even when the database is wrong. Returns 1 when the schema check fails,
// before the row counts are printed.
int cmdStatus(const QStringList &)
{
    const IniFile ini = IniFile::load(Config::connectionFilePath());
    const DbSettings settings = readDbSettings(ini, "Morvath");
    out() << "configuration: " << Config::connectionFilePath() << Qt::endl;
    const QString exposure = configFileExposure(Config::connectionFilePath());
    if (!exposure.isEmpty())
        out() << exposure << Qt::endl;
    out() << "database: " << Database::describe(settings) << Qt::endl;
    // Who may post charges through gathren's TCP link.
    const QByteArray peers = ini.value("Gathren", "AllowedPeers").trimmed();
    if (peers.isEmpty())
        out() << "gathren peers: " << QString::fromUtf8("警告: 未设置[Gathren] AllowedPeers,网络上的任何主机都可以连接并提交话费") << Qt::endl;
    else
        out() << "gathren peers: " << fromGbk(peers) << Qt::endl;
    // The link's security is reported only for server databases, not for SQLite.
    if (settings.type != DbType::Sqlite)
        out() << "database link: " << databaseLinkSecurity(settings) << Qt::endl;
    out() << "rights: " << ChangeRightSummary() << Qt::endl;
    QSqlDatabase db = Database::open(settings, QStringLiteral("morvath"));
    out() << "schema version: " << Schema::storedVersion(db) << Qt::endl;
    const Schema::Check check = Schema::check(db);
    if (!check.advised.isEmpty())
        out() << "morvath upgrade-db would add: " << check.advised.join(QStringLiteral(", ")) << Qt::endl;
    if (!check.ok()) {
        out() << check.message() << Qt::endl;
        return 1;
    }
    // Each table name is padded to 18 characters, so the counts line up in one column.
    for (const char *table : {"Tel_FeiLv", "Tel_ZkFeiLv", "Tel_DxGs", "KF_RoomDetail", "KF_OpenRoom", "Sys_Account", "Tel_YsHuaDanTask",
                              "Tel_LsHuaDan", "KF_OPenItem", "Tel_Control"})
        out() << QString::fromLatin1(table).leftJustified(18) << countRows(db, QString::fromLatin1(table)) << Qt::endl;
    return 0;
}

} // namespace

int cmdRate(QStringList args); // RateCommand.cpp
int cmdReport(QStringList args); // ReportCommands.cpp

// Steps run in order: restrict file modes, choose the platform, create the application object,
// take --config-dir, answer help, then dispatch the command.
int main(int argc, char *argv[])
{
    // Reports are laid out in pages with fonts, which needs the GUI application object; a
    // command has no window, so it runs on the offscreen platform on servers without a display.
    OwnerOnlyFileModes();
    // Any argument equal to "report", in any position, selects the GUI application.
    bool report = false;
    for (int i = 1; i < argc; ++i)
        report = report || qstrcmp(argv[i], "report") == 0;
    // A QT_QPA_PLATFORM already set in the environment is kept.
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // The application object lives until main returns; its type depends on whether a report may be
    // drawn.
    const std::unique_ptr<QCoreApplication> app(report ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    // mid(1) drops the program name.
    QStringList args = app->arguments().mid(1);
    QString error;
    // --config-dir is removed before the command name is read, so it never reaches a command's
    // arguments.
    if (!Config::takeConfigDirOption(args, &error)) {
        err() << "morvath: " << error << Qt::endl;
        return 2;
    }
    if (args.isEmpty() || args.first() == QStringLiteral("help") || args.first() == QStringLiteral("--help") || args.first() == QStringLiteral("-h")) {
        out() << kHelp << kCollectorHelp << kGathrenHelp << kJournalChangeHelp << kAuditHelp << kAlertHelp << kFrontDeskHelp << kPbxHelp;
        // A bare "morvath" prints the help and exits with 2, while an explicit help request exits
        // with 0.
        return args.isEmpty() ? 2 : 0;
    }
    // The lookup is exact and case-sensitive; each handler receives the arguments after the
    // command name.
    const std::map<QString, std::function<int(const QStringList &)>> commands{
        {QStringLiteral("set-db"), cmdSetDb},
        {QStringLiteral("init-db"), cmdInitDb},
        {QStringLiteral("upgrade-db"), cmdUpgradeDb},
        {QStringLiteral("schema-sql"), cmdSchemaSql},
        {QStringLiteral("demo-data"), cmdDemoData},
        {QStringLiteral("status"), cmdStatus},
        {QStringLiteral("checkin"), cmdCheckin},
        {QStringLiteral("checkout"), cmdCheckout},
        {QStringLiteral("wakeup"), cmdWakeup},
        {QStringLiteral("ld"), cmdLd},
        {QStringLiteral("rate"), cmdRate},
        {QStringLiteral("report"), cmdReport},
        {QStringLiteral("parse"), cmdParse},
        {QStringLiteral("feed"), cmdFeed},
        {QStringLiteral("retry-failed"), cmdRetryFailed},
        {QStringLiteral("journal"),
         [](const QStringList &a) {
             // IsJournalChange decides which of the two journal handlers gets the arguments.
             if (!IsJournalChange(a))
                 return cmdJournal(a);
             // Runners that take streams get fresh ones on stdout and stderr for this single call.
             QTextStream o(stdout), e(stderr);
             return runJournalChange(a, o, e);
         }},
        {QStringLiteral("audit"), [](const QStringList &a) { QTextStream o(stdout), e(stderr); return runAudit(a, o, e); }},
        {QStringLiteral("alert"), [](const QStringList &a) { QTextStream o(stdout), e(stderr); return runAlertRules(a, o, e); }},
        {QStringLiteral("alerts"), [](const QStringList &a) { QTextStream o(stdout), e(stderr); return runAlerts(a, o, e); }},
        {QStringLiteral("folios"), cmdFolios},
        {QStringLiteral("pbx"), cmdPbx},
    };
    const QString name = args.takeFirst();
    const auto it = commands.find(name);
    if (it == commands.end()) {
        err() << "morvath: unknown command " << name << " (see morvath --help)" << Qt::endl;
        return 2;
    }
    // UsageError must be caught before std::exception, which it derives from through
    // runtime_error; otherwise it would exit with 1 and the command-name prefix.
    try {
        return it->second(args);
    } catch (const UsageError &e) {
        err() << "morvath: " << QString::fromStdString(e.what()) << Qt::endl;
        return 2;
    } catch (const std::exception &e) {
        err() << "morvath " << name << ": " << QString::fromStdString(e.what()) << Qt::endl;
        return 1;
    }
}
