#pragma once

#include "db/Database.h"

#include <QSqlDatabase>
#include <QString>

#include <stdexcept>

// There is no configuration file naming the database; the message says how to write one.
class NoConfigurationFile : public std::runtime_error
{
public:
    NoConfigurationFile();
};

// The database the morvath command's configuration file names, opened under the connection
// name given. Throws NoConfigurationFile, or DbError when the database does not open.
QSqlDatabase OpenConfiguredDatabase(const QString &connection, Database::Create create = Database::Create::No);
