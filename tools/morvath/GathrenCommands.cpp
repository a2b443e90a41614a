/*
 * Reports what the collection service has posted: the newest calls of the journal, and each stay's
 * telephone folio item beside the sum of that stay's journaled calls. Both run functions check
 * their arguments first and return 2 before any database is opened. They then pass a lambda to
 * withDatabase, which opens the configured connection under this file's own name, runs the lambda
 * and closes the connection. withDatabase turns any DbError or standard exception into a message
 * on err and exit code 1. The cmd functions only bind the program's standard streams to the run
 * functions, so tests can pass their own streams.
 */
#include "GathrenCommands.h"

#include "ConfiguredDatabase.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"


#include <cmath>

// Printed by morvath --help; it must match the parsing in runJournal and runFolios by hand.
const char *const kGathrenHelp = R"(  journal [--limit N]
                 the last N calls the journal holds (default 20), oldest first: number,
                 stay, extension, dialled number, rule, date and time, seconds and total;
                 then the number of calls and the sum of their totals
  folios         every stay's telephone item: room, stay, the amount on the folio and the
                 total of the stay's journaled calls (exit status 1 when they differ)
)";

namespace {

// Both commands share this connection name; withDatabase closes it after every run, so each
// command opens it afresh.
const QString kConnection = QStringLiteral("morvath-gathren");

QString money(double amount)
{
    // Fixed-point with two decimals, so 3.456 prints as 3.46 and 7 as 7.00.
    return QString::number(amount, 'f', 2);
}

// The body's return value becomes the exit code. The connection is closed on the success path
// before returning and again after any caught exception, so no run leaves it open.
template <typename Body> int withDatabase(QTextStream &err, const char *command, Body body)
{
    try {
        const int result = body(OpenConfiguredDatabase(kConnection));
        Database::close(kConnection);
        return result;
    } catch (const DbError &e) {
        err << "morvath " << command << ": " << e.message() << Qt::endl;
    } catch (const std::exception &e) {
        err << "morvath " << command << ": " << QString::fromStdString(e.what()) << Qt::endl;
    }
    Database::close(kConnection);
    return 1;
}

} // namespace

int runJournal(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    int limit = 20;
    // Each argument must be a --limit followed by its value. A bare word, a trailing --limit, or a
    // value that is not a number leaves ok false and gives exit 2. So does a limit below 1, such
    // as --limit 0.
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        bool ok = false;
        if (a == QStringLiteral("--limit") && !args.isEmpty())
            limit = args.takeFirst().toInt(&ok);
        if (!ok || limit < 1) {
            err << "morvath journal: usage: morvath journal [--limit N]" << Qt::endl;
            return 2;
        }
    }
    return withDatabase(err, "journal", [&](const QSqlDatabase &db) {
        const DbType type = dbTypeOf(db);
        // The newest N by number, shown oldest first.
        SqlQuery q(db, QStringLiteral("journal"));
        const QString columns = QStringLiteral("HuaDId, KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime, TongHTimeS, ZongJinE");
        QString newest;
        // SQL Server has no LIMIT clause, so it takes the newest rows with TOP (:n); the other
        // dialects use LIMIT :n.
        if (type == DbType::SqlServer)
            newest = QStringLiteral("SELECT TOP (:n) %1 FROM Tel_LsHuaDan ORDER BY HuaDId DESC").arg(columns);
        else
            newest = QStringLiteral("SELECT %1 FROM Tel_LsHuaDan ORDER BY HuaDId DESC LIMIT :n").arg(columns);
        // The inner query takes the newest N in descending order, and the outer one sorts them
        // back up. With numbers 1 to 30 and the default limit, the inner query picks 30 down to 11
        // and the output runs from 11 to 30.
        q.prepare(QStringLiteral("SELECT * FROM (%1) t ORDER BY HuaDId").arg(newest));
        q.bind(QStringLiteral(":n"), limit).exec();
        // The header's column widths match the widths used for each row below, so the columns line
        // up.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                   .arg(QStringLiteral("HuaDId").leftJustified(16), QStringLiteral("KTSN").leftJustified(14), QStringLiteral("ext").leftJustified(5),
                        QStringLiteral("number").leftJustified(14), QStringLiteral("rule").leftJustified(18), QStringLiteral("start").leftJustified(19),
                        QStringLiteral("secs").rightJustified(5), QStringLiteral("total").rightJustified(8))
            << Qt::endl;
        while (q.next()) {
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                       .arg(q.text(QStringLiteral("HuaDId")).leftJustified(16), q.text(QStringLiteral("KTSN")).leftJustified(14),
                            q.text(QStringLiteral("FenJHaoM")).leftJustified(5), q.text(QStringLiteral("DianHHaoM")).leftJustified(14),
                            q.text(QStringLiteral("TongHLeiXing")).leftJustified(18),
                            (q.text(QStringLiteral("TongHDate")) + QLatin1Char(' ') + q.text(QStringLiteral("TongHTime"))).leftJustified(19),
                            q.text(QStringLiteral("TongHTimeS")).rightJustified(5), money(q.toDouble(QStringLiteral("ZongJinE"))).rightJustified(8))
                << Qt::endl;
        }
        // The totals cover the whole journal, not only the N calls listed above.
        SqlQuery sum(db, QStringLiteral("SELECT COUNT(*), SUM(ZongJinE) FROM Tel_LsHuaDan"), QStringLiteral("journal totals"));
        // An aggregate without GROUP BY returns exactly one row, so next() is not checked.
        sum.exec().next();
        out << sum.value(0).toLongLong() << " calls in the journal, total " << money(sum.value(1).toDouble()) << Qt::endl;
        return 0;
    });
}

