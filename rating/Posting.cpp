#include "Posting.h"

#include "Config.h"
#include "db/Schema.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QDateTime>
#include <QVariantMap>

#include <cmath>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The journal's duplicate test and the unique key behind it cover these six columns.
struct JournalKey
{
    QString ktsn;
    QString extension;
    QString number;
    QString ruleName;
    QString date;
    QString time;
};

struct JournalValues
{
    QString huaDId;
    JournalKey key;
    qint64 seconds = 0;
    RatedCall rated;
};

void bindAmounts(SqlQuery &q, const RatedCall &r)
{
    q.bind(QStringLiteral(":huafei"), RoundMoney(r.normal))
        .bind(QStringLiteral(":youf"), RoundMoney(r.offPeak))
        .bind(QStringLiteral(":fuwu"), RoundMoney(r.serviceFee))
        .bind(QStringLiteral(":fujia"), RoundMoney(r.surcharge))
        .bind(QStringLiteral(":zhekou"), RoundMoney(r.discount))
        .bind(QStringLiteral(":total"), RoundMoney(r.total));
}

void bindKey(SqlQuery &q, const JournalKey &k)
{
    q.bind(QStringLiteral(":ktsn"), k.ktsn)
        .bind(QStringLiteral(":ext"), k.extension)
        .bind(QStringLiteral(":num"), k.number)
        .bind(QStringLiteral(":rule"), k.ruleName)
        .bind(QStringLiteral(":date"), k.date)
        .bind(QStringLiteral(":time"), k.time);
}

const QString kOpCollection = QStringLiteral("posting a call");
const QString kOpManual = QStringLiteral("saving a call");

bool journalHas(const QSqlDatabase &db, const JournalKey &k, const QString &op)
{
    SqlQuery q(db,
               QStringLiteral("SELECT COUNT(*) FROM Tel_LsHuaDan WHERE KTSN = :ktsn AND FenJHaoM = :ext AND DianHHaoM = :num "
                              "AND TongHLeiXing = :rule AND TongHDate = :date AND TongHTime = :time"),
               op);
    bindKey(q, k);
    q.exec();
    return q.nextOnly() && q.value(0).toLongLong() > 0;
}

bool huaDIdExists(const QSqlDatabase &db, const QString &huaDId, const QString &op)
{
    SqlQuery q(db, QStringLiteral("SELECT COUNT(*) FROM Tel_LsHuaDan WHERE HuaDId = :id"), op);
    q.bind(QStringLiteral(":id"), huaDId).exec();
    return q.nextOnly() && q.value(0).toLongLong() > 0;
}

// Whether the serial number is in the journal already, and whether the same call is: one
// statement, one round trip to a server.
struct JournalLookup
{
    bool huaDIdTaken = false;
    bool journaled = false;
};

JournalLookup lookUpJournal(const QSqlDatabase &db, const QString &huaDId, const JournalKey &k, const QString &op)
{
    SqlQuery q(db,
               QStringLiteral("SELECT (SELECT COUNT(*) FROM Tel_LsHuaDan WHERE HuaDId = :id), "
                              "(SELECT COUNT(*) FROM Tel_LsHuaDan WHERE KTSN = :ktsn AND FenJHaoM = :ext AND DianHHaoM = :num "
                              "AND TongHLeiXing = :rule AND TongHDate = :date AND TongHTime = :time)"),
               op);
    q.bind(QStringLiteral(":id"), huaDId);
    bindKey(q, k);
    q.exec();
    if (!q.next())
        return {};
    return {q.value(0).toLongLong() > 0, q.value(1).toLongLong() > 0};
}

void insertJournalRow(const QSqlDatabase &db, const JournalValues &v, const QString &op)
{
    SqlQuery q(db,
               QStringLiteral("INSERT INTO Tel_LsHuaDan (HuaDId, KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime, TongHTimeS, "
                              "HuaFei, YouFDHuaFei, FuWuFei, FuJiaFei, ZheKou, ZongJinE) VALUES (:id, :ktsn, :ext, :num, :rule, :date, :time, "
                              ":secs, :huafei, :youf, :fuwu, :fujia, :zhekou, :total)"),
               op);
    q.bind(QStringLiteral(":id"), v.huaDId).bind(QStringLiteral(":secs"), v.seconds);
    bindKey(q, v.key);
    bindAmounts(q, v.rated);
    q.exec();
}

QJsonObject journalRowValues(const QSqlDatabase &db, const QString &huaDId, const QString &op)
{
    return ReadRowValues(db, QStringLiteral("Tel_LsHuaDan"), QStringLiteral("HuaDId = :id"), {{QStringLiteral(":id"), huaDId}}, op);
}

