/*
 * Checks the civil date-time layer: ParseCivilDateTime in its exact and loose forms,
 * ParseTimeOfDay, and CivilDateTime's day numbers, weekdays and seconds. Table-driven suites pass
 * each text through a parser and compare the normalized text() or the second count; nullptr or -1
 * marks a text that must be refused. Calendar tests first check fixed anchor dates. They then
 * round-trip random seconds across years 1 to 9999 through fromSeconds, text() and the exact
 * parser. The last test sets a zone whose clocks change and a non-C locale, reads call starts,
 * restores both, and only then checks that the results are purely civil.
 */
#include "CivilTime.h"
#include "Rating.h"
#include "TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

// One input text with the normalized text each form must give, so a single row states the exact
// and the loose verdict side by side.
struct ParseCase
{
    const char16_t *text;
    const char16_t *exact;  // reading in the exact form, nullptr = rejected
    const char16_t *loose;  // reading in the loose form, nullptr = rejected
};

// gtest looks up this overload to name a failing parameter, so a failure shows the bracketed text
// rather than the raw pointer values.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << '[' << QString::fromUtf16(c.text).toStdString() << ']';
}

class DateTimeParsing : public testing::TestWithParam<ParseCase>
{
};

TEST_P(DateTimeParsing, ReadsOnlyValidDateTimes)
{
    // The same text goes through both forms, so each row checks that the loose form accepts at
    // least what the exact form accepts and normalizes it the same way.
    const ParseCase &c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    const auto exact = ParseCivilDateTime(text, DateTimeForm::Exact);
    const auto loose = ParseCivilDateTime(text, DateTimeForm::Loose);
    if (c.exact) {
        // ASSERT stops the test before the dereference on the next line when the parse failed.
        ASSERT_TRUE(exact.has_value()) << text.toStdString();
        EXPECT_EQ(exact->text(), QString::fromUtf16(c.exact));
    } else {
        EXPECT_FALSE(exact.has_value()) << text.toStdString();
    }
    if (c.loose) {
        ASSERT_TRUE(loose.has_value()) << text.toStdString();
        EXPECT_EQ(loose->text(), QString::fromUtf16(c.loose));
    } else {
        EXPECT_FALSE(loose.has_value()) << text.toStdString();
    }
}

// The exact form takes only zero-padded "yyyy-MM-dd hh:mm:ss". The loose form also takes unpadded
// fields and surrounding blanks or CR, and pads them in text(): "2024-5-6 9:5:0" becomes
// "2024-05-06 09:05:00". Both forms refuse impossible dates and times. 1900-02-29 fails because a
// century is a leap year only when divisible by 400, while 2000-02-29 passes. Both also refuse
// year 0000, field widths other than 4-2-2, a T or a doubled space as separator, trailing text,
// full-width digits and the empty string.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateTimeParsing,
    testing::Values(
        ParseCase{u"2024-05-06 21:50:00", u"2024-05-06 21:50:00", u"2024-05-06 21:50:00"},
        ParseCase{u"2024-5-6 9:5:0", nullptr, u"2024-05-06 09:05:00"},
        ParseCase{u"2024-05-14 9:30:05", nullptr, u"2024-05-14 09:30:05"},
        ParseCase{u" 2024-05-06 21:50:00\r", nullptr, u"2024-05-06 21:50:00"},
        ParseCase{u"2024-02-29 23:59:59", u"2024-02-29 23:59:59", u"2024-02-29 23:59:59"},
        ParseCase{u"2000-02-29 00:00:00", u"2000-02-29 00:00:00", u"2000-02-29 00:00:00"},
        ParseCase{u"1900-02-29 00:00:00", nullptr, nullptr},
        ParseCase{u"2023-02-29 00:00:00", nullptr, nullptr},
        ParseCase{u"2024-04-31 10:00:00", nullptr, nullptr},
        ParseCase{u"2024-13-01 10:00:00", nullptr, nullptr},
        ParseCase{u"2024-00-10 10:00:00", nullptr, nullptr},
        ParseCase{u"2024-05-00 10:00:00", nullptr, nullptr},
        ParseCase{u"2024-05-06 24:00:00", nullptr, nullptr},
        ParseCase{u"2024-05-06 23:60:00", nullptr, nullptr},
        ParseCase{u"2024-05-06 23:59:60", nullptr, nullptr},
        ParseCase{u"0000-01-01 00:00:00", nullptr, nullptr},
        ParseCase{u"24-05-06 21:50:00", nullptr, nullptr},
        ParseCase{u"2024-005-06 21:50:00", nullptr, nullptr},
        ParseCase{u"2024-05-06 21:50", nullptr, nullptr},
        ParseCase{u"2024-05-06", nullptr, nullptr},
        ParseCase{u"2024-05-06T21:50:00", nullptr, nullptr},
        ParseCase{u"2024-05-06  21:50:00", nullptr, nullptr},
        ParseCase{u"2024/05/06 21:50:00", nullptr, nullptr},
        ParseCase{u"2024-05-06 21:50:00x", nullptr, nullptr},
        ParseCase{u"２０２４-05-06 21:50:00", nullptr, nullptr},
        ParseCase{u"--- ::", nullptr, nullptr},
        ParseCase{u"", nullptr, nullptr}));

