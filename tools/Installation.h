#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The rows a new installation needs before any call can be priced or posted: the default
// charging rule, the first carrier, the telephone charge type with its finance subject, the
// hotel record, the system row and the front desk's "KF" configuration row.
// Rows that exist are left as they are. Returns a line for each row added.
QStringList addInstallationRows(const QSqlDatabase &db);
