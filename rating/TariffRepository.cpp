/*
 * Reads the tariff tables into TariffRule and DiscountRow values and rates calls from them, either
 * by reading the tables for each call or from a cache kept while a stamp row stays the same.
 * Column positions are looked up once per result set, and each field is converted with defaults
 * for missing columns. TariffCache::rate chooses per call between the fresh path and the cached
 * one: it reads the stamp first and reloads the index, default rule and discount rows when the
 * stamp differs from the one the cache was built under. RateCall keeps one such cache per
 * connection name on each thread.
 */
#include "TariffRepository.h"

#include "CivilTime.h"
#include "DbError.h"
#include "Dialect.h"
#include "SqlQuery.h"
#include "Transaction.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

QString StampTable()
{
    return QStringLiteral("Tel_FeiLvVer");
}

QString Text(const QSqlQuery &q, int column)
{
    // A column index below zero means the result set has no such column, and the field then takes
    // its empty value.
    return column < 0 ? QString() : q.value(column).toString();
}

double Amount(const QSqlQuery &q, int column)
{
    return column < 0 ? 0.0 : q.value(column).toDouble();
}

// Period lengths and prefix lengths are read as 32-bit integers; numeric columns may arrive
// as integers, doubles or decimal texts depending on the driver.
qint32 Whole(const QSqlQuery &q, int column)
{
    if (column < 0)
        return 0;
    const QVariant v = q.value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    // Integers are taken as they are; otherwise the value is read as a double and truncated, so
    // "12.7" gives 12.
    qlonglong value = v.toLongLong(&ok);
    if (!ok) {
        const double d = v.toDouble(&ok);
        if (!ok || std::isnan(d))
            return 0;
        // Clamping to ±9e15 before the cast keeps the double within qlonglong range; the result is
        // then clamped to qint32, so 3e10 becomes 2147483647.
        value = static_cast<qlonglong>(std::clamp(std::trunc(d), -9.0e15, 9.0e15));
    }
    return static_cast<qint32>(std::clamp<qlonglong>(value, std::numeric_limits<qint32>::min(),
                                                     std::numeric_limits<qint32>::max()));
}

QString DateText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    QDate date;
    // Native dates and datetimes are rendered with CivilDateTime::dateText so they compare with
    // the date text the caller passes; an invalid date or a year outside 1 to 9999 gives an empty
    // text.
    if (v.typeId() == QMetaType::QDate)
        date = v.toDate();
    else if (v.typeId() == QMetaType::QDateTime)
        date = v.toDateTime().date();
    else
        return v.toString();  // stored as text: compared as stored
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QString();
    return CivilDateTime(date.year(), date.month(), date.day(), 0, 0, 0).dateText();
}

struct RuleColumns
{
    // QSqlRecord::indexOf gives -1 for an absent column, which Text, Amount and Whole turn into
    // default values.
    explicit RuleColumns(const QSqlRecord &r)
        : gsId(r.indexOf(QStringLiteral("GsId")))
        , ruleName(r.indexOf(QStringLiteral("RuleName")))
        , telTouC(r.indexOf(QStringLiteral("TelTouC")))
        , telManner(r.indexOf(QStringLiteral("TelManner")))
        , telCode(r.indexOf(QStringLiteral("TelCode")))
        , feil{r.indexOf(QStringLiteral("Feil1")), r.indexOf(QStringLiteral("Feil2")), r.indexOf(QStringLiteral("Feil3")),
               r.indexOf(QStringLiteral("Feil4"))}
        , times{r.indexOf(QStringLiteral("Times1")), r.indexOf(QStringLiteral("Times2")),
                r.indexOf(QStringLiteral("Times3")), r.indexOf(QStringLiteral("Times4"))}
        , isYouF(r.indexOf(QStringLiteral("isYouF")))
        , youFBegTime(r.indexOf(QStringLiteral("YouFBegTime")))
        , youFEndTime(r.indexOf(QStringLiteral("YouFEndTime")))
        , youFType(r.indexOf(QStringLiteral("YouFType")))
        , fuWuFeil(r.indexOf(QStringLiteral("FuWuFeil")))
        , fuWuFeiZuiD(r.indexOf(QStringLiteral("FuWuFeiZuiD")))
        , fuJiaFei(r.indexOf(QStringLiteral("FuJiaFei")))
    {
    }

