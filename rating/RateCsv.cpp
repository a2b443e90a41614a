/*
 * Rates a CSV stream of calls and writes one priced record per input record. ReadCsvRecord splits
 * a record, following a quoted field across line breaks; CsvField quotes each output field so it
 * reads back the same. RateCsv checks the header, then rates each record with RateCall. A record
 * that fails gets an error text in its last column and the loop goes on. Only an unclosed quote,
 * which has used up the rest of the input, stops it early.
 */
#include "RateCsv.h"

#include "TariffRepository.h"

#include <exception>

namespace {

QString Amount(double value)
{
    // Fixed six decimals, so 0.1 prints as "0.100000" in every amount column.
    QString text = QString::number(value, 'f', 6);
    // A tiny negative amount would print as "-0.000000".
    if (text == QStringLiteral("-0.000000"))
        text = QStringLiteral("0.000000");
    return text;
}

QString InputHeader()
{
    // RateCsv trims and lowercases each header field before comparing with this text, so "
    // Extension ,NUMBER,start,duration" is accepted.
    return QStringLiteral("extension,number,start,duration");
}

QString OutputHeader()
{
    return QStringLiteral(
        "extension,number,start,duration,rule,normal,offpeak,discount,service_fee,surcharge,total,error");
}

void WriteLine(QTextStream &out, const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += CsvField(fields[i]);
    }
    out << line << '\n';
}

QString ErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

QString CsvField(const QString &value)
{
    bool quote = false;
    for (const QChar c : value) {
        // Besides these characters, a first or last code unit at or below 32 (space, tab, control)
        // also forces quotes, so blanks at either end stay visible.
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    if (!value.isEmpty() && (value.front().unicode() <= 32 || value.back().unicode() <= 32))
        quote = true;
    if (!quote)
        return value;
    QString quoted = value;
    // Quotes are doubled inside the field: a"b becomes "a""b".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool ReadCsvRecord(QTextStream &in, QStringList &fields, bool *unterminated)
{
    fields.clear();
    if (unterminated)
        *unterminated = false;
    QString line;
    // At the end of the input this returns false with fields left empty.
    if (!in.readLineInto(&line))
        return false;

    QString field;
    bool inQuotes = false;
    qsizetype i = 0;
    for (;;) {
        // At the end of a physical line, the record ends unless a quote is open. If one is open,
        // the next line is joined with a single '\n', because readLineInto has already stripped
        // the break.
        if (i >= line.size()) {
            if (!inQuotes)
                break;
            // A quoted field goes on over the line break.
            QString next;
            // The input ended inside quotes: the flag is set, and the partial field is still
            // appended below as the last field.
            if (!in.readLineInto(&next)) {
                if (unterminated)
                    *unterminated = true;
                break;
            }
            field += QLatin1Char('\n');
            line = next;
            i = 0;
            continue;
        }
        const QChar c = line[i];
        if (inQuotes) {
            // Inside quotes, "" is one literal quote, while a single quote only closes quoting.
            // The field goes on afterwards, so "ab"cd yields abcd and x"y,z" yields the single
            // field xy,z.
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    field += u'"';
                    i += 2;
                    continue;
                }
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
        ++i;
    }
    // The last field is always appended, so an empty line yields one empty field, which RateCsv
    // treats as a blank line.
    fields.append(field);
    return true;
}

bool RateCsv(const QSqlDatabase &db, QTextStream &in, QTextStream &out, RatingPath path, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    QStringList fields;
    // The stream status tells an empty input apart from one that cannot be read.
    if (!ReadCsvRecord(in, fields))
        return fail(in.status() == QTextStream::Ok ? QStringLiteral("the input is empty; expected the header ")
                                                         + InputHeader()
                                                   : QStringLiteral("the input cannot be read"));
    // A byte order mark, decoded as U+FEFF at the start of the first field, is dropped before the
    // comparison.
    if (!fields.isEmpty() && fields.first().startsWith(QChar(0xFEFF)))
        fields.first().remove(0, 1);
    QStringList header;
    for (const QString &f : std::as_const(fields))
        header.append(f.trimmed().toLower());
    if (header.join(QLatin1Char(',')) != InputHeader())
        return fail(QStringLiteral("the first line must be the header %1, not: %2")
                        .arg(InputHeader(), fields.join(QLatin1Char(','))));

    // The output header is written only once the input header has been accepted.
    out << OutputHeader() << '\n';
    bool unterminated = false;
    while (ReadCsvRecord(in, fields, &unterminated)) {
        // A blank line is skipped, except when it is the tail of an unclosed quote, which must
        // still be reported.
        if (fields.size() == 1 && fields.first().trimmed().isEmpty() && !unterminated)
            continue;

        // The first four fields, padded to four, plus seven empty columns and the reason give the
        // output header's twelve columns on every failure line.
        QStringList row = fields.mid(0, 4);
        while (row.size() < 4)
            row.append(QString());
        const auto writeFailure = [&](const QString &reason) {
            WriteLine(out, row + QStringList(7, QString()) + QStringList{reason});
        };

        if (unterminated) {
            writeFailure(QStringLiteral("a quoted field is not closed before the end of the input"));
            break;
        }
        if (fields.size() != 4) {
            writeFailure(QStringLiteral("expected 4 fields (extension,number,start,duration), found %1")
                             .arg(fields.size()));
            continue;
        }
        try {
            CallToRate call;
            call.extension = fields[0];
            call.number = fields[1];
            call.start = fields[2];
            // The collection reading takes leading digits ("12s" gives 12, "abc" gives 0). The
            // manual reading throws RatingError for a non-number, and the catch below turns it
            // into the error column.
            call.duration = path == RatingPath::ManualEntry ? DurationFromEntryText(fields[3])
                                                            : DurationFromRecordText(fields[3]);
            // Posting never rates a call without a dialled number; neither does this.
            if (TrimmedNumber(call.number).isEmpty()) {
                writeFailure(QStringLiteral("the dialled number is empty; such a call is not rated"));
                continue;
            }
            const RatedCall rated = RateCall(db, call, path);
            WriteLine(out, row
                               + QStringList{rated.ruleName, Amount(rated.normal), Amount(rated.offPeak),
                                             Amount(rated.discount), Amount(rated.serviceFee),
                                             Amount(rated.surcharge), Amount(rated.total), QString()});
        } catch (const std::exception &e) {
            // The message of any std::exception, rating or database, becomes the error column of
            // this line alone.
            writeFailure(ErrorText(e));
        }
    }
    out.flush();
    // A read error ends the loop like the end of input. It is reported here after the lines
    // already written.
    if (in.status() != QTextStream::Ok)
        return fail(QStringLiteral("the input cannot be read"));
    return true;
}
