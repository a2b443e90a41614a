/*
 * Runs the collection service's processing from the command line: parse shows how the configured
 * column rule cuts one record, feed pushes the lines of a file or standard input through a
 * CollectorCore, and retry-failed takes the kept records again. Argument mistakes return 2 at
 * once. Each command body runs in guarded, which holds a ConnectionScope so the connection is
 * closed however the body ends, and turns any exception into a message and exit code 1. feed and
 * retry-failed load ServiceSettings, echo the ServiceLog to out, and build a CollectorCore whose
 * night-audit hook prints to err. finish then reports what is left and picks the exit code.
 */
#include "CollectorCommands.h"

#include "CollectorCore.h"
#include "ConfiguredDatabase.h"
#include "Gbk.h"
#include "RecordCutter.h"
#include "RecordText.h"
#include "ServiceLog.h"
#include "ServiceSettings.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Schema.h"

#include <QFile>
#include <QStringDecoder>

const char *const kCollectorHelp = R"(  parse RECORD   show what the configured column rule takes from RECORD (calling extension,
                 dialled number, trunk line, start, end, duration); nothing is posted
  feed [--utf8] [FILE]
                 process each line of FILE (standard input when omitted; GBK unless --utf8)
                 as the service window's test line does: cut, rate, journal and post it,
                 printing the service's log lines. Records that cannot be cut, rated or posted
                 are kept for retry-failed
  retry-failed [--list]
                 take the kept records again (after the column rule or the tariff has been
                 corrected); --list only shows them
)";

namespace {

// Connection name shared by all three commands; ConnectionScope closes it.
const QString kConnection = QStringLiteral("morvath-collector");

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A refusal built from a QString, converted to the std::string that std::runtime_error holds.
struct Refused : std::runtime_error
{
    explicit Refused(const QString &why)
        : std::runtime_error(why.toStdString())
    {
    }
};

// The configured database, as the other commands open it.
QSqlDatabase openDatabase(const QStringList &tables)
{
    // Opens first, then hands Schema the tables this command needs before any record work starts.
    const QSqlDatabase db = OpenConfiguredDatabase(kConnection);
    Schema::requireTables(db, tables);
    return db;
}

// Closes the connection when the command ends, whatever way it ends.
struct ConnectionScope
{
    ~ConnectionScope() { Database::close(kConnection); }
};

// Without a column rule no record can be cut, so every command that cuts refuses here, naming the
// PBX model, e.g. ' (PBX model "X")' after the message.
ServiceSettings loadSettings(const QSqlDatabase &db)
{
    ServiceSettings settings = ReadServiceSettings(db);
    if (!settings.rule)
        throw Refused(columnRuleMissingMessage() + QStringLiteral(" (PBX model \"%1\")").arg(settings.pbxModel));
    return settings;
}

// DbError and RecordCutError carry their text in message(); every other exception falls back to
// what(), read as UTF-8.
QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    if (const auto *cut = dynamic_cast<const RecordCutError *>(&e))
        return cut->message();
    return QString::fromUtf8(e.what());
}

// Runs a command body, turning its failures into the exit codes of morvath.
template<typename Body>
int guarded(const char *name, QTextStream &err, Body body)
{
    try {
        // Declared inside the try, so it is destroyed during unwinding and the connection is
        // closed before the catch prints.
        ConnectionScope scope;
        return body();
    } catch (const std::exception &e) {
        err << "morvath " << name << ": " << errorText(e) << Qt::endl;
        return 1;
    }
}

// The tables feed and retry-failed need; parse only opens with the first two.
const QStringList kCollectorTables{QStringLiteral("Tel_Config"), QStringLiteral("Tel_HuaDanRule"), QStringLiteral("Tel_YsHuaDanTask"),
                                   QStringLiteral("Tel_HuaDanError"), QStringLiteral("Tel_LsHuaDan"), QStringLiteral("CY_Config")};

// Prints the service's log lines as they come.
void follow(ServiceLog &log, QTextStream &out)
{
    // The log itself is the connection's context object, so the slot goes away with the log. The
    // out stream must outlive the log, which holds in the callers below.
    QObject::connect(&log, &ServiceLog::lineAppended, &log, [&out](const QString &line) { out << line << Qt::endl; });
}

CollectorHooks printingHooks(QTextStream &err)
{
    CollectorHooks hooks;
    // Only the night-audit notice is hooked; it goes to err as it happens.
    hooks.nightAuditStarted = [&err](const QString &message) { err << message << Qt::endl; };
    return hooks;
}

