#pragma once

#include <QStringList>
#include <QTextStream>

// What the collection service has posted, for demonstrations and checks:
//   morvath journal [--limit N]  the last N calls of the journal (default 20), oldest first,
//                                with the number of calls and their total
//   morvath folios               every stay's telephone item on the folio beside the total
//                                of its journaled calls
// Each returns the program's exit code: 0 done, 1 failed (or, for folios, an item that does
// not hold the sum of its calls), 2 wrong arguments.
int cmdJournal(const QStringList &args);
int cmdFolios(const QStringList &args);

// The same with the streams given.
int runJournal(const QStringList &args, QTextStream &out, QTextStream &err);
int runFolios(const QStringList &args, QTextStream &out, QTextStream &err);

// The lines of `morvath --help` for these commands.
extern const char *const kGathrenHelp;
