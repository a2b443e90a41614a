#pragma once

#include "CivilTime.h"
#include "Tariff.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// The two programs that rate calls. They read the start and the duration differently.
enum class RatingPath {
    Collection,   // Gathren: every call the PBX reports
    ManualEntry,  // Tollvane: a call entered or corrected by an operator
};

struct CallToRate
{
    QString extension;
    QString number;     // as reported; rules see it trimmed
    QString start;      // "yyyy-mm-dd hh:nn:ss"
    qint32 duration = 0;
};

struct RatedCall
{
    QString ruleName;   // empty when not even the default rule exists
    double normal = 0;
    double offPeak = 0;
    double discount = 0;
    double serviceFee = 0;
    double surcharge = 0;
    double total = 0;
};

// A call that cannot be rated: a start that is no date and time, an off-peak window time that is
// no time of day, a duration text that is no number, or a failing tariff read.
class RatingError : public std::runtime_error
{
public:
    explicit RatingError(const QString &message);
    QString message() const;
};

// The start of a call and the texts the discount table is searched with.
struct CallStart
{
    CivilDateTime moment;
    QString date;      // "yyyy-mm-dd"
    QString time;      // "hh:nn:ss"
    int weekday = 1;   // 1 = Sunday ... 7 = Saturday
};

// Reads the start text. Collection path: parts may have one digit (fixed-column records are
// assembled that way). Manual entry: exactly "yyyy-mm-dd hh:nn:ss". Throws RatingError.
CallStart ReadCallStart(QStringView start, RatingPath path);

// Collection path: the duration field read as far as its leading digits go (an optional sign
// first), 0 when it has none, held at the 32-bit limits.
qint32 DurationFromRecordText(QStringView text);
// Manual entry: a whole number (blanks around allowed) or RatingError.
qint32 DurationFromEntryText(QStringView text);

// Charge of a stretch of `seconds` at one rate: the first period in full (also for a stretch
// of 0 seconds), then every started further period.
double ChargePeriods(qint64 seconds, qint32 firstLength, double firstCharge, qint32 furtherLength,
                     double furtherCharge);

// Prices one call with the rule chosen for it (nullptr when there is none, not even the default
// rule: every amount is 0 and the rule name empty) and the discount row found for its start
// (nullptr when there is none). Throws RatingError for a window time that is no time of day.
RatedCall PriceCall(const CallStart &start, qint32 duration, const TariffRule *rule,
                    const DiscountRow *discount);

// Rates one call on tariff tables already read: the rules to try in matching order (carrier,
// matching kind, prefix length descending), the default rule if the table holds one, and the
// discount row found for the call's start if any.
RatedCall RateWithRules(const CallToRate &call, RatingPath path, const QList<TariffRule> &orderedRules,
                        const std::optional<TariffRule> &defaultRule,
                        const std::optional<DiscountRow> &discount);
