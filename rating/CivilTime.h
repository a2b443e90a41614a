#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A wall-clock moment on the proleptic Gregorian calendar, without time zone or daylight saving:
// the PBX and the operators write local civil time, and rating compares and subtracts those
// moments as they are written. Seconds count from 1970-01-01 00:00:00 of that calendar.
class CivilDateTime
{
public:
    CivilDateTime() = default;
    // The parts must form a valid date and time of day (see IsValidCivilDateTime).
    CivilDateTime(int year, int month, int day, int hour, int minute, int second);

    static CivilDateTime fromSeconds(qint64 secondsSinceEpoch);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }

    qint64 dayNumber() const;          // days since 1970-01-01
    qint64 secondsSinceEpoch() const;  // dayNumber() * 86400 + seconds of the day
    int secondOfDay() const;
    int weekday() const;               // 1 = Sunday ... 7 = Saturday

    QString dateText() const;          // "yyyy-mm-dd"
    QString timeText() const;          // "hh:nn:ss"
    QString text() const;              // "yyyy-mm-dd hh:nn:ss"

    friend bool operator==(const CivilDateTime &, const CivilDateTime &) = default;

private:
    int m_year = 1970;
    int m_month = 1;
    int m_day = 1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
};

enum class DateTimeForm {
    Exact,  // exactly "yyyy-mm-dd hh:nn:ss": two digits for every part but the four-digit year
    Loose,  // also one-digit month, day, hour, minute and second, as fixed-column records assemble them
};

bool IsValidCivilDateTime(int year, int month, int day, int hour, int minute, int second);
qint64 DaysFromCivil(int year, int month, int day);

// Reads "yyyy-mm-dd hh:nn:ss" (years 1 to 9999, one blank between date and time). The reading
// depends on no locale and no time zone. Loose form also ignores blanks and control characters
// around the text. Returns nothing when the text is no valid date and time.
std::optional<CivilDateTime> ParseCivilDateTime(QStringView text, DateTimeForm form);

// Reads a time of day "hh:nn:ss" or "hh:nn" (one or two digits per part, blanks around ignored)
// into seconds after midnight. Returns nothing when the text is no valid time of day.
std::optional<int> ParseTimeOfDay(QStringView text);
