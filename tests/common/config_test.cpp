/*
 * Tests the shared configuration helpers: Base64 and GBK conversion, the INI reader and writer,
 * the config-dir option, connection settings read from INI sections, the ODBC and PostgreSQL
 * connection options built from them, and the database dialog's form. Values pass from INI bytes
 * through readConnectionConfig or readDbSettings into DbSettings, and from there into Database's
 * connection strings. Config's directory is process-wide state: IniTest sets it to a fresh
 * temporary folder before each of its tests, so an INI file exists there only once the test writes
 * one.
 */
#include "Base64.h"
#include "Config.h"
#include "DbConfigForm.h"
#include "Gbk.h"
#include "IniFile.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Dialect.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The byte array stops at the first NUL, so the case with zero bytes in it builds its array with
// an explicit length of 4.
QByteArray b(const char *s)
{
    return QByteArray(s);
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(Base64, EncodesAndDecodesEveryPaddingCase)
{
    // The GBK case takes its expected text from Base64Encode itself, so it checks only that
    // decoding gives back the GBK bytes.
    struct Case
    {
        QByteArray plain, encoded;
    } cases[] = {
        {b(""), b("")},
        {b("a"), b("YQ==")},
        {b("ab"), b("YWI=")},
        {b("abc"), b("YWJj")},
        {b("sa"), b("c2E=")},
        {QByteArray("\xff\xfe\x00\x01", 4), b("//4AAQ==")},
        {toGbk(u("酒店服务器")), Base64Encode(toGbk(u("酒店服务器")))},
    };
    for (const Case &c : cases) {
        // The hex of the plain bytes names the failing case, since some cases are not printable.
        EXPECT_EQ(Base64Encode(c.plain), c.encoded) << c.plain.toHex().constData();
        EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded.constData();
    }
}

TEST(Base64, DecodesLeniently)
{
    // Non-zero pad bits are ignored: "YR==" and "YQ==" both mean "a".
    EXPECT_EQ(Base64Decode(b("YR==")), b("a"));
    EXPECT_EQ(Base64Decode(b("YWJ=")), b("ab"));
    // Any character outside the alphabet counts as 63, exactly like "/".
    EXPECT_EQ(Base64Decode(b("YW!j")), Base64Decode(b("YW/j")));
    // "=" is padding only in the last group; earlier it is just another stray character.
    EXPECT_EQ(Base64Decode(b("YQ==YWJj")), Base64Decode(b("YQ//YWJj")));
    // A value whose padding was stripped still decodes; a lone trailing character is ignored.
    EXPECT_EQ(Base64Decode(b("YWI")), b("ab"));
    // Two characters carry 12 bits, which is one whole byte; in "YWJjY" the fifth character's 6
    // bits are less than a byte.
    EXPECT_EQ(Base64Decode(b("YQ")), b("a"));
    EXPECT_EQ(Base64Decode(b("YWJjY")), b("abc"));
}

TEST(Base64, NeverReadsPastTheValueOfAnyLength)
{
    // Run under AddressSanitizer: every length from 0 to 9 of a heap copy without terminator.
    const QByteArray source = b("QUJDREVGR0g=");
    // The loop covers every prefix of the 12-character source, from empty to whole, including
    // lengths that are not a multiple of four.
    for (qsizetype n = 0; n <= source.size(); ++n) {
        QByteArray exact(source.constData(), n);
        // squeeze drops spare capacity, so the array's storage is no larger than it needs to be
        // for the n bytes.
        exact.squeeze();
        const QByteArray decoded = Base64Decode(exact);
        // Each started group of four characters yields at most three bytes: n = 12 allows 9, and n
        // = 5 allows 6.
        EXPECT_LE(decoded.size(), (n + 3) / 4 * 3);
    }
}

TEST(Gbk, RoundTripsChineseAndReplacesWhatGbkCannotHold)
{
    const QString text = u("话单采集服务 8201");
    const QByteArray gbk = toGbk(text);
    // Each of the six Chinese characters becomes two bytes, and the ASCII tail is kept as it is.
    EXPECT_EQ(gbk, QByteArray("\xbb\xb0\xb5\xa5\xb2\xc9\xbc\xaf\xb7\xfe\xce\xf1 8201"));
    EXPECT_EQ(fromGbk(gbk), text);
    // The emoji, a surrogate pair in the QString, becomes a single '?'.
    EXPECT_EQ(toGbk(u("a😀b")), b("a?b"));
    // A truncated double-byte character at the end does not swallow the text before it.
    EXPECT_EQ(fromGbk(QByteArray("ab\xbb")), u("ab\uFFFD"));
}

// A fixture that points Config at its own temporary folder and writes named files into it.
class IniTest : public testing::Test
{
protected:
    QString path(const char *name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }
    void write(const char *name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        // A failed ASSERT here returns from write only, so the calling test goes on and fails at
        // its next check.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed and flushed when f goes out of scope, before the test reads it.
        f.write(bytes);
    }
    void SetUp() override { Config::setConfigDir(m_dir.path()); }

    QTemporaryDir m_dir;
};

TEST_F(IniTest, MatchesNamesWithoutCaseAndKeepsGbkBytes)
{
    const QByteArray hotel = toGbk(u("金湾酒店"));
    // Spaces around "=" are trimmed, so DBPASSWORD's value is "c2E=", and both the section and key
    // names differ in case from the lookups below.
    const IniFile ini = IniFile::fromBytes("; comment\r\n[MORVATH]\r\nDBPASSWORD = c2E=\r\n[Report]\r\nBanCiName=" + hotel + "\r\n");
    EXPECT_EQ(ini.value("Morvath", "dbPassword"), b("c2E="));
    EXPECT_EQ(ini.value("report", "bancinamE"), hotel);
    EXPECT_FALSE(ini.contains("Report", "isDebugMode"));
    // The third argument is given back only because the key is absent.
    EXPECT_EQ(ini.value("Report", "isDebugMode", b("n")), b("n"));
}

TEST_F(IniTest, WritingKeepsEverythingElseAndIsOwnerOnly)
{
    const QByteArray original = "; hotel notes\r\n[Morvath]\r\ndbserver=YQ==\r\nodd line without equals\r\n\r\n[Report]\r\nBanCiName=n\r\n";
    write("Morvath.ini", original);
    IniFile ini = IniFile::load(path("Morvath.ini"));
    // The key keeps its original spelling "dbserver" in the output; only its value changes.
    ini.setValue("morvath", "DBSERVER", b("Yg=="));
    // A new key goes at the end of its section, before the blank line and after the line without
    // "=", which is kept as it is.
    ini.setValue("Morvath", "LinkMode", b("SQL"));
    // A section that does not exist yet is appended at the end of the file.
    ini.setValue("ZongDian", "dbname", b("Yw=="));
    ini.save(path("Morvath.ini"));

    QFile f(path("Morvath.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("; hotel notes\r\n[Morvath]\r\ndbserver=Yg==\r\nodd line without equals\r\nLinkMode=SQL\r\n\r\n[Report]\r\n"
                         "BanCiName=n\r\n[ZongDian]\r\ndbname=Yw==\r\n"));
    const auto perms = QFile::permissions(path("Morvath.ini"));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(perms & others) << "the file holds the database password";
}

TEST_F(IniTest, ReadIniValueHasTwoDefaultsAndReadsAfresh)
{
    // No Morvath.ini exists yet: the plain form falls back to "n", and IniMissing::Empty falls
    // back to an empty string.
    EXPECT_EQ(ReadIniValue(u("Report"), u("BanCiName")), u("n"));
    EXPECT_EQ(ReadIniValue(u("Report"), u("AutoLoginID"), IniMissing::Empty), QString());
    write("Morvath.ini", "[Report]\nBanCiName=" + toGbk(u("早班")) + "\n");
    EXPECT_EQ(ReadIniValue(u("Report"), u("BanCiName")), u("早班"));
    // The file is rewritten after a read, and the next call sees the new value, so nothing read
    // earlier is cached; the GBK bytes come back as decoded text.
    write("Morvath.ini", "[Report]\nBanCiName=" + toGbk(u("晚班")) + "\n");
    EXPECT_EQ(ReadIniValue(u("report"), u("banciname")), u("晚班"));
}

TEST_F(IniTest, DbConfigIniIsTheFallbackOnlyWhileMorvathIniIsMissing)
{
    // Before any file exists, the path names DbConfig.ini.
    EXPECT_TRUE(Config::connectionFilePath().endsWith(u("/DbConfig.ini")));
    write("DbConfig.ini", "[Morvath]\ndbname=ZGI=\n");
    EXPECT_TRUE(Config::connectionFilePath().endsWith(u("/DbConfig.ini")));
    write("Morvath.ini", "[Report]\n");
    // Morvath.ini wins as soon as it exists, even though it holds no connection keys.
    EXPECT_TRUE(Config::connectionFilePath().endsWith(u("/Morvath.ini")));
}

TEST_F(IniTest, PortNamesMapToDevices)
{
    // The name is trimmed and COMn maps to ttyS(n-1), so COM2 gives /dev/ttyS1.
    EXPECT_EQ(serialDevice(u(" COM2 ")), u("/dev/ttyS1"));
    EXPECT_EQ(serialDevice(u("/dev/pts/7")), u("/dev/pts/7"));
    // A [ports] entry overrides the default mapping; "com2" matches "COM2" without regard to case,
    // while COM1, which has no entry, keeps its default.
    write("Morvath.ini", "[ports]\ncom2=/dev/ttyUSB0\n");
    EXPECT_EQ(serialDevice(u("COM2")), u("/dev/ttyUSB0"));
    EXPECT_EQ(serialDevice(u("COM1")), u("/dev/ttyS0"));
    EXPECT_EQ(serialDevice(u("TCP/IP")), u("TCP/IP"));
}

TEST(ConfigDir, OptionRemovesItselfAndWins)
{
    // The option and its value are taken out, and the other arguments keep their order.
    QStringList args{u("init-db"), u("--config-dir"), u("/tmp/hotel"), u("x")};
    ASSERT_TRUE(Config::takeConfigDirOption(args));
    EXPECT_EQ(args, (QStringList{u("init-db"), u("x")}));
    EXPECT_EQ(Config::configDir(), u("/tmp/hotel"));
    // An option with no value after it fails and fills in the error text.
    QStringList bad{u("--config-dir")};
    QString error;
    EXPECT_FALSE(Config::takeConfigDirOption(bad, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ConnectionConfig, HeadOfficeAndDatabaseKind)
{
    // Values are stored Base64-encoded, as the INI file holds them.
    const QByteArray main = "[Morvath]\ndbserver=" + Base64Encode("srv") + "\ndbname=" + Base64Encode("hotel") + "\ndbUserID="
        + Base64Encode("sa") + "\ndbPassword=" + Base64Encode("pw") + "\n";
    const QByteArray zd = "[ZongDian]\ndbserver=" + Base64Encode("hq") + "\ndbname=" + Base64Encode("group") + "\nLinkMode=NT\n";

    // No LinkToZD: the head office is the branch, and a missing dbtype means SQL Server.
    ConnectionConfig c = readConnectionConfig(IniFile::fromBytes(main + zd));
    EXPECT_EQ(c.main.type, DbType::SqlServer);
    EXPECT_EQ(c.main.password, u("pw"));
    EXPECT_EQ(c.headOffice.server, u("srv"));
    EXPECT_FALSE(c.main.integratedAuth()); // LinkMode absent: SQL Server authentication

    // LinkToZD=Y switches the head office to [ZongDian], whose LinkMode=NT gives integrated
    // authentication there.
    c = readConnectionConfig(IniFile::fromBytes(main + "LinkToZD=Y\nLinkMode=nt\ndbtype=PostgreSQL\n" + zd));
    EXPECT_EQ(c.headOffice.server, u("hq"));
    EXPECT_TRUE(c.headOffice.integratedAuth());
    EXPECT_FALSE(c.main.integratedAuth()); // "nt" is not "NT"
    EXPECT_EQ(c.main.type, DbType::PostgreSql);

    // An unknown dbtype throws rather than falling back to SQL Server.
    EXPECT_THROW(readConnectionConfig(IniFile::fromBytes(main + "dbtype=oracle\n")), std::runtime_error);
}

// The example in the README is what an installer copies: it must read as it says.
TEST(ConnectionConfig, ReadmeExampleReadsAsWritten)
{
    QFile readme(QStringLiteral(MORVATH_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    // Seven is the length of the opening fence "```ini\n", so the text starts right after it.
    const qsizetype begin = text.indexOf("```ini\n");
    ASSERT_GE(begin, 0);
    const qsizetype end = text.indexOf("```", begin + 7);
    // The README is UTF-8; it is turned into GBK bytes because IniFile holds GBK, as an installed
    // INI file would.
    const IniFile ini = IniFile::fromBytes(toGbk(QString::fromUtf8(text.mid(begin + 7, end - begin - 7))));
    const ConnectionConfig c = readConnectionConfig(ini);
    EXPECT_EQ(c.main.type, DbType::SqlServer);
    EXPECT_EQ(c.main.server, u("10.0.0.5"));
    EXPECT_EQ(c.main.name, u("hotel"));
    EXPECT_FALSE(c.main.integratedAuth());
    EXPECT_EQ(ini.value("Morvath", "LinkToZD"), QByteArray("n"));
    EXPECT_EQ(ini.value("Report", "isDebugMode"), QByteArray("n"));
    EXPECT_EQ(ini.value("Report", "AutoLoginID"), QByteArray("1001"));
    EXPECT_EQ(fromGbk(ini.value("Report", "BanCiName")), u("早班"));
    EXPECT_EQ(ini.value("Ports", "COM1"), QByteArray("/dev/ttyUSB0"));
}

TEST(ConnectionConfig, OdbcStringCannotBeExtendedThroughAValue)
{
    DbSettings s;
    s.server = u("10.0.0.5,1433");
    s.name = u("hotel");
    s.userId = u("sa");
    s.password = u("pass word");
    s.linkMode = u("SQL");
    EXPECT_EQ(Database::odbcConnectionString(s),
              u("DRIVER={FreeTDS};SERVER={10.0.0.5};PORT=1433;DATABASE={hotel};UID={sa};PWD={pass word};TDS_Version=7.3;ClientCharset=UTF-8"));
    EXPECT_TRUE(connectionSettingsProblem(s).isEmpty());
    // FreeTDS ends a braced value at the first "}": such values are refused, named by key.
    struct Bad
    {
        QString DbSettings::*field;
        const char *key;
        const char *value;
    };
    // The bad values each hold a "}", "{", ";" or a newline; "a;b" is refused even though it would
    // sit inside braces.
    for (const Bad &b : {Bad{&DbSettings::password, "dbPassword", "x};PORT=9392;A={"}, Bad{&DbSettings::password, "dbPassword", "a;b"},
                         Bad{&DbSettings::name, "dbname", "h{otel"}, Bad{&DbSettings::userId, "dbUserID", "s\na"},
                         Bad{&DbSettings::server, "dbserver", "db1};PORT=1"}}) {
        DbSettings bad = s;
        // The pointer to member lets one loop spoil a different field each time.
        bad.*b.field = u(b.value);
        // The problem text begins with the INI key name of the field that was spoiled.
        EXPECT_TRUE(connectionSettingsProblem(bad).startsWith(QLatin1StringView(b.key))) << b.key << " " << b.value;
        EXPECT_THROW(Database::open(bad, u("refused")), DbError);
    }
    DbSettings pg = s;
    pg.type = DbType::PostgreSql;
    pg.password = u("x};PORT=9392;A={");
    // The check is only for the ODBC string: the same password is accepted for PostgreSQL.
    EXPECT_TRUE(connectionSettingsProblem(pg).isEmpty());
    s.linkMode = u("NT");
    // A backslash instance name stays whole in SERVER, with no PORT split off.
    s.server = u("DBHOST\\SQLEXPRESS");
    const QString nt = Database::odbcConnectionString(s);
    EXPECT_TRUE(nt.contains(u("SERVER={DBHOST\\SQLEXPRESS};DATABASE")));
    EXPECT_TRUE(nt.contains(u("Trusted_Connection=Yes")));
    EXPECT_FALSE(nt.contains(u("PWD")));
    // Default Waits add no Timeout, which matches the string checked above.
    EXPECT_FALSE(nt.contains(u("Timeout")));
}

// SQL Server waits for a lock for ever and FreeTDS for an answer for ever unless told: the
// service's bound reaches both, in the units each takes.
TEST(ConnectionConfig, SqlServerTimeOutsAreSent)
{
    DbSettings s;
    s.server = u("10.0.0.5");
    s.name = u("hotel");
    Database::Waits waits;
    waits.lockSeconds = 7;
    waits.statementSeconds = 45;
    // statementSeconds goes to ODBC's Timeout in seconds, and lockSeconds goes to LOCK_TIMEOUT in
    // milliseconds: 7 becomes 7000.
    EXPECT_TRUE(Database::odbcConnectionString(s, waits).endsWith(u(";Timeout=45")));
    EXPECT_TRUE(Dialect::sessionSettingsSql(DbType::SqlServer, waits.lockSeconds).contains(u("SET LOCK_TIMEOUT 7000")));
}

// Encrypt requires TLS, TrustServerCertificate=no also verifies the server; an explicit
// sslmode wins for PostgreSQL.
TEST(ConnectionConfig, TlsSettingsMapToEachDriver)
{
    struct Case
    {
        const char *keys;
        const char *sslMode;  // PostgreSQL's
        bool odbcEncryption;  // SQL Server's Encryption=require
    };
    // Encrypt and TrustServerCertificate values are matched without regard to case ("YES");
    // Encrypt=no gives nothing even with TrustServerCertificate=no; an explicit sslmode gives no
    // ODBC encryption.
    const Case cases[] = {
        {"", "", false},
        {"Encrypt=yes\n", "require", true},
        {"Encrypt=YES\nTrustServerCertificate=no\n", "verify-full", true},
        {"Encrypt=no\nTrustServerCertificate=no\n", "", false},
        {"sslmode=verify-ca\nsslrootcert=/etc/ssl/hotel-ca.pem\n", "verify-ca", false},
    };
    for (const Case &c : cases) {
        // Each case is read as PostgreSQL and then re-typed as SQL Server, so one INI feeds both
        // drivers.
        const IniFile ini = IniFile::fromBytes(QByteArray("[Morvath]\ndbtype=postgresql\n") + c.keys);
        const DbSettings pg = readDbSettings(ini, "Morvath");
        EXPECT_EQ(postgresSslMode(pg), QString::fromLatin1(c.sslMode)) << c.keys;
        const QString options = Database::postgresConnectOptions(pg, u("-c lock_timeout=1"));
        // The options contain sslmode only when the expected mode is not empty.
        EXPECT_EQ(options.contains(u(";sslmode=")), *c.sslMode != 0) << options.toStdString();
        DbSettings ss = pg;
        ss.type = DbType::SqlServer;
        EXPECT_EQ(Database::odbcConnectionString(ss).contains(u(";Encryption=require")), c.odbcEncryption) << c.keys;
    }
    const DbSettings withCert = readDbSettings(IniFile::fromBytes("[Morvath]\nsslrootcert=/etc/ssl/hotel-ca.pem\n"), "Morvath");
    // sslrootcert is passed on even when no dbtype is given and no extra options are passed in.
    EXPECT_TRUE(Database::postgresConnectOptions(withCert, {}).endsWith(u(";sslrootcert=/etc/ssl/hotel-ca.pem")));
}

TEST(DbConfigForm, ShowsAndWritesAsTheDialogDoes)
{
    // LinkMode absent shows Windows authentication; LinkToZD "Y" shows the box unticked.
    IniFile ini = IniFile::fromBytes("[Morvath]\ndbtype=postgresql\ndbserver=" + Base64Encode(toGbk(u("服务器"))) + "\nLinkToZD=Y\n");
    DbConfigForm form = loadDbConfigForm(ini);
    EXPECT_EQ(form.server, u("服务器"));
    EXPECT_TRUE(form.windowsAuth);
    EXPECT_FALSE(form.linkToZD);

    // "确定" unchanged writes NT, LinkToZD n and copies the branch into [ZongDian].
    form.name = u("hotel");
    // The form is applied to the same IniFile that was loaded, so keys the form does not touch
    // stay.
    applyDbConfigForm(ini, form);
    EXPECT_EQ(ini.value("Morvath", "LinkMode"), b("NT"));
    EXPECT_EQ(ini.value("Morvath", "LinkToZD"), b("n"));
    EXPECT_EQ(ini.value("ZongDian", "LinkMode"), b("NT"));
    EXPECT_EQ(ini.value("ZongDian", "dbserver"), Base64Encode(toGbk(u("服务器"))));
    EXPECT_EQ(ini.value("ZongDian", "dbname"), Base64Encode("hotel"));
    EXPECT_EQ(ini.value("ZongDian", "dbtype"), b("postgresql"));

    // The head office ticked needs its server; then it is written with SQL authentication.
    form.linkToZD = true;
    // Validation gives back the message text, and an empty string means the form is accepted.
    EXPECT_EQ(validateDbConfigForm(form), u("请输总店数据库的IP地址或域名"));
    form.zdServer = u("hq");
    form.windowsAuth = false;
    EXPECT_TRUE(validateDbConfigForm(form).isEmpty());
    applyDbConfigForm(ini, form);
    EXPECT_EQ(ini.value("Morvath", "LinkMode"), b("SQL"));
    EXPECT_EQ(ini.value("Morvath", "LinkToZD"), b("y"));
    EXPECT_EQ(ini.value("ZongDian", "LinkMode"), b("SQL"));
    EXPECT_EQ(ini.value("ZongDian", "dbserver"), Base64Encode("hq"));
    // Loading again after applying gives back the ticked head office and SQL authentication.
    const DbConfigForm again = loadDbConfigForm(ini);
    EXPECT_TRUE(again.linkToZD);
    EXPECT_FALSE(again.windowsAuth);
}

} // namespace
