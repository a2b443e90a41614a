#include "ControlTable.h"

#include "RoomCommands.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"

#include <QVariant>

#include <vector>

namespace {

const QString kPending = QStringLiteral("n");
const QString kProcessed = QStringLiteral("y");

struct PendingRow
{
    QVariant rawRoomId;
    QVariant rawOpMode;
    QVariant showOrder;
    QString roomId;
    QString opMode;
    QVariant eventTime;
    QString phone;
};

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Marks one pending row processed. The front desk's table need have no key: the row is named
// by the values it was read with, and one statement changes one row only (two rows alike in
// all of them stand for the same commands). A date-time that does not come back exactly as
// the database holds it (finer than milliseconds) leaves the row to the other columns.
void markProcessed(const QSqlDatabase &db, const PendingRow &row)
{
    const QString op = QStringLiteral("marking a room event processed");
    for (const bool withTime : {true, false}) {
        if (!withTime && row.eventTime.isNull())
            break;
        QStringList where{QStringLiteral("isChuLi = :pending")};
        QVariantMap values{{QStringLiteral(":pending"), kPending}};
        auto match = [&](const QString &column, const QVariant &value) {
            if (value.isNull()) {
                where << column + QStringLiteral(" IS NULL");
            } else {
                where << column + QStringLiteral(" = :") + column;
                values.insert(QLatin1Char(':') + column, value);
            }
        };
        match(QStringLiteral("RoomID"), row.rawRoomId);
        match(QStringLiteral("OpMode"), row.rawOpMode);
        match(QStringLiteral("showorder"), row.showOrder);
        if (withTime)
            match(QStringLiteral("EventTime"), row.eventTime);
        SqlQuery mark(db, Dialect::updateOneRow(dbTypeOf(db), QStringLiteral("Tel_Control"), QStringLiteral("isChuLi = :processed"),
                                                where.join(QStringLiteral(" AND "))),
                      op);
        mark.bind(QStringLiteral(":processed"), kProcessed);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            mark.bind(it.key(), it.value());
        mark.exec();
        if (mark.rowsAffected() > 0)
            return;
    }
}

} // namespace

ControlLineSettings readControlLineSettings(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("select * from  Tel_Config"), QStringLiteral("reading the room-control line settings"));
    q.exec();
    ControlLineSettings s;
    if (!q.next())
        return s;
    s.portName = q.text(QStringLiteral("ConComNumber")).trimmed();
    s.baudRate = q.toInt(QStringLiteral("ConBaudRate"));
    s.parityIndex = q.toInt(QStringLiteral("ConJianYWei"));
    s.dataBitsIndex = q.toInt(QStringLiteral("ConShuJWei"));
    s.stopBitsIndex = q.toInt(QStringLiteral("ConTingZWei"));
    return s;
}

PollResult ControlTable::PollControlTable(const QSqlDatabase &db, const Send &send, const Log &log)
{
    ControlLine line;
    line.send = [&send](const QString &, int, const QString &command) { return send(command); };
    return PollControlTable(db, line, log);
}

PollResult ControlTable::PollControlTable(const QSqlDatabase &db, const ControlLine &line, const Log &log)
{
    PollResult result;

    // A fresh snapshot of the pending rows on every poll; rows added meanwhile wait for the next.
    // Rows of equal showorder go in the order they were written.
    std::vector<PendingRow> rows;
    {
        SqlQuery q(db,
                   QStringLiteral(" select a.*,b.Phone from Tel_Control a Left join KF_RoomDetail b on a.RoomID=b.RoomID "
                                  "where a.isChuLi=:pending order by a.showorder"),
                   QStringLiteral("reading the pending room events"));
        q.bind(QStringLiteral(":pending"), kPending);
        q.exec();
        while (q.next()) {
            rows.push_back({q.value(QStringLiteral("RoomID")), q.value(QStringLiteral("OpMode")), q.value(QStringLiteral("showorder")),
                            q.text(QStringLiteral("RoomID")), q.text(QStringLiteral("OpMode")), q.value(QStringLiteral("EventTime")),
                            q.text(QStringLiteral("Phone"))});
        }
    }
    result.rows = static_cast<int>(rows.size());
    if (rows.empty())
        return result;

    for (const PendingRow &row : rows) {
        const QString code = RoomCommands::eventCode(row.opMode);
        QString wakeTime;
        bool sendable = true;
        if (RoomCommands::needsWakeTime(code)) {
            const std::optional<QString> t = RoomCommands::wakeTimeText(row.eventTime);
            if (t) {
                wakeTime = *t;
            } else {
                sendable = false;
                log(u("叫醒时间无法读取，不发送: 房间 %1 %2 EventTime=\"%3\"")
                        .arg(row.roomId, code, row.eventTime.isNull() ? u("(空)") : row.eventTime.toString()));
            }
        }
        const QString key = row.roomId + QLatin1Char('\x1f') + row.opMode + QLatin1Char('\x1f') + row.showOrder.toString()
                            + QLatin1Char('\x1f') + row.eventTime.toString();
        if (sendable) {
            const QStringList commands = RoomCommands::commandsFor(code, row.phone, wakeTime);
            for (int i = line.alreadySent ? line.alreadySent(key) : 0; i < commands.size(); ++i) {
                if (!line.send(key, i, commands[i])) {
                    result.interrupted = true;
                    return result;
                }
                ++result.commands;
            }
            // Marked only once its commands have left: a line lost before leaves it pending.
            if (line.drained && !line.drained()) {
                result.interrupted = true;
                return result;
            }
        }
        markProcessed(db, row);
        if (line.marked)
            line.marked(key);
        ++result.marked;
    }
    return result;
}
