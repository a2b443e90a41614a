#pragma once

#include <QStringList>

// The modes of pbxsim; each takes the arguments after its name and returns the exit code.

// listen --device DEV [--baud N] [--visible] [--max-bytes N]
// Opens a serial device (a path, or a port name such as COM2 mapped through [Ports] of
// Morvath.ini) and prints what arrives, as it arrives.
int runListen(const QStringList &args);

extern const char *const kListenHelp;
