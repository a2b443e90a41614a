/*
 * Keeps alert rules in Tel_AlertRule and raised alerts in Tel_Alert, and checks each posted call
 * against them. The free functions parse, validate, add, list and remove rules, and read,
 * acknowledge and export alerts as CSV or program arguments. For every posted call,
 * AlertWatcher::check rereads the rules at most every five seconds and adds the review rules for
 * calls before a stay or stale calls. It tests each rule with matches, then has raise insert one
 * alert row per matched rule, barring long distance at most once, all in one transaction. After
 * the commit, announce logs each alert and starts the configured program.
 */
#include "Alerts.h"

#include "Config.h"
#include "FrontDesk.h"
#include "db/DbError.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QProcess>
#include <QTime>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The format of alert and acknowledgement times, also used to parse call starts.
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

struct KindName
{
    AlertKind kind;
    const char *code;
};

// The text stored in the Kind column. BeforeStay and Stale have no entry, so AlertKindCode gives
// them an empty code and no stored row is ever read back as either.
const KindName kKinds[] = {
    {AlertKind::AmountOver, "amount"}, {AlertKind::LongerThan, "duration"}, {AlertKind::Prefix, "prefix"},
    {AlertKind::Vacant, "vacant"},     {AlertKind::Burst, "burst"},
};

QString flag(bool on)
{
    return on ? QStringLiteral("y") : QStringLiteral("n");
}

// Requires exactly five characters, so "9:30" is refused, and QTime also refuses values such as
// "24:00".
bool isTimeOfDay(const QString &text)
{
    return text.size() == 5 && QTime::fromString(text, QStringLiteral("HH:mm")).isValid();
}

// Besides digits, '*' and '#' are accepted, so prefixes of service codes can be entered. Empty
// text is refused.
bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('*') && c != QLatin1Char('#'))
            return false;
    }
    return true;
}

// Whether the time of day lies in [from, to); a window whose end is not after its start passes
// midnight.
bool withinHours(const QString &time, const QString &from, const QString &to)
{
    // A missing bound means the rule applies at any hour.
    if (from.isEmpty() || to.isEmpty())
        return true;
    // The bounds are compared as text, which orders correctly because both sides are zero-padded
    // HH:mm. With 22:00-07:00, 23:15 and 06:59 pass and 07:00 fails. Equal bounds take the second
    // branch and pass every time.
    const QString hm = time.left(5);
    if (from < to)
        return hm >= from && hm < to;
    return hm >= from || hm < to;
}

// Any state other than "acked" counts as open.
AlertRow readAlert(SqlQuery &q)
{
    AlertRow a;
    a.id = q.value(QStringLiteral("AlertID")).toLongLong();
    a.raisedAt = q.text(QStringLiteral("RaisedAt"));
    a.ruleId = q.value(QStringLiteral("RuleID")).toLongLong();
    a.ruleText = q.text(QStringLiteral("RuleText"));
    a.extension = q.text(QStringLiteral("FenJHaoM"));
    a.number = q.text(QStringLiteral("DianHHaoM"));
    a.callStart = q.text(QStringLiteral("CallStart"));
    a.seconds = q.value(QStringLiteral("TongHTimeS")).toLongLong();
    a.amount = q.toDouble(QStringLiteral("ZongJinE"));
    a.huaDId = q.text(QStringLiteral("HuaDId"));
    a.roomId = q.text(QStringLiteral("RoomID"));
    a.barred = q.text(QStringLiteral("isBarred")) == QStringLiteral("y");
    a.open = q.text(QStringLiteral("State")) != QStringLiteral("acked");
    a.ackedBy = q.text(QStringLiteral("AckedBy"));
    a.ackedAt = q.text(QStringLiteral("AckedAt"));
    return a;
}

// Quotes a field only when it holds a comma, a quote or a newline, doubling any inner quotes: a"b
// becomes "a""b".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString AlertKindCode(AlertKind kind)
{
    for (const KindName &k : kKinds) {
        if (k.kind == kind)
            return QString::fromLatin1(k.code);
    }
    return {};
}

// Unknown codes give nullopt, and ReadAlertRules skips those rows.
std::optional<AlertKind> AlertKindFromCode(const QString &code)
{
    for (const KindName &k : kKinds) {
        if (code == QLatin1String(k.code))
            return k.kind;
    }
    return std::nullopt;
}

