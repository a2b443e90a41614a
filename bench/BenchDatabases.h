#pragma once

#include "db/Database.h"

#include <QSqlDatabase>
#include <QStringList>

#include <functional>

// Runs work on a fresh SQLite database in a temporary folder, then, when MORVATH_TEST_PG names
// a server as host:port:user, on a fresh PostgreSQL database that is dropped afterwards. Each
// database has the suite's tables and nothing else.
void ForEachBenchDatabase(const std::function<void(DbType, const QSqlDatabase &)> &work);
// The same, with the settings that open each database (for a program the benchmark starts).
void ForEachBenchDatabase(const std::function<void(DbType, const DbSettings &, const QSqlDatabase &)> &work);

// The whole number after "--name" among the program's arguments (given as "--name N" pairs),
// or the fallback when the option is not given.
int BenchOption(const QStringList &args, const char *name, int fallback);