// Locks the stay so that two programs posting to it take turns: otherwise both could find no
// telephone item and create one each.
void lockStay(const QSqlDatabase &db, const QString &ktsn, const QString &op)
{
    SqlQuery q(db, Dialect::selectForUpdate(dbTypeOf(db), QStringLiteral("KTSN"), QStringLiteral("KF_OpenRoom"), QStringLiteral("KTSN = :k")), op);
    q.bind(QStringLiteral(":k"), ktsn).exec();
    while (q.next()) {
    }
}

// A telephone item, named by the columns the front desk's table is known to have: the stay,
// the charge subject and the item's stamp ItemLsh (null on an item typed in by hand).
struct ItemRef
{
    QString ktsn;
    QString keMuTreeID;
    QVariant itemLsh;
    bool openOnly = false; // not part of a set, not cancelled
};

QString itemWhere(const ItemRef &item)
{
    QString where = QStringLiteral("KTSN = :k AND KeMuTreeID = :t AND KeMuID = :m");
    where += item.itemLsh.isNull() ? QStringLiteral(" AND ItemLsh IS NULL") : QStringLiteral(" AND ItemLsh = :l");
    if (item.openOnly)
        where += QStringLiteral(" AND isItemOfSet = :n1 AND isCanCel = :n2");
    return where;
}

void bindItem(SqlQuery &q, const ItemRef &item)
{
    q.bind(QStringLiteral(":k"), item.ktsn).bind(QStringLiteral(":t"), item.keMuTreeID).bind(QStringLiteral(":m"), QStringLiteral("TL"));
    if (!item.itemLsh.isNull())
        q.bind(QStringLiteral(":l"), item.itemLsh.toString());
    if (item.openOnly)
        q.bind(QStringLiteral(":n1"), QStringLiteral("n")).bind(QStringLiteral(":n2"), QStringLiteral("n"));
}

void addToItem(const QSqlDatabase &db, const ItemRef &item, double amount, const QString &op)
{
    // One statement: a concurrent posting to the same item can never lose an addition. An
    // amount the front desk left empty counts as 0.
    SqlQuery q(db,
               QStringLiteral("UPDATE KF_OPenItem SET Price = COALESCE(Price, 0) + :a, XiaoFeiE = COALESCE(XiaoFeiE, 0) + :b WHERE ")
                   + itemWhere(item),
               op);
    q.bind(QStringLiteral(":a"), amount).bind(QStringLiteral(":b"), amount);
    bindItem(q, item);
    q.exec();
    // Two items that agree in all these columns cannot be told apart: refuse rather than
    // charge the call twice (the transaction rolls back).
    if (q.rowsAffected() != 1)
        throw DbError(op, QStringLiteral("%1 telephone items of stay %2 share the stamp %3").arg(q.rowsAffected()).arg(item.ktsn, item.itemLsh.toString()));
}

std::optional<ItemRef> firstItem(const QSqlDatabase &db, const ItemRef &pattern, const QString &op)
{
    QString where = QStringLiteral("KTSN = :k AND KeMuTreeID = :t AND KeMuID = :m");
    if (pattern.openOnly)
        where += QStringLiteral(" AND isItemOfSet = :n1 AND isCanCel = :n2");
    SqlQuery q(db, QStringLiteral("SELECT ItemLsh FROM KF_OPenItem WHERE ") + where + QStringLiteral(" ORDER BY ItemLsh"), op);
    q.bind(QStringLiteral(":k"), pattern.ktsn).bind(QStringLiteral(":t"), pattern.keMuTreeID).bind(QStringLiteral(":m"), QStringLiteral("TL"));
    if (pattern.openOnly)
        q.bind(QStringLiteral(":n1"), QStringLiteral("n")).bind(QStringLiteral(":n2"), QStringLiteral("n"));
    q.exec();
    if (!q.nextOnly())
        return std::nullopt;
    ItemRef found = pattern;
    found.itemLsh = q.value(0);
    // A number column gives the stamp as a number; it is compared as the text it stands for.
    if (!found.itemLsh.isNull())
        found.itemLsh = q.value(0).toString();
    return found;
}

// The stay's open telephone item: not part of a set, not cancelled, of the telephone type.
std::optional<ItemRef> findOpenTelephoneItem(const QSqlDatabase &db, const QString &ktsn, const QString &keMuTreeID, const QString &op)
{
    return firstItem(db, ItemRef{ktsn, keMuTreeID, {}, true}, op);
}

// The item a correction or a deletion changes: any telephone item of the stay, cancelled and
// set items included, with the telephone subject "00000003".
std::optional<ItemRef> findAnyTelephoneItem(const QSqlDatabase &db, const QString &ktsn, const QString &op)
{
    return firstItem(db, ItemRef{ktsn, QStringLiteral("00000003"), {}, false}, op);
}

