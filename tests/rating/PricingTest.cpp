/*
 * Checks the call-rating functions against fixed calls whose charges are worked out by hand. Most
 * tests go through RateOn, which reads the start for the chosen path, picks the day's discount row
 * and hands one rule list to RateWithRules. Others call ChargePeriods, FindDiscountRow and the two
 * duration readers directly. Parameter tables cover the rate card's example, the off-peak window
 * bounds, period rounding and discount windows. Plain tests cover the service fee, the default
 * rule and the errors reported as RatingError.
 */
#include "Rating.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Tolerance for every amount comparison. It is far below a cent, so sums must agree to nearly full
// double precision, not merely round to the same cent.
constexpr double kCent = 1e-9;

// Each call returns a new value, so a test can change its copy of the shared rule or row without
// affecting another test.
TariffRule LongDistance()
{
    return LongDistanceRule();
}

DiscountRow MondayEvening()
{
    return MondayEveningDiscount();
}

// The tables below fill these fields by position in this order.
struct Expected
{
    double normal, offPeak, discount, serviceFee, surcharge, total;
};

// Checks the six amounts one by one, so a failure names the amount that differs.
void ExpectAmounts(const RatedCall &rated, const Expected &e)
{
    EXPECT_NEAR(rated.normal, e.normal, kCent);
    EXPECT_NEAR(rated.offPeak, e.offPeak, kCent);
    EXPECT_NEAR(rated.discount, e.discount, kCent);
    EXPECT_NEAR(rated.serviceFee, e.serviceFee, kCent);
    EXPECT_NEAR(rated.surcharge, e.surcharge, kCent);
    EXPECT_NEAR(rated.total, e.total, kCent);
}

// Rates one call without a database, with no default rule, so a call that fits none of the rules
// gets the empty, all-zero result. The discount row is looked up here from the same start text.
// The default number is priced by the long-distance rule, as the rule-name check in
// RateCardExample confirms.
RatedCall RateOn(const QList<TariffRule> &rules, const QList<DiscountRow> &discounts, const QString &start,
                 qint32 duration, RatingPath path = RatingPath::Collection,
                 const QString &number = QStringLiteral("01012345678"))
{
    // The start is read with the path's own rules, so the date and weekday used for the discount
    // lookup come from the same reading as the rated call.
    const CallStart callStart = ReadCallStart(start, path);
    // Null when no row fits the day. Otherwise the row is copied into a temporary optional rather
    // than passed as a pointer into the caller's list.
    const DiscountRow *row = FindDiscountRow(discounts, callStart.date, callStart.weekday);
    return RateWithRules(CallToRate{QStringLiteral("8201"), number, start, duration}, path, rules, std::nullopt,
                         row ? std::optional<DiscountRow>(*row) : std::nullopt);
}

// ---- The three calls of the rate card's example, on both paths ----

struct ExampleCall
{
    const char16_t *start;
    qint32 duration;
    Expected expected;
};

// Each example runs on both reading paths. The starts are written in full yyyy-mm-dd hh:nn:ss
// form, so the amounts must not depend on the path.
class RateCardExample : public testing::TestWithParam<std::tuple<ExampleCall, RatingPath>>
{
};

TEST_P(RateCardExample, MatchesTheRateCard)
{
    const auto &[call, path] = GetParam();
    const RatedCall rated = RateOn({LongDistance()}, {MondayEvening()}, QString::fromUtf16(call.start),
                                   call.duration, path);
    EXPECT_EQ(rated.ruleName, QStringLiteral("国内长途"));
    ExpectAmounts(rated, call.expected);
}

