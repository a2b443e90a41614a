#include "Config.h"

#include "Base64.h"
#include "Gbk.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString &overrideDir()
{
    static QString dir;
    return dir;
}

} // namespace

namespace Config {

bool takeConfigDirOption(QStringList &args, QString *error)
{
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
    overrideDir() = QDir(dir).absolutePath();
}

QString configDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    const QByteArray env = qgetenv("MORVATH_CONFIG_DIR");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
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
    if (QFileInfo::exists(main))
        return main;
    return QDir(configDir()).filePath(QStringLiteral("DbConfig.ini"));
}

QString resolvePath(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(configDir()).filePath(path);
}

} // namespace Config

QString ReadIniValue(const QString &section, const QString &key, IniMissing missing)
{
    const QByteArray fallback = missing == IniMissing::N ? QByteArray("n") : QByteArray();
    try {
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
        const QByteArray mapped = ini.value("Ports", toGbk(name)).trimmed();
        if (!mapped.isEmpty())
            return fromGbk(mapped);
    } catch (const std::exception &) {
        // An unreadable file maps nothing.
    }
    if (name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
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
    s.server = fromGbk(Base64Decode(ini.value(section, "dbserver")));
    s.name = fromGbk(Base64Decode(ini.value(section, "dbname")));
    s.userId = fromGbk(Base64Decode(ini.value(section, "dbUserID")));
    s.password = fromGbk(Base64Decode(ini.value(section, "dbPassword")));
    s.linkMode = fromGbk(ini.value(section, "LinkMode"));
    return s;
}

ConnectionConfig readConnectionConfig(const IniFile &ini)
{
    ConnectionConfig c;
    c.main = readDbSettings(ini, "Morvath");
    c.linkToZD = fromGbk(ini.value("Morvath", "LinkToZD", "n"));
    if (c.linkToZD == QStringLiteral("y") || c.linkToZD == QStringLiteral("Y"))
        c.headOffice = readDbSettings(ini, "ZongDian");
    else
        c.headOffice = c.main;
    return c;
}