// The stamp of a new item: the time to the millisecond, moved on while another telephone item
// of the stay has it, so that each item of a stay keeps a stamp of its own.
QString newItemLsh(const QSqlDatabase &db, const QString &ktsn, QDateTime now, const QString &op)
{
    SqlQuery q(db, QStringLiteral("SELECT COUNT(*) FROM KF_OPenItem WHERE KTSN = :k AND KeMuID = :m AND ItemLsh = :l"), op);
    for (;; now = now.addMSecs(1)) {
        const QString lsh = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        q.bind(QStringLiteral(":k"), ktsn).bind(QStringLiteral(":m"), QStringLiteral("TL")).bind(QStringLiteral(":l"), lsh).exec();
        if (!q.nextOnly() || q.value(0).toLongLong() == 0)
            return lsh;
    }
}

void createItem(const QSqlDatabase &db, const OccupiedStay &stay, double total, const ItemStamp &stamp, const QString &op)
{
    const WorkingDay day = stamp.workingDay();
    const QDateTime now = QDateTime::currentDateTime();
    const QString n = QStringLiteral("n");
    const QVariantMap values{
        {QStringLiteral("GKTSN"), stay.gktsn},
        {QStringLiteral("KTSN"), stay.ktsn},
        {QStringLiteral("UnitID"), QString()},
        {QStringLiteral("isCheck"), n},
        {QStringLiteral("Price"), total},
        {QStringLiteral("Number"), 1},
        {QStringLiteral("HotelID"), stamp.hotelID},
        {QStringLiteral("RoomID"), stay.roomID},
        {QStringLiteral("KeMuTreeID"), stamp.chargeType.keMuTreeID},
        {QStringLiteral("KeMuTreeName"), stamp.chargeType.keMuTreeName},
        {QStringLiteral("KeMuID"), QStringLiteral("TL")},
        {QStringLiteral("ItemCode"), QStringLiteral("TL")},
        {QStringLiteral("KeMuName"), stamp.chargeType.keMuName},
        {QStringLiteral("ItemName"), stamp.chargeType.keMuName},
        {QStringLiteral("ItemTypeID"), QString()},
        {QStringLiteral("ItemTypeName"), QString()},
        {QStringLiteral("ItemTypeFlag"), QStringLiteral("SET")},
        {QStringLiteral("XiaoFeiE"), total},
        {QStringLiteral("YiJieE"), 0},
        {QStringLiteral("LaiYuan"), u("转入")},
        {QStringLiteral("YSDH"), QString()},
        {QStringLiteral("ZzKTSN"), QString()},
        {QStringLiteral("ZzDateTime"), QString()},
        {QStringLiteral("ZzOperator"), QString()},
        {QStringLiteral("ZzTimes"), 0},
        {QStringLiteral("isKdPrint"), n},
        {QStringLiteral("isNoKd"), n},
        {QStringLiteral("Operator"), stamp.operatorName},
        {QStringLiteral("CreateDateTime"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("BanCiName"), day.banCiName},
        {QStringLiteral("BusinessDate"), day.businessDate},
        {QStringLiteral("CheckDateTime"), QString()},
        {QStringLiteral("CurPosName"), stamp.workstation},
        {QStringLiteral("isCpPrint"), n},
        {QStringLiteral("isCpPrintEd"), n},
        {QStringLiteral("isDlPrint"), n},
        {QStringLiteral("isDlPrintEd"), QStringLiteral("MX")},
        {QStringLiteral("ProducePartID"), QString()},
        {QStringLiteral("DlProducePartID"), QString()},
        {QStringLiteral("WarehouseID"), QString()},
        {QStringLiteral("isItemOfSet"), n},
        {QStringLiteral("ParentItemLsh"), QString()},
        {QStringLiteral("ItemLsh"), newItemLsh(db, stay.ktsn, now, op)},
        {QStringLiteral("SalerCode"), QString()},
        {QStringLiteral("SalerName"), QString()},
        {QStringLiteral("isChoiced"), n},
        {QStringLiteral("isAudit"), n},
        {QStringLiteral("Auditor"), QString()},
        {QStringLiteral("AuditDate"), QString()},
        {QStringLiteral("Memo"), u("程控电话计费")},
        {QStringLiteral("isTransfer"), n},
        {QStringLiteral("isBackup"), n},
        {QStringLiteral("isCancel"), n},
        {QStringLiteral("KeyOperator"), QString()},
        {QStringLiteral("KeyOperateMemo"), QString()},
        {QStringLiteral("CKSN"), QString()},
        {QStringLiteral("CheckBanCiName"), QString()},
        {QStringLiteral("PrintLsh"), QString()},
        {QStringLiteral("BKTSN"), QString()},
    };
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        params << QLatin1Char(':') + it.key();
    }
    SqlQuery q(db, QStringLiteral("INSERT INTO KF_OPenItem (%1) VALUES (%2)").arg(cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))), op);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bind(QLatin1Char(':') + it.key(), it.value());
    q.exec();
}