// Traced for the first call on Monday 2024-05-06. The 600 s at normal rate cost 0.60 for the first
// 180 s plus 7 further 60 s periods at 0.20, giving 2.00. The 400 s off-peak cost 0.30 plus
// ceil(220/60) = 4 periods at 0.10, giving 0.70. Twenty per cent of 2.00 is 0.40 off. The total is
// 2.00 + 0.70 − 0.40 + 0.50 + 1.00 = 3.80. The second call is 0.30 + 42 × 0.10 = 4.50 off-peak.
INSTANTIATE_TEST_SUITE_P(
    MondayAndTuesday, RateCardExample,
    testing::Combine(
        testing::Values(
            // 600 s before the window, 400 s inside; Monday discount on the normal part only.
            ExampleCall{u"2024-05-06 21:50:00", 1000, {2.00, 0.70, 0.40, 0.50, 1.00, 3.80}},
            // Wholly inside a window that ends the next morning.
            ExampleCall{u"2024-05-06 23:30:00", 2700, {0.00, 4.50, 0.00, 0.50, 1.00, 6.00}},
            // Tuesday's window begins at 22:00: early morning is normal rate; no Tuesday row.
            ExampleCall{u"2024-05-07 06:50:00", 1200, {4.00, 0.00, 0.00, 0.50, 1.00, 5.50}}),
        testing::Values(RatingPath::Collection, RatingPath::ManualEntry)));

// ---- Period charging and the off-peak window ----

struct WindowCase
{
    // Label printed by PrintTo, so a failing case is named in the test output.
    const char *what;
    const char16_t *begin;
    const char16_t *end;
    // Here "1" gives a window inside one day, while "2", "3" and empty give one that ends the next
    // day.
    const char16_t *type;
    // "n" and empty mean no window; any other text, even "Y", turns the window on.
    const char16_t *isYouF;
    const char16_t *start;
    qint32 duration;
    double normal;
    double offPeak;
};

// gtest finds this overload by argument lookup; without it the parameter would be printed as raw
// bytes.
void PrintTo(const WindowCase &c, std::ostream *os)
{
    *os << c.what;
}

class OffPeakWindow : public testing::TestWithParam<WindowCase>
{
};

// Only the window fields of the long-distance rule change. The expected amounts show its prices:
// normal periods cost 0.60 for the first 180 s and 0.20 per further 60 s, and off-peak periods
// cost 0.30 and 0.10.
TEST_P(OffPeakWindow, SplitsTheCallAtTheWindowBounds)
{
    const WindowCase &c = GetParam();
    TariffRule rule = LongDistance();
    rule.youFBegTime = QString::fromUtf16(c.begin);
    rule.youFEndTime = QString::fromUtf16(c.end);
    rule.youFType = QString::fromUtf16(c.type);
    rule.isYouF = QString::fromUtf16(c.isYouF);
    // Zeroing fuWuFeil and fuJiaFei leaves the two period charges as the whole total, which the
    // last check relies on.
    rule.fuWuFeil = 0;
    rule.fuJiaFei = 0;
    // With no discount rows, only the split between the two rates is tested.
    const RatedCall rated = RateOn({rule}, {}, QString::fromUtf16(c.start), c.duration);
    EXPECT_NEAR(rated.normal, c.normal, kCent);
    EXPECT_NEAR(rated.offPeak, c.offPeak, kCent);
    EXPECT_NEAR(rated.total, c.normal + c.offPeak, kCent);
}

