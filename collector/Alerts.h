#pragma once

#include "Posting.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Alerts on calls that look wrong: rules kept in Tel_AlertRule, checked by the collection
// service against every call it posts; a call that matches a rule raises a Tel_Alert row, a
// log line, optionally a program of the hotel's (AlertProgram of [Gathren] in Morvath.ini, run
// with the details as its arguments, never through a shell) and, where the rule says so, the
// room's long distance barred through the same Tel_Control row the front desk writes.

enum class AlertKind {
    AmountOver, // the call's total above an amount
    LongerThan, // the call longer than a number of minutes
    Prefix,     // a dialled number beginning with one of the listed prefixes, within the hours
    Vacant,     // a call from a room without a stay
    Burst,      // more than N calls of the extension within M minutes
    // Raised by the service itself, never rows of Tel_AlertRule:
    BeforeStay, // the call began before the stay in its room (journaled without the stay)
    Stale,      // the call was older than the configured age when it was posted
};

QString AlertKindCode(AlertKind kind);
std::optional<AlertKind> AlertKindFromCode(const QString &code);

struct AlertRule
{
    qint64 id = 0;
    AlertKind kind = AlertKind::AmountOver;
    double amount = 0;       // AmountOver: yuan
    int minutes = 0;         // LongerThan: minutes; Burst: the window
    QStringList prefixes;    // Prefix
    QString hoursFrom;       // Prefix: "HH:MM", empty for all day
    QString hoursTo;         // Prefix: "HH:MM", before it; a window may pass midnight
    int calls = 0;           // Burst: more than this many calls
    bool barLongDistance = false;

    // What the rule says, as the operators read it ("话费超过 50.00 元" ...).
    QString describe() const;
};

// A rule refused before anything is written; the text says why.
class AlertRuleRefused : public std::runtime_error
{
public:
    explicit AlertRuleRefused(const QString &message);
    QString message() const;
};

// A rule as the configuration page's fields give it: the kind, its value as typed (yuan,
// minutes, prefixes apart by commas, nothing, or CALLS/MINUTES), the hours "HH:MM-HH:MM" (for
// prefixes; empty for all day). Throws AlertRuleRefused for a value that does not read.
AlertRule AlertRuleFromTexts(AlertKind kind, const QString &value, const QString &hours, bool barLongDistance);

// Every rule, in the order they were added. Throws DbError.
QList<AlertRule> ReadAlertRules(const QSqlDatabase &db);
// Checks and adds a rule; returns its number. Throws AlertRuleRefused, DbError.
qint64 AddAlertRule(const QSqlDatabase &db, const AlertRule &rule);
// Removes a rule; false when there is none of that number.
bool RemoveAlertRule(const QSqlDatabase &db, qint64 id);

struct AlertRow
{
    qint64 id = 0;
    QString raisedAt;  // "yyyy-mm-dd hh:nn:ss"
    qint64 ruleId = 0;
    QString ruleText;
    QString extension;
    QString number;
    QString callStart; // "yyyy-mm-dd hh:nn:ss"
    qint64 seconds = 0;
    double amount = 0;
    QString huaDId;
    QString roomId;
    bool barred = false;
    bool open = true;
    QString ackedBy;
    QString ackedAt;
};

// The alerts, oldest first; only those not yet acknowledged when openOnly. Throws DbError.
QList<AlertRow> ReadAlerts(const QSqlDatabase &db, bool openOnly);
// Marks an open alert acknowledged by the operator; false when it is not open (or not there).
bool AcknowledgeAlert(const QSqlDatabase &db, qint64 id, const QString &operatorName);
// The alerts as CSV (UTF-8): time, extension, number, amount, rule, state.
QString AlertsCsv(const QList<AlertRow> &alerts);

// A call as the alert rules see it once it is posted.
struct PostedCall
{
    CallToRate call;
    QString huaDId;
    QString ktsn;   // empty: no stay
    double total = 0;
    bool beforeStay = false; // began before the stay in the room: journaled without it
};

// Checks the posted calls of one connection against the rules. The rules are read again when
// they are older than a few seconds, so that a rule added while the service runs applies
// within seconds without a read per call. Besides the rules, a call that began before the
// stay in its room is raised for review, and, where no column says when stays begin, a call
// older than StaleCallHours of [Gathren] in Morvath.ini when it is posted.
class AlertWatcher
{
public:
    using Log = std::function<void(const QString &)>;
    // Runs the alert program with its arguments; the default starts it detached.
    using Runner = std::function<void(const QString &program, const QStringList &arguments)>;

    AlertWatcher(const QSqlDatabase &db, Log log, Runner runner = {});

    // Raises the alerts of a posted call. A failure is logged and the call stays posted; only
    // a database that does not answer throws its DbError, so that the call waits as well. The alert rows and a bar are written in one transaction (a savepoint inside the
    // caller's); the log lines and the program follow.
    void check(const PostedCall &posted);

    // The rules as last read (for tests and diagnostics).
    const QList<AlertRule> &rules() const { return m_rules; }

private:
    bool matches(const AlertRule &rule, const PostedCall &posted);
    QList<AlertRow> raise(const QList<const AlertRule *> &matched, const PostedCall &posted);
    // The alerts for review that no rule of the table asks for.
    QList<AlertRule> reviewRules(const PostedCall &posted) const;
    // The log line of each alert and the alert program.
    void announce(const QList<AlertRow> &raised);

    QSqlDatabase m_db;
    Log m_log;
    Runner m_runner;
    QList<AlertRule> m_rules;
    QDateTime m_readAt;
    int m_staleHours = 0; // 0: the age of a call raises nothing
};

// The arguments the alert program receives: time raised, extension, number, start, seconds,
// amount, rule, "barred" or "", call number.
QStringList AlertProgramArguments(const AlertRow &alert);
