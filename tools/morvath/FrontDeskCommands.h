#pragma once

#include <QStringList>

// The front desk's side of room control, for demonstrations and tests: each command writes
// the rows the hotel's front-desk software would write, which Kestrom then sends to the PBX.
//   morvath checkin ROOM [--guest NAME]
//   morvath checkout ROOM
//   morvath wakeup ROOM HH:MM [--change] | morvath wakeup ROOM off
//   morvath ld ROOM on|off
// Each returns the program's exit code: 0 done, 1 refused or failed, 2 wrong arguments.
int cmdCheckin(const QStringList &args);
int cmdCheckout(const QStringList &args);
int cmdWakeup(const QStringList &args);
int cmdLd(const QStringList &args);

// The lines of `morvath --help` for these commands.
extern const char *const kFrontDeskHelp;
