#pragma once

#include <QStringList>
#include <QTextStream>

// morvath alert add|list|remove and morvath alerts: the alert rules the collection service
// checks every posted call against, and the alerts it raised.
extern const char *const kAlertHelp;

int runAlertRules(const QStringList &args, QTextStream &out, QTextStream &err);
int runAlerts(const QStringList &args, QTextStream &out, QTextStream &err);
