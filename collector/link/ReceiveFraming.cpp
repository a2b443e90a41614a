/*
 * Cuts raw bytes from the PBX link into records, in two ways. ReceiveFraming counts receive events
 * and joins a fixed number of pieces into one record, while StreamFraming splits a byte stream at
 * line ends and, before any line end has been seen, by the record's expected shape. RecordShape,
 * built from the column rule of ServiceSettings, decides whether a text is a whole record: in
 * position mode by its length in GBK characters, otherwise by its count of separated fields. Each
 * framing object keeps its partial text between calls, so one instance must see the bytes of one
 * source in arrival order.
 */
#include "ReceiveFraming.h"

#include "Gbk.h"
#include "RecordFormats.h"
#include "WorkingContext.h"

#include <algorithm>

// Every byte at or below 32 (space and control characters) is trimmed from both ends; the middle
// is left as it is.
QByteArray TrimRecordBytes(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= 32)
        --end;
    return bytes.mid(begin, end - begin);
}

QList<QByteArray> SplitRecordLines(const QByteArray &bytes)
{
    QList<QByteArray> records;
    qsizetype begin = 0;
    // The loop runs to i == size so that the text after the last line end is also flushed; the
    // empty pieces between "\r\n" trim to nothing and are dropped.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        const QByteArray record = TrimRecordBytes(bytes.mid(begin, i - begin));
        if (!record.isEmpty())
            records.append(record);
        begin = i + 1;
    }
    return records;
}

ReceiveFraming::ReceiveFraming(int eventsPerRecord)
    : m_eventsPerRecord(eventsPerRecord < 1 ? 1 : eventsPerRecord)
{
}

ReceiveFraming::Step ReceiveFraming::add(const QByteArray &piece)
{
    // Once the accumulated text passes kMaxRecordBytes it is discarded, and later pieces are
    // ignored until the count completes, so that memory stays bounded while the events are still
    // counted.
    if (!m_tooLong) {
        m_accumulated += piece;
        if (m_accumulated.size() > kMaxRecordBytes) {
            m_tooLong = true;
            m_accumulated.clear();
        }
    }
    ++m_counter;
    Step step;
    step.counter = m_counter;
    step.accumulated = m_accumulated;
    // With eventsPerRecord 3, the first two calls return only the counter and the text so far, and
    // the third returns the trimmed record (or tooLong or completedBlank) and resets all three
    // fields.
    if (m_counter >= m_eventsPerRecord) {
        const QByteArray record = TrimRecordBytes(m_accumulated);
        if (m_tooLong)
            step.tooLong = true;
        else if (record.isEmpty())
            step.completedBlank = true;
        else
            step.record = record;
        clear();
    }
    return step;
}

void ReceiveFraming::clear()
{
    m_accumulated.clear();
    m_counter = 0;
    m_tooLong = false;
}

namespace {

// The last character of a column; 0 when the column takes nothing.
int columnEnd(int first, int length)
{
    if (length <= 0)
        return 0;
    // A first column below 1 is taken as 1. For example, first 5 and length 3 end at 7, and first
    // 0 and length 3 end at 3.
    return std::max(first, 1) + length - 1;
}

// The shortest record in position mode is the furthest column end among the columns this rule
// actually reads, so columns that are not read cannot make a record look short.
int positionLength(const ColumnRule &r)
{
    QList<std::pair<int, int>> columns{{r.zjhm, r.zjhmLen}, {r.bjhm, r.bjhmLen}};
    const RuleFormats &f = r.formats;
    const bool year = !(r.stY == 99 && r.stYLen == 99);
    if (!f.timeFormat.isEmpty()) {
        columns << std::pair{r.stY, r.stYLen};
        if (r.edYLen > 0)
            columns << std::pair{r.edY, r.edYLen};
    } else {
        if (year)
            columns << std::pair{r.stY, r.stYLen};
        columns << std::pair{r.stM, r.stMLen} << std::pair{r.stD, r.stDLen} << std::pair{r.stH, r.stHLen} << std::pair{r.stN, r.stNLen}
                << std::pair{r.stS, r.stSLen};
        // The end is read for the duration only (method 3).
        if (r.scFrom == 3 && f.durationFormat.isEmpty()) {
            if (!(r.edY == 99 && r.edYLen == 99))
                columns << std::pair{r.edY, r.edYLen};
            columns << std::pair{r.edM, r.edMLen} << std::pair{r.edD, r.edDLen} << std::pair{r.edH, r.edHLen} << std::pair{r.edN, r.edNLen}
                    << std::pair{r.edS, r.edSLen};
        }
    }
    if (!f.durationFormat.isEmpty() || r.scFrom == 1)
        columns << std::pair{r.sc, r.scLen};
    else if (r.scFrom == 2)
        columns << std::pair{r.scH, r.scHLen} << std::pair{r.scN, r.scNLen} << std::pair{r.scS, r.scSLen};
    if (f.hasFilter())
        columns << std::pair{f.filterField, f.filterLen};
    int length = 0;
    for (const auto &[first, size] : columns)
        length = std::max(length, columnEnd(first, size));
    return length;
}

int fieldsRead(const ColumnRule &r)
{
    const RuleFormats &f = r.formats;
    const bool formats = !f.timeFormat.isEmpty() || !f.durationFormat.isEmpty();
    // In separator mode a record needs at least as many fields as the largest of these values, and
    // never fewer than 5.
    int fields = std::max({5, r.zjhmLen, r.bjhmLen, r.stYLen});
    if (!formats || r.edYLen > 0)
        fields = std::max(fields, r.edYLen);
    if (!formats || !f.durationFormat.isEmpty() || r.scFrom == 1 || r.scFrom == 2)
        fields = std::max(fields, r.scLen);
    if (f.hasFilter())
        fields = std::max(fields, f.filterField);
    return fields;
}

} // namespace