// A time text and its seconds since midnight, with -1 meaning the parser must return no value.
struct TimeCase
{
    const char16_t *text;
    int seconds;  // -1 = rejected
};

void PrintTo(const TimeCase &c, std::ostream *os)
{
    *os << '[' << QString::fromUtf16(c.text).toStdString() << ']';
}

class TimeOfDayParsing : public testing::TestWithParam<TimeCase>
{
};

TEST_P(TimeOfDayParsing, ReadsOnlyValidTimes)
{
    const TimeCase &c = GetParam();
    // The result is an optional count of seconds from midnight, so 00:00:00 gives 0, not an empty
    // result.
    const auto seconds = ParseTimeOfDay(QString::fromUtf16(c.text));
    if (c.seconds < 0) {
        EXPECT_FALSE(seconds.has_value()) << QString::fromUtf16(c.text).toStdString();
    } else {
        ASSERT_TRUE(seconds.has_value()) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(*seconds, c.seconds);
    }
}

// Seconds are h*3600 + m*60 + s: 22:00:00 is 79200 and 7:0:5 is 25200 + 5 = 25205. A missing
// seconds field counts as zero, so 22:30 is 79200 + 1800 = 81000. Hour 24, minute 60, second 60, a
// fourth field, a trailing colon, no colons, empty text and non-digit text are all refused.
INSTANTIATE_TEST_SUITE_P(Texts, TimeOfDayParsing,
                         testing::Values(TimeCase{u"22:00:00", 79200}, TimeCase{u"07:00:00", 25200},
                                         TimeCase{u"7:0:5", 25205}, TimeCase{u"23:59:59", 86399},
                                         TimeCase{u"00:00:00", 0}, TimeCase{u" 22:00:00 ", 79200},
                                         TimeCase{u"22:30", 81000}, TimeCase{u"24:00:00", -1},
                                         TimeCase{u"22:60:00", -1}, TimeCase{u"22:00:60", -1},
                                         TimeCase{u"22:00:00:00", -1}, TimeCase{u"220000", -1},
                                         TimeCase{u"22:00:", -1}, TimeCase{u"", -1},
                                         TimeCase{u"晚上", -1}));

// Weekdays are numbered from Sunday = 1 to Saturday = 7, and the day number counts days from
// 1970-01-01 = 0.
TEST(CivilCalendar, WeekdaysRunFromSundayToSaturday)
{
    struct Day
    {
        int y, m, d;
        qint64 dayNumber;
        int weekday;
    };
    // Example: 1970-01-01 was a Thursday, so it has day 0 and weekday 5, and the day before has
    // day -1 and weekday 4. 2024-05-06 is day 19849 and a Monday (2); adding 5 days gives Saturday
    // (7). The table covers the full range from 0001-01-01 at -719162 to 9999-12-31 at 2932896.
    // Each moment is taken at noon, so the time of day does not affect the day number.
    const Day days[] = {
        {2024, 5, 6, 19849, 2},  {2024, 5, 5, 19848, 1},     {2024, 5, 11, 19854, 7},
        {1970, 1, 1, 0, 5},      {1969, 12, 31, -1, 4},      {2000, 2, 29, 11016, 3},
        {1600, 1, 1, -135140, 7}, {1, 1, 1, -719162, 2},     {9999, 12, 31, 2932896, 6},
    };
    for (const Day &day : days) {
        const CivilDateTime moment(day.y, day.m, day.d, 12, 0, 0);
        EXPECT_EQ(moment.dayNumber(), day.dayNumber) << moment.text().toStdString();
        EXPECT_EQ(moment.weekday(), day.weekday) << moment.text().toStdString();
    }
}

