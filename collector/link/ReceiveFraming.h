#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The bytes of a PBX record with the characters of code 32 or less (blanks, line ends and
// other control characters) removed at both ends.
QByteArray TrimRecordBytes(const QByteArray &bytes);

// The records of a text that holds one or more lines: each line (ended by CR, LF or both)
// trimmed, blank lines left out. A text without line end is one record.
QList<QByteArray> SplitRecordLines(const QByteArray &bytes);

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
    };

    // Appends one receive event. When the count is reached the accumulator and the counter
    // start again from nothing, also when the collected text was blank: the next event is then
    // the first of the next record, so the counter never drifts out of step with the count
    // and the accumulator holds at most one record's events.
    Step add(const QByteArray &piece);

    void clear();
    int eventsPerRecord() const { return m_eventsPerRecord; }
    int counter() const { return m_counter; }
    const QByteArray &accumulated() const { return m_accumulated; }

private:
    int m_eventsPerRecord;
    int m_counter = 0;
    QByteArray m_accumulated;
};

// The debug message of a receive event: events per record, which event this is and the raw
// record so far, on three lines separated by a carriage return alone.
QString ReceiveDebugMessage(int eventsPerRecord, int counter, const QByteArray &accumulated);
