#pragma once

#include "Config.h"
#include "Rating.h"
#include "RuleIndex.h"
#include "Tariff.h"

#include <QList>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>

#include <memory>
#include <optional>

class QSqlQuery;

// Reads the tariff tables with rating's own statements. Every failure is a DbError naming
// what was being read.
class TariffRepository
{
public:
    explicit TariffRepository(const QSqlDatabase &db);

    // All rules but the default rule, in matching order: carrier, matching kind, prefix length
    // descending; rows equal in all three come as the database returns them.
    QList<TariffRule> readRules() const;
    // The rule named "缺省计费规则" (the first one, should there be several), or nothing.
    std::optional<TariffRule> readDefaultRule() const;
    // The first discount row for the date "yyyy-mm-dd" or the weekday (1 = Sunday).
    std::optional<DiscountRow> readDiscountRow(const QString &date, int weekday) const;
    // Every discount row, in the order the database returns them.
    QList<DiscountRow> readDiscountRows() const;

    // Whether the database carries the tariff stamp (Tel_FeiLvVer and its triggers).
    bool hasStamp() const;
    // The current stamp, or nothing when the stamp row is missing.
    std::optional<QString> readStamp() const;

private:
    QSqlDatabase m_db;
};

// Creates the tariff stamp table, its row and the triggers that renew it on every change of
// Tel_FeiLv and Tel_ZkFeiLv, from tariff_triggers_<dialect>.sql. Running it again changes
// nothing. Throws DbError.
void InstallTariffStamp(const QSqlDatabase &db);

// The statements of tariff_triggers_<dialect>.sql for the database's kind.
QStringList TariffStampStatements(const QSqlDatabase &db);
QStringList TariffStampStatements(DbType type);

// Rates calls on one connection. Where the database carries the tariff stamp, the rules are
// compiled into a RuleIndex and the discount rows kept; before each call one read of the
// stamp tells whether any program has changed the tables since, and if so they are read
// again. Without the stamp every call reads the tables afresh. Either way a change applies
// to the very next call. Holds no connection handle, so it may outlive the connection it
// served (on SQLite it keeps the prepared stamp read, which dies harmlessly with the driver).
class TariffCache
{
public:
    enum class Mode {
        Automatic,  // compiled when the stamp is there, afresh otherwise
        Fresh,      // always read the tables for every call
    };

    explicit TariffCache(Mode mode = Mode::Automatic);

    RatedCall rate(const QSqlDatabase &db, const CallToRate &call, RatingPath path);

    // How many times the tables have been read into the index (for tests and diagnostics).
    int loads() const { return m_loads; }
    bool compiled() const { return m_stamped.value_or(false); }

private:
    RatedCall rateFresh(const TariffRepository &repository, const CallToRate &call, RatingPath path) const;
    void reload(const TariffRepository &repository, const QString &stamp);
    std::optional<QString> readStamp(const QSqlDatabase &db, const TariffRepository &repository);

    Mode m_mode;
    std::optional<bool> m_stamped;
    std::optional<QString> m_stamp;
    RuleIndex m_index;
    std::optional<TariffRule> m_defaultRule;
    QList<DiscountRow> m_discounts;
    int m_loads = 0;
    // SQLite: the stamp read stays prepared between calls (half the cost of a call); it
    // belongs to the driver it was prepared on.
    std::shared_ptr<QSqlQuery> m_stampQuery;
    QPointer<QSqlDriver> m_stampDriver;
};

// Rates one call on the connection's tariff tables: rule by dialled number, normal and
// off-peak periods, discount, service fee, surcharge, total. A RatingError or DbError comes
// out unchanged. Keeps a TariffCache per connection name on the calling thread.
RatedCall RateCall(const QSqlDatabase &db, const CallToRate &call, RatingPath path);