// In the 21:59:59 case, 1 s at normal rate still pays the 0.60 first period and 1 s off-peak pays
// 0.30. A 300 s call at 01:00 is normal rate: 0.60 + 2 × 0.20 = 1.00. In the three-part case, 60 s
// before noon and 60 s after 13:00 each pay 0.60, and the hour between pays 0.30 + 57 × 0.10 =
// 6.00. The clock-change call is 60 s + 10800 s + 60 s.
INSTANTIATE_TEST_SUITE_P(
    Calls, OffPeakWindow,
    testing::Values(
        WindowCase{"0 s pays the first period", u"22:00:00", u"07:00:00", u"2", u"y", u"2024-05-06 12:00:00", 0,
                   0.60, 0},
        WindowCase{"0 s at the window start pays the off-peak first period", u"22:00:00", u"07:00:00", u"2", u"y",
                   u"2024-05-06 22:00:00", 0, 0, 0.30},
        WindowCase{"exactly the first period", u"22:00:00", u"07:00:00", u"2", u"y", u"2024-05-06 12:00:00", 180,
                   0.60, 0},
        WindowCase{"one second more starts a further period", u"22:00:00", u"07:00:00", u"2", u"y",
                   u"2024-05-06 12:00:00", 181, 0.80, 0},
        WindowCase{"a full further period", u"22:00:00", u"07:00:00", u"2", u"y", u"2024-05-06 12:00:00", 240, 0.80,
                   0},
        WindowCase{"ends exactly at the window start", u"22:00:00", u"07:00:00", u"2", u"y",
                   u"2024-05-06 21:57:00", 180, 0.60, 0},
        WindowCase{"starts exactly at the window start", u"22:00:00", u"07:00:00", u"2", u"y",
                   u"2024-05-06 22:00:00", 600, 0, 1.00},
        WindowCase{"one second before and one inside", u"22:00:00", u"07:00:00", u"2", u"y",
                   u"2024-05-06 21:59:59", 2, 0.60, 0.30},
        WindowCase{"after midnight is compared with the evening's window", u"22:00:00", u"07:00:00", u"2", u"y",
                   u"2024-05-07 01:00:00", 300, 1.00, 0},
        WindowCase{"empty window type ends the next day", u"22:00:00", u"07:00:00", u"", u"y",
                   u"2024-05-06 23:30:00", 2700, 0, 4.50},
        WindowCase{"other window type ends the next day", u"22:00:00", u"07:00:00", u"3", u"y",
                   u"2024-05-06 23:30:00", 2700, 0, 4.50},
        WindowCase{"same-day window: starts inside and ends after", u"12:00:00", u"13:00:00", u"1", u"y",
                   u"2024-05-06 12:59:00", 120, 0.60, 0.30},
        WindowCase{"same-day window: ends exactly at the window end", u"12:00:00", u"13:00:00", u"1", u"y",
                   u"2024-05-06 12:30:00", 1800, 0, 3.00},
        WindowCase{"same-day window: three parts, each with its first period", u"12:00:00", u"13:00:00", u"1",
                   u"y", u"2024-05-06 11:59:00", 3720, 1.20, 6.00},
        WindowCase{"same-day window: starts exactly at the window end", u"12:00:00", u"13:00:00", u"1", u"y",
                   u"2024-05-06 13:00:00", 60, 0.60, 0},
        WindowCase{"same-day window that ends before it begins is empty", u"22:00:00", u"07:00:00", u"1", u"y",
                   u"2024-05-06 22:30:00", 600, 2.00, 0},
        WindowCase{"window times with one-digit parts", u"9:0:0", u"10:0", u"1", u"y", u"2024-05-06 09:30:00", 60, 0,
                   0.30},
        WindowCase{"no window: \"n\"", u"22:00:00", u"07:00:00", u"2", u"n", u"2024-05-06 23:30:00", 2700, 9.00, 0},
        WindowCase{"no window: empty flag", u"22:00:00", u"07:00:00", u"2", u"", u"2024-05-06 23:30:00", 2700, 9.00,
                   0},
        WindowCase{"a flag other than \"n\" has a window", u"22:00:00", u"07:00:00", u"2", u"Y",
                   u"2024-05-06 23:30:00", 2700, 0, 4.50},
        WindowCase{"no window: a bad window time is not read", u"bad", u"", u"2", u"n", u"2024-05-06 23:30:00", 60,
                   0.60, 0},
        // Europe's spring change falls in this window: the civil hours are counted as written.
        WindowCase{"a clock change does not move the window", u"01:00:00", u"04:00:00", u"1", u"y",
                   u"2024-03-31 00:59:00", 10920, 0.60 + 0.60, 0.30 + 177 * 0.10}));

struct PeriodCase
{
    qint64 seconds;
    // Zero or negative is allowed; the first charge is still made once.
    qint32 firstLength;
    // Zero or negative means no further period is ever charged.
    qint32 furtherLength;
    double expected;  // first charge 0.60, further charge 0.20
};

class PeriodCharging : public testing::TestWithParam<PeriodCase>
{
};

TEST_P(PeriodCharging, ChargesEveryStartedPeriod)
{
    const PeriodCase &c = GetParam();
    // Prices and lengths are passed directly, so the rounding is tested apart from any rule.
    EXPECT_NEAR(ChargePeriods(c.seconds, c.firstLength, 0.60, c.furtherLength, 0.20), c.expected, kCent);
}

