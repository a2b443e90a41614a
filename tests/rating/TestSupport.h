#pragma once

#include "Tariff.h"

#include <QString>

#include <ostream>

// Lets GoogleTest show texts readably in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A rule with only the fields that decide matching; everything else is 0 or empty.
inline TariffRule MatchRule(const QString &gsId, const QString &manner, qint32 touC, const QString &codes,
                            const QString &name = QString())
{
    TariffRule rule;
    rule.gsId = gsId;
    rule.telManner = manner;
    rule.telTouC = touC;
    rule.telCode = codes;
    rule.ruleName = name.isEmpty() ? gsId + u'/' + manner + u'/' + QString::number(touC) + u'/' + codes : name;
    return rule;
}

// The hotel's usual long-distance rule: carrier 1, every number beginning with 0; 0.60 for the
// first three minutes and 0.20 a minute after; from 22:00 to 07:00 the next morning 0.30 and
// 0.10; 10 % service fee, at least 0.50; 1.00 per call.
inline TariffRule LongDistanceRule()
{
    TariffRule rule = MatchRule(QStringLiteral("1"), QStringLiteral("2"), 1, QStringLiteral("0;"),
                                QStringLiteral("国内长途"));
    rule.times1 = 180;
    rule.feil1 = 0.60;
    rule.times2 = 60;
    rule.feil2 = 0.20;
    rule.isYouF = QStringLiteral("y");
    rule.youFBegTime = QStringLiteral("22:00:00");
    rule.youFEndTime = QStringLiteral("07:00:00");
    rule.youFType = QStringLiteral("2");
    rule.times3 = 180;
    rule.feil3 = 0.30;
    rule.times4 = 60;
    rule.feil4 = 0.10;
    rule.fuWuFeil = 10;
    rule.fuWuFeiZuiD = 0.50;
    rule.fuJiaFei = 1.00;
    return rule;
}

// Mondays from 21:00:00 to 23:59:59 the guest pays 80 % of the normal-rate charge.
inline DiscountRow MondayEveningDiscount()
{
    DiscountRow row;
    row.gsId = QStringLiteral("1");
    row.telType = QStringLiteral("2");
    row.zkWeek = QStringLiteral("2");
    row.begTime[0] = QStringLiteral("21:00:00");
    row.endTime[0] = QStringLiteral("23:59:59");
    row.zkl[0] = 0.80;
    return row;
}
