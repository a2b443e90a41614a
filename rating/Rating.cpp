/*
 * Turns a call's start text, duration and tariff rule into amounts. RateWithRules parses the
 * start, takes the first rule in orderedRules that matches the number, or else the default rule,
 * and passes both to PriceCall. PriceCall splits the duration between the normal rate and the
 * rule's off-peak window, takes any discount off the normal part, then adds the service fee and
 * the surcharge. Bad input is reported as RatingError.
 */
#include "Rating.h"

#include <algorithm>
#include <limits>

RatingError::RatingError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString RatingError::message() const
{
    return QString::fromStdString(what());
}

CallStart ReadCallStart(QStringView start, RatingPath path)
{
    // The collection path allows one-digit parts; manual entry needs the exact form.
    const DateTimeForm form = path == RatingPath::Collection ? DateTimeForm::Loose : DateTimeForm::Exact;
    const auto moment = ParseCivilDateTime(start, form);
    if (!moment) {
        throw RatingError(QStringLiteral("Call start \"%1\" is not a valid date and time (yyyy-mm-dd hh:nn:ss)")
                              .arg(start));
    }
    CallStart result;
    result.moment = *moment;
    result.date = moment->dateText();
    result.time = moment->timeText();
    result.weekday = moment->weekday();
    return result;
}

qint32 DurationFromRecordText(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text[pos].unicode() <= 32)
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    qint64 value = 0;
    // The limit is the 32-bit maximum plus one, so that "-99999999999" ends as -2147483648 while
    // "99999999999" ends as 2147483647. Capping inside the loop keeps any long digit string from
    // overflowing qint64.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        value = std::min<qint64>(value * 10 + (text[pos].unicode() - u'0'), limit);
        ++pos;
    }
    if (negative)
        return static_cast<qint32>(std::max<qint64>(-value, std::numeric_limits<qint32>::min()));
    return static_cast<qint32>(std::min<qint64>(value, std::numeric_limits<qint32>::max()));
}

qint32 DurationFromEntryText(QStringView text)
{
    bool ok = false;
    // Trimmed text only: "12s", an empty text or a value beyond int all fail.
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok)
        throw RatingError(QStringLiteral("Call duration \"%1\" is not a whole number of seconds").arg(text));
    return value;
}

double ChargePeriods(qint64 seconds, qint32 firstLength, double firstCharge, qint32 furtherLength,
                     double furtherCharge)
{
    // Example: first period 60 s at 0.5, further periods 30 s at 0.2, 100 s gives 40 s beyond, 2
    // started periods, 0.5 + 0.4 = 0.9. A zero or negative stretch pays 0.5.
    if (seconds <= firstLength)
        return firstCharge;
    // Without a further-period length the stretch pays its first period only.
    if (furtherLength <= 0)
        return firstCharge;
    const qint64 beyond = seconds - firstLength;
    // Ceiling division: every started further period is charged in full.
    const qint64 periods = beyond / furtherLength + (beyond % furtherLength != 0 ? 1 : 0);
    return firstCharge + static_cast<double>(periods) * furtherCharge;
}