    TariffRule read(const QSqlQuery &q) const
    {
        TariffRule rule;
        rule.gsId = Text(q, gsId);
        rule.ruleName = Text(q, ruleName);
        rule.telTouC = Whole(q, telTouC);
        rule.telManner = Text(q, telManner);
        rule.telCode = Text(q, telCode);
        rule.feil1 = Amount(q, feil[0]);
        rule.feil2 = Amount(q, feil[1]);
        rule.feil3 = Amount(q, feil[2]);
        rule.feil4 = Amount(q, feil[3]);
        rule.times1 = Whole(q, times[0]);
        rule.times2 = Whole(q, times[1]);
        rule.times3 = Whole(q, times[2]);
        rule.times4 = Whole(q, times[3]);
        rule.isYouF = Text(q, isYouF);
        rule.youFBegTime = Text(q, youFBegTime);
        rule.youFEndTime = Text(q, youFEndTime);
        rule.youFType = Text(q, youFType);
        rule.fuWuFeil = Amount(q, fuWuFeil);
        rule.fuWuFeiZuiD = Amount(q, fuWuFeiZuiD);
        rule.fuJiaFei = Amount(q, fuJiaFei);
        return rule;
    }

    int gsId, ruleName, telTouC, telManner, telCode;
    int feil[4];
    int times[4];
    int isYouF, youFBegTime, youFEndTime, youFType, fuWuFeil, fuWuFeiZuiD, fuJiaFei;
};

struct DiscountColumns
{
    explicit DiscountColumns(const QSqlRecord &r)
        : gsId(r.indexOf(QStringLiteral("GsId")))
        , telType(r.indexOf(QStringLiteral("TelType")))
        , zkWeek(r.indexOf(QStringLiteral("ZkWeek")))
        , zkDate(r.indexOf(QStringLiteral("ZkDate")))
    {
        for (int i = 0; i < 4; ++i) {
            // Columns BegTime1..4, EndTime1..4 and Zkl1..4 map to array slots 0..3.
            const QString n = QString::number(i + 1);
            begTime[i] = r.indexOf(QStringLiteral("BegTime") + n);
            endTime[i] = r.indexOf(QStringLiteral("EndTime") + n);
            zkl[i] = r.indexOf(QStringLiteral("Zkl") + n);
        }
    }

    DiscountRow read(const QSqlQuery &q) const
    {
        DiscountRow row;
        row.gsId = Text(q, gsId);
        row.telType = Text(q, telType);
        row.zkWeek = Text(q, zkWeek);
        row.zkDate = zkDate < 0 ? QString() : DateText(q.value(zkDate));
        for (std::size_t i = 0; i < 4; ++i) {
            row.begTime[i] = Text(q, begTime[i]);
            row.endTime[i] = Text(q, endTime[i]);
            row.zkl[i] = Amount(q, zkl[i]);
        }
        return row;
    }

    int gsId, telType, zkWeek, zkDate;
    int begTime[4], endTime[4], zkl[4];
};

QList<TariffRule> ReadRuleRows(SqlQuery &q)
{
    QList<TariffRule> rules;
    // Positions come from the result's record once, before the first row is fetched.
    const RuleColumns columns(q.record());
    while (q.next())
        rules.append(columns.read(q.raw()));
    return rules;
}

} // namespace

TariffRepository::TariffRepository(const QSqlDatabase &db)
    : m_db(db)
{
}

QList<TariffRule> TariffRepository::readRules() const
{
    // The ordering GsId, TelManner, TelTouC desc is the matching order that RuleIndex and
    // FindRuleByScan take as given: within equal GsId and TelManner, longer prefix lengths come
    // first.
    SqlQuery q(m_db,
               QStringLiteral(" select  * From Tel_FeiLv where RuleName <> ? order by GsId,TelManner,TelTouC desc "),
               QStringLiteral("reading the tariff rules"));
    q.add(DefaultRuleName()).exec();
    return ReadRuleRows(q);
}

std::optional<TariffRule> TariffRepository::readDefaultRule() const
{
    SqlQuery q(m_db,
               QStringLiteral(" Select  *  From Tel_FeiLv  Where RuleName = ?  Order by GsId,TelManner,TelTouC desc "),
               QStringLiteral("reading the default tariff rule"));
    q.add(DefaultRuleName()).exec();
    const QList<TariffRule> rules = ReadRuleRows(q);
    if (rules.isEmpty())
        return std::nullopt;
    return rules.first();
}

