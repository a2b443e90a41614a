/*
 * Locates the configuration directory and its files, reads single values and database connection
 * settings from Morvath.ini, and checks those settings before they are used. The directory is
 * chosen on every call by precedence: the directory set through the command-line option, then
 * MORVATH_CONFIG_DIR, then the executable's directory, then the working directory. Every file path
 * here is derived from that directory. Readers load the file afresh each time and decode its GBK
 * bytes, and connection values also pass through base64. readDbSettings fills one DbSettings per
 * section, connectionSettingsProblem rejects values the connection string cannot carry, and
 * postgresSslMode and databaseLinkSecurity derive the TLS behaviour from the same fields.
 */
#include "Config.h"

#include "Base64.h"
#include "Gbk.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <sys/stat.h>

namespace {

// Function-local static holding the directory given to setConfigDir; while it is empty, configDir
// falls through to its other sources.
QString &overrideDir()
{
    static QString dir;
    return dir;
}

} // namespace

namespace Config {

bool takeConfigDirOption(QStringList &args, QString *error)
{
    // Only the first occurrence of the option is taken and any later one stays in args. A bare
    // "--config-dir" as the last argument fails and leaves args unchanged. Example: {"prog",
    // "--config-dir", "/etc/m", "x"} becomes {"prog", "x"}.
    const QString opt = QStringLiteral("--config-dir");
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == opt) {
            if (i + 1 >= args.size()) {
                if (error)
                    *error = QStringLiteral("--config-dir needs a directory");
                return false;
            }
            setConfigDir(args[i + 1]);
            args.remove(i, 2);
            return true;
        }
        if (args[i].startsWith(opt + QLatin1Char('='))) {
            setConfigDir(args[i].mid(opt.size() + 1));
            args.remove(i);
            return true;
        }
    }
    return true;
}

void setConfigDir(const QString &dir)
{
    // A relative directory is made absolute against the working directory at the time of this
    // call, so a later change of working directory does not move it.
    overrideDir() = QDir(dir).absolutePath();
}

QString configDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    const QByteArray env = qgetenv("MORVATH_CONFIG_DIR");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
    // applicationDirPath needs the application object, so without one the working directory is
    // used instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString mainFilePath()
{
    return QDir(configDir()).filePath(QStringLiteral("Morvath.ini"));
}

QString connectionFilePath()
{
    const QString main = mainFilePath();
    // Existence is checked on every call, so Morvath.ini is used as soon as it appears.
    if (QFileInfo::exists(main))
        return main;
    return QDir(configDir()).filePath(QStringLiteral("DbConfig.ini"));
}

QString resolvePath(const QString &path)
{
    // Empty and absolute paths come back unchanged; "spool/out" becomes "<configDir>/spool/out".
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(configDir()).filePath(path);
}

} // namespace Config

QString ReadIniValue(const QString &section, const QString &key, IniMissing missing)
{
    // Section and key are encoded to GBK so that they match the file's bytes.
    const QByteArray fallback = missing == IniMissing::N ? QByteArray("n") : QByteArray();
    try {
        // A missing file loads as an empty IniFile, so it gives the fallback without an exception.
        const IniFile ini = IniFile::load(Config::mainFilePath());
        return fromGbk(ini.value(toGbk(section), toGbk(key), fallback));
    } catch (const std::exception &) {
        // An unreadable file reads like a missing one: every key has its default.
        return fromGbk(fallback);
    }
}

