#pragma once

// The folio side of posting, as the posting tests look at it: the telephone items of a stay,
// and the context of a call typed in at the front desk. For tests that link the rating library.

#include "Posting.h"
#include "db/SqlQuery.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <utility>

// (Price, XiaoFeiE) of every telephone item of a stay, in the order they were made.
inline QList<std::pair<double, double>> TelephoneItems(const QSqlDatabase &db, const QString &ktsn)
{
    SqlQuery q(db, QStringLiteral("SELECT Price, XiaoFeiE FROM KF_OPenItem WHERE KTSN = :k ORDER BY OpenItemID"),
               QStringLiteral("listing the telephone items"));
    q.bind(QStringLiteral(":k"), ktsn).exec();
    QList<std::pair<double, double>> items;
    while (q.next())
        items.append({q.toDouble(QStringLiteral("Price")), q.toDouble(QStringLiteral("XiaoFeiE"))});
    return items;
}

// A call typed in by the cashier at workstation FRONT1 of hotel 0001, the day starting at 06:00.
inline ManualContext FrontDeskContext(const QSqlDatabase &db)
{
    ManualContext c;
    c.chargeType = ReadTelephoneChargeType(db);
    c.hotelID = QStringLiteral("0001");
    c.operatorName = QString::fromUtf8("前台收银");
    c.workstation = QStringLiteral("FRONT1");
    c.dayStartTime = QStringLiteral("06:00");
    return c;
}
