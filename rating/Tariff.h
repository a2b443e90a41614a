#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// Name of the rule that prices every call no other rule covers.
QString DefaultRuleName();

// One row of Tel_FeiLv as rating reads it: period lengths as 32-bit integers, amounts as doubles,
// null texts as empty texts and null numbers as 0.
struct TariffRule
{
    QString gsId;
    QString ruleName;
    qint32 telTouC = 0;       // prefix length compared with the codes
    QString telManner;        // "1" = whole number; anything else = prefix
    QString telCode;          // code list, see SplitCodeList
    double feil1 = 0;         // normal rate: first period charge
    qint32 times1 = 0;        //              first period length
    double feil2 = 0;         //              further period charge
    qint32 times2 = 0;        //              further period length
    QString isYouF;           // "y" = the rule has an off-peak window; "n" or empty = none
    QString youFBegTime;      // "hh:nn:ss"
    QString youFEndTime;      // "hh:nn:ss"
    QString youFType;         // "1" = window ends the same day; anything else = the next day
    double feil3 = 0;         // off-peak rate: first period charge
    qint32 times3 = 0;
    double feil4 = 0;         //                further period charge
    qint32 times4 = 0;
    double fuWuFeil = 0;      // service fee, percent of the normal-rate charge
    double fuWuFeiZuiD = 0;   // service fee minimum
    double fuJiaFei = 0;      // surcharge per call

    bool matchesWholeNumber() const { return telManner == u"1"; }
    bool hasOffPeakWindow() const { return !isYouF.isEmpty() && isYouF != u"n"; }
    bool windowEndsSameDay() const { return youFType == u"1"; }
};

// One row of Tel_ZkFeiLv. zkDate is "yyyy-mm-dd" (empty when null).
struct DiscountRow
{
    QString gsId;
    QString telType;
    QString zkWeek;
    QString zkDate;
    std::array<QString, 4> begTime;
    std::array<QString, 4> endTime;
    std::array<double, 4> zkl{};
};

// The dialled number as the rules see it: blanks and control characters cut off at both ends.
QStringView TrimmedNumber(QStringView number);

// Walks a code list item by item. The tariff dialog stores a list as "0755;0756;", so a list
// ends with an empty item; a blank separates codes as a semicolon does, and an item in double
// quotes may hold anything, a doubled quote standing for one.
class CodeListReader
{
public:
    explicit CodeListReader(QStringView text);

    // Moves to the next item; the view stays valid until the next call or until the reader or
    // the text goes away.
    bool next(QStringView &item);

private:
    void skipBlanks();

    QStringView m_text;
    qsizetype m_pos = 0;
    bool m_pendingEmpty = false;
    QString m_unquoted;
};

QStringList SplitCodeList(QStringView text);

// Whether the rule covers the (already trimmed) dialled number.
bool RuleMatches(const TariffRule &rule, QStringView trimmedNumber);

// The first rule of the ordered list that covers the number, or -1.
qsizetype FindRuleByScan(const QList<TariffRule> &orderedRules, QStringView number);

// The first discount row for a date "yyyy-mm-dd" or a weekday (1 = Sunday), or nullptr.
const DiscountRow *FindDiscountRow(const QList<DiscountRow> &rows, QStringView date, int weekday);
