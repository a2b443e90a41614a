#pragma once

#include "RecordCutter.h"

#include <QString>

#include <optional>

// What a call record may be before anything of it is charged or reaches a database. A record
// that fails a check is refused: kept in Tel_HuaDanError with the reason, never charged, and
// refused the same way whatever the database is.

// The call time of a record printed as hours, minutes and seconds: none below zero, minutes
// and seconds at most 59. The reason when a part is not so.
std::optional<QString> CallTimePartsRefusal(qint64 hours, qint64 minutes, qint64 seconds);

// A call as cut: no control character in any item, the extension and the number no longer
// than the journal's columns, a duration of zero to maxCallSeconds. The reason when it is not so.
std::optional<QString> CutCallRefusal(const CutCall &call, qint64 maxCallSeconds);

// A record text that no database can keep as it stands in a text column (it holds a NUL): the
// reason, the same on every database.
std::optional<QString> StoredTextRefusal(const QString &record);

// Control characters written \xNN, so that a reason shows what the record held.
QString EscapeControls(const QString &text);
