/*
 * Maps each audit kind to its stored code and caption through one table, writes one Tel_AuditLog
 * row per change, and reads rows back by filter or by number as AuditEntry values. Before and
 * after values are JSON objects, stored as compact text. RecordValues builds them from a query row
 * so that numbers, dates and column names come out the same from every database. Stored times are
 * fixed-width local-time text, which the readers compare as text. The listing helpers turn an
 * entry into the column texts of AuditColumnTitles, in the same order.
 */
#include "AuditTrail.h"

#include "WorkingContext.h"
#include "db/SchemaModel.h"
#include "db/SqlQuery.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlField>

#include <pwd.h>
#include <unistd.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct KindInfo
{
    AuditKind kind;
    const char *code;
    const char *caption;
};

// The order of this table is the order AuditKinds returns, and lookups in both directions take the
// first match.
const KindInfo kKinds[] = {
    {AuditKind::CallInsert, "call.insert", "录入话单"},
    {AuditKind::CallCorrect, "call.correct", "修改话单"},
    {AuditKind::CallDelete, "call.delete", "删除话单"},
    {AuditKind::CallRestore, "call.restore", "恢复话单"},
    {AuditKind::RuleSave, "rule.save", "保存计费规则"},
    {AuditKind::RuleDelete, "rule.delete", "删除计费规则"},
    {AuditKind::DiscountSave, "discount.save", "保存优惠"},
    {AuditKind::DiscountDelete, "discount.delete", "删除优惠"},
    {AuditKind::CarrierSave, "carrier.save", "保存电信公司"},
    {AuditKind::CarrierDelete, "carrier.delete", "删除电信公司"},
    {AuditKind::PbxSave, "pbx.save", "保存交换机设置"},
};

const KindInfo &info(AuditKind kind)
{
    for (const KindInfo &k : kKinds) {
        if (k.kind == kind)
            return k;
    }
    // A kind missing from the table gets the first entry's code and caption instead of failing.
    return kKinds[0];
}

