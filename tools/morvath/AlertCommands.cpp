/*
 * Implements the alert commands of morvath: turning the options of "alert add" into an AlertRule,
 * and listing, removing and adding rules or printing the raised alerts as CSV. Argument mistakes
 * are thrown as Usage and end with exit code 2. For add and remove they are found before any
 * connection is opened. Database work runs in a lambda passed to withDatabase. It opens the
 * configured connection under one fixed name, turns failures into a message on err with exit code
 * 1, and closes the connection on every path.
 */
#include "AlertCommands.h"

#include "Alerts.h"
#include "ConfiguredDatabase.h"
#include "db/Database.h"
#include "db/DbError.h"

// Help lines for these commands. The option forms listed match what ruleFromArguments accepts.
const char *const kAlertHelp = R"(  alert add (--amount-over YUAN | --longer-than MINUTES
             | --prefix DIGITS[,DIGITS...] [--hours HH:MM-HH:MM] | --vacant
             | --burst CALLS/MINUTES) [--bar-long-distance]
                 add an alert rule: a call above an amount, longer than a time, to listed
                 prefixes (within the hours), from a room without a guest, or more than CALLS
                 calls of one extension within MINUTES; --bar-long-distance also closes the
                 room's long distance as the front desk does. Gathren applies a new rule
                 within seconds; AlertProgram of [Gathren] in Morvath.ini names a program it
                 runs with each alert's details as arguments
  alert list     the rules, one a line: number, kind, what it says
  alert remove ID
                 remove a rule
  alerts [--open]
                 the alerts raised (only those not yet acknowledged with --open) as CSV:
                 time, extension, number, amount, rule, state
)";

namespace {

// Connection name used by every alert command; withDatabase opens and closes it around each run.
const QString kConnection = QStringLiteral("morvath-alerts");

// Its own exception type, so argument mistakes (exit 2) are told apart from refused rules and
// database failures (exit 1).
struct Usage : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

template <typename Body> int withDatabase(QTextStream &err, const char *command, Body body)
{
    // Stays 1 when the body throws, so every caught failure ends with exit code 1.
    int result = 1;
    try {
        result = body(OpenConfiguredDatabase(kConnection));
    } catch (const AlertRuleRefused &e) {
        err << "morvath " << command << ": " << e.message() << Qt::endl;
    } catch (const DbError &e) {
        err << "morvath " << command << ": " << e.message() << Qt::endl;
    } catch (const std::exception &e) {
        err << "morvath " << command << ": " << QString::fromStdString(e.what()) << Qt::endl;
    }
    // Reached after success and after every caught exception, so the connection never outlives the
    // command.
    Database::close(kConnection);
    return result;
}

// Takes the arguments by value and consumes them from the front. Exactly one kind option is
// required; --bar-long-distance may be added to any kind, and --hours only to --prefix.
AlertRule ruleFromArguments(QStringList args)
{
    AlertRule rule;
    int kinds = 0;
    // Takes the option's argument off the front; an option given last, e.g. a trailing
    // "--amount-over", throws "--amount-over needs a value".
    const auto value = [&args](const QString &option) {
        if (args.isEmpty())
            throw Usage(option.toStdString() + " needs a value");
        return args.takeFirst();
    };
    QString hours;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        // Stays true for options without a conversion, so only failed number or format checks
        // reach the throw below.
        bool ok = true;
        if (a == QStringLiteral("--amount-over")) {
            rule.kind = AlertKind::AmountOver;
            rule.amount = value(a).toDouble(&ok);
            ++kinds;
        } else if (a == QStringLiteral("--longer-than")) {
            rule.kind = AlertKind::LongerThan;
            rule.minutes = value(a).toInt(&ok);
            ++kinds;
        } else if (a == QStringLiteral("--prefix")) {
            rule.kind = AlertKind::Prefix;
            // Empty parts are dropped: "021,,0755," gives ["021", "0755"].
            rule.prefixes = value(a).split(QLatin1Char(','), Qt::SkipEmptyParts);
            ++kinds;
        } else if (a == QStringLiteral("--hours")) {
            hours = value(a);
            // "22:00-06:00" gives hoursFrom "22:00" and hoursTo "06:00", kept as text; any count
            // of dashes other than one is refused.
            const QStringList parts = hours.split(QLatin1Char('-'));
            ok = parts.size() == 2;
            if (ok) {
                rule.hoursFrom = parts[0];
                rule.hoursTo = parts[1];
            }
        } else if (a == QStringLiteral("--vacant")) {
            rule.kind = AlertKind::Vacant;
            ++kinds;
        } else if (a == QStringLiteral("--burst")) {
            rule.kind = AlertKind::Burst;
            // "5/10" means 5 calls within 10 minutes. "5" fails the part count and "5/x" fails the
            // second conversion.
            const QStringList parts = value(a).split(QLatin1Char('/'));
            ok = parts.size() == 2;
            bool ok2 = false;
            if (ok) {
                rule.calls = parts[0].toInt(&ok);
                rule.minutes = parts[1].toInt(&ok2);
            }
            // Both numbers must convert; ok2 starts false so a bad part count also fails here.
            ok = ok && ok2;
            ++kinds;
        } else if (a == QStringLiteral("--bar-long-distance")) {
            rule.barLongDistance = true;
        } else {
            throw Usage("unknown argument " + a.toStdString());
        }
        if (!ok)
            throw Usage("not a value for " + a.toStdString());
    }
    // Counts kind options given, so none at all and a repeat such as "--vacant --vacant" are both
    // refused.
    if (kinds != 1)
        throw Usage("alert add takes one of --amount-over, --longer-than, --prefix, --vacant, --burst");
    // Checked after the loop, so --hours may come before or after --prefix.
    if (!hours.isEmpty() && rule.kind != AlertKind::Prefix)
        throw Usage("--hours goes with --prefix");
    return rule;
}

} // namespace

