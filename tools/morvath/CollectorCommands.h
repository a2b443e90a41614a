#pragma once

#include <QIODevice>
#include <QStringList>
#include <QTextStream>

// The collection service's commands:
//   morvath parse "RECORD"       what the configured column rule takes from a record; nothing
//                                is posted
//   morvath feed [--utf8] [FILE] each line of FILE (or standard input) processed like the
//                                service window's test line: cut, rated, journaled, posted
//   morvath retry-failed [--list]
//                                the records kept because they could not be cut, rated or
//                                posted (or were held back by the night audit), taken again
// Each returns the program's exit code: 0 done, 1 refused or some records not posted,
// 2 wrong arguments.
int cmdParse(const QStringList &args);
int cmdFeed(const QStringList &args);
int cmdRetryFailed(const QStringList &args);

// The same with the streams given (input: the records of feed when no FILE is named).
int runParse(const QStringList &args, QTextStream &out, QTextStream &err);
int runFeed(const QStringList &args, QTextStream &out, QTextStream &err, QIODevice *input = nullptr);
int runRetryFailed(const QStringList &args, QTextStream &out, QTextStream &err);

class CollectorCore;

// What feed does with its input once the database is open: each line that holds a record is
// handled as the test line is, the records posted together in groups. Cut failures are told on
// err with their line number. Returns how many records were not posted.
int FeedRecords(CollectorCore &core, QIODevice &source, bool utf8, QTextStream &err);

// The lines of `morvath --help` for these commands.
extern const char *const kCollectorHelp;