QString jsonText(const QJsonObject &values)
{
    // An empty object is stored as empty text, not "{}"; jsonObject turns empty text back into an
    // empty object.
    if (values.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

QJsonObject jsonObject(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Text that does not parse as a JSON object yields an empty object.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

const QString kSelect = QStringLiteral("SELECT AuditID, ChangedAt, Operator, Workstation, Kind, ItemKey, ValuesBefore, ValuesAfter, FolioKTSN, "
                                       "FolioChange FROM Tel_AuditLog");

AuditEntry readEntry(SqlQuery &q)
{
    AuditEntry e;
    e.id = q.value(QStringLiteral("AuditID")).toLongLong();
    e.changedAt = q.text(QStringLiteral("ChangedAt"));
    e.operatorName = q.text(QStringLiteral("Operator"));
    e.workstation = q.text(QStringLiteral("Workstation"));
    e.kindCode = q.text(QStringLiteral("Kind"));
    // A code that is not in the table leaves kind empty; kindCode keeps the raw text so the
    // listing can still show it.
    e.kind = AuditKindFromCode(e.kindCode);
    e.key = q.text(QStringLiteral("ItemKey"));
    e.before = jsonObject(q.text(QStringLiteral("ValuesBefore")));
    e.after = jsonObject(q.text(QStringLiteral("ValuesAfter")));
    e.folioKtsn = q.text(QStringLiteral("FolioKTSN"));
    e.folioChange = q.toDouble(QStringLiteral("FolioChange"));
    return e;
}

} // namespace

AuditActor AuditActor::systemUser()
{
    QString name;
    // The name comes from the password entry of the effective user; when there is none, or its
    // name is empty, the USER environment variable is used.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return {name, GetWorkstationName()};
}

QString AuditKindCode(AuditKind kind)
{
    return QString::fromLatin1(info(kind).code);
}

std::optional<AuditKind> AuditKindFromCode(const QString &code)
{
    for (const KindInfo &k : kKinds) {
        // Codes match exactly, case included; an unknown code gives nothing.
        if (code == QLatin1String(k.code))
            return k.kind;
    }
    return std::nullopt;
}

QString AuditKindCaption(AuditKind kind)
{
    return QString::fromUtf8(info(kind).caption);
}

const QList<AuditKind> &AuditKinds()
{
    // Built once, on the first call, in the order of the kinds table.
    static const QList<AuditKind> kinds = [] {
        QList<AuditKind> all;
        for (const KindInfo &k : kKinds)
            all << k.kind;
        return all;
    }();
    return kinds;
}

void WriteAudit(const QSqlDatabase &db, const AuditActor &actor, const AuditChange &change)
{
    SqlQuery q(db,
               QStringLiteral("INSERT INTO Tel_AuditLog (ChangedAt, Operator, Workstation, Kind, ItemKey, ValuesBefore, ValuesAfter, FolioKTSN, "
                              "FolioChange) VALUES (:at, :op, :ws, :kind, :key, :before, :after, :ktsn, :folio)"),
               QStringLiteral("writing the audit trail"));
    // The time is written as local time in the fixed-width form that ReadAudit compares as text.
    // Operator, workstation and key are cut to 50, 32 and 100 characters.
    q.bind(QStringLiteral(":at"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .bind(QStringLiteral(":op"), actor.operatorName.left(50))
        .bind(QStringLiteral(":ws"), actor.workstation.left(32))
        .bind(QStringLiteral(":kind"), AuditKindCode(change.kind))
        .bind(QStringLiteral(":key"), change.key.left(100))
        .bind(QStringLiteral(":before"), jsonText(change.before))
        .bind(QStringLiteral(":after"), jsonText(change.after))
        .bind(QStringLiteral(":ktsn"), change.folioKtsn)
        .bind(QStringLiteral(":folio"), change.folioChange)
        .exec();
}

QJsonObject RecordValues(const QSqlRecord &record, const QString &table)
{
    // PostgreSQL gives the column names folded to lower case: each is named as the table
    // describes it, so that the values read the same from every database.
    const SchemaModel::Table *described = table.isEmpty() ? nullptr : SchemaModel::table(table);
    QJsonObject values;
    for (int i = 0; i < record.count(); ++i) {
        // Null values are skipped, so a column absent from the object means null.
        const QVariant v = record.value(i);
        if (v.isNull())
            continue;
        QString name = record.fieldName(i);
        // With a described table, a column the schema knows takes the schema's spelling; any other
        // column keeps the name the driver gave.
        if (described) {
            if (const SchemaModel::Column *c = described->column(name))
                name = QLatin1String(c->name);
        }
        // A numeric column may come as text (PostgreSQL's numeric): it is a number all the same.
        int type = v.typeId();
        // The field's declared type overrides the value's own type. A numeric column whose value
        // arrives as the text "12.50" is still stored as the number 12.5.
        switch (record.field(i).metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            type = QMetaType::Double;
            break;
        default:
            break;
        }
        switch (type) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            values.insert(name, v.toDouble());
            break;
        case QMetaType::QDate:
            values.insert(name, v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
            break;
        case QMetaType::QDateTime:
            values.insert(name, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            break;
        case QMetaType::QByteArray:
            // Binary values are stored as Base64 text.
            values.insert(name, QString::fromLatin1(v.toByteArray().toBase64()));
            break;
        default:
            values.insert(name, v.toString());
        }
    }
    return values;
}

QJsonObject ReadRowValues(const QSqlDatabase &db, const QString &table, const QString &where, const QList<std::pair<QString, QVariant>> &values,
                          const QString &operation)
{
    SqlQuery q(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where, operation);
    for (const auto &[placeholder, value] : values)
        q.bind(placeholder, value);
    q.exec();
    QJsonObject found;
    // Only the first row found is kept.
    if (q.next())
        found = RecordValues(q.record(), table);
    // Any further rows are read through to the end and discarded.
    while (q.next()) {
    }
    return found;
}

QList<AuditEntry> ReadAudit(const QSqlDatabase &db, const AuditFilter &filter)
{
    // Starting with "1=1" lets each condition below be appended with AND, whether or not another
    // condition came before it.
    QString where = QStringLiteral(" WHERE 1=1");
    QList<std::pair<QString, QVariant>> values;
    // ChangedAt is the text "yyyy-mm-dd hh:nn:ss": text order is time order.
    if (filter.from.isValid()) {
        where += QStringLiteral(" AND ChangedAt >= :from");
        // The bare date text sorts before every time on that day, so the whole "from" day is
        // included.
        values.append({QStringLiteral(":from"), filter.from.toString(QStringLiteral("yyyy-MM-dd"))});
    }
    if (filter.to.isValid()) {
        where += QStringLiteral(" AND ChangedAt < :to");
        // The upper bound is the next day, compared with "<". For a "to" of day D, every time on D
        // up to 23:59:59 passes, and nothing of D+1 does.
        values.append({QStringLiteral(":to"), filter.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))});
    }
    if (!filter.operatorName.isEmpty()) {
        where += QStringLiteral(" AND Operator = :op");
        values.append({QStringLiteral(":op"), filter.operatorName});
    }
    if (filter.kind) {
        where += QStringLiteral(" AND Kind = :kind");
        values.append({QStringLiteral(":kind"), AuditKindCode(*filter.kind)});
    }
    SqlQuery q(db, kSelect + where + QStringLiteral(" ORDER BY AuditID"), QStringLiteral("reading the audit trail"));
    for (const auto &[placeholder, value] : values)
        q.bind(placeholder, value);
    q.exec();
    QList<AuditEntry> entries;
    while (q.next())
        entries.append(readEntry(q));
    return entries;
}

std::optional<AuditEntry> ReadAuditEntry(const QSqlDatabase &db, qint64 id)
{
    SqlQuery q(db, kSelect + QStringLiteral(" WHERE AuditID = :id"), QStringLiteral("reading the audit trail"));
    q.bind(QStringLiteral(":id"), id).exec();
    std::optional<AuditEntry> found;
    if (q.next())
        found = readEntry(q);
    // AuditID is looked up as one row; any further row is read through and ignored.
    while (q.next()) {
    }
    return found;
}

QStringList AuditColumnTitles()
{
    return {u("序号"), u("时间"), u("操作员"), u("工作站"), u("类别"), u("对象"), u("修改前"), u("修改后"), u("住店号"), u("房账变动")};
}

QString AuditValuesText(const QJsonObject &values)
{
    QStringList parts;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QJsonValue v = it.value();
        // Numbers are written with up to 15 significant digits and no trailing zeros, so 12.5
        // reads "12.5" and 3 reads "3". Other values use their variant text.
        const QString text = v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toVariant().toString();
        parts << it.key() + QLatin1Char('=') + text;
    }
    return parts.join(QStringLiteral("; "));
}

QStringList AuditRowTexts(const AuditEntry &e)
{
    // The kind column shows the caption when the code is known, else the stored code. The folio
    // change always has two decimals, so 3 becomes "3.00".
    return {QString::number(e.id),
            e.changedAt,
            e.operatorName,
            e.workstation,
            e.kind ? AuditKindCaption(*e.kind) : e.kindCode,
            e.key,
            AuditValuesText(e.before),
            AuditValuesText(e.after),
            e.folioKtsn,
            QString::number(e.folioChange, 'f', 2)};
}
