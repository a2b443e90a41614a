#pragma once

#include <QStringList>
#include <QTextStream>

// morvath journal add|correct|delete: the call dialog's entry, correction and deletion without
// a display. morvath audit: the audit trail as CSV or a workbook, and the restore of a deleted
// call.
extern const char *const kJournalChangeHelp;
extern const char *const kAuditHelp;

// Whether the journal command's arguments ask for a change rather than the listing.
bool IsJournalChange(const QStringList &args);

int runJournalChange(const QStringList &args, QTextStream &out, QTextStream &err);
int runAudit(const QStringList &args, QTextStream &out, QTextStream &err);