// Tells what is left for later and gives the exit code.
int finish(const CollectorCore &core, int notPosted, QTextStream &err)
{
    // A night audit in progress holds later records back; this is told but does not by itself
    // change the exit code.
    if (core.pausedForNightAudit())
        err << "the front desk's night audit is running: later records are kept and will be posted when it is over "
               "(by the running collector, or with: morvath retry-failed)"
            << Qt::endl;
    // Records that could not even be kept are listed one per line and force exit code 1.
    if (!core.unsaved().isEmpty()) {
        err << "these records could not be kept in the database and are NOT saved:" << Qt::endl;
        for (const CollectorCore::Unsaved &r : core.unsaved())
            err << "  " << r.command << "  (" << r.reason << ")" << Qt::endl;
        return 1;
    }
    // Otherwise 1 when any record was not posted, e.g. notPosted 3 gives 1 and 0 gives 0.
    return notPosted > 0 ? 1 : 0;
}

} // namespace

int runParse(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // A record holding spaces arrives as several arguments unless quoted, so anything but one
    // argument is refused.
    if (args.size() != 1) {
        err << "morvath: parse needs one record (quote it)" << Qt::endl;
        return 2;
    }
    return guarded("parse", err, [&] {
        const QSqlDatabase db = openDatabase({QStringLiteral("Tel_Config"), QStringLiteral("Tel_HuaDanRule")});
        const ServiceSettings settings = loadSettings(db);
        // Checked after the settings load, so a missing column rule is reported before an empty
        // record.
        if (TrimRecord(args.first()).isEmpty()) {
            err << u("请输入需测试的单笔话单!") << Qt::endl;
            return 1;
        }
        // Only position mode cuts a trunk line, so the trunk is printed only then.
        const bool positions = settings.positionMode();
        out << "PBX model: " << settings.pbxModel << ", " << (positions ? "position mode" : "separator mode") << Qt::endl;
        const CutCall call = CutForScreenTest(*settings.rule, settings.parseMode, settings.pbxModel, args.first());
        out << u("主叫号码: ") << call.extension << Qt::endl;
        out << u("被叫号码: ") << call.number << Qt::endl;
        if (positions)
            out << u("中继线号: ") << call.trunk << Qt::endl;
        out << u("摘机时间: ") << call.start << Qt::endl;
        out << u("挂机时间: ") << call.end << Qt::endl;
        out << u("通话时长: ") << call.duration << Qt::endl;
        return 0;
    });
}

// Reads every line of source, sets blank ones aside and hands the rest to the core in groups of
// CollectorCore::kGroupSize. It returns how many records were not posted.
int FeedRecords(CollectorCore &core, QIODevice &source, bool utf8, QTextStream &err)
{
    struct Line
    {
        int number = 0;
        QString text;
    };
    // Grows only inside callbacks handed to core.afterCommit, never directly.
    int notPosted = 0;
    // One record as the test line takes it; a database that does not answer throws
    // DatabaseUnavailable when told to.
    const auto feedOne = [&](const Line &line, CollectorCore::WhenUnavailable whenUnavailable) {
        try {
            const ParseResult r = core.parseRecord(line.text, RecordSource::Feed, whenUnavailable);
            // These three outcomes count as not posted; any other outcome leaves the count
            // unchanged.
            if (r.outcome == ParseResult::Outcome::FormatError || r.outcome == ParseResult::Outcome::PostFailed
                || r.outcome == ParseResult::Outcome::Deferred)
                core.afterCommit([&notPosted] { ++notPosted; });
        } catch (const RecordCutError &e) {
            // The line number and message are captured by value because line and e are gone once
            // this handler returns.
            core.afterCommit([&notPosted, &err, number = line.number, text = e.message()] {
                ++notPosted;
                err << "line " << number << ": " << text << Qt::endl;
            });
        }
    };
    // The records of a group are posted together, each in a savepoint of its own; a group
    // the database does not take is posted again one record at a time.
    const auto feedGroup = [&](const QList<Line> &lines) {
        // A single-record group skips postGroup and goes straight to the one-by-one path below.
        if (lines.size() > 1) {
            QList<CollectorCore::GroupStep> steps;
            for (const Line &line : lines) {
                // Each step feeds its record with Throw. A database that does not answer is turned
                // into false with its message in why. The second callable keeps the record as
                // refused and counts it as not posted.
                steps.append({[&](QString *why) {
                                  try {
                                      feedOne(line, CollectorCore::WhenUnavailable::Throw);
                                  } catch (const DatabaseUnavailable &e) {
                                      *why = e.message();
                                      return false;
                                  }
                                  return true;
                              },
                              [&](const QString &reason) {
                                  core.keepRefused(line.text, reason, RecordSource::Feed);
                                  core.afterCommit([&notPosted] { ++notPosted; });
                              }});
            }
            QString why;
            // A true result means the whole group was taken. On false every record of the group is
            // fed again singly.
            if (core.postGroup(steps, &why))
                return;
        }
        // Keep makes an unanswering database keep the record instead of throwing out of feed.
        for (const Line &line : lines)
            feedOne(line, CollectorCore::WhenUnavailable::Keep);
    };

    // Counts every physical line, blank ones included, so reported numbers match the file.
    int lineNumber = 0;
    QList<Line> group;
    while (!source.atEnd()) {
        QByteArray bytes = source.readLine();
        ++lineNumber;
        // Strips any run of trailing newline and carriage-return bytes, so "abc\r\n" becomes
        // "abc".
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        // Bytes are read as GBK unless --utf8 was given, then passed through TestLineText like the
        // test line's input.
        const QString line = TestLineText(utf8 ? QString::fromUtf8(bytes) : fromGbk(bytes));
        // A PBX log has blank lines between records; they are no records.
        if (TrimRecord(line).isEmpty())
            continue;
        group.append({lineNumber, line});
        // Full groups are posted as soon as they fill. The last, shorter group is posted after the
        // loop; an empty one does nothing there.
        if (group.size() == CollectorCore::kGroupSize) {
            feedGroup(group);
            group.clear();
        }
    }
    feedGroup(group);
    return notPosted;
}

