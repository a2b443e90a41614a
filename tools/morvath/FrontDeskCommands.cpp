/*
 * Implements the checkin, checkout, wakeup and ld commands. Each checks its arguments first; a
 * wrong form prints a usage line and returns 2 before anything is opened. Then it runs one
 * FrontDesk call with the current time on the configured database and prints the room's resulting
 * control row through report. The out() and err() streams are function-local statics over stdout
 * and stderr, shared by every command. run opens the connection, closes it on both paths and turns
 * any std::exception into exit code 1.
 */
#include "FrontDeskCommands.h"

#include "ConfiguredDatabase.h"
#include "FrontDesk.h"
#include "db/Database.h"

#include <QRegularExpression>
#include <QTextStream>

const char *const kFrontDeskHelp = R"(  checkin ROOM [--guest NAME]
                 check a guest into ROOM: a stay "IN" and the room event KF for Kestrom
  checkout ROOM  check the guest of ROOM out: the stay becomes "OUT", room event TF
  wakeup ROOM HH:MM [--change]
                 set a wake-up call for the next HH:MM (today, or tomorrow when the time
                 has passed): room event STX, or GTX with --change
  wakeup ROOM off
                 cancel the wake-up call: room event DTX
  ld ROOM on|off open or close long-distance dialling: room event KCT or GCT
)";

namespace {

const QString kConnection = QStringLiteral("morvath-frontdesk");

QTextStream &out()
{
    // Created once on first use and shared by every command, so output from several calls goes
    // through one stream.
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Every usage error ends with exit code 2, set apart from the 1 of refused actions.
int usage(const QString &text)
{
    err() << "morvath: " << text << Qt::endl;
    return 2;
}

// The configured database; the front desk works on an installed database only.
void report(const QString &roomId, const FrontDesk::ControlRow &row)
{
    // The showorder is always printed; EventTime only when the row has one.
    out() << "room " << roomId << ": " << row.opMode << " (showorder " << row.showOrder;
    if (!row.eventTime.isEmpty())
        out() << ", EventTime " << row.eventTime;
    out() << ")" << Qt::endl;
}

// Runs a front-desk action: refusals and database failures end with exit code 1.
template <typename Action>
int run(const char *name, Action action)
{
    // The connection is closed after success and in the catch alike, before the error is printed.
    try {
        action(OpenConfiguredDatabase(kConnection));
        Database::close(kConnection);
        return 0;
    } catch (const std::exception &e) {
        Database::close(kConnection);
        err() << "morvath " << name << ": " << QString::fromStdString(e.what()) << Qt::endl;
        return 1;
    }
}

} // namespace

int cmdCheckin(const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString guest;
    // --guest may appear anywhere. It and the word after it are removed, e.g. "--guest NAME 101"
    // leaves ["101"].
    if (const qsizetype i = args.indexOf(QStringLiteral("--guest")); i >= 0) {
        if (i + 1 >= args.size())
            return usage(QStringLiteral("--guest needs a name"));
        guest = args[i + 1];
        args.remove(i, 2);
    }
    if (args.size() != 1)
        return usage(QStringLiteral("usage: morvath checkin ROOM [--guest NAME]"));
    const QString room = args.first();
    return run("checkin", [&](const QSqlDatabase &db) {
        const FrontDesk::CheckIn r = FrontDesk::checkIn(db, room, guest, QDateTime::currentDateTime());
        out() << "checked in: stay " << r.ktsn << Qt::endl;
        report(room, r.row);
    });
}

int cmdCheckout(const QStringList &args)
{
    if (args.size() != 1)
        return usage(QStringLiteral("usage: morvath checkout ROOM"));
    const QString room = args.first();
    return run("checkout", [&](const QSqlDatabase &db) {
        const FrontDesk::CheckOut r = FrontDesk::checkOut(db, room, QDateTime::currentDateTime());
        out() << "checked out: stay " << r.ktsn << Qt::endl;
        report(room, r.row);
    });
}

int cmdWakeup(const QStringList &argsIn)
{
    QStringList args = argsIn;
    // --change is removed wherever it appears, leaving ROOM and the time or "off".
    const bool change = args.removeAll(QStringLiteral("--change")) > 0;
    if (args.size() != 2)
        return usage(QStringLiteral("usage: morvath wakeup ROOM HH:MM [--change] | morvath wakeup ROOM off"));
    const QString room = args[0];
    if (args[1] == QStringLiteral("off")) {
        // "off" with --change is refused, as changing applies only to a set time.
        if (change)
            return usage(QStringLiteral("--change goes with a time, not with off"));
        return run("wakeup", [&](const QSqlDatabase &db) { report(room, FrontDesk::cancelWakeUp(db, room, QDateTime::currentDateTime())); });
    }
    // Hours 0 to 23 with an optional leading zero and minutes as two digits: "6:30" and "06:30"
    // pass, while "24:00" and "6:5" are refused.
    static const QRegularExpression hhmm(QStringLiteral(R"(^([01]?\d|2[0-3]):([0-5]\d)$)"));
    const QRegularExpressionMatch m = hhmm.match(args[1]);
    if (!m.hasMatch())
        return usage(QStringLiteral("the wake-up time is HH:MM on the 24-hour clock, e.g. 06:30"));
    // Only the clock time is built here; it goes to setWakeUp together with the current date and
    // time.
    const QTime at(m.captured(1).toInt(), m.captured(2).toInt());
    return run("wakeup", [&](const QSqlDatabase &db) {
        report(room, FrontDesk::setWakeUp(db, room, at, QDateTime::currentDateTime(), change));
    });
}

int cmdLd(const QStringList &args)
{
    // The second argument must be exactly "on" or "off"; any other spelling is a usage error.
    if (args.size() != 2 || (args[1] != QStringLiteral("on") && args[1] != QStringLiteral("off")))
        return usage(QStringLiteral("usage: morvath ld ROOM on|off"));
    const QString room = args[0];
    const bool open = args[1] == QStringLiteral("on");
    return run("ld", [&](const QSqlDatabase &db) {
        report(room, FrontDesk::setLongDistance(db, room, open, QDateTime::currentDateTime()));
    });
}