int runFolios(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!args.isEmpty()) {
        err << "morvath folios: takes no arguments" << Qt::endl;
        return 2;
    }
    return withDatabase(err, "folios", [&](const QSqlDatabase &db) {
        // The correlated subquery adds up the journaled totals of the item's own stay. Only folio
        // items whose KeMuID is TL are listed, in room and then stay order.
        SqlQuery q(db,
                   QStringLiteral("SELECT i.RoomID, i.KTSN, i.XiaoFeiE, (SELECT SUM(j.ZongJinE) FROM Tel_LsHuaDan j WHERE j.KTSN = i.KTSN) AS calls "
                                  "FROM KF_OPenItem i WHERE i.KeMuID = :tl ORDER BY i.RoomID, i.KTSN"),
                   QStringLiteral("folio totals"));
        q.bind(QStringLiteral(":tl"), QStringLiteral("TL")).exec();
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QStringLiteral("room").leftJustified(6), QStringLiteral("KTSN").leftJustified(16), QStringLiteral("folio").rightJustified(9),
                        QStringLiteral("calls").rightJustified(9))
            << Qt::endl;
        int differing = 0;
        double folioSum = 0;
        int items = 0;
        while (q.next()) {
            const double folio = q.toDouble(QStringLiteral("XiaoFeiE"));
            const double calls = q.toDouble(QStringLiteral("calls"));
            // Amounts within half a cent count as equal: 12.30 against 12.304 is the same, while
            // 12.30 against 12.31 differs.
            const bool same = std::abs(folio - calls) < 0.005;
            differing += same ? 0 : 1;
            folioSum += folio;
            ++items;
            out << QStringLiteral("%1 %2 %3 %4%5")
                       .arg(q.text(QStringLiteral("RoomID")).leftJustified(6), q.text(QStringLiteral("KTSN")).leftJustified(16),
                            money(folio).rightJustified(9), money(calls).rightJustified(9), same ? QString() : QStringLiteral("  differs"))
                << Qt::endl;
        }
        out << items << " telephone items, total " << money(folioSum) << Qt::endl;
        // Every row is printed first; the exit code is 1 if at least one item differed.
        return differing == 0 ? 0 : 1;
    });
}

int cmdJournal(const QStringList &args)
{
    // The streams live only for this call; they are destroyed, and so flushed, when the command
    // returns.
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runJournal(args, out, err);
}

int cmdFolios(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runFolios(args, out, err);
}