int runFeed(const QStringList &argsIn, QTextStream &out, QTextStream &err, QIODevice *input)
{
    QStringList args = argsIn;
    // --utf8 may appear anywhere, and any number of times; removing it leaves at most the file
    // name.
    const bool utf8 = args.removeAll(QStringLiteral("--utf8")) > 0;
    if (args.size() > 1) {
        err << "morvath: feed takes at most one file" << Qt::endl;
        return 2;
    }
    return guarded("feed", err, [&] {
        // Both files live in this scope so the chosen source stays open until FeedRecords has
        // finished.
        QFile file;
        QFile stdinFile;
        // A named FILE takes precedence over the caller's device; standard input is opened only
        // when neither is there.
        QIODevice *source = input;
        if (!args.isEmpty()) {
            file.setFileName(args.first());
            if (!file.open(QIODevice::ReadOnly))
                throw Refused(QStringLiteral("cannot read %1: %2").arg(args.first(), file.errorString()));
            source = &file;
        } else if (!source) {
            if (!stdinFile.open(stdin, QIODevice::ReadOnly))
                throw Refused(QStringLiteral("cannot read standard input"));
            source = &stdinFile;
        }

        // The database is opened only after the source is readable, so a bad file name is refused
        // without a connection.
        const QSqlDatabase db = openDatabase(kCollectorTables);
        const ServiceSettings settings = loadSettings(db);
        ServiceLog log;
        follow(log, out);
        CollectorCore core(db, settings, log, printingHooks(err));

        const int notPosted = FeedRecords(core, *source, utf8, err);
        return finish(core, notPosted, err);
    });
}

int runRetryFailed(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    // --list may appear anywhere; any other argument is refused with exit code 2.
    const bool listOnly = args.removeAll(QStringLiteral("--list")) > 0;
    if (!args.isEmpty()) {
        err << "morvath: unknown argument for retry-failed: " << args.first() << Qt::endl;
        return 2;
    }
    return guarded("retry-failed", err, [&] {
        const QSqlDatabase db = openDatabase(kCollectorTables);
        if (listOnly) {
            // Listing needs no settings, so it works even without a column rule.
            const auto rows = KeptRecords(db).waiting();
            for (const KeptRecords::Row &row : rows)
                out << row.createDate << "  " << row.source << "  " << row.command << "  (" << row.reason << ")" << Qt::endl;
            out << rows.size() << " kept records wait" << Qt::endl;
            return 0;
        }
        const ServiceSettings settings = loadSettings(db);
        ServiceLog log;
        follow(log, out);
        CollectorCore core(db, settings, log, printingHooks(err));
        // Retries in the same group size as feed.
        const CollectorCore::RetrySummary s = core.retryKept(CollectorCore::kGroupSize);
        out << s.taken << " kept records taken again: " << s.posted << " posted, " << s.failed << " kept again" << Qt::endl;
        // The night audit's message has been printed by the hook.
        if (s.nightAudit && s.taken == 0)
            return 1;
        // Records kept again count as not posted for the exit code.
        return finish(core, s.failed, err);
    });
}

// The command-line entry points wrap stdout and stderr in QTextStreams and defer to the run
// functions.
int cmdParse(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runParse(args, out, err);
}

int cmdFeed(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runFeed(args, out, err);
}

int cmdRetryFailed(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runRetryFailed(args, out, err);
}
