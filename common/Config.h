#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class IniFile;

// Where the configuration file lies: beside the executable, unless `--config-dir DIR` or the
// environment variable MORVATH_CONFIG_DIR says otherwise.
namespace Config {

// Removes "--config-dir DIR" (or "--config-dir=DIR") from args and remembers DIR.
// Returns false (with a message in error) when the option has no value.
bool takeConfigDirOption(QStringList &args, QString *error = nullptr);
void setConfigDir(const QString &dir);
QString configDir();

// Morvath.ini in the configuration directory: the file every reader uses.
QString mainFilePath();
// The file the connection procedure and the connection dialog use: Morvath.ini when it
// exists, else DbConfig.ini.
QString connectionFilePath();

// Resolves a path named in the configuration (relative to the configuration directory).
QString resolvePath(const QString &path);

} // namespace Config

// The device behind a port name of the PBX configuration: the [Ports] entry of Morvath.ini
// ("COM1=/dev/ttyUSB0"), else COMn as /dev/ttyS(n-1); a name that begins with "/" is a device
// path already. Blanks around the name are ignored.
QString serialDevice(const QString &portName);

// How a missing key reads: the service and the base windows see "n", Tollvane's start-up
// sees the empty text.
enum class IniMissing { N, Empty };

// Reads Morvath.ini afresh on every call, as hotels expect an edited file to take effect.
QString ReadIniValue(const QString &section, const QString &key, IniMissing missing = IniMissing::N);

enum class DbType { SqlServer, PostgreSql, Sqlite };

QString dbTypeName(DbType type);

// One database as the configuration file describes it.
struct DbSettings
{
    DbType type = DbType::SqlServer;
    QString server;
    QString name;
    QString userId;
    QString password;
    QString linkMode;
    // TLS on the database link (keys Encrypt, TrustServerCertificate, sslmode, sslrootcert):
    // encrypt requires it; trustServerCertificate=false also verifies the server's certificate
    // and name. For PostgreSQL an explicit sslmode wins over both.
    bool encrypt = false;
    bool trustServerCertificate = true;
    QString sslMode;
    QString sslRootCert;

    bool integratedAuth() const { return linkMode == QStringLiteral("NT"); }
};

// Why these settings cannot be used: a value that would change the structure of the
// connection string the driver parses (for SQL Server through FreeTDS a "{", "}" or ";", which
// FreeTDS does not read back as part of the value), a control character, or a TLS setting that
// is not one of its kind. The message names the key; empty when the settings are sound.
QString connectionSettingsProblem(const DbSettings &settings);

// The PostgreSQL sslmode the settings ask for; empty: the driver's default.
QString postgresSslMode(const DbSettings &settings);

// Whether the link to a database server requires TLS and verifies the server, in words.
QString databaseLinkSecurity(const DbSettings &settings);

// Everything a program writes from now on (exports, logs, the spool, configuration, lock and
// database files) is made readable and writable by its owner only: the process's umask 077.
// Every program calls it first thing.
void OwnerOnlyFileModes();

// The configuration file's mode lets its group or others read it, though it holds the database
// password: the text to report (at every start and in morvath status), else empty.
QString configFileExposure(const QString &path);

struct ConnectionConfig
{
    DbSettings main;
    DbSettings headOffice;
    QString linkToZD = QStringLiteral("n");
};

// Reads [Morvath] and [ZongDian]; unless LinkToZD is "y" or "Y" the head office is the main
// database. An unknown dbtype is an error (std::runtime_error): guessing would connect to the
// wrong kind of server.
ConnectionConfig readConnectionConfig(const IniFile &ini);
DbSettings readDbSettings(const IniFile &ini, QByteArrayView section);
