#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// The room-control line as Tel_Config describes it (the Con... columns of its first row).
struct ControlLineSettings
{
    QString portName = QStringLiteral("COM1"); // trimmed
    int baudRate = 9600;
    int parityIndex = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int dataBitsIndex = 3; // data bits minus 5
    int stopBitsIndex = 0; // 0 one, 1 one and a half, 2 two
};

// Reads the room-control line settings once, as the service does at start-up: the first row of
// Tel_Config, or the defaults (COM1, 9600, no parity, 8 data bits, 1 stop bit) when the table
// is empty. A null column reads as 0 or the empty text. Throws DbError.
ControlLineSettings readControlLineSettings(const QSqlDatabase &db);

// What one poll did.
struct PollResult
{
    int rows = 0;          // pending rows found
    int marked = 0;        // rows marked processed
    int commands = 0;      // commands handed to the line
    bool interrupted = false; // the line refused a command; the rest of the rows wait
};

// The line as a poll uses it, for a line that says when its bytes have left the port.
struct ControlLine
{
    // Hands command `index` of the row named `row` to the line; false when the line refuses it.
    std::function<bool(const QString &row, int index, const QString &command)> send;
    // How many of the row's first commands left the port at an earlier poll (the row stayed
    // pending): they are not sent again.
    std::function<int(const QString &row)> alreadySent;
    // Waits until everything handed over has left the port; false when it did not in time or
    // the line went away.
    std::function<bool()> drained;
    // The row is marked processed: what was sent for it can be forgotten.
    std::function<void(const QString &row)> marked;
};

// One poll of the front desk's command table: every pending row, in showorder order, becomes
// its commands, each handed to `send` at once (without waiting for the PBX), and the row is then
// marked processed. With a ControlLine a row is marked only once its commands have left the
// port; a row whose commands did not leave stays pending and the poll stops there. Codes the PBX has no commands for are only marked. A wake-up row whose time
// cannot be read is marked with a log line, so that it never holds back the rows after it.
// When `send` refuses a command (the line is down), the poll stops and that row stays pending.
// Database failures throw DbError; the rows marked before stay marked.
class ControlTable
{
public:
    // Hands one command to the line; false when the line refuses it.
    using Send = std::function<bool(const QString &command)>;
    using Log = std::function<void(const QString &line)>;

    static PollResult PollControlTable(const QSqlDatabase &db, const Send &send, const Log &log);
    static PollResult PollControlTable(const QSqlDatabase &db, const ControlLine &line, const Log &log);
};
