#pragma once

#include "CivilTime.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The optional reading formats of a column rule, for PBXs whose records the plain rule cannot
// read: one date-time pattern, the printed time as the end of the call, a duration format,
// quoted CSV fields, header lines and a record filter. Each sits in its own column of
// Tel_HuaDanRule; a rule whose table lacks the columns, or leaves them empty, reads as before.
struct RuleFormats
{
    QString timeFormat;      // date-time pattern of the time item; empty: the rule's date parts
    bool timeIsEnd = false;  // the printed time is the end of the call
    QString durationFormat;  // see DurationFormats(); empty: the rule's duration method
    bool csv = false;        // fields are CSV: quotes, doubled quotes, empty fields kept
    int skipLines = 0;       // header lines at the start of the stream, skipped
    int filterField = 0;     // field number (separator mode) or first character (position mode)
    int filterLen = 0;       // length of the filtered item (position mode)
    QString filterOp;        // "=", "!=", "~" (pattern matches), "!~"; empty: no filter
    QString filterValue;     // the value or the pattern (a regular expression, whole item)
    // Internal calls, skipped as the filter skips: a call to one of the hotel's own extensions
    // (skipExtensions), or one the PBX marks as internal, with internalValue in field
    // internalField (position mode: the characters from internalField, as many as the value has).
    bool skipExtensions = false;
    int internalField = 0;
    QString internalValue;

    bool hasFilter() const { return !filterOp.isEmpty(); }
    bool operator==(const RuleFormats &) const = default;

    // The columns, in one place: name, SQL type (nvarchar for varchar on SQL Server) and
    // whether the value is text (else a whole number).
    struct Column
    {
        const char *name;
        const char *sqlType;
        bool text;
    };
    static const Column kColumns[12];
};

// The duration formats: "s" (seconds), "hh:mm:ss", "hh:mm'ss", "tenths" (tenths of a minute),
// "hmmt" (hours, two digits of minutes and one of tenths of a minute, as one number), "S=s"
// (seconds written after "S=", as some Inter-Tel and Mitel systems print the elapsed time).
QStringList DurationFormats();

// The filter operators offered.
QStringList FilterOperators();

// A date-time pattern: yyyy or yy (year), MM (month), dd (day), HH or hh (hour; 12-hour when
// the pattern has A, the AM/PM marker: "AM", "PM", "A" or "P"), mm (minute), ss (second); a
// blank matches any number of blanks; other characters stand for themselves. Capital YYYY,
// YY and DD are taken for the lower-case ones. "epoch" alone: seconds since 1970 in UTC, read
// in local time. Parts that the pattern lacks (year, date, seconds) come from the moment the
// record arrived, and a time so completed never lies after that moment; missing seconds are 0,
// so that the same record read again gives the same call.
class TimePattern
{
public:
    // Nothing, with the reason, when the pattern does not parse.
    static std::optional<TimePattern> parse(const QString &pattern, QString *error = nullptr);

    // Reads text; nothing when it does not read as the pattern.
    std::optional<CivilDateTime> read(const QString &text, const QDateTime &arrived) const;

private:
    enum class Kind { Year4, Year2, Month, Day, Hour, Minute, Second, Marker, Blanks, Literal };
    struct Token
    {
        Kind kind;
        QChar literal;
    };
    QList<Token> m_tokens;
    bool m_epoch = false;
    bool m_twelveHour = false;
};

// Reads a duration text in one of DurationFormats(); nothing when it does not read as a whole
// (leading digits of a longer text are no duration).
std::optional<qint64> ReadDuration(const QString &text, const QString &format);

// Splits a CSV record on separator: fields in double quotes may hold the separator and doubled
// quotes; empty fields are kept, so that field numbers stay put.
QStringList SplitCsvRecord(const QString &text, const QString &separator);

// The dialled number as it is rated and journaled: the separators a PBX prints between digit
// groups (blanks, "-", ".", "/", parentheses) dropped; a leading "+" and everything else kept.
QString DialledNumber(const QString &number);

// Whether the PBX marks the call internal: the mark item is the field (fields given) or the
// characters of the record at the rule's internal field.
bool MarkedInternal(const RuleFormats &formats, const QString &record, const QStringList *fields);

// Whether the filter takes item (nothing: the record has no such item, never taken).
bool FilterTakes(const RuleFormats &formats, const std::optional<QString> &item);

// The first fault of the formats for a rule in the given mode ("0" position, else separator),
// naming the field; empty when they are sound.
QString CheckRuleFormats(const RuleFormats &formats, bool positionMode);
