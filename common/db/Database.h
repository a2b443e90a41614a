#pragma once

#include "../Config.h"

#include <QSqlDatabase>
#include <QString>

namespace Database {

enum class Create { No, Yes };

// Opens a named Qt connection to the configured database, with the settings the suite has
// always used: a 30-second login timeout and never a login prompt. Throws DbError with the
// driver's reason when the database cannot be opened. A SQLite file that does not exist is
// created only with Create::Yes (morvath init-db); the programs report it missing instead.
QSqlDatabase open(const DbSettings &settings, const QString &connectionName, Create create = Create::No);

// Opens another connection to the same database as an open one, for a thread of its own.
QSqlDatabase cloneFor(const QSqlDatabase &db, const QString &connectionName);

// The ODBC connection string for SQL Server through FreeTDS. Values are braced so that a ";"
// in a password cannot add or change settings.
QString odbcConnectionString(const DbSettings &settings);

// What the settings point at, for messages and logs; never shows the password.
QString describe(const DbSettings &settings);

// Closes and removes a named connection.
void close(const QString &connectionName);

} // namespace Database
