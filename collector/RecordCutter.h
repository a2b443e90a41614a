#pragma once

#include "ServiceSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// What a column rule takes from one record.
struct CutCall
{
    QString extension; // calling extension
    QString number;    // dialled number
    QString trunk;     // trunk line (position mode only)
    QString start;     // off-hook date and time
    QString end;       // on-hook date and time
    QString duration;  // whole seconds, as text
};

// Who cuts: the service, which posts what it cuts, or the configuration screen's test, which
// only shows it and differs in a few points (start and end are shown as cut, separated fields
// are not split at "=", the call time of method 2 is read from the field as it stands).
enum class CutPurpose { Service, ScreenTest };

// The models that the parser treats in their own way (compared trimmed).
bool IsTclModel(const QString &pbxModel);
bool IsFujitsuModel(const QString &pbxModel);

// "TCL" prints "F" where other models print blanks.
QString BlankTclFillers(const QString &record);

// The current date and time as "yyyy-mm-dd hh:nn:ss".
QString DateTimeText(const QDateTime &moment);

// Position mode, on the record text. With a time format the time is one item (ST_y, ST_yLen),
// read through it; with a duration format the duration item (SC, SCLen) is read through that. as the model treatment left it. The service replaces a
// start or end that is no date and time by `now`. Throws RecordCutError for a call-time part
// that is no number (method 2). The screen test never throws: it keeps what it had cut.
CutCall CutByPosition(const ColumnRule &rule, const QString &record, const QDateTime &now, CutPurpose purpose);

// Separator mode, on the fields of the record (empty pieces already dropped). Throws
// RecordCutError for a field number outside 1 to the number of fields, a call-time part that
// is no number (method 2) or a start or end that is no date and time (method 3).
// With a time or duration format the rule reads through them (see RecordFormats.h): a time or
// duration that does not read as its format throws RecordCutError; `arrived` (the current time
// when invalid) completes times that lack a year, a date or seconds.
CutCall CutByFields(const ColumnRule &rule, const QStringList &fields, CutPurpose purpose, const QDateTime &arrived = {});

// The configuration screen's test of a sample line: the line trimmed, cut in the saved mode
// ("0" position, anything else separator) with the rule and model given. In position mode a
// failure ends the cutting silently with what was cut so far; in separator mode it throws
// RecordCutError. The line must not be empty after trimming.
CutCall CutForScreenTest(const ColumnRule &rule, const QString &parseMode, const QString &pbxModel, const QString &line);
