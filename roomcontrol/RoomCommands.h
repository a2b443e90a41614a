#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The room-control commands the PBX understands: text lines ending in CR LF, one or more per
// front-desk event of Tel_Control.
namespace RoomCommands {

// The event code of a row as the front desk wrote it in OpMode: blanks around it do not count,
// case does ("TF" is a check-out, "tf" is nothing).
QString eventCode(const QString &opMode);

// Whether the PBX has commands for the code (KF, TF, KCT, GCT, STX, GTX, DTX).
bool isKnown(const QString &code);

// Whether the code's command carries the wake-up time (STX, GTX).
bool needsWakeTime(const QString &code);

// The commands of one event for a room's extension, in the order the PBX must receive them;
// empty for a code it has none for. wakeTime ("hhnn") is used by STX and GTX only. The
// extension is taken as stored: an empty one leaves two blanks where it would stand.
QStringList commandsFor(const QString &code, const QString &extension, const QString &wakeTime = {});

// The "hhnn" text of a wake-up time: hour (24-hour clock) and minute, two digits each.
// eventTime is the column value, a date-time or its text form ("2024-05-14 06:30:00",
// "2024/5/14 6:30", ISO with a T); nothing when it is missing or cannot be read.
std::optional<QString> wakeTimeText(const QVariant &eventTime);

// The bytes that go on the line for a command: the PBX speaks GBK.
QByteArray toLine(const QString &command);

// A command or received text made readable for a log line: CR, LF, tab and other control
// characters shown as \r, \n, \t and \xHH.
QString visible(const QString &text);

} // namespace RoomCommands
