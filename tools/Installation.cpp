/*
 * Seeds a new database with the rows it needs before calls can be priced or posted, inside one
 * Transaction that is committed only after every step has run. Each row is looked up by its key
 * columns through insertIfMissing and written only when no match exists, so running it again adds
 * nothing. Each row added puts one readable line into the returned list. The Sys_System row
 * differs: it is checked by counting the whole table rather than by a key.
 */
#include "Installation.h"

#include "Rows.h"
#include "SqlQuery.h"
#include "Transaction.h"

#include <QVariantMap>

namespace {

// Inserts the row unless a row with the same key values exists.
bool insertIfMissing(const QSqlDatabase &db, const QString &table, const QVariantMap &key, const QVariantMap &values)
{
    // The label carries the table name, e.g. "adding the installation rows (Tel_DxGs)", and is
    // handed to insertRow with the insert.
    const QString op = QStringLiteral("adding the installation rows (%1)").arg(table);
    // Any count above zero means the key is taken. Nothing is written and nothing is compared, so
    // an existing row keeps its other columns as they are.
    if (countRows(db, table, key) > 0)
        return false;
    QVariantMap all = values;
    // QVariantMap::insert(map) overwrites entries with the same name, so a column given in both
    // key and values takes the key's value.
    all.insert(key);
    insertRow(db, table, all, op);
    return true;
}

// Builds the QString from explicit UTF-8 bytes, which the non-ASCII literals below depend on.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

QStringList addInstallationRows(const QSqlDatabase &db)
{
    // Empty when every row already existed.
    QStringList added;
    Transaction tx(db, QStringLiteral("adding the installation rows"));

    // The charging rule's key is GsId together with RuleName, so a rule under GsId 1 with another
    // name does not stop this one from being added.
    if (insertIfMissing(db, QStringLiteral("Tel_FeiLv"), {{QStringLiteral("GsId"), s("1")}, {QStringLiteral("RuleName"), s("缺省计费规则")}},
                        {{QStringLiteral("TelTouC"), 0},
                         {QStringLiteral("TelManner"), s("2")},
                         {QStringLiteral("TelCode"), QString()},
                         {QStringLiteral("Feil1"), 0.0},
                         {QStringLiteral("Times1"), 0},
                         {QStringLiteral("Feil2"), 0.0},
                         {QStringLiteral("Times2"), 0},
                         {QStringLiteral("isYouF"), s("n")},
                         {QStringLiteral("YouFBegTime"), QString()},
                         {QStringLiteral("YouFEndTime"), QString()},
                         {QStringLiteral("YouFType"), s("1")},
                         {QStringLiteral("Feil3"), 0.0},
                         {QStringLiteral("Times3"), 0},
                         {QStringLiteral("Feil4"), 0.0},
                         {QStringLiteral("Times4"), 0},
                         {QStringLiteral("FuWuFeil"), 0.0},
                         {QStringLiteral("FuWuFeiZuiD"), 0.0},
                         {QStringLiteral("FuJiaFei"), 0.0},
                         {QStringLiteral("TelMemo"), s("未匹配任何规则的通话")}}))
        added << s("default charging rule 缺省计费规则");

    if (insertIfMissing(db, QStringLiteral("Tel_DxGs"), {{QStringLiteral("GsID"), s("1")}}, {{QStringLiteral("GsNm"), s("中国电信")}}))
        added << s("carrier 1");

    if (insertIfMissing(db, QStringLiteral("CW_CwKm"), {{QStringLiteral("KeMuTreeID"), s("00000003")}}, {{QStringLiteral("KeMuName"), s("电话费")}}))
        added << s("finance subject 00000003");

    // This charge type points at KeMuTreeID 00000003, the finance subject added just above, within
    // the same transaction.
    if (insertIfMissing(db, QStringLiteral("KF_JiZhangType"), {{QStringLiteral("KeMuID"), s("TL")}},
                        {{QStringLiteral("KeMuName"), s("电话费")}, {QStringLiteral("KeMuTreeID"), s("00000003")}}))
        added << s("telephone charge type TL");

    if (insertIfMissing(db, QStringLiteral("HR_Corp"), {{QStringLiteral("HotelID"), s("0001")}},
                        {{QStringLiteral("HotelName"), s("本酒店")}, {QStringLiteral("HotelHpCode"), QString()}}))
        added << s("hotel record 0001");

    // Sys_System is checked for any row at all. A row under another HotelID also leaves it
    // untouched.
    SqlQuery sys(db, QStringLiteral("SELECT COUNT(*) FROM Sys_System"), QStringLiteral("adding the installation rows (Sys_System)"));
    sys.exec();
    // Inserts only when the count query yields its row and that count is 0.
    if (sys.nextOnly() && sys.value(0).toInt() == 0) {
        insertIfMissing(db, QStringLiteral("Sys_System"), {{QStringLiteral("HotelID"), s("0001")}},
                        {{QStringLiteral("HotelName"), s("本酒店")}, {QStringLiteral("MokuanID"), s("KF")}, {QStringLiteral("isEncryptPwd"), s("n")}});
        added << s("system settings row");
    }

    if (insertIfMissing(db, QStringLiteral("CY_Config"), {{QStringLiteral("MokuanID"), s("KF")}},
                        {{QStringLiteral("DayStartTime"), s("06:00")}, {QStringLiteral("isWaiMaiTc"), s("n")}}))
        added << s("front-desk configuration row KF");

    // Nothing is committed until all seven steps have run.
    tx.commit();
    return added;
}