QString serialDevice(const QString &portName)
{
    const QString name = portName.trimmed();
    if (name.startsWith(QLatin1Char('/')))
        return name;
    try {
        const IniFile ini = IniFile::load(Config::mainFilePath());
        // The [Ports] lookup ignores case, and a key with an empty value counts as no mapping.
        const QByteArray mapped = ini.value("Ports", toGbk(name)).trimmed();
        if (!mapped.isEmpty())
            return fromGbk(mapped);
    } catch (const std::exception &) {
        // An unreadable file maps nothing.
    }
    if (name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        // Example: "com3" gives 3 and so "/dev/ttyS2"; "COM0" or "COMx" fall through and are
        // returned unchanged.
        const int n = name.mid(3).toInt(&ok);
        if (ok && n >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return name;
}

QString dbTypeName(DbType type)
{
    switch (type) {
    case DbType::SqlServer:
        return QStringLiteral("sqlserver");
    case DbType::PostgreSql:
        return QStringLiteral("postgresql");
    case DbType::Sqlite:
        return QStringLiteral("sqlite");
    }
    return {};
}

DbSettings readDbSettings(const IniFile &ini, QByteArrayView section)
{
    DbSettings s;
    // Case and blanks are ignored, so " PgSQL " selects PostgreSql; a missing or empty dbtype
    // selects SQL Server.
    const QByteArray type = ini.value(section, "dbtype").trimmed().toLower();
    if (type.isEmpty() || type == "sqlserver" || type == "mssql")
        s.type = DbType::SqlServer;
    else if (type == "postgresql" || type == "postgres" || type == "pgsql")
        s.type = DbType::PostgreSql;
    else if (type == "sqlite")
        s.type = DbType::Sqlite;
    else
        throw std::runtime_error("[" + section.toByteArray().toStdString() + "] dbtype=" + type.toStdString()
                                 + " is not one of sqlserver, postgresql, sqlite");
    // The four identity values are base64-decoded and then read as GBK; a missing key gives the
    // empty text.
    s.server = fromGbk(Base64Decode(ini.value(section, "dbserver")));
    s.name = fromGbk(Base64Decode(ini.value(section, "dbname")));
    s.userId = fromGbk(Base64Decode(ini.value(section, "dbUserID")));
    s.password = fromGbk(Base64Decode(ini.value(section, "dbPassword")));
    // LinkMode is stored plainly, not base64-encoded; integratedAuth compares it exactly with
    // "NT".
    s.linkMode = fromGbk(ini.value(section, "LinkMode"));
    const auto yes = [](const QByteArray &v) {
        const QByteArray t = v.trimmed().toLower();
        return t == "yes" || t == "y" || t == "true" || t == "1";
    };
    s.encrypt = yes(ini.value(section, "Encrypt"));
    const QByteArray trust = ini.value(section, "TrustServerCertificate");
    // A blank or missing TrustServerCertificate counts as yes; any other value that yes() does not
    // accept, such as "no", gives false.
    s.trustServerCertificate = trust.trimmed().isEmpty() || yes(trust);
    s.sslMode = fromGbk(ini.value(section, "sslmode").trimmed());
    s.sslRootCert = fromGbk(ini.value(section, "sslrootcert").trimmed());
    return s;
}

namespace {

bool hasControl(const QString &v)
{
    for (const QChar c : v) {
        // Tab, carriage return and line feed count as control characters, as does DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

const QStringList kSslModes = {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                               QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

} // namespace

QString connectionSettingsProblem(const DbSettings &s)
{
    // The keys are checked in this order and the first problem found is returned, so one message
    // names one key.
    const std::pair<const char *, const QString *> values[] = {
        {"dbserver", &s.server}, {"dbname", &s.name}, {"dbUserID", &s.userId}, {"dbPassword", &s.password}};
    for (const auto &[key, value] : values) {
        if (hasControl(*value))
            return QStringLiteral("%1 holds a control character").arg(QLatin1StringView(key));
        if (s.type == DbType::SqlServer) {
            // Braces and semicolons are refused only for SQL Server; other types allow them.
            for (const QChar c : {QLatin1Char('{'), QLatin1Char('}'), QLatin1Char(';')}) {
                if (value->contains(c))
                    return QStringLiteral("%1 holds \"%2\", which the SQL Server connection string cannot carry; choose another")
                        .arg(QLatin1StringView(key), c);
            }
        }
    }
    if (s.type == DbType::PostgreSql) {
        // The comparison is case-sensitive: "Require" is rejected and "require" is accepted.
        if (!s.sslMode.isEmpty() && !kSslModes.contains(s.sslMode))
            return QStringLiteral("sslmode=%1 is not one of %2").arg(s.sslMode, kSslModes.join(QStringLiteral(", ")));
        // The driver passes these options unquoted.
        for (const QChar c : s.sslRootCert) {
            if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char(';') || c.unicode() < 0x20)
                return QStringLiteral("sslrootcert holds \"%1\"; name a path without blanks, quotes or \";\"").arg(c);
        }
    }
    return {};
}

QString postgresSslMode(const DbSettings &s)
{
    // An explicit sslmode wins; otherwise Encrypt=no leaves it empty (the driver default), and
    // Encrypt=yes gives "require" when the certificate is trusted and "verify-full" when it is
    // not.
    if (!s.sslMode.isEmpty())
        return s.sslMode;
    if (!s.encrypt)
        return {};
    return s.trustServerCertificate ? QStringLiteral("require") : QStringLiteral("verify-full");
}

QString databaseLinkSecurity(const DbSettings &s)
{
    bool required = s.encrypt;
    bool verified = s.encrypt && !s.trustServerCertificate;
    // For PostgreSQL the mode alone decides: sslmode=prefer counts as not required even with
    // Encrypt=yes, and verify-ca counts as required and verified.
    if (s.type == DbType::PostgreSql) {
        const QString mode = postgresSslMode(s);
        verified = mode.startsWith(QStringLiteral("verify-"));
        required = verified || mode == QStringLiteral("require");
    }
    if (!required)
        return QStringLiteral("TLS not required (Encrypt=yes requires it)");
    return verified ? QStringLiteral("TLS required, the server's certificate verified")
                    : QStringLiteral("TLS required, the server's certificate not verified (TrustServerCertificate=no verifies it)");
}

// The umask is process-wide and affects only files created after the call: a file requested with
// mode 0666 is created as 0600, while existing files keep their modes.
void OwnerOnlyFileModes()
{
    ::umask(077);
}

QString configFileExposure(const QString &path)
{
    struct stat st;
    // A file that cannot be stat'ed, such as a missing one, reports nothing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Any group or other read or write bit triggers the warning; a file with mode 0600 passes.
    if ((st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) == 0)
        return {};
    // The mode is written as four octal digits padded with zeros, so mode 0644 appears as "0644".
    return QStringLiteral("警告: 配置文件 %1 其他用户可读 (权限 %2), 其中有数据库密码; 请执行 chmod 600 %1")
        .arg(path)
        .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
}

ConnectionConfig readConnectionConfig(const IniFile &ini)
{
    ConnectionConfig c;
    c.main = readDbSettings(ini, "Morvath");
    // A missing LinkToZD reads as "n", and only exactly "y" or "Y" loads [ZongDian].
    c.linkToZD = fromGbk(ini.value("Morvath", "LinkToZD", "n"));
    if (c.linkToZD == QStringLiteral("y") || c.linkToZD == QStringLiteral("Y"))
        c.headOffice = readDbSettings(ini, "ZongDian");
    else
        c.headOffice = c.main;
    return c;
}
