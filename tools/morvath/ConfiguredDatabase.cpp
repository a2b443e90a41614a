/*
 * Opens the database that morvath's configuration file names, throwing NoConfigurationFile when
 * that file is absent.
 */
#include "ConfiguredDatabase.h"

#include "Config.h"
#include "IniFile.h"

#include <QFileInfo>

NoConfigurationFile::NoConfigurationFile()
    : std::runtime_error(QStringLiteral("no configuration file: %1 (write one with: morvath set-db TYPE ...)")
                             .arg(Config::mainFilePath())
                             .toStdString())
{
}

QSqlDatabase OpenConfiguredDatabase(const QString &connection, Database::Create create)
{
    const QString path = Config::connectionFilePath();
    if (!QFileInfo::exists(path))
        throw NoConfigurationFile();
    // The connection settings are read from the file's "Morvath" section.
    return Database::open(readDbSettings(IniFile::load(path), "Morvath"), connection, create);
}
