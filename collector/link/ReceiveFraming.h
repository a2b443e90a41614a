#pragma once

#include "ServiceSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The longest record a PBX may send (far above any PBX's line). A longer text is no record:
// it is dropped, and no connection holds more than this of a record in hand.
inline constexpr qsizetype kMaxRecordBytes = 4096;

// The bytes of a PBX record with the characters of code 32 or less (blanks, line ends and
// other control characters) removed at both ends.
QByteArray TrimRecordBytes(const QByteArray &bytes);

// The records of a text that holds one or more lines: each line (ended by CR, LF or both)
// trimmed, blank lines left out. A text without line end is one record.
QList<QByteArray> SplitRecordLines(const QByteArray &bytes);

// What the column rule says about when the text of a PBX that ends no line is a whole record.
// Position mode: the rule reads columns up to a last character, so a record holds at least
// that many characters (after the blanks it may begin with). Separator mode: a record holds
// at least the five fields the parser wants and the highest field number the rule reads.
struct RecordShape
{
    bool positionMode = true;
    int length = 0; // position mode: the end of the last column the rule reads
    int fields = 0; // separator mode: the fields a record holds at least
    QString separator;
    bool csv = false;

    static RecordShape of(const ServiceSettings &settings);
    // Whether text (GBK, blanks at its start allowed) is long enough to be a whole record.
    bool whole(const QByteArray &text) const;
};

// The characters of a GBK text as the column rules count them; a character whose bytes have
// not all arrived is not counted.
qsizetype GbkCharacters(const QByteArray &bytes);

// Frames the bytes of one TCP connection into records, however the bytes were cut into reads
// and however long the PBX paused inside a record:
// - a connection that ends its lines: every line (ended by CR, LF or both) is one record;
// - before a connection has ended a line, position mode: the text is a record as soon as it
//   reaches the length the rule reads; a shorter text waits for the rest, however long; text
//   of twice that length at once is no record (records run together, or junk) and stops the
//   framing like a text that is too long;
// - before a connection has ended a line, separator mode: the text is a record once the
//   connection has been quiet for a quiet interval and the text holds the fields the rule
//   reads; one with fewer fields waits for the rest.
// A record, or a text without line end, longer than kMaxRecordBytes stops the framing.
class StreamFraming
{
public:
    explicit StreamFraming(RecordShape shape = {});

    struct Result
    {
        QList<QByteArray> records;   // as received, without line end
        QList<QByteArray> tails;     // the rest of a record that was taken when it reached its length
        bool tooLong = false;        // a text longer than a record may be: the connection ends
    };

    Result add(const QByteArray &bytes);
    // The connection has been quiet for a quiet interval: the text in hand, when it can be a
    // whole record.
    std::optional<QByteArray> quiet();
    // Whether a quiet interval is to be timed now.
    bool waitsForQuiet() const;
    bool endsLines() const { return m_endsLines; }
    const QByteArray &pending() const { return m_pending; }
    QByteArray takePending() { return std::exchange(m_pending, {}); }

private:
    void dropLeadingBlanks();

    RecordShape m_shape;
    QByteArray m_pending;
    bool m_endsLines = false;
    bool m_tookByLength = false; // the last record was taken when it reached its length
};

// Frames serial receive events into records: a record is made of exactly `eventsPerRecord`
// receive events, whatever bytes they carry; the collected text, trimmed, is the record.
class ReceiveFraming
{
public:
    explicit ReceiveFraming(int eventsPerRecord = 1);

    // What one receive event did.
    struct Step
    {
        int counter = 0;          // which event of the record this was
        QByteArray accumulated;   // everything collected for the record so far
        // The trimmed record when this event completed one; nothing when the record is not
        // complete yet or when the completed text is blank.
        std::optional<QByteArray> record;
        bool completedBlank = false;
        // The completed text was longer than kMaxRecordBytes: dropped, no record.
        bool tooLong = false;
    };

    // Appends one receive event. When the count is reached the accumulator and the counter
    // start again from nothing, also when the collected text was blank: the next event is then
    // the first of the next record, so the counter never drifts out of step with the count
    // and the accumulator holds at most one record's events, and never more than
    // kMaxRecordBytes: a record that outgrows it is dropped as a whole.
    Step add(const QByteArray &piece);

    void clear();
    int eventsPerRecord() const { return m_eventsPerRecord; }
    int counter() const { return m_counter; }
    const QByteArray &accumulated() const { return m_accumulated; }

private:
    int m_eventsPerRecord;
    int m_counter = 0;
    QByteArray m_accumulated;
    bool m_tooLong = false;
};

// The debug message of a receive event: events per record, which event this is and the raw
// record so far, on three lines separated by a carriage return alone.
QString ReceiveDebugMessage(int eventsPerRecord, int counter, const QByteArray &accumulated);
