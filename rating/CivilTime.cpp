/*
 * Date and time arithmetic on the proleptic Gregorian calendar, with no time zone. Day numbers
 * count from 1970-01-01 as day 0. CivilDateTime stores the six fields, and fromSeconds and
 * secondsSinceEpoch convert between the fields and a second count. The parsers accept "YYYY-MM-DD
 * HH:MM:SS" strictly, or with trimming and one-digit fields in loose form, and the text methods
 * write the same zero-padded form back.
 */
#include "CivilTime.h"

namespace {

bool IsLeapYear(int year)
{
    // For example, 1900 is not a leap year and 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12. IsValidCivilDateTime checks the month before calling this, relying on
    // the && short-circuit.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

qint64 FloorDiv(qint64 a, qint64 b)
{
    // Rounds towards minus infinity. For example, -7 / 2 truncates to -3, the remainder is
    // non-zero and the signs differ, so the result is -4.
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

bool IsBlankOrControl(QChar c)
{
    // Covers the space and every C0 control character; Unicode spaces above U+0020 stay.
    return c.unicode() <= 32;
}

QStringView TrimmedOfControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Reads a run of between minDigits and maxDigits ASCII digits at pos, advancing pos.
std::optional<int> ReadNumber(QStringView text, qsizetype &pos, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        ++digits;
        ++pos;
    }
    if (digits < minDigits)
        return std::nullopt;
    // A further digit would make the part longer than its field.
    if (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9')
        return std::nullopt;
    return value;
}

bool Expect(QStringView text, qsizetype &pos, char16_t c)
{
    if (pos >= text.size() || text[pos].unicode() != c)
        return false;
    ++pos;
    return true;
}

void PutDigits(QChar *out, int value, int width)
{
    // Fills from the right, so the leading positions get zeros: 7 at width 2 becomes "07".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
}

} // namespace

bool IsValidCivilDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The second must be below 60, so a leap second is rejected.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
        && day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60
        && second >= 0 && second < 60;
}

qint64 DaysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil: exact for the whole proleptic Gregorian calendar.
    const qint64 y = static_cast<qint64>(year) - (month <= 2 ? 1 : 0);
    const qint64 era = FloorDiv(y, 400);
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01: y is 1969, era is 4, yearOfEra is 369 and dayOfYear is 306, so dayOfEra is
    // 135080. Adding 584388 gives 719468, which the subtraction brings to 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDateTime::CivilDateTime(int year, int month, int day, int hour, int minute, int second)
    : m_year(year)
    , m_month(month)
    , m_day(day)
    , m_hour(hour)
    , m_minute(minute)
    , m_second(second)
{
}

CivilDateTime CivilDateTime::fromSeconds(qint64 secondsSinceEpoch)
{
    // Floor division keeps times before 1970 correct. For example, -1 gives day -1 and second
    // 86399, which is 1969-12-31 23:59:59.
    const qint64 days = FloorDiv(secondsSinceEpoch, 86400);
    const qint64 secondOfDay = secondsSinceEpoch - days * 86400;
    const qint64 z = days + 719468;
    const qint64 era = FloorDiv(z, 146097);
    const qint64 dayOfEra = z - era * 146097;
    // This removes the leap days within the 400-year era, so the quotient is the year of the era,
    // counted from March.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // The month is computed from March, so months 10 and 11 become January and February of the
    // next year, as the year line adds.
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return CivilDateTime(year, month, day, static_cast<int>(secondOfDay / 3600),
                         static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
}

qint64 CivilDateTime::dayNumber() const
{
    return DaysFromCivil(m_year, m_month, m_day);
}

qint64 CivilDateTime::secondsSinceEpoch() const
{
    return dayNumber() * 86400 + secondOfDay();
}

int CivilDateTime::secondOfDay() const
{
    return m_hour * 3600 + m_minute * 60 + m_second;
}

int CivilDateTime::weekday() const
{
    // 1970-01-01 was a Thursday, weekday 5.
    const qint64 days = dayNumber();
    // Sunday gives 1. For example, 1970-01-04 is day 3, and (3 + 4) % 7 gives 0, so its weekday is
    // 1. The second mod keeps dates before 1970 non-negative.
    const qint64 sundayBased = ((days + 4) % 7 + 7) % 7;
    return static_cast<int>(sundayBased) + 1;
}

QString CivilDateTime::dateText() const
{
    // The string is prefilled with '-', so positions 4 and 7 keep the separators and only the
    // digit positions are overwritten.
    QString out(10, u'-');
    PutDigits(out.data(), m_year, 4);
    PutDigits(out.data() + 5, m_month, 2);
    PutDigits(out.data() + 8, m_day, 2);
    return out;
}

QString CivilDateTime::timeText() const
{
    // Prefilled with ':', so positions 2 and 5 stay separators.
    QString out(8, u':');
    PutDigits(out.data(), m_hour, 2);
    PutDigits(out.data() + 3, m_minute, 2);
    PutDigits(out.data() + 6, m_second, 2);
    return out;
}

QString CivilDateTime::text() const
{
    return dateText() + u' ' + timeText();
}

std::optional<CivilDateTime> ParseCivilDateTime(QStringView text, DateTimeForm form)
{
    const bool loose = form == DateTimeForm::Loose;
    if (loose)
        text = TrimmedOfControls(text);
    // Strict form needs two digits for every field after the year; loose form also takes "
    // 2024-3-5 8:07:09\n".
    const int shortest = loose ? 1 : 2;
    qsizetype pos = 0;
    const auto year = ReadNumber(text, pos, 4, 4);
    if (!year || !Expect(text, pos, u'-'))
        return std::nullopt;
    const auto month = ReadNumber(text, pos, shortest, 2);
    if (!month || !Expect(text, pos, u'-'))
        return std::nullopt;
    const auto day = ReadNumber(text, pos, shortest, 2);
    if (!day || !Expect(text, pos, u' '))
        return std::nullopt;
    const auto hour = ReadNumber(text, pos, shortest, 2);
    if (!hour || !Expect(text, pos, u':'))
        return std::nullopt;
    const auto minute = ReadNumber(text, pos, shortest, 2);
    if (!minute || !Expect(text, pos, u':'))
        return std::nullopt;
    const auto second = ReadNumber(text, pos, shortest, 2);
    // Nothing may follow the seconds, so a trailing ".000" or zone is rejected.
    if (!second || pos != text.size())
        return std::nullopt;
    if (!IsValidCivilDateTime(*year, *month, *day, *hour, *minute, *second))
        return std::nullopt;
    return CivilDateTime(*year, *month, *day, *hour, *minute, *second);
}

std::optional<int> ParseTimeOfDay(QStringView text)
{
    text = TrimmedOfControls(text);
    qsizetype pos = 0;
    const auto hour = ReadNumber(text, pos, 1, 2);
    if (!hour || !Expect(text, pos, u':'))
        return std::nullopt;
    const auto minute = ReadNumber(text, pos, 1, 2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    // The seconds are optional, but a ':' must lead them and nothing may follow. For example,
    // "8:5" gives 8*3600 + 5*60 = 29100.
    if (pos < text.size()) {
        if (!Expect(text, pos, u':'))
            return std::nullopt;
        const auto s = ReadNumber(text, pos, 1, 2);
        if (!s || pos != text.size())
            return std::nullopt;
        second = *s;
    }
    // Range checks come after the parse, so "24:00" and "23:60" fail here rather than in
    // ReadNumber.
    if (*hour > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    return *hour * 3600 + *minute * 60 + second;
}