// Every started period counts: 301 s with a 180 s first period costs 0.60 + ceil(121/60) = 3 ×
// 0.20 = 1.20. In the last case the rest after the first period is 2147483647 + 2147483648 =
// 4294967295 s, which is more than 32 bits hold. Split into 2147483647 s periods, that rest starts
// 3 of them.
INSTANTIATE_TEST_SUITE_P(
    Stretches, PeriodCharging,
    testing::Values(PeriodCase{0, 180, 60, 0.60}, PeriodCase{180, 180, 60, 0.60}, PeriodCase{181, 180, 60, 0.80},
                    PeriodCase{300, 180, 60, 1.00}, PeriodCase{301, 180, 60, 1.20}, PeriodCase{1, 0, 60, 0.80},
                    PeriodCase{61, 0, 60, 1.00},
                    // Without a further-period length only the first period is charged.
                    PeriodCase{600, 180, 0, 0.60}, PeriodCase{600, 180, -5, 0.60},
                    // Long calls and extreme lengths stay exact in 64-bit arithmetic.
                    PeriodCase{2147483647, 0, 1, 0.60 + 2147483647.0 * 0.20},
                    PeriodCase{2147483647, -2147483647 - 1, 2147483647, 0.60 + 3 * 0.20}));

// ---- Discount ----

struct DiscountCase
{
    // Label printed by PrintTo for a failing case.
    const char *what;
    const char16_t *start;
    double discount;  // of a normal-rate charge of 10.00
};

void PrintTo(const DiscountCase &c, std::ostream *os)
{
    *os << c.what;
}

class DiscountWindows : public testing::TestWithParam<DiscountCase>
{
};

TEST_P(DiscountWindows, FirstWindowContainingTheStartTimeText)
{
    const DiscountCase &c = GetParam();
    TariffRule flat = MatchRule(QStringLiteral("1"), QStringLiteral("2"), 1, QStringLiteral("0;"));
    // A one-hour first period at 10.00 makes each 60 s call cost exactly 10.00. The expected
    // discount is therefore (1 − rate) × 10.00: 5.00 for 0.5, 2.00 for 0.8 and 1.00 for 0.9.
    flat.times1 = 3600;
    flat.feil1 = 10.00;
    DiscountRow row;
    // Weekday 2 is Monday 2024-05-06 in the numbering these tests use.
    row.zkWeek = QStringLiteral("2");
    // The four windows are checked in order. 12:00:00 is both the end of the first window and the
    // start of the second, and the first wins. The empty start of the third sorts before every
    // time, so 07:59:59 falls in it. The empty end of the fourth means 21:00:00 falls in no
    // window.
    row.begTime = {QStringLiteral("08:00:00"), QStringLiteral("12:00:00"), QString(), QStringLiteral("20:00:00")};
    row.endTime = {QStringLiteral("12:00:00"), QStringLiteral("18:00:00"), QStringLiteral("20:00:00"), QString()};
    row.zkl = {0.5, 0.8, 0.9, 0.0};
    DiscountRow textual;
    // A row for Wednesday 2024-05-08 only. Its bounds are compared as text, so "10:00:00" sorts
    // before "9:00:00" and a 10:00 call gets no discount.
    textual.zkDate = QStringLiteral("2024-05-08");
    textual.begTime[0] = QStringLiteral("9:00:00");
    textual.endTime[0] = QStringLiteral("17:00:00");
    textual.zkl[0] = 0.5;
    DiscountRow free;
    // Weekday 5 is Thursday 2024-05-09. The rate is left unset, and the last case expects the
    // whole 10.00 to be taken off.
    free.zkWeek = QStringLiteral("5");
    free.begTime[0] = QStringLiteral("00:00:00");
    free.endTime[0] = QStringLiteral("23:59:59");
    const RatedCall rated = RateOn({flat}, {row, textual, free}, QString::fromUtf16(c.start), 60);
    EXPECT_NEAR(rated.normal, 10.00, kCent);
    EXPECT_NEAR(rated.discount, c.discount, kCent);
    EXPECT_NEAR(rated.total, 10.00 - c.discount, kCent);
}

