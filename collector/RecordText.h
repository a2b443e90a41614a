#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

// Text helpers for call records, as the column rules count: characters from 1.

// Characters p to p + n - 1 of text. A p below 1 counts as 1; the cut stops at the end of the
// text; n of 0 or less, or p beyond the end, gives the empty text.
QString Cut(QStringView text, qint64 p, qint64 n);

// text without the characters of code 32 or less (blanks and control characters) at both ends.
QString TrimRecord(QStringView text);

// A whole number as the PBX writes one: leading blanks, an optional sign, decimal digits and
// nothing after them; it must fit 32 bits. Nothing otherwise.
std::optional<qint32> ReadRecordNumber(QStringView text);

// The acknowledgement sequence of a record: its characters 9 to 11, trimmed, plus one when
// they are a whole number (at least three digits, "041" gives "042", "999" gives "1000"),
// else as taken.
QString AcknowledgementSequence(QStringView record);

// What the TCP link sends back for a record: "R1010013" + sequence + "01".
QByteArray TcpAcknowledgement(const QString &sequence);

// The serial answer of the "富士通HMSI_V51" model: "R0010013" + sequence + "01" after a
// successful posting, "02" after a failed one.
QString SerialAnswer(const QString &sequence, bool posted);

// The service window's test line as it is processed: every tab becomes one blank.
QString TestLineText(const QString &line);

// A record that cannot be cut by the rule: a call-time part that is no number, a field number
// beyond the record's fields, or an off-hook time that is no date and time.
class RecordCutError : public std::runtime_error
{
public:
    explicit RecordCutError(const QString &message);
    QString message() const;
};
