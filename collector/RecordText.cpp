/*
 * Helpers that cut, trim and read call records by 1-based character positions, and build the texts
 * sent back for a record. AcknowledgementSequence chains Cut, TrimRecord and ReadRecordNumber, and
 * TcpAcknowledgement and SerialAnswer wrap its result. RecordCutError carries its QString message
 * through std::runtime_error.
 */
#include "RecordText.h"

#include "Gbk.h"

#include <limits>

QString Cut(QStringView text, qint64 p, qint64 n)
{
    if (n <= 0)
        return {};
    if (p < 1)
        p = 1;
    if (p > text.size())
        return {};
    // Example: text "ABCDE" with p 4 and n 5 leaves 5 - 3 = 2 characters, so the cut is "DE"; p 6
    // has already returned empty.
    const qint64 available = text.size() - (p - 1);
    return text.mid(p - 1, std::min(n, available)).toString();
}

QString TrimRecord(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin).toString();
}

std::optional<qint32> ReadRecordNumber(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    // Empty text, blanks only or a lone sign all end here with nothing.
    if (pos == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // One above the 32-bit maximum is let through so that "-2147483648" can be negated into
        // range; "2147483648" passes this check but is refused after the sign is applied.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return static_cast<qint32>(value);
}

QString AcknowledgementSequence(QStringView record)
{
    const QString taken = TrimRecord(Cut(record, 9, 3));
    // Already trimmed, so a number here has no blanks before it.
    const auto number = ReadRecordNumber(taken);
    if (!number)
        return taken;
    // Widened to 64 bits before adding one; the result is padded to three digits, so "7" gives
    // "008".
    QString next = QString::number(qint64(*number) + 1);
    if (next.size() == 1)
        next.prepend(QStringLiteral("00"));
    else if (next.size() == 2)
        next.prepend(QLatin1Char('0'));
    return next;
}

QByteArray TcpAcknowledgement(const QString &sequence)
{
    return toGbk(QStringLiteral("R1010013") + sequence + QStringLiteral("01"));
}

QString SerialAnswer(const QString &sequence, bool posted)
{
    return QStringLiteral("R0010013") + sequence + (posted ? QStringLiteral("01") : QStringLiteral("02"));
}

QString TestLineText(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

RecordCutError::RecordCutError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString RecordCutError::message() const
{
    return QString::fromStdString(what());
}