INSTANTIATE_TEST_SUITE_P(
    StartTimes, DiscountWindows,
    testing::Values(DiscountCase{"window start included", u"2024-05-06 08:00:00", 5.00},
                    DiscountCase{"window end included, earlier window wins", u"2024-05-06 12:00:00", 5.00},
                    DiscountCase{"second window", u"2024-05-06 12:00:01", 2.00},
                    DiscountCase{"empty start lies before every time", u"2024-05-06 07:59:59", 1.00},
                    DiscountCase{"empty end contains no time", u"2024-05-06 21:00:00", 0.00},
                    DiscountCase{"no row for the day", u"2024-05-07 10:00:00", 0.00},
                    DiscountCase{"bounds are texts: \"9:00:00\" sorts after \"10:00:00\"", u"2024-05-08 10:00:00",
                                 0.00},
                    DiscountCase{"a null rate takes the whole charge off", u"2024-05-09 10:00:00", 10.00}));

TEST(Discount, OffPeakChargeIsNeverDiscounted)
{
    DiscountRow allDay;
    allDay.zkWeek = QStringLiteral("2");
    allDay.begTime[0] = QStringLiteral("00:00:00");
    allDay.endTime[0] = QStringLiteral("23:59:59");
    allDay.zkl[0] = 0.0;
    // A rate of 0.0 over the whole day takes off the full normal charge of 2.00, while the 0.70
    // off-peak part stays: 2.00 + 0.70 − 2.00 + 0.50 + 1.00 = 2.20.
    const RatedCall rated = RateOn({LongDistance()}, {allDay}, QStringLiteral("2024-05-06 21:50:00"), 1000);
    EXPECT_NEAR(rated.discount, rated.normal, kCent);
    // The service fee is taken from the normal-rate charge before the discount.
    ExpectAmounts(rated, {2.00, 0.70, 2.00, 0.50, 1.00, 2.20});
}

TEST(Discount, FirstRowFoundForTheDayIsUsed)
{
    DiscountRow byWeekday;
    byWeekday.zkWeek = QStringLiteral("2");
    byWeekday.zkl[0] = 0.5;
    DiscountRow byDate;
    byDate.zkDate = QStringLiteral("2024-05-06");
    byDate.zkl[0] = 0.8;
    DiscountRow otherDay;
    otherDay.zkDate = QStringLiteral("2024-05-07");
    otherDay.zkWeek = QStringLiteral("3");

    // FindDiscountRow walks the list in order and returns the address of the first row whose date
    // or weekday fits, whichever field matched. otherDay fits neither and is passed over.
    const QList<DiscountRow> weekdayFirst = {otherDay, byWeekday, byDate};
    const QList<DiscountRow> dateFirst = {otherDay, byDate, byWeekday};
    EXPECT_EQ(FindDiscountRow(weekdayFirst, u"2024-05-06", 2), &weekdayFirst[1]);
    EXPECT_EQ(FindDiscountRow(dateFirst, u"2024-05-06", 2), &dateFirst[1]);
    EXPECT_EQ(FindDiscountRow(dateFirst, u"2024-05-08", 4), nullptr);
}

// ---- Service fee, default rule ----