// The result becomes the alert's RuleText. For Stale, minutes holds the hours times 60, so 6 hours
// is stored as 360 and shown as 6.
QString AlertRule::describe() const
{
    QString text;
    switch (kind) {
    case AlertKind::AmountOver:
        text = u("话费超过 %1 元").arg(amount, 0, 'f', 2);
        break;
    case AlertKind::LongerThan:
        text = u("通话超过 %1 分钟").arg(minutes);
        break;
    case AlertKind::Prefix:
        text = u("拨打 %1").arg(prefixes.join(QLatin1Char(',')));
        if (!hoursFrom.isEmpty())
            text += u(" (%1-%2)").arg(hoursFrom, hoursTo);
        break;
    case AlertKind::Vacant:
        text = u("空房拨打电话");
        break;
    case AlertKind::Burst:
        text = u("%1 分钟内超过 %2 次通话").arg(minutes).arg(calls);
        break;
    case AlertKind::BeforeStay:
        text = u("通话早于本次入住,未记入房账,请核对");
        break;
    case AlertKind::Stale:
        text = u("话单入账时已超过 %1 小时,请核对").arg(minutes / 60);
        break;
    }
    if (barLongDistance)
        text += u(",关闭长途");
    return text;
}

AlertRuleRefused::AlertRuleRefused(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString AlertRuleRefused::message() const
{
    return QString::fromStdString(what());
}

// Checks only that the numbers parse. Ranges and formats are checked later by AddAlertRule. Burst
// takes "calls/minutes": "5/10" means more than 5 calls in 10 minutes. Prefixes are split on
// commas, trimmed, and empty entries are dropped.
AlertRule AlertRuleFromTexts(AlertKind kind, const QString &valueText, const QString &hoursText, bool barLongDistance)
{
    AlertRule rule;
    rule.kind = kind;
    rule.barLongDistance = barLongDistance;
    const QString value = valueText.trimmed();
    bool ok = true;
    switch (kind) {
    case AlertKind::AmountOver:
        rule.amount = value.toDouble(&ok);
        break;
    case AlertKind::LongerThan:
        rule.minutes = value.toInt(&ok);
        break;
    case AlertKind::Prefix:
        for (const QString &p : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            rule.prefixes << p.trimmed();
        break;
    case AlertKind::Vacant:
    case AlertKind::BeforeStay:
    case AlertKind::Stale:
        break;
    case AlertKind::Burst: {
        const QStringList parts = value.split(QLatin1Char('/'));
        // Starts false so that a value without exactly one '/' fails.
        bool ok2 = false;
        ok = parts.size() == 2;
        if (ok) {
            rule.calls = parts[0].trimmed().toInt(&ok);
            rule.minutes = parts[1].trimmed().toInt(&ok2);
        }
        ok = ok && ok2;
        break;
    }
    }
    if (!ok)
        throw AlertRuleRefused(u("[%1]不是有效的数值!").arg(value));
    // Hours are accepted only for Prefix and are split on '-'. Whether each side is a valid HH:mm
    // is checked by AddAlertRule.
    const QString hours = hoursText.trimmed();
    if (!hours.isEmpty()) {
        const QStringList parts = hours.split(QLatin1Char('-'));
        if (kind != AlertKind::Prefix || parts.size() != 2)
            throw AlertRuleRefused(u("时段请按 HH:MM-HH:MM 输入!"));
        rule.hoursFrom = parts[0].trimmed();
        rule.hoursTo = parts[1].trimmed();
    }
    return rule;
}

// Returns rules in RuleID order. The prefixes come back split on the commas that AddAlertRule
// joined them with.
QList<AlertRule> ReadAlertRules(const QSqlDatabase &db)
{
    SqlQuery q(db,
               QStringLiteral("SELECT RuleID, Kind, Amount, Minutes, Prefixes, HoursFrom, HoursTo, Calls, isBarLongDistance FROM Tel_AlertRule "
                              "ORDER BY RuleID"),
               QStringLiteral("reading the alert rules"));
    q.exec();
    QList<AlertRule> rules;
    while (q.next()) {
        const auto kind = AlertKindFromCode(q.text(QStringLiteral("Kind")));
        if (!kind)
            continue; // a kind of a later version: not ours to apply
        AlertRule r;
        r.id = q.value(QStringLiteral("RuleID")).toLongLong();
        r.kind = *kind;
        r.amount = q.toDouble(QStringLiteral("Amount"));
        r.minutes = q.toInt(QStringLiteral("Minutes"));
        r.prefixes = q.text(QStringLiteral("Prefixes")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        r.hoursFrom = q.text(QStringLiteral("HoursFrom"));
        r.hoursTo = q.text(QStringLiteral("HoursTo"));
        r.calls = q.toInt(QStringLiteral("Calls"));
        r.barLongDistance = q.text(QStringLiteral("isBarLongDistance")) == QStringLiteral("y");
        rules.append(r);
    }
    return rules;
}

// Validates the rule by kind, inserts it, and returns the id read as MAX(RuleID) in the same
// transaction, or 0 when nothing is read. BeforeStay and Stale are refused because the watcher
// produces them itself.
qint64 AddAlertRule(const QSqlDatabase &db, const AlertRule &rule)
{
    switch (rule.kind) {
    case AlertKind::AmountOver:
        // Written as !(amount > 0) so that NaN is refused as well.
        if (!(rule.amount > 0))
            throw AlertRuleRefused(u("金额必须大于 0!"));
        break;
    case AlertKind::LongerThan:
        if (rule.minutes <= 0)
            throw AlertRuleRefused(u("分钟数必须大于 0!"));
        break;
    case AlertKind::Prefix:
        if (rule.prefixes.isEmpty())
            throw AlertRuleRefused(u("请输入号码前缀!"));
        for (const QString &p : rule.prefixes) {
            if (!isDigits(p))
                throw AlertRuleRefused(u("号码前缀[%1]只能是数字!").arg(p));
        }
        // Both bounds must be given or neither, and each must be HH:mm.
        if (rule.hoursFrom.isEmpty() != rule.hoursTo.isEmpty() || (!rule.hoursFrom.isEmpty() && (!isTimeOfDay(rule.hoursFrom) || !isTimeOfDay(rule.hoursTo))))
            throw AlertRuleRefused(u("时段请按 HH:MM-HH:MM 输入!"));
        break;
    case AlertKind::Vacant:
        break;
    case AlertKind::Burst:
        if (rule.calls <= 0 || rule.minutes <= 0)
            throw AlertRuleRefused(u("次数和分钟数必须大于 0!"));
        break;
    case AlertKind::BeforeStay:
    case AlertKind::Stale:
        throw AlertRuleRefused(u("该类警报由采集服务自行产生,不能作为规则!"));
    }
    const QString op = QStringLiteral("adding an alert rule");
    Transaction tx(db, op);
    SqlQuery q(db,
               QStringLiteral("INSERT INTO Tel_AlertRule (Kind, Amount, Minutes, Prefixes, HoursFrom, HoursTo, Calls, isBarLongDistance) "
                              "VALUES (:kind, :amount, :minutes, :prefixes, :from, :to, :calls, :bar)"),
               op);
    q.bind(QStringLiteral(":kind"), AlertKindCode(rule.kind))
        .bind(QStringLiteral(":amount"), rule.amount)
        .bind(QStringLiteral(":minutes"), rule.minutes)
        .bind(QStringLiteral(":prefixes"), rule.prefixes.join(QLatin1Char(',')))
        .bind(QStringLiteral(":from"), rule.hoursFrom)
        .bind(QStringLiteral(":to"), rule.hoursTo)
        .bind(QStringLiteral(":calls"), rule.calls)
        .bind(QStringLiteral(":bar"), flag(rule.barLongDistance))
        .exec();
    SqlQuery id(db, QStringLiteral("SELECT MAX(RuleID) FROM Tel_AlertRule"), op);
    id.exec();
    const qint64 ruleId = id.next() ? id.value(0).toLongLong() : 0;
    // Steps past any further rows so the query is at its end before the commit.
    while (id.next()) {
    }
    tx.commit();
    return ruleId;
}

bool RemoveAlertRule(const QSqlDatabase &db, qint64 id)
{
    SqlQuery q(db, QStringLiteral("DELETE FROM Tel_AlertRule WHERE RuleID = :id"), QStringLiteral("removing an alert rule"));
    q.bind(QStringLiteral(":id"), id).exec();
    // True only when a rule row was actually deleted. Alerts already raised by that rule are not
    // touched.
    return q.rowsAffected() > 0;
}

QList<AlertRow> ReadAlerts(const QSqlDatabase &db, bool openOnly)
{
    SqlQuery q(db,
               QStringLiteral("SELECT AlertID, RaisedAt, RuleID, RuleText, FenJHaoM, DianHHaoM, CallStart, TongHTimeS, ZongJinE, HuaDId, RoomID, "
                              "isBarred, State, AckedBy, AckedAt FROM Tel_Alert")
                   + (openOnly ? QStringLiteral(" WHERE State = :open") : QString()) + QStringLiteral(" ORDER BY AlertID"),
               QStringLiteral("reading the alerts"));
    if (openOnly)
        q.bind(QStringLiteral(":open"), QStringLiteral("open"));
    q.exec();
    QList<AlertRow> alerts;
    while (q.next())
        alerts.append(readAlert(q));
    return alerts;
}

// Only an open alert changes, so acknowledging it a second time returns false. The operator name
// is cut to 50 characters.
bool AcknowledgeAlert(const QSqlDatabase &db, qint64 id, const QString &operatorName)
{
    SqlQuery q(db, QStringLiteral("UPDATE Tel_Alert SET State = :acked, AckedBy = :by, AckedAt = :at WHERE AlertID = :id AND State = :open"),
               QStringLiteral("acknowledging an alert"));
    q.bind(QStringLiteral(":acked"), QStringLiteral("acked"))
        .bind(QStringLiteral(":by"), operatorName.left(50))
        .bind(QStringLiteral(":at"), QDateTime::currentDateTime().toString(kStamp))
        .bind(QStringLiteral(":id"), id)
        .bind(QStringLiteral(":open"), QStringLiteral("open"))
        .exec();
    return q.rowsAffected() > 0;
}

QString AlertsCsv(const QList<AlertRow> &alerts)
{
    QString csv = QStringLiteral("time,extension,number,amount,rule,state\n");
    for (const AlertRow &a : alerts) {
        csv += QStringList{csvField(a.raisedAt), csvField(a.extension), csvField(a.number), QString::number(a.amount, 'f', 2), csvField(a.ruleText),
                           a.open ? QStringLiteral("open") : QStringLiteral("acked")}
                   .join(QLatin1Char(','))
            + QLatin1Char('\n');
    }
    return csv;
}

// Always nine arguments in a fixed order. A call that was not barred passes an empty string, so
// huaDId stays in the last position.
QStringList AlertProgramArguments(const AlertRow &a)
{
    return {a.raisedAt, a.extension, a.number, a.callStart, QString::number(a.seconds), QString::number(a.amount, 'f', 2), a.ruleText,
            a.barred ? QStringLiteral("barred") : QString(), a.huaDId};
}

// Without a runner, alert programs are started detached and never waited for. The stale-call age
// comes from StaleCallHours only when StayStartColumn is empty. A value that is not a number, or
// is negative, gives 0, which turns the age check off.
AlertWatcher::AlertWatcher(const QSqlDatabase &db, Log log, Runner runner)
    : m_db(db)
    , m_log(std::move(log))
    , m_runner(std::move(runner))
{
    if (!m_runner)
        m_runner = [](const QString &program, const QStringList &arguments) { QProcess::startDetached(program, arguments); };
    // The age only counts where stays carry no start that the posting compares.
    if (ReadIniValue(QStringLiteral("Gathren"), QStringLiteral("StayStartColumn"), IniMissing::Empty).trimmed().isEmpty())
        m_staleHours = std::max(0, ReadIniValue(QStringLiteral("Gathren"), QStringLiteral("StaleCallHours"), IniMissing::Empty).trimmed().toInt());
}

// Gives at most one rule. A call made before the stay takes precedence, and the age is checked
// only otherwise. With 6 hours set, a call that began 7 hours ago (25200 > 21600 seconds) gets a
// Stale rule with minutes 360.
QList<AlertRule> AlertWatcher::reviewRules(const PostedCall &posted) const
{
    // Rules of no row (number 0): the call is raised for review whatever the table holds.
    QList<AlertRule> review;
    if (posted.beforeStay) {
        AlertRule r;
        r.kind = AlertKind::BeforeStay;
        review << r;
    } else if (m_staleHours > 0) {
        const QDateTime start = QDateTime::fromString(posted.call.start, kStamp);
        if (start.isValid() && start.secsTo(QDateTime::currentDateTime()) > qint64(m_staleHours) * 3600) {
            AlertRule r;
            r.kind = AlertKind::Stale;
            r.minutes = m_staleHours * 60;
            review << r;
        }
    }
    return review;
}

bool AlertWatcher::matches(const AlertRule &rule, const PostedCall &posted)
{
    const CallToRate &call = posted.call;
    switch (rule.kind) {
    case AlertKind::AmountOver:
        // Both sides are rounded with RoundMoney first, so only a total above the limit after
        // rounding matches.
        return RoundMoney(posted.total) > RoundMoney(rule.amount);
    case AlertKind::LongerThan:
        // Strictly longer: with a 3-minute rule, a call of 180 seconds does not match and one of
        // 181 does.
        return call.duration > qint64(rule.minutes) * 60;
    case AlertKind::Prefix:
        // The first prefix that matches decides. Its hours are tested against the HH:mm:ss part of
        // the start, and later prefixes are not tried.
        for (const QString &p : rule.prefixes) {
            if (call.number.startsWith(p))
                return withinHours(call.start.mid(11), rule.hoursFrom, rule.hoursTo);
        }
        return false;
    case AlertKind::Vacant:
        // A call made before the stay is covered by its own review alert, so it is not reported as
        // vacant too.
        return posted.ktsn.isEmpty() && !posted.beforeStay;
    case AlertKind::BeforeStay:
    case AlertKind::Stale:
        return true;
    case AlertKind::Burst: {
        // The extension's calls that began within the window up to this call's start, this
        // one among them. The window may reach into the day before.
        const QDateTime start = QDateTime::fromString(call.start, kStamp);
        if (!start.isValid())
            return false;
        const QDateTime from = start.addSecs(-qint64(rule.minutes) * 60);
        SqlQuery q(m_db,
                   QStringLiteral("SELECT TongHDate, TongHTime FROM Tel_LsHuaDan WHERE FenJHaoM = :ext AND TongHDate >= :d0 AND TongHDate <= :d1"),
                   QStringLiteral("counting the extension's calls"));
        // The date range is only a coarse filter. The exact instants are compared below.
        q.bind(QStringLiteral(":ext"), call.extension).bind(QStringLiteral(":d0"), from.date()).bind(QStringLiteral(":d1"), start.date()).exec();
        int count = 0;
        while (q.next()) {
            const QVariant d = q.value(0);
            // Depending on the driver, the date column comes back as a QDate or as text. For text,
            // the first ten characters are the date.
            const QString date = d.typeId() == QMetaType::QDate ? d.toDate().toString(QStringLiteral("yyyy-MM-dd")) : d.toString().left(10);
            const QDateTime at = QDateTime::fromString(date + QLatin1Char(' ') + q.value(1).toString(), kStamp);
            if (at.isValid() && at >= from && at <= start)
                ++count;
        }
        // With 5 calls in 10 minutes, a sixth call inside the window raises the alert, while a
        // fifth does not.
        return count > rule.calls;
    }
    }
    return false;
}

void AlertWatcher::check(const PostedCall &posted)
{
    // Everything read and written here is a savepoint of the posting's transaction where there
    // is one: a failure undoes the alert's work only, never the call.
    const QString op = QStringLiteral("raising an alert");
    QList<AlertRow> raised;
    try {
        const QDateTime now = QDateTime::currentDateTime();
        // The rules are reread when five seconds have passed, or when the clock has gone backwards
        // past the last read.
        if (!m_readAt.isValid() || m_readAt.secsTo(now) >= 5 || m_readAt > now) {
            Transaction tx(m_db, QStringLiteral("reading the alert rules"));
            m_rules = ReadAlertRules(m_db);
            tx.commit();
            m_readAt = now;
        }
        const QList<AlertRule> review = reviewRules(posted);
        // With nothing to test, no transaction is opened.
        if (m_rules.isEmpty() && review.isEmpty())
            return;
        Transaction tx(m_db, op);
        // Pointers into review and m_rules, both of which stay alive and unchanged until raise
        // returns. Review rules come first.
        QList<const AlertRule *> matched;
        for (const AlertRule &rule : review)
            matched.append(&rule);
        // as_const keeps m_rules from detaching, so the pointers taken stay valid.
        for (const AlertRule &rule : std::as_const(m_rules)) {
            if (matches(rule, posted))
                matched.append(&rule);
        }
        if (!matched.isEmpty())
            raised = raise(matched, posted);
        tx.commit();
    } catch (const DbError &e) {
        // A database that does not answer holds up the call's posting as well: the call waits
        // with its alerts. Anything else stays the alert's own failure.
        if (e.unavailable())
            throw;
        if (m_log)
            m_log(u("话费警报未能记录: ") + e.message());
        return;
    } catch (const std::exception &e) {
        if (m_log)
            m_log(u("话费警报未能记录: ") + QString::fromStdString(e.what()));
        return;
    }
    // Reached only after the commit, so programs are never started for alerts whose insert was
    // undone.
    announce(raised);
}

// Looks up the first room, by RoomID, whose Phone is the extension; with no room, nothing is
// barred. One "GCT" control row is added for the first rule that asks for a bar. With rules A (no
// bar), B and C (bar), A is stored with isBarred "n", and B and C with "y".
QList<AlertRow> AlertWatcher::raise(const QList<const AlertRule *> &matched, const PostedCall &posted)
{
    const QString op = QStringLiteral("raising an alert");
    QList<AlertRow> raised;
    QString roomId;
    {
        SqlQuery room(m_db, QStringLiteral("SELECT RoomID FROM KF_RoomDetail WHERE Phone = :p ORDER BY RoomID"), op);
        room.bind(QStringLiteral(":p"), posted.call.extension).exec();
        if (room.next())
            roomId = room.text(QStringLiteral("RoomID"));
        // Steps past the remaining rooms so the query is at its end before the inserts.
        while (room.next()) {
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    bool barred = false;
    for (const AlertRule *rule : matched) {
        // One bar is enough, however many rules ask for it.
        if (rule->barLongDistance && !roomId.isEmpty() && !barred) {
            FrontDesk::addControlRow(m_db, roomId, QStringLiteral("GCT"), now);
            barred = true;
        }
        AlertRow a;
        a.raisedAt = now.toString(kStamp);
        a.ruleId = rule->id;
        a.ruleText = rule->describe();
        a.extension = posted.call.extension;
        a.number = posted.call.number;
        a.callStart = posted.call.start;
        a.seconds = posted.call.duration;
        a.amount = RoundMoney(posted.total);
        a.huaDId = posted.huaDId;
        a.roomId = roomId;
        a.barred = rule->barLongDistance && barred;
        SqlQuery q(m_db,
                   QStringLiteral("INSERT INTO Tel_Alert (RaisedAt, RuleID, RuleText, FenJHaoM, DianHHaoM, CallStart, TongHTimeS, ZongJinE, "
                                  "HuaDId, RoomID, isBarred, State, AckedBy, AckedAt) VALUES (:at, :rule, :text, :ext, :num, :start, :secs, "
                                  ":total, :id, :room, :barred, :state, :by, :ackat)"),
                   op);
        // The stored rule text is cut to 100 characters, while the returned row keeps the full
        // text for announce.
        q.bind(QStringLiteral(":at"), a.raisedAt)
            .bind(QStringLiteral(":rule"), a.ruleId)
            .bind(QStringLiteral(":text"), a.ruleText.left(100))
            .bind(QStringLiteral(":ext"), a.extension)
            .bind(QStringLiteral(":num"), a.number)
            .bind(QStringLiteral(":start"), a.callStart)
            .bind(QStringLiteral(":secs"), a.seconds)
            .bind(QStringLiteral(":total"), a.amount)
            .bind(QStringLiteral(":id"), a.huaDId)
            .bind(QStringLiteral(":room"), a.roomId)
            .bind(QStringLiteral(":barred"), flag(a.barred))
            .bind(QStringLiteral(":state"), QStringLiteral("open"))
            .bind(QStringLiteral(":by"), QString())
            .bind(QStringLiteral(":ackat"), QString())
            .exec();
        raised.append(a);
    }
    return raised;
}

void AlertWatcher::announce(const QList<AlertRow> &raised)
{
    // The program is read from the ini file on each announcement. When it is empty, alerts are
    // only logged.
    const QString program = ReadIniValue(QStringLiteral("Gathren"), QStringLiteral("AlertProgram"), IniMissing::Empty).trimmed();
    for (const AlertRow &a : std::as_const(raised)) {
        if (m_log)
            m_log(u("话费警报: 分机 %1 拨打 %2 话费 %3 元, %4%5")
                      .arg(a.extension, a.number, QString::number(a.amount, 'f', 2), a.ruleText, a.barred ? u(",已关闭房间 %1 的长途").arg(a.roomId) : QString()));
        if (!program.isEmpty())
            m_runner(Config::resolvePath(program), AlertProgramArguments(a));
    }
}