int runAlertRules(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    // An empty argument list gives an empty action, which falls through to the usage message.
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    try {
        if (action == QStringLiteral("add")) {
            // Parsed before the database is opened, so a bad option never touches the connection.
            const AlertRule rule = ruleFromArguments(args);
            return withDatabase(err, "alert", [&](const QSqlDatabase &db) {
                // AddAlertRule's result is printed as the new rule's number.
                out << "added rule " << AddAlertRule(db, rule) << ": " << rule.describe() << Qt::endl;
                return 0;
            });
        }
        // list takes no further arguments; "list x" falls to the usage message.
        if (action == QStringLiteral("list") && args.isEmpty()) {
            return withDatabase(err, "alert", [&](const QSqlDatabase &db) {
                for (const AlertRule &r : ReadAlertRules(db))
                    out << r.id << ' ' << AlertKindCode(r.kind) << ' ' << r.describe() << Qt::endl;
                return 0;
            });
        }
        if (action == QStringLiteral("remove") && args.size() == 1) {
            bool ok = false;
            // The number is checked before the database is opened, e.g. "remove abc" ends with
            // exit code 2.
            const qint64 id = args[0].toLongLong(&ok);
            if (!ok)
                throw Usage("remove takes a rule number");
            return withDatabase(err, "alert", [&](const QSqlDatabase &db) {
                // A false result means no rule had that number; the command then exits with code
                // 1.
                if (!RemoveAlertRule(db, id)) {
                    err << "morvath alert: no rule " << id << Qt::endl;
                    return 1;
                }
                out << "removed rule " << id << Qt::endl;
                return 0;
            });
        }
        throw Usage("usage: morvath alert add ... | list | remove ID");
    } catch (const Usage &e) {
        err << "morvath alert: " << QString::fromStdString(e.what()) << Qt::endl;
        return 2;
    }
}

int runAlerts(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Only exactly one "--open" is accepted; anything else, such as "--open --open", is a usage
    // error.
    const bool openOnly = args == QStringList{QStringLiteral("--open")};
    if (!args.isEmpty() && !openOnly) {
        err << "morvath alerts: usage: morvath alerts [--open]" << Qt::endl;
        return 2;
    }
    return withDatabase(err, "alerts", [&](const QSqlDatabase &db) {
        out << AlertsCsv(ReadAlerts(db, openOnly));
        // The CSV is written without Qt::endl, so the stream is flushed explicitly.
        out.flush();
        return 0;
    });
}