TEST(ServiceFee, OnlyWithAPositiveRate)
{
    struct Case
    {
        double rate, minimum;
        const char16_t *start;
        qint32 duration;
        bool mondayDiscount;
        double expected;
    };
    // 1200 s at normal rate cost 4.00. In the 21:30 case, the 1800 s before 22:00 cost 0.60 + 27 ×
    // 0.20 = 6.00. The fee is the rate's percentage of that normal charge, raised to the minimum
    // when lower. It is nothing at all when the rate is zero or negative.
    const Case cases[] = {
        {0, 2.00, u"2024-05-07 12:00:00", 1200, false, 0},          // no rate: the minimum is ignored
        {-5, 2.00, u"2024-05-07 12:00:00", 1200, false, 0},
        {5, 0.50, u"2024-05-06 23:30:00", 2700, false, 0.50},       // all off-peak: the minimum alone
        {10, 0.10, u"2024-05-07 12:00:00", 1200, false, 0.40},      // 10 % of 4.00, above the minimum
        {10, 0.00, u"2024-05-07 12:00:00", 1200, false, 0.40},
        // 30 minutes before 22:00 (6.00) and 30 after (3.00 off-peak): 10 % of the normal part only.
        {10, 0.10, u"2024-05-07 21:30:00", 3600, false, 0.60},
        // Monday evening, 4.00 less 20 %: 10 % of the charge before the discount, not of 3.20.
        {10, 0.10, u"2024-05-06 21:00:00", 1200, true, 0.40},
    };
    for (const Case &c : cases) {
        TariffRule rule = LongDistance();
        // fuWuFeil acts as a percentage and fuWuFeiZuiD as the lowest fee charged when that
        // percentage is positive.
        rule.fuWuFeil = c.rate;
        rule.fuWuFeiZuiD = c.minimum;
        QList<DiscountRow> discounts;
        if (c.mondayDiscount)
            discounts.append(MondayEvening());
        const RatedCall rated = RateOn({rule}, discounts, QString::fromUtf16(c.start), c.duration);
        EXPECT_NEAR(rated.serviceFee, c.expected, kCent) << c.rate << " " << c.minimum << " " << QString::fromUtf16(c.start).toStdString();
        // The 1.00 is the rule's surcharge, as in the rate card example.
        EXPECT_NEAR(rated.total, rated.normal + rated.offPeak - rated.discount + c.expected + 1.00, kCent);
    }
}

TEST(DefaultRule, PricesUnmatchedCalls)
{
    // The fallback prices a number the long-distance rule does not take. 150 s cost 1.50 for the
    // first 60 s plus ceil(90/60) = 2 × 1.00, giving 3.50. With no fee, surcharge or discount set,
    // that is also the total.
    TariffRule fallback = MatchRule(QStringLiteral("1"), QStringLiteral("2"), 0, QString(), DefaultRuleName());
    fallback.times1 = 60;
    fallback.feil1 = 1.50;
    fallback.times2 = 60;
    fallback.feil2 = 1.00;
    const CallToRate call{QStringLiteral("8201"), QStringLiteral("13800138000"), QStringLiteral("2024-05-06 10:00:00"),
                          150};
    const RatedCall rated = RateWithRules(call, RatingPath::Collection, {LongDistance()}, fallback, std::nullopt);
    EXPECT_EQ(rated.ruleName, DefaultRuleName());
    ExpectAmounts(rated, {3.50, 0, 0, 0, 0, 3.50});
}

TEST(DefaultRule, MissingDefaultRuleRatesWithZeros)
{
    DiscountRow allDay;
    allDay.zkWeek = QStringLiteral("2");
    allDay.begTime[0] = QStringLiteral("00:00:00");
    allDay.endTime[0] = QStringLiteral("23:59:59");
    allDay.zkl[0] = 0.5;
    const CallToRate call{QStringLiteral("8201"), QStringLiteral("13800138000"), QStringLiteral("2024-05-06 10:00:00"),
                          150};
    // Without a default rule, the unmatched call gets an empty rule name and all zeros; the 50 %
    // row has no charge to reduce.
    const RatedCall rated = RateWithRules(call, RatingPath::ManualEntry, {LongDistance()}, std::nullopt, allDay);
    EXPECT_TRUE(rated.ruleName.isEmpty());
    ExpectAmounts(rated, {0, 0, 0, 0, 0, 0});
}

// ---- Failures ----