// Adds a call's total to the stay's open telephone item, creating the item for the first call.
void postToFolio(const QSqlDatabase &db, const OccupiedStay &stay, double total, const ItemStamp &stamp, const QString &op)
{
    lockStay(db, stay.ktsn, op);
    if (const auto item = findOpenTelephoneItem(db, stay.ktsn, stamp.chargeType.keMuTreeID, op))
        addToItem(db, *item, total, op);
    else
        createItem(db, stay, total, stamp, op);
}

// Whether a call began before the stay did, by the stay's start column; a start that does
// not read as a date and time says nothing.
bool beganBefore(const QSqlDatabase &db, const QString &column, const QString &ktsn, const QString &callStart)
{
    SqlQuery q(db, QStringLiteral("SELECT %1 FROM KF_OpenRoom WHERE KTSN = :k").arg(column), QStringLiteral("reading when the stay began"));
    q.bind(QStringLiteral(":k"), ktsn).exec();
    QVariant began;
    if (q.next())
        began = q.value(0);
    while (q.next()) {
    }
    QDateTime stayStart;
    if (began.typeId() == QMetaType::QDateTime) {
        stayStart = began.toDateTime();
    } else {
        const QString text = began.toString().trimmed().replace(QLatin1Char('T'), QLatin1Char(' '));
        for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm"}) {
            stayStart = QDateTime::fromString(text, QLatin1String(format));
            if (stayStart.isValid())
                break;
        }
    }
    const QDateTime call = QDateTime::fromString(callStart, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return stayStart.isValid() && call.isValid() && call < stayStart;
}

QString firstValue(const QSqlDatabase &db, const QString &sql, const QString &column, const QString &op)
{
    SqlQuery q(db, sql, op);
    q.exec();
    return q.nextOnly() ? q.text(column) : QString();
}

} // namespace

double RoundMoney(double amount)
{
    // Scale with a little headroom so that 2.675 stored as 2.67499999... still reads as the
    // amount the operator sees, then round half away from zero.
    const double scaled = amount * 100.0;
    return std::round(scaled + (scaled >= 0 ? 1e-7 : -1e-7)) / 100.0;
}

TelephoneChargeType ReadTelephoneChargeType(const QSqlDatabase &db)
{
    SqlQuery q(db,
               QStringLiteral("SELECT a.KeMuID, a.KeMuName, a.KeMuTreeID, b.KeMuName AS KeMuTreeName FROM KF_JiZhangType a "
                              "LEFT JOIN CW_CwKm b ON a.KeMuTreeID = b.KeMuTreeID WHERE a.KeMuID = :id"),
               QStringLiteral("reading the telephone charge type"));
    q.bind(QStringLiteral(":id"), QStringLiteral("TL")).exec();
    TelephoneChargeType t;
    if (q.nextOnly()) {
        t.keMuID = q.text(QStringLiteral("KeMuID"));
        t.keMuName = q.text(QStringLiteral("KeMuName"));
        t.keMuTreeID = q.text(QStringLiteral("KeMuTreeID"));
        t.keMuTreeName = q.text(QStringLiteral("KeMuTreeName"));
    }
    return t;
}

std::optional<OccupiedStay> FindOccupiedStay(const QSqlDatabase &db, const QString &extension)
{
    SqlQuery q(db,
               QStringLiteral("SELECT a.RoomID, a.KTSN, a.GKTSN FROM KF_OpenRoom a LEFT JOIN KF_RoomDetail b ON a.RoomID = b.RoomID "
                              "WHERE a.Status = :s AND b.Phone = :p"),
               QStringLiteral("looking up the occupied room"));
    q.bind(QStringLiteral(":s"), QStringLiteral("IN")).bind(QStringLiteral(":p"), extension).exec();
    if (!q.nextOnly())
        return std::nullopt;
    return OccupiedStay{q.text(QStringLiteral("RoomID")), q.text(QStringLiteral("KTSN")), q.text(QStringLiteral("GKTSN"))};
}

bool IsHotelExtension(const QSqlDatabase &db, const QString &extension)
{
    SqlQuery q(db, QStringLiteral("SELECT COUNT(*) FROM KF_RoomDetail WHERE Phone = :p"), QStringLiteral("looking up an extension"));
    q.bind(QStringLiteral(":p"), extension).exec();
    const bool found = q.next() && q.value(0).toLongLong() > 0;
    while (q.next()) {
    }
    return found;
}

CollectionPoster::CollectionPoster(const QSqlDatabase &db, Log log)
    : m_db(db)
    , m_log(std::move(log))
{
}