std::optional<DiscountRow> TariffRepository::readDiscountRow(const QString &date, int weekday) const
{
    SqlQuery q(m_db, QStringLiteral("select * From  Tel_ZkFeiLv where (zkDate = ? or zkWeek = ?) "),
               QStringLiteral("reading the discount of the call's day"));
    q.add(date).add(QString::number(weekday)).exec();
    // Only the first matching row is read; which one that is depends on the order the database
    // returns.
    const DiscountColumns columns(q.record());
    if (!q.next())
        return std::nullopt;
    return columns.read(q.raw());
}

QList<DiscountRow> TariffRepository::readDiscountRows() const
{
    SqlQuery q(m_db, QStringLiteral("reading the discounts"));
    q.execDirect(QStringLiteral("select * From  Tel_ZkFeiLv"));
    const DiscountColumns columns(q.record());
    QList<DiscountRow> rows;
    while (q.next())
        rows.append(columns.read(q.raw()));
    return rows;
}

bool TariffRepository::hasStamp() const
{
    const QString wanted = StampTable();
    // Table lists may carry a schema prefix, so names of the form "schema.Tel_FeiLvVer" match too;
    // both comparisons ignore case.
    const QString qualified = QLatin1Char('.') + wanted;
    for (const QString &table : m_db.tables(QSql::Tables)) {
        if (table.compare(wanted, Qt::CaseInsensitive) == 0 || table.endsWith(qualified, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::optional<QString> TariffRepository::readStamp() const
{
    SqlQuery q(m_db, QStringLiteral("reading the tariff stamp"));
    q.execDirect(QStringLiteral("select Ver From Tel_FeiLvVer"));
    // A result without a row gives nothing, which TariffCache::rate treats as no stamp.
    if (!q.nextOnly())
        return std::nullopt;
    return q.value(0).toString();
}

QStringList TariffStampStatements(const QSqlDatabase &db)
{
    return TariffStampStatements(dbTypeOf(db));
}

QStringList TariffStampStatements(DbType type)
{
    // The script comes from the Qt resource system, one file per dialect name.
    const QString path = QStringLiteral(":/rating/tariff_triggers_") + dbTypeName(type) + QStringLiteral(".sql");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("installing the tariff stamp"), QStringLiteral("missing resource ") + path);
    // A statement ends with a semicolon at the end of a line; comment lines are skipped.
    QStringList statements;
    QString statement;
    for (const QString &rawLine : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("--")))
            continue;
        // The untrimmed line is appended so the statement keeps its layout. A line whose trimmed
        // text ends in ';' closes the statement, and the ';' is chopped after trimming, so "end;"
        // gives "end". A last statement with no closing ';' is not returned.
        statement += rawLine + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            statement = statement.trimmed();
            statement.chop(1);
            statements.append(statement);
            statement.clear();
        }
    }
    return statements;
}

void InstallTariffStamp(const QSqlDatabase &db)
{
    const QString operation = QStringLiteral("installing the tariff stamp");
    // The statements are read before the transaction opens, so a missing resource throws before
    // anything is written; commit is reached only after every statement has run.
    const QStringList statements = TariffStampStatements(db);
    Transaction transaction(db, operation);
    for (const QString &statement : statements) {
        SqlQuery q(db, operation);
        q.execDirect(statement);
    }
    transaction.commit();
}

TariffCache::TariffCache(Mode mode)
    : m_mode(mode)
{
}

RatedCall TariffCache::rateFresh(const TariffRepository &repository, const CallToRate &call, RatingPath path) const
{
    // Every call reads all rules, and reads the default rule only when none matches; the discount
    // comes from a query for the call's own date and weekday.
    const QList<TariffRule> rules = repository.readRules();
    const qsizetype found = FindRuleByScan(rules, call.number);
    std::optional<TariffRule> fallback;
    if (found < 0)
        fallback = repository.readDefaultRule();
    const CallStart start = ReadCallStart(call.start, path);
    const std::optional<DiscountRow> discount = repository.readDiscountRow(start.date, start.weekday);
    // With neither a matching rule nor a default rule, PriceCall receives a null rule.
    const TariffRule *rule = found >= 0 ? &rules[found] : (fallback ? &*fallback : nullptr);
    return PriceCall(start, call.duration, rule, discount ? &*discount : nullptr);
}

void TariffCache::reload(const TariffRepository &repository, const QString &stamp)
{
    // Clearing the stamp first means a read that throws leaves no stamp, so the next call reloads.
    // The new index and rows are built in locals and moved in only after all three reads succeed.
    m_stamp.reset();
    // The stamp was read before the tables: a change committed in between leaves the new
    // contents under the old stamp, which the next call sees as a change and reads again.
    RuleIndex index(repository.readRules());
    std::optional<TariffRule> defaultRule = repository.readDefaultRule();
    QList<DiscountRow> discounts = repository.readDiscountRows();
    m_index = std::move(index);
    m_defaultRule = std::move(defaultRule);
    m_discounts = std::move(discounts);
    m_stamp = stamp;
    ++m_loads;
}

