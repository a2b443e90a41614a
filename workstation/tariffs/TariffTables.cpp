/*
 * Runs the SQL of the tariff screens over rules (Tel_FeiLv), discounts (Tel_ZkFeiLv) and carriers
 * (Tel_DxGs). Each repository holds a connection and the actor for its audit rows. Every change
 * opens a Transaction and snapshots the row before the change where one exists. It then runs the
 * statement, snapshots the row after, writes one audit row with both snapshots, and commits as its
 * last step. The column lists are kept once in ruleColumns and discountColumns. The add helpers
 * bind values in the same order, so the positional marks of INSERT and UPDATE line up with the
 * bound values.
 */
#include "TariffTables.h"

#include "db/Dialect.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QDate>
#include <QSqlField>

namespace {

// Binds the columns the rule dialog writes, in the order of kRuleColumns.
void addRuleValues(SqlQuery &q, const TariffRule &r)
{
    // The order here must match ruleColumns exactly because the statements use positional '?'; the
    // qint32 counts are widened to qlonglong before binding.
    q.add(r.gsId).add(r.ruleName).add(qlonglong(r.telTouC)).add(r.telManner).add(r.telCode);
    q.add(r.feil1).add(qlonglong(r.times1)).add(r.feil2).add(qlonglong(r.times2));
    q.add(r.isYouF).add(r.youFBegTime).add(r.youFEndTime).add(r.youFType);
    q.add(r.feil3).add(qlonglong(r.times3)).add(r.feil4).add(qlonglong(r.times4));
    q.add(r.fuWuFeil).add(r.fuWuFeiZuiD).add(r.fuJiaFei);
}

const QStringList &ruleColumns()
{
    // Used for both the INSERT column list and the UPDATE SET list; a new column goes here and
    // into addRuleValues at the same position.
    static const QStringList columns = {
        QStringLiteral("GsId"),     QStringLiteral("RuleName"), QStringLiteral("TelTouC"),     QStringLiteral("TelManner"),
        QStringLiteral("TelCode"),  QStringLiteral("Feil1"),    QStringLiteral("Times1"),      QStringLiteral("Feil2"),
        QStringLiteral("Times2"),   QStringLiteral("isYouF"),   QStringLiteral("YouFBegTime"), QStringLiteral("YouFEndTime"),
        QStringLiteral("YouFType"), QStringLiteral("Feil3"),    QStringLiteral("Times3"),      QStringLiteral("Feil4"),
        QStringLiteral("Times4"),   QStringLiteral("FuWuFeil"), QStringLiteral("FuWuFeiZuiD"), QStringLiteral("FuJiaFei"),
    };
    return columns;
}

QString placeholders(qsizetype count)
{
    // For example, a count of 3 gives "?, ?, ?", and 0 gives the empty text.
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

const QStringList &discountColumns()
{
    // Four fixed columns, then begin, end and rate for each of four periods, the same order
    // addDiscountValues binds in its loop.
    static const QStringList columns = {
        QStringLiteral("GsId"),     QStringLiteral("TelType"),  QStringLiteral("ZkWeek"),   QStringLiteral("ZkDate"),
        QStringLiteral("BegTime1"), QStringLiteral("EndTime1"), QStringLiteral("Zkl1"),     QStringLiteral("BegTime2"),
        QStringLiteral("EndTime2"), QStringLiteral("Zkl2"),     QStringLiteral("BegTime3"), QStringLiteral("EndTime3"),
        QStringLiteral("Zkl3"),     QStringLiteral("BegTime4"), QStringLiteral("EndTime4"), QStringLiteral("Zkl4"),
    };
    return columns;
}

void addDiscountValues(SqlQuery &q, const DiscountRow &row)
{
    q.add(row.gsId).add(row.telType).add(row.zkWeek);
    // No date is NULL: the empty text is no date to a date column.
    q.add(row.zkDate.isEmpty() ? QVariant(QMetaType::fromType<QDate>()) : QVariant(row.zkDate));
    // Binds begin, end and rate per period, matching the 12 period columns of discountColumns.
    for (std::size_t i = 0; i < 4; ++i)
        q.add(row.begTime[i]).add(row.endTime[i]).add(row.zkl[i]);
}

QString dateColumnText(const QVariant &value)
{
    // Drivers may return the date column as QDate, QDateTime or text; each form becomes
    // "yyyy-MM-dd", and a NULL becomes the empty text.
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // A text value keeps only its first 10 characters, so a timestamp text keeps its date part.
    return value.toString().left(10);
}

QList<QSqlRecord> allRows(SqlQuery &q)
{
    QList<QSqlRecord> rows;
    // Reads every row of the result, so the query is exhausted when this returns.
    while (q.next())
        rows.append(q.record());
    return rows;
}

QJsonObject ruleValues(const QSqlDatabase &db, const RuleKey &key, const QString &op)
{
    // Snapshot of one rule, selected by carrier and name, for an audit row; op names the operation
    // in error messages.
    return ReadRowValues(db, QStringLiteral("Tel_FeiLv"), QStringLiteral("GsId = :g AND RuleName = :r"),
                         {{QStringLiteral(":g"), key.gsId}, {QStringLiteral(":r"), key.ruleName}}, op);
}

QString ruleKeyText(const RuleKey &key)
{
    // The audit names a rule as carrier and name joined by '/', for example "3/Local".
    return key.gsId + QLatin1Char('/') + key.ruleName;
}

QJsonObject discountValues(const QSqlDatabase &db, qint64 id, const QString &op)
{
    return ReadRowValues(db, QStringLiteral("Tel_ZkFeiLv"), QStringLiteral("ZkFeiLvID = :id"), {{QStringLiteral(":id"), id}}, op);
}

QJsonObject carrierValues(const QSqlDatabase &db, const QString &gsId, const QString &op)
{
    return ReadRowValues(db, QStringLiteral("Tel_DxGs"), QStringLiteral("GsID = :id"), {{QStringLiteral(":id"), gsId}}, op);
}

} // namespace

RuleRepository::RuleRepository(const QSqlDatabase &db, AuditActor actor)
    : m_db(db)
    , m_actor(std::move(actor))
{
}

QList<QSqlRecord> RuleRepository::list() const
{
    // The left join keeps rules whose carrier row is missing, with GsNm NULL; TelTouC descending
    // puts longer prefixes first within a carrier and matching kind.
    SqlQuery q(m_db,
               QStringLiteral(" select a.*,b.GsNm from Tel_FeiLv a left join Tel_DxGs b on a.GsID = b.GsID "
                              " order by a.GsId,a.TelManner,a.TelTouC desc,a.RuleName "),
               QStringLiteral("reading the tariff rules"));
    q.exec();
    return allRows(q);
}

void RuleRepository::insert(const TariffRule &rule) const
{
    const QString op = QStringLiteral("adding the tariff rule");
    Transaction tx(m_db, op);
    SqlQuery q(m_db,
               QStringLiteral("INSERT INTO Tel_FeiLv (%1) VALUES (%2)")
                   .arg(ruleColumns().join(QStringLiteral(", ")), placeholders(ruleColumns().size())),
               op);
    addRuleValues(q, rule);
    q.exec();
    // The after-snapshot is read back inside the same transaction, so it shows what the table
    // stored, including columns this statement does not set.
    const RuleKey key{rule.gsId, rule.ruleName};
    WriteAudit(m_db, m_actor, {AuditKind::RuleSave, ruleKeyText(key), {}, ruleValues(m_db, key, op), {}, 0});
    tx.commit();
}

void RuleRepository::update(const RuleKey &key, const TariffRule &rule) const
{
    QStringList sets;
    for (const QString &column : ruleColumns())
        sets << column + QStringLiteral(" = ?");
    const QString op = QStringLiteral("saving the tariff rule");
    Transaction tx(m_db, op);
    // The before-snapshot uses the old key, while the after-snapshot below uses the rule's own
    // carrier and name, because an update may change either.
    const QJsonObject before = ruleValues(m_db, key, op);
    SqlQuery q(m_db, QStringLiteral("UPDATE Tel_FeiLv SET %1 WHERE GsId = ? AND RuleName = ?").arg(sets.join(QStringLiteral(", "))), op);
    addRuleValues(q, rule);
    // The key is bound after the 20 SET values, matching the two marks of the WHERE clause.
    q.add(key.gsId).add(key.ruleName).exec();
    WriteAudit(m_db, m_actor, {AuditKind::RuleSave, ruleKeyText(key), before, ruleValues(m_db, {rule.gsId, rule.ruleName}, op), {}, 0});
    tx.commit();
}

void RuleRepository::remove(const RuleKey &key) const
{
    const QString op = QStringLiteral("deleting the tariff rule");
    Transaction tx(m_db, op);
    // Read before the DELETE, since the row is gone afterwards.
    const QJsonObject before = ruleValues(m_db, key, op);
    SqlQuery q(m_db, QStringLiteral("DELETE FROM Tel_FeiLv WHERE GsId = ? AND RuleName = ?"), op);
    q.add(key.gsId).add(key.ruleName).exec();
    WriteAudit(m_db, m_actor, {AuditKind::RuleDelete, ruleKeyText(key), before, {}, {}, 0});
    tx.commit();
}

RuleDeletion DeleteRule(const QSqlDatabase &db, const RuleKey &key, const AuditActor &actor)
{
    // The default rule is refused by name alone, whatever its carrier; any other rule is deleted
    // through a RuleRepository made for this actor.
    if (key.ruleName == DefaultRuleName())
        return RuleDeletion::DefaultRuleProtected;
    RuleRepository(db, actor).remove(key);
    return RuleDeletion::Deleted;
}

DiscountRepository::DiscountRepository(const QSqlDatabase &db, AuditActor actor)
    : m_db(db)
    , m_actor(std::move(actor))
{
}

QList<QSqlRecord> DiscountRepository::list() const
{
    SqlQuery q(m_db, QStringLiteral("SELECT * FROM Tel_ZkFeiLv WHERE TelType = ? ORDER BY ZkFeiLvID"),
               QStringLiteral("reading the discounts"));
    // Only rows of kind "2", in ZkFeiLvID order.
    q.add(QStringLiteral("2")).exec();
    QList<QSqlRecord> rows;
    while (q.next()) {
        QSqlRecord r = q.record();
        const int date = r.indexOf(QStringLiteral("ZkDate"));
        if (date >= 0) {
            const QString text = dateColumnText(r.value(date));
            // The ZkDate field is swapped for a string field, so the grid shows "yyyy-MM-dd" or
            // the empty text instead of a driver's date value.
            r.replace(date, QSqlField(r.fieldName(date), QMetaType::fromType<QString>()));
            r.setValue(date, text);
        }
        // ZkWeekNm is computed here and exists only in the returned records, not in the table.
        QSqlField name(QStringLiteral("ZkWeekNm"), QMetaType::fromType<QString>());
        name.setValue(WeekdayName(r.value(QStringLiteral("ZkWeek")).toString()));
        r.append(name);
        rows.append(r);
    }
    return rows;
}

qint64 DiscountRepository::insert(const DiscountRow &row) const
{
    // The identity of the new row comes back from the statement itself.
    const QString sql = Dialect::insertReturning(dbTypeOf(m_db), QStringLiteral("Tel_ZkFeiLv"), discountColumns().join(QStringLiteral(", ")),
                                                 placeholders(discountColumns().size()), QStringLiteral("ZkFeiLvID"));
    const QString op = QStringLiteral("adding the discount");
    Transaction tx(m_db, op);
    qint64 id = 0;
    {
        // The query lives in its own block so it is finished and destroyed before the audit
        // statements run on the same connection.
        SqlQuery q(m_db, sql, op);
        addDiscountValues(q, row);
        q.exec();
        // The first result row holds the new id; with no row the id is 0, and any further rows are
        // drained.
        id = q.next() ? q.value(0).toLongLong() : 0;
        while (q.next()) {
        }
    }
    WriteAudit(m_db, m_actor, {AuditKind::DiscountSave, QString::number(id), {}, discountValues(m_db, id, op), {}, 0});
    tx.commit();
    return id;
}

void DiscountRepository::update(qint64 id, const DiscountRow &row) const
{
    QStringList sets;
    for (const QString &column : discountColumns())
        sets << column + QStringLiteral(" = ?");
    const QString op = QStringLiteral("saving the discount");
    Transaction tx(m_db, op);
    const QJsonObject before = discountValues(m_db, id, op);
    SqlQuery q(m_db, QStringLiteral("UPDATE Tel_ZkFeiLv SET %1 WHERE ZkFeiLvID = ?").arg(sets.join(QStringLiteral(", "))), op);
    addDiscountValues(q, row);
    // The id is bound after the 16 SET values.
    q.add(id).exec();
    WriteAudit(m_db, m_actor, {AuditKind::DiscountSave, QString::number(id), before, discountValues(m_db, id, op), {}, 0});
    tx.commit();
}

void DiscountRepository::remove(qint64 id) const
{
    const QString op = QStringLiteral("deleting the discount");
    Transaction tx(m_db, op);
    const QJsonObject before = discountValues(m_db, id, op);
    SqlQuery q(m_db, QStringLiteral("DELETE FROM Tel_ZkFeiLv WHERE ZkFeiLvID = ?"), op);
    q.add(id).exec();
    WriteAudit(m_db, m_actor, {AuditKind::DiscountDelete, QString::number(id), before, {}, {}, 0});
    tx.commit();
}

QString WeekdayName(const QString &zkWeek)
{
    static const char *const names[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    bool ok = false;
    const int n = zkWeek.toInt(&ok);
    // The size check refuses texts that toInt still reads as 1 to 7, such as "01" or "+1"; "1"
    // gives names[0].
    if (!ok || n < 1 || n > 7 || zkWeek.size() != 1)
        return QString();
    return QString::fromUtf8(names[n - 1]);
}

CarrierRepository::CarrierRepository(const QSqlDatabase &db, AuditActor actor)
    : m_db(db)
    , m_actor(std::move(actor))
{
}

QList<QSqlRecord> CarrierRepository::list() const
{
    SqlQuery q(m_db, QStringLiteral("select * From Tel_DxGs order by GsID"), QStringLiteral("reading the carriers"));
    q.exec();
    return allRows(q);
}

QStringList CarrierRepository::names() const
{
    SqlQuery q(m_db, QStringLiteral("select GsID, GsNm From Tel_DxGs order by GsId"), QStringLiteral("reading the carrier names"));
    q.exec();
    QStringList names;
    // Entries such as "3.X", which EntryCode splits back into the carrier id.
    while (q.next())
        names << q.text(QStringLiteral("GsID")) + QLatin1Char('.') + q.text(QStringLiteral("GsNm"));
    return names;
}

void CarrierRepository::insert(const QString &gsId, const QString &gsNm) const
{
    const QString op = QStringLiteral("adding the carrier");
    Transaction tx(m_db, op);
    SqlQuery q(m_db, QStringLiteral("INSERT INTO Tel_DxGs (GsID, GsNm) VALUES (?, ?)"), op);
    q.add(gsId).add(gsNm).exec();
    WriteAudit(m_db, m_actor, {AuditKind::CarrierSave, gsId, {}, carrierValues(m_db, gsId, op), {}, 0});
    tx.commit();
}

void CarrierRepository::update(const QString &originalGsId, const QString &gsId, const QString &gsNm) const
{
    const QString op = QStringLiteral("saving the carrier");
    Transaction tx(m_db, op);
    // The update may change GsID itself, so the before-snapshot is read by the original id and the
    // after-snapshot by the new one, while the audit row stays keyed by the original.
    const QJsonObject before = carrierValues(m_db, originalGsId, op);
    SqlQuery q(m_db, QStringLiteral("UPDATE Tel_DxGs SET GsID = ?, GsNm = ? WHERE GsID = ?"), op);
    q.add(gsId).add(gsNm).add(originalGsId).exec();
    WriteAudit(m_db, m_actor, {AuditKind::CarrierSave, originalGsId, before, carrierValues(m_db, gsId, op), {}, 0});
    tx.commit();
}

void CarrierRepository::remove(const QString &gsId) const
{
    const QString op = QStringLiteral("deleting the carrier");
    Transaction tx(m_db, op);
    // Read before the DELETE, since the row is gone afterwards.
    const QJsonObject before = carrierValues(m_db, gsId, op);
    SqlQuery q(m_db, QStringLiteral("DELETE FROM Tel_DxGs WHERE GsID = ?"), op);
    q.add(gsId).exec();
    WriteAudit(m_db, m_actor, {AuditKind::CarrierDelete, gsId, before, {}, {}, 0});
    tx.commit();
}