TEST(RatingFailures, ReportWhatCouldNotBeRead)
{
    struct Case
    {
        const char16_t *start;
        RatingPath path;
        const char16_t *begin;
        const char16_t *end;
        const char16_t *mentioned;  // nullptr = the call is rated
    };
    // The start must be a real date on both paths, and ManualEntry also refuses the one-digit
    // parts that Collection reads. Window bounds are read even though the 10:00 call never reaches
    // the window. The message names the bad text, the missing field or, for text that is no time
    // at all, the rule.
    const Case cases[] = {
        {u"2024-13-01 10:00:00", RatingPath::Collection, u"22:00:00", u"07:00:00", u"2024-13-01 10:00:00"},
        {u"2024-5-6 9:5:0", RatingPath::ManualEntry, u"22:00:00", u"07:00:00", u"2024-5-6 9:5:0"},
        {u"2024-5-6 9:5:0", RatingPath::Collection, u"22:00:00", u"07:00:00", nullptr},
        {u"", RatingPath::Collection, u"22:00:00", u"07:00:00", u"valid date and time"},
        {u"2024-05-06 10:00:00", RatingPath::Collection, u"25:00:00", u"07:00:00", u"25:00:00"},
        {u"2024-05-06 10:00:00", RatingPath::ManualEntry, u"22:00:00", u"", u"Off-peak end time"},
        {u"2024-05-06 10:00:00", RatingPath::Collection, u"晚上十点", u"07:00:00", u"国内长途"},
    };
    for (const Case &c : cases) {
        TariffRule rule = LongDistance();
        rule.youFBegTime = QString::fromUtf16(c.begin);
        rule.youFEndTime = QString::fromUtf16(c.end);
        const CallToRate call{QStringLiteral("8201"), QStringLiteral("01012345678"), QString::fromUtf16(c.start), 60};
        if (!c.mentioned) {
            EXPECT_NO_THROW(RateWithRules(call, c.path, {rule}, std::nullopt, std::nullopt));
            continue;
        }
        // A RatingError is caught and its message checked; any other exception leaves the test
        // body, and gtest reports it as a failure.
        try {
            RateWithRules(call, c.path, {rule}, std::nullopt, std::nullopt);
            ADD_FAILURE() << "rated " << call.start.toStdString();
        } catch (const RatingError &error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf16(c.mentioned))) << error.what();
        }
    }
}

TEST(RatingFailures, BadWindowOfAnotherRuleDoesNotMatter)
{
    TariffRule broken = MatchRule(QStringLiteral("1"), QStringLiteral("2"), 3, QStringLiteral("020;"));
    broken.isYouF = QStringLiteral("y");
    broken.youFBegTime = QStringLiteral("xx");
    const CallToRate call{QStringLiteral("8201"), QStringLiteral("01012345678"), QStringLiteral("2024-05-06 10:00:00"),
                          60};
    // The test expects no error, so an unreadable window matters only for the rule that prices the
    // call, even when another rule is listed first.
    EXPECT_NO_THROW(RateWithRules(call, RatingPath::Collection, {broken, LongDistance()}, std::nullopt, std::nullopt));
}

// ---- Durations as the two programs read them ----

TEST(Durations, RecordFieldCountsItsLeadingDigits)
{
    // Leading spaces and a sign are taken, and digits stop at the first non-digit. No digits gives
    // 0, so "00:02:41" reads as 0. Values beyond 32 bits clamp to the qint32 limits.
    const std::pair<const char16_t *, qint32> cases[] = {
        {u"161", 161},    {u"161s", 161},  {u"abc", 0},          {u"", 0},          {u" 42", 42},
        {u"-5", -5},      {u"+7", 7},      {u"00:02:41", 0},     {u"0161", 161},
        {u"99999999999", 2147483647},      {u"-99999999999", -2147483647 - 1},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DurationFromRecordText(text), expected) << QString::fromUtf16(text).toStdString();
}

// Entered text may have spaces only around the number. Inner spaces, letters, fractions, empty
// text or a value outside qint32 throw RatingError.
TEST(Durations, EnteredDurationMustBeAWholeNumber)
{
    EXPECT_EQ(DurationFromEntryText(u" 161 "), 161);
    EXPECT_EQ(DurationFromEntryText(u"0"), 0);
    for (const char16_t *bad : {u"16 1", u"abc", u"1.5", u"", u"99999999999"})
        EXPECT_THROW(DurationFromEntryText(bad), RatingError) << QString::fromUtf16(bad).toStdString();
}

} // namespace
