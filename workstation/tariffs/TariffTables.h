#pragma once

#include "AuditTrail.h"
#include "Tariff.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

// The statements of the tariff screens over Tel_FeiLv, Tel_ZkFeiLv and Tel_DxGs. Rating sees
// every change at once: the tables' triggers renew the tariff stamp that its cache checks.
// Every failure is a DbError naming what was being done. Each change is written with its audit
// row in one transaction, naming the actor the repository was made for.

// A rule is identified by its carrier and its name.
struct RuleKey
{
    QString gsId;
    QString ruleName;
};

class RuleRepository
{
public:
    explicit RuleRepository(const QSqlDatabase &db, AuditActor actor = AuditActor::systemUser());

    // Every rule with the carrier's name GsNm, in matching order (carrier, matching kind,
    // prefix length descending), ties by name.
    QList<QSqlRecord> list() const;
    void insert(const TariffRule &rule) const;
    // Writes every column the rule dialog edits (TelMemo stays) into the rule found by key.
    void update(const RuleKey &key, const TariffRule &rule) const;
    void remove(const RuleKey &key) const;

private:
    QSqlDatabase m_db;
    AuditActor m_actor;
};

enum class RuleDeletion { Deleted, DefaultRuleProtected };

// Deletes a rule unless it is the default rule, which prices every call no other rule covers.
RuleDeletion DeleteRule(const QSqlDatabase &db, const RuleKey &key, const AuditActor &actor = AuditActor::systemUser());

// The discount rows the discount screen keeps: those of kind "2".
class DiscountRepository
{
public:
    explicit DiscountRepository(const QSqlDatabase &db, AuditActor actor = AuditActor::systemUser());

    // Rows of kind "2" with the weekday's name in the extra column ZkWeekNm and ZkDate as the
    // text "yyyy-mm-dd" (empty when not set), in the order they were added.
    QList<QSqlRecord> list() const;
    // Adds a row; an empty zkDate is stored as no date. Returns the new ZkFeiLvID.
    qint64 insert(const DiscountRow &row) const;
    void update(qint64 id, const DiscountRow &row) const;
    void remove(qint64 id) const;

private:
    QSqlDatabase m_db;
    AuditActor m_actor;
};

// "星期天" … "星期六" for "1" … "7", empty for anything else.
QString WeekdayName(const QString &zkWeek);

class CarrierRepository
{
public:
    explicit CarrierRepository(const QSqlDatabase &db, AuditActor actor = AuditActor::systemUser());

    QList<QSqlRecord> list() const;
    // The entries of the dialogs' carrier lists, GsID + "." + GsNm, ordered by GsID.
    QStringList names() const;
    void insert(const QString &gsId, const QString &gsNm) const;
    void update(const QString &originalGsId, const QString &gsId, const QString &gsNm) const;
    void remove(const QString &gsId) const;

private:
    QSqlDatabase m_db;
    AuditActor m_actor;
};
