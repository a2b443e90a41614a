#pragma once

#include "../Config.h"

#include <QSqlDatabase>
#include <QString>

namespace Database {

enum class Create { No, Yes };

// How long a statement may wait before it fails. A lock is waited for 30 seconds unless the
// program says otherwise; a statement's whole run is bounded only where the program asks (a
// service that must not stall behind a server that does not answer).
struct Waits
{
    int lockSeconds = 30;
    int statementSeconds = 0; // 0: no bound
};

// Opens a named Qt connection to the configured database, with the settings the suite has
// always used: a 30-second login timeout and never a login prompt. No statement waits longer
// than waits says (SQLite's busy time-out; PostgreSQL's lock and statement time-outs; SQL
// Server's LOCK_TIMEOUT and FreeTDS's query time-out). Throws DbError with the driver's reason when the database cannot be opened. A
// SQLite file that does not exist is created only with Create::Yes (morvath init-db), readable
// by its owner only (it holds the operators' passwords; its journal files take its mode); the
// programs report it missing instead.
QSqlDatabase open(const DbSettings &settings, const QString &connectionName, Create create = Create::No,
                  Waits waits = {});

// Opens another connection to the same database as an open one, for a thread of its own.
QSqlDatabase cloneFor(const QSqlDatabase &db, const QString &connectionName);

// Closes a connection that went bad and opens it again with every setting it was opened with;
// false when the database cannot be reached.
bool reopen(QSqlDatabase db);

// What every connection gets right after it has been opened, whichever path opened it: for
// SQLite the write-ahead journal and a sync on every commit, so that a call the PBX has been
// told is taken survives a power cut; for SQL Server the lock time-out it was opened with.
// Throws DbError.
void applySessionSettings(const QSqlDatabase &db);

// The ODBC connection string for SQL Server through FreeTDS. Values are braced; open() refuses
// the values that braces cannot hold (connectionSettingsProblem).
// A statement bound (waits.statementSeconds) becomes FreeTDS's query time-out.
QString odbcConnectionString(const DbSettings &settings, Waits waits = {});

// The QPSQL connection options: the login time-out, the server options given, and TLS.
QString postgresConnectOptions(const DbSettings &settings, const QString &serverOptions);

// What the settings point at, for messages and logs; never shows the password.
QString describe(const DbSettings &settings);

// Closes and removes a named connection.
void close(const QString &connectionName);

} // namespace Database