namespace {

int WindowTime(const TariffRule &rule, const QString &text, const char16_t *what)
{
    const auto seconds = ParseTimeOfDay(text);
    if (!seconds) {
        throw RatingError(QStringLiteral("%1 \"%2\" of tariff rule \"%3\" is not a valid time of day (hh:nn:ss)")
                              .arg(QStringView(what), text, rule.ruleName));
    }
    return *seconds;
}

struct PeriodCharges
{
    double normal = 0;
    double offPeak = 0;
};

double NormalRate(const TariffRule &rule, qint64 seconds)
{
    return ChargePeriods(seconds, rule.times1, rule.feil1, rule.times2, rule.feil2);
}

double OffPeakRate(const TariffRule &rule, qint64 seconds)
{
    return ChargePeriods(seconds, rule.times3, rule.feil3, rule.times4, rule.feil4);
}

PeriodCharges ChargeByWindow(const CallStart &start, qint32 duration, const TariffRule &rule)
{
    PeriodCharges charges;
    if (!rule.hasOffPeakWindow()) {
        charges.normal = NormalRate(rule, duration);
        return charges;
    }

    // The window is dated from the start's own calendar date, in civil seconds, so that neither
    // a daylight-saving change nor the machine's time zone can move it.
    const int begin = WindowTime(rule, rule.youFBegTime, u"Off-peak start time");
    const int end = WindowTime(rule, rule.youFEndTime, u"Off-peak end time");
    const qint64 midnight = start.moment.dayNumber() * 86400;
    const qint64 s = start.moment.secondsSinceEpoch();
    const qint64 e = s + duration;
    const qint64 b = midnight + begin;
    // When the window does not end on the same day its end falls on the next day: 22:00 to 06:00
    // gives z = midnight + 86400 + 21600.
    const qint64 z = midnight + (rule.windowEndsSameDay() ? 0 : 86400) + end;

    if (s >= b && e <= z) {
        charges.offPeak = OffPeakRate(rule, duration);
        return charges;
    }
    // A call wholly outside the window, or an empty window (z <= b), pays the normal rate for its
    // whole duration.
    if (e <= b || s >= z || z <= b) {
        charges.normal = NormalRate(rule, duration);
        return charges;
    }
    // The call crosses a bound of the window: each part pays its own first period.
    if (s < b)
        charges.normal += NormalRate(rule, b - s);
    const qint64 inside = std::min(e, z) - std::max(s, b);
    if (inside > 0)
        charges.offPeak = OffPeakRate(rule, inside);
    if (e > z)
        charges.normal += NormalRate(rule, e - z);
    return charges;
}

double DiscountOf(const CallStart &start, const DiscountRow *row, double normal)
{
    if (!row)
        return 0;
    // Window bounds are compared as texts, both ends included; an empty end contains no time.
    for (std::size_t i = 0; i < row->begTime.size(); ++i) {
        // The first window containing the start wins; zkl is the share kept, so zkl 0.8 discounts
        // 0.2 of the normal amount only.
        if (row->begTime[i] <= start.time && row->endTime[i] >= start.time)
            return (1 - row->zkl[i]) * normal;
    }
    return 0;
}

} // namespace

RatedCall PriceCall(const CallStart &start, qint32 duration, const TariffRule *rule, const DiscountRow *discount)
{
    static const TariffRule noRule;
    // A missing rule is priced as a default-constructed TariffRule, so the steps below need no
    // null checks.
    const TariffRule &r = rule ? *rule : noRule;

    RatedCall rated;
    rated.ruleName = r.ruleName;
    const PeriodCharges charges = ChargeByWindow(start, duration, r);
    rated.normal = charges.normal;
    rated.offPeak = charges.offPeak;
    rated.discount = DiscountOf(start, discount, rated.normal);
    // The service fee is a percentage of the normal amount only, raised to the minimum. Example:
    // normal 2.00 at 10 gives 0.20, but 0.50 when the minimum is 0.50.
    if (r.fuWuFeil > 0) {
        rated.serviceFee = rated.normal * r.fuWuFeil / 100;
        if (rated.serviceFee < r.fuWuFeiZuiD)
            rated.serviceFee = r.fuWuFeiZuiD;
    }
    rated.surcharge = r.fuJiaFei;
    // The total is not rounded here.
    rated.total = rated.normal + rated.offPeak - rated.discount + rated.serviceFee + rated.surcharge;
    return rated;
}

RatedCall RateWithRules(const CallToRate &call, RatingPath path, const QList<TariffRule> &orderedRules,
                        const std::optional<TariffRule> &defaultRule, const std::optional<DiscountRow> &discount)
{
    const CallStart start = ReadCallStart(call.start, path);
    const qsizetype found = FindRuleByScan(orderedRules, call.number);
    // FindRuleByScan returns a negative index when no rule matches; the default rule is then used,
    // and without one the call is priced with no rule.
    const TariffRule *rule = found >= 0 ? &orderedRules[found] : (defaultRule ? &*defaultRule : nullptr);
    return PriceCall(start, call.duration, rule, discount ? &*discount : nullptr);
}