void CollectionPoster::load()
{
    m_chargeType = ReadTelephoneChargeType(m_db);
    m_hotelID = firstValue(m_db, QStringLiteral("SELECT HotelID FROM HR_Corp ORDER BY HotelID"), QStringLiteral("HotelID"),
                           QStringLiteral("reading the hotel record"));
    m_workstation = GetWorkstationName();
    // A column name from the configuration file is only ever used as a column the table has.
    m_stayStartColumn.clear();
    const QString column = ReadIniValue(QStringLiteral("Gathren"), QStringLiteral("StayStartColumn"), IniMissing::Empty).trimmed();
    if (!column.isEmpty()) {
        const QSqlRecord columns = Schema::columnsOf(m_db, QStringLiteral("KF_OpenRoom"));
        for (int i = 0; i < columns.count(); ++i) {
            if (columns.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
                m_stayStartColumn = columns.fieldName(i);
        }
        if (m_stayStartColumn.isEmpty() && m_log)
            m_log(u("住店表 KF_OpenRoom 没有列[") + column + u("],入住时间不作比较"));
    }
    m_loaded = true;
}

CollectionPoster::Result CollectionPoster::PostCall(const CallToRate &call)
{
    if (!m_loaded)
        load();
    Result result;
    std::optional<OccupiedStay> stay = FindOccupiedStay(m_db, call.extension);
    if (stay && !m_stayStartColumn.isEmpty() && beganBefore(m_db, m_stayStartColumn, stay->ktsn, call.start)) {
        // A record posted long after its call (a spool drained after an outage, a PBX log fed
        // in later) may belong to the guest before: it is charged to no folio.
        if (m_log)
            m_log(u("话单早于房间[") + stay->roomID + u("]本次入住时间,只计算话单话费,不记录到房间!"));
        stay.reset();
        result.beforeStay = true;
    } else if (!stay && m_log)
        m_log(u("房间号[") + call.extension + u("]不可用,只计算话单话费,不记录到房间!"));
    if (call.number.isEmpty())
        return result;

    result.rated = m_tariff.rate(m_db, call, RatingPath::Collection);
    const CallStart start = ReadCallStart(call.start, RatingPath::Collection);
    result.ktsn = stay ? stay->ktsn : QString();
    JournalValues row;
    row.key = {result.ktsn, call.extension, call.number, result.rated.ruleName, start.date, start.time};
    row.seconds = call.duration;
    row.rated = result.rated;

    ItemStamp stamp{m_hotelID, u("程控"), m_workstation, m_chargeType, [&result, this] {
                        const ServiceWorkingDay w = GetServiceBusinessDate(m_db);
                        result.nightAudit = result.nightAudit || w.nightAudit;
                        return w.day;
                    }};

    for (int attempt = 0;; ++attempt) {
        std::optional<DbError> journalConflict;
        try {
            Transaction tx(m_db, kOpCollection);
            // The serial number first: its counter row stays locked until the transaction
            // ends, so that postings take turns from here and the duplicate test below holds
            // even on a journal that has no unique key. A counter set back (by hand, or by
            // the front desk) hands out numbers that are in the journal already: count on past
            // them, so that the counter ends beyond them.
            JournalLookup found;
            do {
                row.huaDId = DrawSerialNumber(m_db, QStringLiteral("HD"), SerialFormat::Gathren);
                found = lookUpJournal(m_db, row.huaDId, row.key, kOpCollection);
            } while (found.huaDIdTaken && !found.journaled);
            if (found.journaled) {
                // Leaving the scope rolls back: the number drawn goes back to the counter.
                result.outcome = Outcome::AlreadyJournaled;
                return result;
            }
            try {
                insertJournalRow(m_db, row, kOpCollection);
            } catch (const DbError &e) {
                if (!Dialect::isUniqueViolation(dbTypeOf(m_db), e.driverText()))
                    throw;
                journalConflict = e; // leaving the scope rolls back
            }
            if (!journalConflict) {
                if (stay)
                    postToFolio(m_db, *stay, RoundMoney(result.rated.total), stamp, kOpCollection);
                tx.commit();
                result.outcome = Outcome::Posted;
                result.huaDId = row.huaDId;
                return result;
            }
        } catch (const DbError &e) {
            // The day's first serial number drawn by two programs at once: go round again.
            if (attempt >= 5 || !Dialect::isUniqueViolation(dbTypeOf(m_db), e.driverText()))
                throw;
            continue;
        }
        // Another program journaled the same call between our test and our insert: then it
        // is there now. Any other conflict (a hand-typed number equal to ours) is an error.
        if (journalHas(m_db, row.key, kOpCollection)) {
            result.outcome = Outcome::AlreadyJournaled;
            return result;
        }
        throw *journalConflict;
    }
}

EntryRefused::EntryRefused(const QString &message, Field field)
    : std::runtime_error(message.toStdString())
    , m_field(field)
{
}

QString EntryRefused::message() const
{
    return QString::fromStdString(what());
}

namespace {

struct CheckedEntry
{
    std::optional<OccupiedStay> stay;
    CallToRate call;
};

enum class StayNeeded { Yes, No };

// The dialog's checks, in the order the operator meets them. A call journaled without a stay is
// corrected without one: it needs no occupied room and no room at all.
CheckedEntry checkEntry(const QSqlDatabase &db, const ManualEntry &e, const ManualContext &context, StayNeeded needed)
{
    using F = EntryRefused::Field;
    if (e.huaDId.trimmed().isEmpty())
        throw EntryRefused(u("请输入话单号!"), F::HuaDId);
    const QString extension = e.extension.trimmed();
    if (extension.isEmpty())
        throw EntryRefused(u("请输入分机号!"), F::Extension);
    std::optional<OccupiedStay> stay;
    if (needed == StayNeeded::Yes) {
        stay = FindOccupiedStay(db, extension);
        if (!stay && !IsHotelExtension(db, extension))
            throw EntryRefused(u("分机号[") + extension + u("]不属于任何房间,请检查分机号!"), F::Extension);
        if (!stay)
            throw EntryRefused(u("房间号[") + extension + u("]不可用,请检查房间是否开房状态或房间是否设有分机号!"), F::Extension);
    }
    if (e.number.trimmed().isEmpty())
        throw EntryRefused(u("请输入电话号码!"), F::Number);
    if (e.duration.trimmed().isEmpty())
        throw EntryRefused(u("请输入通话时长!"), F::Duration);
    CallToRate call;
    call.extension = extension;
    call.number = e.number.trimmed();
    call.start = e.date + QLatin1Char(' ') + e.time;
    call.duration = DurationFromEntryText(e.duration);
    // A call cannot start after the moment it is entered.
    if (const auto start = ParseCivilDateTime(call.start, DateTimeForm::Loose)) {
        const QDateTime now = context.clock ? context.clock() : QDateTime::currentDateTime();
        const QString nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (start->text() > nowText) {
            if (start->dateText() > nowText.left(10))
                throw EntryRefused(u("通话日期[") + e.date + u("]晚于今天,不能录入!"), F::Date);
            throw EntryRefused(u("通话时间[") + e.time + u("]晚于当前时间,不能录入!"), F::Time);
        }
    }
    return {stay, call};
}

JournalValues manualRow(const ManualEntry &e, const QString &ktsn, const CallToRate &call, const RatedCall &rated)
{
    JournalValues v;
    v.huaDId = e.huaDId.trimmed();
    v.key = {ktsn, e.extension, e.number, rated.ruleName, e.date, e.time};
    v.seconds = call.duration;
    v.rated = rated;
    return v;
}

[[noreturn]] void refuseDuplicate(const DbError &e, const QSqlDatabase &db)
{
    if (Dialect::isUniqueViolation(dbTypeOf(db), e.driverText()))
        throw EntryRefused(u("该通话已在话单中,不能重复录入!"));
    throw e;
}

} // namespace

ManualResult PostManualInsert(const QSqlDatabase &db, const ManualEntry &entry, const ManualContext &context, TariffCache &tariff)
{
    Transaction tx(db, kOpManual);
    const CheckedEntry checked = checkEntry(db, entry, context, StayNeeded::Yes);
    ManualResult result{tariff.rate(db, checked.call, RatingPath::ManualEntry), checked.stay->ktsn};
    const JournalValues row = manualRow(entry, result.ktsn, checked.call, result.rated);
    if (huaDIdExists(db, row.huaDId, kOpManual))
        throw EntryRefused(u("话单号[") + row.huaDId + u("]已存在!"), EntryRefused::Field::HuaDId);
    try {
        insertJournalRow(db, row, kOpManual);
    } catch (const DbError &e) {
        refuseDuplicate(e, db);
    }
    // The warning about the day start waits until the transaction has ended: a message box
    // must never stand open while the database's write lock is held.
    bool badDayStart = false;
    const ItemStamp stamp{context.hotelID, context.operatorName, context.workstation, context.chargeType, [&db, &context, &badDayStart] {
                              if (const auto day = GetBusinessDate(db, context.dayStartTime))
                                  return *day;
                              badDayStart = true;
                              return FallbackWorkingDay();
                          }};
    postToFolio(db, *checked.stay, RoundMoney(result.rated.total), stamp, kOpManual);
    WriteAudit(db, {context.operatorName, context.workstation},
               {AuditKind::CallInsert, row.huaDId, {}, journalRowValues(db, row.huaDId, kOpManual), result.ktsn, RoundMoney(result.rated.total)});
    tx.commit();
    if (badDayStart && context.warn)
        context.warn(u("系统管理的系统设置\"日租起计时间\"不正确!"));
    return result;
}

ManualResult PostManualCorrection(const QSqlDatabase &db, const QString &originalHuaDId, const ManualEntry &entry, const ManualContext &context,
                                  TariffCache &tariff)
{
    Transaction tx(db, kOpManual);
    SqlQuery old(db, Dialect::selectForUpdate(dbTypeOf(db), QStringLiteral("KTSN, ZongJinE"), QStringLiteral("Tel_LsHuaDan"), QStringLiteral("HuaDId = :id")),
                 kOpManual);
    old.bind(QStringLiteral(":id"), originalHuaDId).exec();
    if (!old.next())
        throw EntryRefused(u("话单[") + originalHuaDId + u("]已不存在!"));
    const QString ktsn = old.text(QStringLiteral("KTSN"));
    const double oldTotal = old.toDouble(QStringLiteral("ZongJinE"));
    while (old.next()) {
    }
    const QJsonObject before = journalRowValues(db, originalHuaDId, kOpManual);

    const CheckedEntry checked = checkEntry(db, entry, context, ktsn.isEmpty() ? StayNeeded::No : StayNeeded::Yes);
    // The row stays with its own stay: a call of an earlier guest is never moved onto the
    // folio of whoever has the room now.
    if (!ktsn.isEmpty()) {
        SqlQuery stay(db, QStringLiteral("SELECT COUNT(*) FROM KF_OpenRoom WHERE KTSN = :k"), kOpManual);
        stay.bind(QStringLiteral(":k"), ktsn).exec();
        if (!stay.nextOnly() || stay.value(0).toLongLong() == 0)
            throw EntryRefused(u("该话单所属的住店记录[") + ktsn + u("]已不存在,不能修改!"));
    }
    ManualResult result{tariff.rate(db, checked.call, RatingPath::ManualEntry), ktsn};
    const JournalValues row = manualRow(entry, ktsn, checked.call, result.rated);
    if (row.huaDId != originalHuaDId && huaDIdExists(db, row.huaDId, kOpManual))
        throw EntryRefused(u("话单号[") + row.huaDId + u("]已存在!"), EntryRefused::Field::HuaDId);

    SqlQuery up(db,
                QStringLiteral("UPDATE Tel_LsHuaDan SET HuaDId = :id, KTSN = :ktsn, FenJHaoM = :ext, DianHHaoM = :num, TongHLeiXing = :rule, "
                               "TongHDate = :date, TongHTime = :time, TongHTimeS = :secs, HuaFei = :huafei, YouFDHuaFei = :youf, "
                               "FuWuFei = :fuwu, FuJiaFei = :fujia, ZheKou = :zhekou, ZongJinE = :total WHERE HuaDId = :orig"),
                kOpManual);
    up.bind(QStringLiteral(":id"), row.huaDId).bind(QStringLiteral(":secs"), row.seconds).bind(QStringLiteral(":orig"), originalHuaDId);
    bindKey(up, row.key);
    bindAmounts(up, row.rated);
    try {
        up.exec();
    } catch (const DbError &e) {
        refuseDuplicate(e, db);
    }

    double folioChange = 0;
    if (!ktsn.isEmpty()) {
        lockStay(db, ktsn, kOpManual);
        if (const auto item = findAnyTelephoneItem(db, ktsn, kOpManual)) {
            folioChange = RoundMoney(result.rated.total) - RoundMoney(oldTotal);
            addToItem(db, *item, folioChange, kOpManual);
        }
    }
    WriteAudit(db, {context.operatorName, context.workstation},
               {AuditKind::CallCorrect, originalHuaDId, before, journalRowValues(db, row.huaDId, kOpManual), ktsn, RoundMoney(folioChange)});
    tx.commit();
    return result;
}

namespace {

DeleteOutcome deleteJournalRow(const QSqlDatabase &db, const QString &huaDId, const JournalRowSeen *seen, const AuditActor &actor)
{
    const QString op = QStringLiteral("deleting a call");
    Transaction tx(db, op);
    SqlQuery row(db,
                 Dialect::selectForUpdate(dbTypeOf(db), QStringLiteral("KTSN, FenJHaoM, DianHHaoM, TongHDate, TongHTime, ZongJinE"),
                                          QStringLiteral("Tel_LsHuaDan"), QStringLiteral("HuaDId = :id")),
                 op);
    row.bind(QStringLiteral(":id"), huaDId).exec();
    if (!row.next())
        return DeleteOutcome::Gone;
    const QString ktsn = row.text(QStringLiteral("KTSN"));
    const double total = row.toDouble(QStringLiteral("ZongJinE"));
    const bool asSeen = !seen
        || (ktsn == seen->ktsn && row.text(QStringLiteral("FenJHaoM")) == seen->extension && row.text(QStringLiteral("DianHHaoM")) == seen->number
            && row.dateText(QStringLiteral("TongHDate")) == seen->date && row.text(QStringLiteral("TongHTime")) == seen->time
            && RoundMoney(total) == RoundMoney(seen->total));
    while (row.next()) {
    }
    if (!asSeen)
        return DeleteOutcome::Changed;
    const QJsonObject before = journalRowValues(db, huaDId, op);
    double folioChange = 0;
    if (!ktsn.isEmpty()) {
        lockStay(db, ktsn, op);
        if (const auto item = findAnyTelephoneItem(db, ktsn, op)) {
            folioChange = -RoundMoney(total);
            addToItem(db, *item, folioChange, op);
        }
    }
    SqlQuery del(db, QStringLiteral("DELETE FROM Tel_LsHuaDan WHERE HuaDId = :id"), op);
    del.bind(QStringLiteral(":id"), huaDId).exec();
    WriteAudit(db, actor, {AuditKind::CallDelete, huaDId, before, {}, ktsn, folioChange});
    tx.commit();
    return DeleteOutcome::Deleted;
}

} // namespace

bool DeleteJournalRow(const QSqlDatabase &db, const QString &huaDId, const AuditActor &actor)
{
    return deleteJournalRow(db, huaDId, nullptr, actor) == DeleteOutcome::Deleted;
}

DeleteOutcome DeleteJournalRow(const QSqlDatabase &db, const JournalRowSeen &seen, const AuditActor &actor)
{
    return deleteJournalRow(db, seen.huaDId, &seen, actor);
}

QString RestoreDeletedCall(const QSqlDatabase &db, qint64 auditId, const AuditActor &actor)
{
    const std::optional<AuditEntry> entry = ReadAuditEntry(db, auditId);
    if (!entry || entry->kind != AuditKind::CallDelete || entry->before.isEmpty())
        throw EntryRefused(u("审计记录[") + QString::number(auditId) + u("]不是删除话单的记录,无法恢复!"));
    const QJsonObject &was = entry->before;
    const auto text = [&was](const char *column) { return was.value(QLatin1String(column)).toVariant().toString(); };
    const auto amount = [&was](const char *column) { return was.value(QLatin1String(column)).toVariant().toDouble(); };
    JournalValues row;
    row.huaDId = text("HuaDId");
    row.key = {text("KTSN"), text("FenJHaoM"), text("DianHHaoM"), text("TongHLeiXing"), text("TongHDate"), text("TongHTime")};
    row.seconds = qint64(amount("TongHTimeS"));
    row.rated.ruleName = row.key.ruleName;
    row.rated.normal = amount("HuaFei");
    row.rated.offPeak = amount("YouFDHuaFei");
    row.rated.serviceFee = amount("FuWuFei");
    row.rated.surcharge = amount("FuJiaFei");
    row.rated.discount = amount("ZheKou");
    row.rated.total = amount("ZongJinE");

    Transaction tx(db, kOpManual);
    if (huaDIdExists(db, row.huaDId, kOpManual))
        throw EntryRefused(u("话单号[") + row.huaDId + u("]已存在!"));
    // The folio that lost the call gets it back, or nothing is restored: a call of an earlier
    // guest is never moved onto anybody else's folio.
    std::optional<ItemRef> item;
    if (!row.key.ktsn.isEmpty()) {
        SqlQuery stay(db, QStringLiteral("SELECT COUNT(*) FROM KF_OpenRoom WHERE KTSN = :k"), kOpManual);
        stay.bind(QStringLiteral(":k"), row.key.ktsn).exec();
        if (!stay.nextOnly() || stay.value(0).toLongLong() == 0)
            throw EntryRefused(u("该话单所属的住店记录[") + row.key.ktsn + u("]已不存在,不能恢复!"));
        lockStay(db, row.key.ktsn, kOpManual);
        item = findAnyTelephoneItem(db, row.key.ktsn, kOpManual);
        if (!item && entry->folioChange != 0)
            throw EntryRefused(u("住店记录[") + row.key.ktsn + u("]的电话费账目已不存在,不能恢复!"));
    }
    try {
        insertJournalRow(db, row, kOpManual);
    } catch (const DbError &e) {
        refuseDuplicate(e, db);
    }
    // What the deletion took off the folio goes back on.
    const double folioChange = -entry->folioChange;
    if (item && folioChange != 0)
        addToItem(db, *item, folioChange, kOpManual);
    WriteAudit(db, actor, {AuditKind::CallRestore, row.huaDId, {}, journalRowValues(db, row.huaDId, kOpManual), row.key.ktsn, folioChange});
    tx.commit();
    return row.huaDId;
}