RatedCall TariffCache::rate(const QSqlDatabase &db, const CallToRate &call, RatingPath path)
{
    const TariffRepository repository(db);
    if (m_mode == Mode::Fresh)
        return rateFresh(repository, call, path);
    // Whether the stamp table exists is asked once and remembered; it is asked again only after a
    // stamp read has failed.
    if (!m_stamped)
        m_stamped = repository.hasStamp();
    if (!*m_stamped)
        return rateFresh(repository, call, path);

    std::optional<QString> stamp;
    try {
        stamp = readStamp(db, repository);
    } catch (const DbError &) {
        // The stamp table went away: look again at the next call.
        m_stamped.reset();
        m_stamp.reset();
        throw;
    }
    if (!stamp) {
        // Without its row the stamp says nothing; read the tables as if there were none.
        m_stamp.reset();
        return rateFresh(repository, call, path);
    }
    // An unset m_stamp never equals a read stamp, so the first call after construction or after a
    // reset always reloads.
    if (stamp != m_stamp)
        reload(repository, *stamp);

    const CallStart start = ReadCallStart(call.start, path);
    // The index, default rule and discount rows come from the last reload; on this call only the
    // stamp was read from the database.
    const TariffRule *rule = m_index.match(call.number);
    if (!rule && m_defaultRule)
        rule = &*m_defaultRule;
    const DiscountRow *discount = FindDiscountRow(m_discounts, start.date, start.weekday);
    return PriceCall(start, call.duration, rule, discount);
}

std::optional<QString> TariffCache::readStamp(const QSqlDatabase &db, const TariffRepository &repository)
{
    // Elsewhere a prepared statement is no cheaper than a plain one, and one that went stale
    // with its session would fail inside the caller's transaction.
    if (dbTypeOf(db) != DbType::Sqlite)
        return repository.readStamp();
    // Two attempts: a statement prepared before the connection was reopened fails once, is dropped
    // and is prepared again; a second failure throws with its error.
    QSqlError failure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // m_stampDriver is a QPointer, so it turns null when the driver it guards is destroyed,
        // and the comparison then forces a new prepare.
        if (!m_stampQuery || m_stampDriver != db.driver()) {
            m_stampQuery = std::make_shared<QSqlQuery>(db);
            m_stampQuery->setForwardOnly(true);
            m_stampDriver = db.driver();
            if (!m_stampQuery->prepare(QStringLiteral("select Ver From Tel_FeiLvVer"))) {
                failure = m_stampQuery->lastError();
                m_stampQuery.reset();
                continue;
            }
        }
        SqlQuery::requireFreeConnection(db, m_stampQuery->lastQuery(), QStringLiteral("reading the tariff stamp"));
        if (m_stampQuery->exec()) {
            std::optional<QString> stamp;
            // No row yields an empty optional, the same answer TariffRepository::readStamp gives.
            if (m_stampQuery->next())
                stamp = m_stampQuery->value(0).toString();
            // Let go of the statement at once: an open read would hold back other programs' writes.
            m_stampQuery->finish();
            return stamp;
        }
        // A connection closed and opened again leaves the prepared statement dead: prepare anew.
        failure = m_stampQuery->lastError();
        m_stampQuery.reset();
    }
    throw DbError(QStringLiteral("reading the tariff stamp"), failure);
}

RatedCall RateCall(const QSqlDatabase &db, const CallToRate &call, RatingPath path)
{
    struct Entry
    {
        QString identity;
        TariffCache cache;
    };
    // One cache per connection name and thread, as connections are. The identity guards
    // against a name reused for another database.
    thread_local std::unordered_map<QString, Entry> caches;
    // A new map entry has an empty identity, and this text always holds four newlines, so the
    // first call on a name always stores it.
    const QString identity = db.driverName() + QLatin1Char('\n') + db.databaseName() + QLatin1Char('\n')
        + db.hostName() + QLatin1Char('\n') + QString::number(db.port()) + QLatin1Char('\n') + db.userName();
    Entry &entry = caches[db.connectionName()];
    if (entry.identity != identity) {
        entry.identity = identity;
        // A fresh TariffCache drops the index, stamp and prepared stamp read of the previous
        // database.
        entry.cache = TariffCache();
    }
    return entry.cache.rate(db, call, path);
}
