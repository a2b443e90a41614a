#pragma once

#include <QStringList>
#include <QTextStream>

// The PBX configuration from the command line, with the checks and list meanings of
// Tollvane's configuration screen:
//   morvath pbx show                   Tel_Config and the column rule of its PBX model
//   morvath pbx set KEY=VALUE ...      change them (both rows in one transaction)
//   morvath pbx preset list|NAME       the ready-made rules; write one (model, mode, rule)
//   morvath pbx test "RECORD" [rule.FIELD=VALUE ...]
//                                      the screen's test of a sample record
// Returns the program's exit code: 0 done, 1 refused, 2 wrong arguments.
int cmdPbx(const QStringList &args);
int runPbx(const QStringList &args, QTextStream &out, QTextStream &err);

// The lines of `morvath --help` for this command.
extern const char *const kPbxHelp;
