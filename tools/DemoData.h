#pragma once

#include <QSqlDatabase>
#include <QStringList>

// A small believable hotel for demonstrations and manual testing: five floors of rooms with
// extensions, some occupied stays, operators with and without the right to stop the
// collector, three carriers, a tariff (free service numbers, local, domestic long distance by
// area code with a night off-peak window, mobile, international), a Sunday discount and the
// PBX configuration with its column rule. Needs the installation rows. Adding it twice adds
// nothing the second time. Returns a short description of the demo hotel.
QStringList addDemoData(const QSqlDatabase &db);