TEST(CivilCalendar, SecondsRoundTripOverTheWholeCalendar)
{
    // A fixed seed makes the 20000 sampled seconds the same on every run, so a failure can be
    // reproduced.
    std::mt19937_64 random(20240506);
    // first is -719162 days times 86400 seconds, so the distribution spans every second the type's
    // year range allows.
    const qint64 first = CivilDateTime(1, 1, 1, 0, 0, 0).secondsSinceEpoch();
    const qint64 last = CivilDateTime(9999, 12, 31, 23, 59, 59).secondsSinceEpoch();
    std::uniform_int_distribution<qint64> pick(first, last);
    for (int i = 0; i < 20000; ++i) {
        const qint64 seconds = pick(random);
        const CivilDateTime moment = CivilDateTime::fromSeconds(seconds);
        ASSERT_EQ(moment.secondsSinceEpoch(), seconds);
        const auto reread = ParseCivilDateTime(moment.text(), DateTimeForm::Exact);
        ASSERT_TRUE(reread.has_value()) << moment.text().toStdString();
        // Parsing text() again must give back an equal moment, which ties the printer and the
        // exact parser to the same format.
        ASSERT_EQ(*reread, moment);
        // Consecutive days differ by one weekday.
        const CivilDateTime nextDay = CivilDateTime::fromSeconds(seconds + 86400);
        // With Sunday = 1 to Saturday = 7, the next weekday is w % 7 + 1, so Saturday (7) wraps to
        // Sunday (1).
        ASSERT_EQ(nextDay.weekday(), moment.weekday() % 7 + 1);
    }
}

// The machine's zone and locale must not leak into call starts: a night on which the clocks
// change still has 24 civil hours, and texts keep ASCII digits.
TEST(CivilCalendar, IgnoresTimeZoneAndLocale)
{
    // The previous TZ is saved as raw bytes; a null array means TZ was unset and must be removed
    // again rather than set to an empty value.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C runtime reread TZ; without it the zone change would not reach the C time
    // functions.
    tzset();
    // An Arabic locale formats numbers with non-ASCII digits, so any locale-dependent formatting
    // would show up in the date and time texts.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));

    // The first pair spans the night the clocks go forward, the second the night they go back; the
    // two RatingPath values exercise both readers.
    const CallStart spring = ReadCallStart(u"2024-03-31 01:59:59", RatingPath::Collection);
    const CallStart afterSpring = ReadCallStart(u"2024-03-31 02:30:00", RatingPath::Collection);
    const CallStart autumn = ReadCallStart(u"2024-10-27 02:30:00", RatingPath::ManualEntry);
    const CallStart afterAutumn = ReadCallStart(u"2024-10-27 03:00:00", RatingPath::ManualEntry);

    // The zone and locale are put back before any check, so a failing expectation cannot leave
    // later tests running under Berlin time or the Arabic locale.
    QLocale::setDefault(QLocale::c());
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();

    // From 01:59:59 to 02:30:00 is 1 + 30*60 = 1801 civil seconds, even though in local time 02:30
    // does not exist that night.
    EXPECT_EQ(afterSpring.moment.secondsSinceEpoch() - spring.moment.secondsSinceEpoch(), 1801);
    // 02:30:00 to 03:00:00 is 1800 seconds, although 02:30 occurs twice in local time on that
    // date.
    EXPECT_EQ(afterAutumn.moment.secondsSinceEpoch() - autumn.moment.secondsSinceEpoch(), 1800);
    EXPECT_EQ(afterSpring.date, QStringLiteral("2024-03-31"));
    EXPECT_EQ(afterSpring.time, QStringLiteral("02:30:00"));
    // 2024-10-27 is a Sunday, which is 1 in this numbering.
    EXPECT_EQ(autumn.weekday, 1);
}

} // namespace
