/*
 * Test helpers that write tariff rules and discounts into Tel_FeiLv and Tel_ZkFeiLv through
 * insertRow, and run ad hoc SQL with positionally bound values. Each helper passes a short
 * description of its step to insertRow or SqlQuery.
 */
#pragma once

#include "Tariff.h"

#include "Rows.h"
#include "SqlQuery.h"

#include <QDate>
#include <QSqlDatabase>
#include <QVariantMap>

inline void StoreRule(const QSqlDatabase &db, const TariffRule &r)
{
    /* Turns a UTF-16 literal into a QString; used for every column name below. */
    const auto k = [](const char16_t *name) { return QString::fromUtf16(name); };
    /* Each TariffRule field goes to the column of the same spelling, one to one; a field added to
       TariffRule is stored only if it is also added here. */
    insertRow(db, k(u"Tel_FeiLv"),
              QVariantMap{{k(u"GsId"), r.gsId},           {k(u"RuleName"), r.ruleName},
                          {k(u"TelTouC"), r.telTouC},     {k(u"TelManner"), r.telManner},
                          {k(u"TelCode"), r.telCode},     {k(u"Feil1"), r.feil1},
                          {k(u"Times1"), r.times1},       {k(u"Feil2"), r.feil2},
                          {k(u"Times2"), r.times2},       {k(u"isYouF"), r.isYouF},
                          {k(u"YouFBegTime"), r.youFBegTime}, {k(u"YouFEndTime"), r.youFEndTime},
                          {k(u"YouFType"), r.youFType},   {k(u"Feil3"), r.feil3},
                          {k(u"Times3"), r.times3},       {k(u"Feil4"), r.feil4},
                          {k(u"Times4"), r.times4},       {k(u"FuWuFeil"), r.fuWuFeil},
                          {k(u"FuWuFeiZuiD"), r.fuWuFeiZuiD}, {k(u"FuJiaFei"), r.fuJiaFei}},
              k(u"storing a tariff rule"));
}

inline void StoreDiscount(const QSqlDatabase &db, const DiscountRow &row)
{
    const auto k = [](const char16_t *name) { return QString::fromUtf16(name); };
    QVariantMap values{{k(u"GsId"), row.gsId}, {k(u"TelType"), row.telType}, {k(u"ZkWeek"), row.zkWeek}};
    /* ZkDate is set only when the discount has a date, parsed as ISO yyyy-MM-dd; otherwise the
       column is left out of the insert. */
    if (!row.zkDate.isEmpty())
        values.insert(k(u"ZkDate"), QDate::fromString(row.zkDate, Qt::ISODate));
    /* The four discount windows live in numbered columns: array index i fills BegTime, EndTime and
       Zkl with suffix i + 1, so index 0 becomes BegTime1, EndTime1 and Zkl1. */
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        values.insert(k(u"BegTime") + n, row.begTime[i]);
        values.insert(k(u"EndTime") + n, row.endTime[i]);
        values.insert(k(u"Zkl") + n, row.zkl[i]);
    }
    insertRow(db, k(u"Tel_ZkFeiLv"), values, k(u"storing a discount"));
}

inline void Exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    SqlQuery q(db, sql, QStringLiteral("changing the test tariff"));
    /* Values are added in list order, so they must match the order of the placeholders in sql. */
    for (const QVariant &v : values)
        q.add(v);
    q.exec();
}