RecordShape RecordShape::of(const ServiceSettings &settings)
{
    RecordShape shape;
    shape.positionMode = settings.positionMode();
    if (!settings.rule)
        return shape;
    const ColumnRule &r = *settings.rule;
    if (shape.positionMode) {
        shape.length = positionLength(r);
    } else {
        shape.fields = fieldsRead(r);
        shape.separator = r.fenGeFu;
        shape.csv = r.formats.csv;
    }
    return shape;
}

qsizetype GbkCharacters(const QByteArray &bytes)
{
    qsizetype characters = 0;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        qsizetype size = 1;
        // A lead byte from 0x81 to 0xFE starts a character of two bytes, or of four when the
        // second byte is an ASCII digit; a character cut off at the end is not counted.
        if (b >= 0x81 && b <= 0xFE) {
            if (i + 1 >= n)
                break;
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            size = second >= 0x30 && second <= 0x39 ? 4 : 2; // four bytes in GB 18030
            if (i + size > n)
                break;
        }
        i += size;
        ++characters;
    }
    return characters;
}

bool RecordShape::whole(const QByteArray &text) const
{
    const QByteArray record = TrimRecordBytes(text);
    if (record.isEmpty())
        return false;
    if (positionMode) {
        // Blanks at the end of a record may be the last columns: they count.
        qsizetype begin = 0;
        // Only leading blanks are skipped; trailing blanks may fill the last columns. This scan
        // stops because the trimmed record is not empty.
        while (static_cast<unsigned char>(text[begin]) <= 32)
            ++begin;
        return GbkCharacters(text.mid(begin)) >= length;
    }
    const QString decoded = fromGbk(record);
    QStringList parts;
    if (csv)
        parts = SplitCsvRecord(decoded, separator);
    else
        SplitFields(parts, decoded, separator);
    return parts.size() >= fields;
}

StreamFraming::StreamFraming(RecordShape shape)
    : m_shape(std::move(shape))
{
}

void StreamFraming::dropLeadingBlanks()
{
    // Blanks and control characters before a record are no part of it (line ends are
    // taken as line ends before this).
    qsizetype begin = 0;
    while (begin < m_pending.size() && static_cast<unsigned char>(m_pending[begin]) <= 32 && m_pending[begin] != '\r'
           && m_pending[begin] != '\n')
        ++begin;
    if (begin > 0)
        m_pending.remove(0, begin);
}

StreamFraming::Result StreamFraming::add(const QByteArray &bytes)
{
    Result result;
    m_pending += bytes;
    for (;;) {
        qsizetype end = -1;
        // Only the first line end is searched each round, so several lines in one chunk come out
        // in order; text after the last line end stays pending.
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (m_pending[i] == '\r' || m_pending[i] == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        m_endsLines = true;
        if (line.size() > kMaxRecordBytes) {
            result.tooLong = true;
            m_pending.clear();
            return result;
        }
        // The flag lasts for exactly one line, the first one after a record cut by length, whether
        // that line is blank or not.
        const bool afterLengthCut = std::exchange(m_tookByLength, false);
        if (TrimRecordBytes(line).isEmpty())
            continue;
        // The first line end after a record that was taken at its length: what stands before
        // it is that record's end, which the rule does not read, unless it is a record itself.
        if (afterLengthCut && !m_shape.whole(line)) {
            result.tails.append(line);
            continue;
        }
        result.records.append(line);
    }
    dropLeadingBlanks();
    // Records are cut by length only in position mode and only while the link has never sent a
    // line end; after the first line end, line ends alone separate records.
    if (!m_endsLines && m_shape.positionMode && !m_pending.isEmpty() && m_shape.whole(m_pending)) {
        // Text of twice the length or more at once is no one record: records run together
        // that no line end separates, or junk.
        if (m_pending.size() > kMaxRecordBytes || (m_shape.length > 0 && GbkCharacters(m_pending) >= 2 * qsizetype(m_shape.length))) {
            result.tooLong = true;
            m_pending.clear();
            return result;
        }
        result.records.append(std::exchange(m_pending, {}));
        m_tookByLength = true;
    }
    // Pending text without a line end is also bounded by kMaxRecordBytes, and it is dropped once
    // it passes that size.
    if (m_pending.size() > kMaxRecordBytes) {
        result.tooLong = true;
        m_pending.clear();
    }
    return result;
}

// In separator mode without line ends, the pending text is handed out as one record when quiet()
// is called and it has enough fields; otherwise it stays pending.
std::optional<QByteArray> StreamFraming::quiet()
{
    if (!waitsForQuiet() || !m_shape.whole(m_pending))
        return std::nullopt;
    return std::exchange(m_pending, {});
}

bool StreamFraming::waitsForQuiet() const
{
    return !m_endsLines && !m_shape.positionMode && !m_pending.isEmpty();
}

// Builds three labelled lines, joined by carriage returns: the events per record, the current
// count, and the accumulated text decoded from GBK.
QString ReceiveDebugMessage(int eventsPerRecord, int counter, const QByteArray &accumulated)
{
    return QString::fromUtf8("多少次为一张话单：") + QString::number(eventsPerRecord) + QLatin1Char('\r')
           + QString::fromUtf8("第几次：") + QString::number(counter) + QLatin1Char('\r')
           + QString::fromUtf8("原始话单：") + fromGbk(accumulated);
}
