#include "ReceiveFraming.h"

#include "Gbk.h"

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
    m_accumulated += piece;
    ++m_counter;
    Step step;
    step.counter = m_counter;
    step.accumulated = m_accumulated;
    if (m_counter >= m_eventsPerRecord) {
        const QByteArray record = TrimRecordBytes(m_accumulated);
        if (record.isEmpty())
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
}

QString ReceiveDebugMessage(int eventsPerRecord, int counter, const QByteArray &accumulated)
{
    return QString::fromUtf8("多少次为一张话单：") + QString::number(eventsPerRecord) + QLatin1Char('\r')
           + QString::fromUtf8("第几次：") + QString::number(counter) + QLatin1Char('\r')
           + QString::fromUtf8("原始话单：") + fromGbk(accumulated);
}
