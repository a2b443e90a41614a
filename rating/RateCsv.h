#pragma once

#include "Rating.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Prices calls read as CSV and writes them out priced, one output line per input line.
//
// Input: the header line "extension,number,start,duration", then one call per line. Fields
// follow RFC 4180: a field in double quotes may hold commas, line breaks and doubled quotes.
// Blank lines are skipped. The start is "yyyy-mm-dd hh:nn:ss"; the duration is read as the
// collection service reads it (leading digits) or, with RatingPath::ManualEntry, as a whole
// number, the start then strictly two digits a part.
//
// Output: the header "extension,number,start,duration,rule,normal,offpeak,discount,
// service_fee,surcharge,total,error"; the four input fields as read, the rule name, the six
// amounts with six decimals, and an empty error. A line that cannot be priced keeps its input
// fields, leaves rule and amounts empty and carries the reason in error. Every line has every
// column, so that a reader never has to guess how many there are.
//
// Returns false, with the reason in *error, only when the input cannot be read at all: a
// stream error or a missing or different header. Lines that fail do not make it false.
bool RateCsv(const QSqlDatabase &db, QTextStream &in, QTextStream &out, RatingPath path, QString *error = nullptr);

// One CSV field, quoted when it holds a comma, a double quote, a line break or blanks at
// either end.
QString CsvField(const QString &value);

// Reads one CSV record (which may span lines when a quoted field holds line breaks).
// Returns false at the end of the input. *unterminated is set when the input ended inside a
// quoted field.
bool ReadCsvRecord(QTextStream &in, QStringList &fields, bool *unterminated = nullptr);
