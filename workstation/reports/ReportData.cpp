/*
 * Builds the grid reports of the call journal. Each builder reads the database through SqlQuery
 * over a date range and turns the result into a ReportTable of columns, rows, footer sums and a
 * page header. The fee list streams journal rows in call order. The per-extension and daily
 * summaries let the database group and sum, then spread those sums over one column per tariff rule
 * name read from Tel_FeiLv, matched without regard to letter case. The raw record table pairs
 * received records with the kept failures. ToExportTable turns any table into text cells with
 * numbers and footer sums, and BuildReportTable picks the builder for a kind; through it, an empty
 * range gives a table with a note and no rows.
 */
#include "ReportData.h"

#include "db/SqlQuery.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// The Chinese titles and notes in this file are written as UTF-8 literals and pass through here.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A date column as "yyyy-mm-dd": PostgreSQL and SQL Server give a date, SQLite the stored text.
QString dayText(const QVariant &value)
{
    // A text value keeps only its first ten characters, so a stored "yyyy-mm-dd hh:nn" gives just
    // its day.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString().left(10);
}

// Rule columns found by name without regard to letter case.
QHash<QString, int> ruleIndex(const QStringList &rules)
{
    // Maps each case-folded rule name to its column position, so a call type from the journal
    // finds its column whatever its letter case.
    QHash<QString, int> index;
    for (int i = 0; i < rules.size(); ++i)
        index.insert(rules.at(i).toCaseFolded(), i);
    return index;
}

// The journal rows of the range. TongHDate is a date on PostgreSQL and SQL Server and the text
// "yyyy-mm-dd" on SQLite; the bound texts compare with both and keep the date index usable.
const char *const kJournalRange = " FROM Tel_LsHuaDan WHERE TongHDate >= :from AND TongHDate <= :to ";

} // namespace

// Every builder puts this note on a table whose range is empty.
QString EmptyRangeNote()
{
    return u("起始日期晚于结束日期, 没有数据。");
}

// A null value is an empty cell. With decimals of 0 or more, a value that converts to a number is
// written in fixed notation, e.g. 3.5 with 2 decimals gives "3.50". Text columns (decimals -1) and
// values that are not numbers fall through to the date or plain-text form.
QString ReportCellText(const QVariant &value, int decimals)
{
    if (value.isNull())
        return {};
    if (decimals >= 0) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok)
            return QString::number(d, 'f', decimals);
    }
    if (value.typeId() == QMetaType::QDate)
        return dayText(value);
    return value.toString();
}

QString RuleTitle(const QString &ruleName)
{
    QString t = ruleName;
    // Column titles join a rule title and a sub-title with '|' (see ExtensionSummaryTable), so a
    // bar inside a rule name becomes the full-width bar U+FF5C and cannot be read as a split.
    t.replace(QLatin1Char('|'), QChar(0xFF5C));
    return t;
}

// Only numeric columns (decimals >= 0) carry a number and add to the column sum; null cells add
// nothing. The footer row exists only when footerSumFrom is 0 or more. Its first cell holds the
// label, each numeric column from footerSumFrom on holds its sum, and every other cell is blank.
// For the fee list, with footerSumFrom 6, that footer shows the seconds with 0 decimals and the
// six money columns with 2.
ExportTable ToExportTable(const ReportTable &table)
{
    ExportTable out;
    for (const ReportColumn &c : table.columns)
        out.titles << c.title;
    QList<double> sums(table.columns.size(), 0.0);
    for (const QList<QVariant> &row : table.rows) {
        QList<ExportCell> cells;
        for (int c = 0; c < table.columns.size(); ++c) {
            // A row shorter than the column list reads as null cells in the missing places.
            const QVariant v = c < row.size() ? row.at(c) : QVariant();
            ExportCell cell{ReportCellText(v, table.columns.at(c).decimals), std::nullopt};
            if (table.columns.at(c).decimals >= 0 && !v.isNull()) {
                cell.number = v.toDouble();
                sums[c] += *cell.number;
            }
            cells << cell;
        }
        out.rows << cells;
    }
    if (table.footerSumFrom >= 0) {
        for (int c = 0; c < table.columns.size(); ++c) {
            const ReportColumn &col = table.columns.at(c);
            if (c == 0)
                out.footer << ExportCell{table.footerLabel, std::nullopt};
            else if (c >= table.footerSumFrom && col.decimals >= 0)
                out.footer << ExportCell{QString::number(sums.at(c), 'f', col.decimals), sums.at(c)};
            else
                out.footer << ExportCell{};
        }
    }
    return out;
}

// Returns the rule names sorted, with names that differ only in letter case kept once. The sort is
// by code unit, so "ABC" comes before "abc", and the first of them is the one kept.
QStringList ReportRuleNames(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("SELECT DISTINCT RuleName FROM Tel_FeiLv"), QStringLiteral("reading the tariff rule names"));
    q.exec();
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    std::sort(names.begin(), names.end());
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &n : names) {
        const QString key = n.toCaseFolded();
        if (!seen.contains(key)) {
            seen.insert(key);
            distinct << n;
        }
    }
    return distinct;
}

// ---- call fee list ----

QString FeeListDatasetName()
{
    return u("话费清单报表");
}

// The order of these entries is the order of every fee-list row, both in the template and in the
// table. BuildFeeListTable's footerSumFrom of 6 relies on TongHTimeS being the seventh entry.
// Decimals of -1 mark a text column.
const QList<FeeListField> &FeeListFields()
{
    static const QList<FeeListField> fields{
        {QStringLiteral("HuaDId"), u("话单号"), -1},
        {QStringLiteral("FenJHaoM"), u("分机号"), -1},
        {QStringLiteral("DianHHaoM"), u("被叫"), -1},
        {QStringLiteral("TongHLeiXing"), u("通话类型"), -1},
        {QStringLiteral("TongHDate"), u("通话日期"), -1},
        {QStringLiteral("TongHTime"), u("通话时间"), -1},
        {QStringLiteral("TongHTimeS"), u("通话时长(秒)"), 0},
        {QStringLiteral("HuaFei"), u("话费"), 2},
        {QStringLiteral("YouFDHuaFei"), u("优惠段话费"), 2},
        {QStringLiteral("FuWuFei"), u("服务费"), 2},
        {QStringLiteral("FuJiaFei"), u("附加费"), 2},
        {QStringLiteral("ZheKou"), u("折扣"), 2},
        {QStringLiteral("ZongJinE"), u("总金额"), 2},
    };
    return fields;
}

// Calls `row` once per journal call in the range, ordered by date, time and call number, and
// returns how many it passed. An empty range runs no query and returns 0. Rows are passed on as
// they arrive rather than collected first.
qint64 ForEachFeeListRow(const QSqlDatabase &db, const ReportRange &range, const std::function<void(const QList<QVariant> &)> &row)
{
    if (range.isEmpty())
        return 0;
    QStringList columns;
    for (const FeeListField &f : FeeListFields())
        columns << f.column;
    SqlQuery q(db, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QString::fromLatin1(kJournalRange)
                       + QStringLiteral("ORDER BY TongHDate, TongHTime, HuaDId"),
               QStringLiteral("reading the calls of the fee list"));
    q.bind(QStringLiteral(":from"), range.fromText()).bind(QStringLiteral(":to"), range.toText()).exec();
    const int dateColumn = int(columns.indexOf(QStringLiteral("TongHDate")));
    qint64 n = 0;
    // The same list is reused and overwritten for each row, so a callback that keeps rows must
    // store its own copy, as BuildFeeListTable does by appending it.
    QList<QVariant> values(columns.size());
    while (q.next()) {
        for (int c = 0; c < columns.size(); ++c)
            values[c] = q.value(c);
        // The date becomes "yyyy-mm-dd" text, whichever database type the column came back as.
        values[dateColumn] = dayText(values.at(dateColumn));
        row(values);
        ++n;
    }
    return n;
}

ReportTable BuildFeeListTable(const QSqlDatabase &db, const ReportRange &range)
{
    ReportTable t;
    for (const FeeListField &f : FeeListFields())
        t.columns << ReportColumn{f.column, f.name, f.decimals >= 0 ? 70 : 90, f.decimals};
    t.footerSumFrom = 6;
    t.footerLabel = u("合 计");
    t.pageHeader = {FeeListDatasetName(), u("(") + range.fromText() + u(" 至 ") + range.toText() + u(")")};
    if (range.isEmpty())
        t.note = EmptyRangeNote();
    ForEachFeeListRow(db, range, [&](const QList<QVariant> &values) { t.rows << values; });
    return t;
}

// ---- per-extension summary ----

ExtensionSummary BuildExtensionSummary(const QSqlDatabase &db, const ReportRange &range)
{
    ExtensionSummary summary;
    summary.rules = ReportRuleNames(db);
    if (range.isEmpty())
        return summary;
    const QHash<QString, int> index = ruleIndex(summary.rules);
    const int n = int(summary.rules.size());

    // A call made during a stay has the stay's number in KTSN; without one (empty or null) the
    // room was vacant.
    const QString inStay = QStringLiteral("CASE WHEN KTSN <> '' THEN 1 ELSE 0 END");
    SqlQuery q(db,
               QStringLiteral("SELECT FenJHaoM, %1 AS InStay, TongHLeiXing, COUNT(*) AS CallCs, SUM(ZongJinE) AS CallJinE").arg(inStay)
                   + QString::fromLatin1(kJournalRange) + QStringLiteral("GROUP BY FenJHaoM, %1, TongHLeiXing").arg(inStay),
               QStringLiteral("summing the calls per extension"));
    q.bind(QStringLiteral(":from"), range.fromText()).bind(QStringLiteral(":to"), range.toText()).exec();

    // Rows by extension, guest rooms before other calls of the same extension.
    std::map<std::pair<QString, int>, ExtensionSummaryRow> rows;
    while (q.next()) {
        const QString extension = q.value(0).toString();
        const bool stay = q.value(1).toInt() == 1;
        // The key sorts rows by extension, and within an extension puts the guest-room row (0)
        // before the other row (1).
        auto [it, added] = rows.try_emplace({extension, stay ? 0 : 1});
        ExtensionSummaryRow &row = it->second;
        if (added) {
            row.extension = extension;
            row.type = stay ? u("客房") : u("其它");
            row.counts = QList<qint64>(n, 0);
            row.amounts = QList<double>(n, 0.0);
        }
        const auto rule = index.constFind(q.value(2).toString().toCaseFolded());
        const QVariant amount = q.value(4);
        // A group whose call type matches no rule, or whose sum is null, still leaves its row in
        // place, with zeros in it.
        if (rule == index.constEnd() || amount.isNull())
            continue;
        row.counts[*rule] += q.value(3).toLongLong();
        row.amounts[*rule] += amount.toDouble();
        row.total += amount.toDouble();
    }
    for (auto &entry : rows)
        summary.rows << std::move(entry.second);
    return summary;
}

ReportTable ExtensionSummaryTable(const ExtensionSummary &summary, const ReportRange &range)
{
    ReportTable t;
    t.columns << ReportColumn{QStringLiteral("WaiterCode"), u("分机号"), 50, -1} << ReportColumn{QStringLiteral("WaiterName"), u("类型"), 50, -1};
    for (int k = 0; k < summary.rules.size(); ++k) {
        const QString title = RuleTitle(summary.rules.at(k));
        // With two rules the columns become Item1ClockZs to Item4ClockZs in count and fee pairs,
        // and the total becomes Item5ClockZs.
        t.columns << ReportColumn{QStringLiteral("Item%1ClockZs").arg(2 * k + 1), title + u("|次数"), 30, 0}
                  << ReportColumn{QStringLiteral("Item%1ClockZs").arg(2 * k + 2), title + u("|话费"), 50, 2};
    }
    t.columns << ReportColumn{QStringLiteral("Item%1ClockZs").arg(2 * summary.rules.size() + 1), u("合计"), 75, 2};
    for (const ExtensionSummaryRow &r : summary.rows) {
        QList<QVariant> row{r.extension, r.type};
        for (int k = 0; k < summary.rules.size(); ++k)
            row << QVariant(r.counts.at(k)) << QVariant(r.amounts.at(k));
        row << QVariant(r.total);
        t.rows << row;
    }
    // The footer sums every count, fee and total column.
    t.footerSumFrom = 2;
    t.footerLabel = u("合 计");
    t.pageHeader = {u("分机汇总报表"), u("(") + range.fromText() + u(" 至 ") + range.toText() + u(")")};
    if (range.isEmpty())
        t.note = EmptyRangeNote();
    return t;
}

// ---- daily summary ----

DailySummary BuildDailySummary(const QSqlDatabase &db, const ReportRange &range)
{
    DailySummary summary;
    summary.rules = ReportRuleNames(db);
    if (range.isEmpty())
        return summary;
    const QHash<QString, int> index = ruleIndex(summary.rules);
    const int n = int(summary.rules.size());

    // The database sums per day, stay, extension and call type; the rule columns are laid out
    // here, so that a rule name is never part of a statement.
    SqlQuery q(db,
               QStringLiteral("SELECT TongHDate, KTSN, FenJHaoM, TongHLeiXing, SUM(ZongJinE) AS ZongJinE") + QString::fromLatin1(kJournalRange)
                   + QStringLiteral("GROUP BY TongHDate, KTSN, FenJHaoM, TongHLeiXing"),
               QStringLiteral("summing the calls per day"));
    q.bind(QStringLiteral(":from"), range.fromText()).bind(QStringLiteral(":to"), range.toText()).exec();

    // The key is made of texts, so rows sort by "yyyy-mm-dd" day, then stay, then extension. An
    // empty stay number is its own group. days() and amountsByDay() depend on the rows of one day
    // being next to each other.
    std::map<std::tuple<QString, QString, QString>, DailySummaryRow> rows;
    while (q.next()) {
        const QString day = dayText(q.value(0));
        const QString stay = q.value(1).toString();
        const QString extension = q.value(2).toString();
        auto [it, added] = rows.try_emplace({day, stay, extension});
        DailySummaryRow &row = it->second;
        if (added) {
            row.date = day;
            row.stay = stay;
            row.extension = extension;
            row.amounts = QList<double>(n, 0.0);
        }
        const auto rule = index.constFind(q.value(3).toString().toCaseFolded());
        if (rule != index.constEnd())
            row.amounts[*rule] += q.value(4).toDouble();
    }
    for (auto &entry : rows)
        summary.rows << std::move(entry.second);
    return summary;
}

// Lists each day once, in row order, using the day grouping that BuildDailySummary's ordering
// provides.
QStringList DailySummary::days() const
{
    QStringList d;
    for (const DailySummaryRow &r : rows) {
        if (d.isEmpty() || d.last() != r.date)
            d << r.date;
    }
    return d;
}

// Returns one list per day, in the same order as days(), with each rule summed over that day's
// rows. For example, rows of one day with [1, 2] and [3, 0] give [4, 2].
QList<QList<double>> DailySummary::amountsByDay() const
{
    QList<QList<double>> byDay;
    QString current;
    for (const DailySummaryRow &r : rows) {
        if (byDay.isEmpty() || r.date != current) {
            byDay << QList<double>(rules.size(), 0.0);
            current = r.date;
        }
        for (int k = 0; k < rules.size(); ++k)
            byDay.last()[k] += r.amounts.at(k);
    }
    return byDay;
}

// DailySummaryTable takes no range, so BuildReportTable adds the empty-range note itself.
ReportTable DailySummaryTable(const DailySummary &summary)
{
    ReportTable t;
    t.columns << ReportColumn{QStringLiteral("TongHDate"), u("通话日期"), 72, -1} << ReportColumn{QStringLiteral("KTSN"), u("客单号"), 72, -1}
              << ReportColumn{QStringLiteral("FenJHaoM"), u("分机号码"), 72, -1};
    for (int k = 0; k < summary.rules.size(); ++k)
        t.columns << ReportColumn{QStringLiteral("Rule%1").arg(k + 1), RuleTitle(summary.rules.at(k)), 72, 2};
    for (const DailySummaryRow &r : summary.rows) {
        QList<QVariant> row{r.date, r.stay, r.extension};
        for (double a : r.amounts)
            row << QVariant(a);
        t.rows << row;
    }
    // The footer sums every rule column.
    t.footerSumFrom = 3;
    t.footerLabel = u("合 计");
    t.pageHeader = {u("话单按日汇总报表"), QString()};
    return t;
}

// ---- raw call records ----

ReportTable BuildRawRecordTable(const QSqlDatabase &db, const ReportRange &range)
{
    ReportTable t;
    t.columns << ReportColumn{QStringLiteral("isChuLi"), u("处理?"), 50, -1} << ReportColumn{QStringLiteral("OpLsh"), u("流水号"), 70, -1}
              << ReportColumn{QStringLiteral("CreateDate"), u("接收时间"), 120, -1} << ReportColumn{QStringLiteral("Command"), u("原始话单"), 560, -1}
              << ReportColumn{QStringLiteral("Reason"), u("失败原因"), 260, -1};
    t.pageHeader = {u("原始话单报表"), QString()};
    if (range.isEmpty()) {
        t.note = EmptyRangeNote();
        return t;
    }
    // CreateDate is the text "yyyy-mm-dd hh:nn": every record of the last day sorts before the
    // day after it, so the range needs no function on the column and keeps its index.
    const QDate after = range.to.addDays(1);
    // When the following day cannot be formed, or the last day is in year 9999 or later, only the
    // lower bound is applied.
    const bool open = !after.isValid() || range.to.year() >= 9999;
    const QString inRange = QStringLiteral(" CreateDate >= :from") + (open ? QString() : QStringLiteral(" AND CreateDate < :after"));
    const auto bindRange = [&](SqlQuery &q) {
        q.bind(QStringLiteral(":from"), range.fromText());
        if (!open)
            q.bind(QStringLiteral(":after"), after.toString(QStringLiteral("yyyy-MM-dd")));
    };
    // The serial records the collector could not cut, rate or post are kept with their reason
    // until they are taken again: those are failed, not processed.
    QHash<QString, QString> failed;
    {
        SqlQuery kept(db,
                      QStringLiteral("SELECT Command, Reason FROM Tel_HuaDanError WHERE Source = :source AND isRetried = :no AND isNightAudit = :no2 AND")
                          + inRange + QStringLiteral(" ORDER BY ErrorID"),
                      QStringLiteral("reading the failed call records"));
        kept.bind(QStringLiteral(":source"), QStringLiteral("serial")).bind(QStringLiteral(":no"), QStringLiteral("n")).bind(QStringLiteral(":no2"), QStringLiteral("n"));
        bindRange(kept);
        kept.exec();
        while (kept.next())
            failed.insert(kept.value(0).toString(), kept.value(1).toString());
    }
    SqlQuery q(db, QStringLiteral("SELECT isChuLi, OpLsh, CreateDate, Command FROM Tel_YsHuaDanTask WHERE") + inRange + QStringLiteral(" ORDER BY OpLsh"),
               QStringLiteral("reading the raw call records"));
    bindRange(q);
    q.exec();
    while (q.next()) {
        QString done = q.value(0).toString();
        const QString command = q.value(3).toString();
        const auto reason = failed.constFind(command);
        // A record flagged "y" whose text is among the kept failures is shown as failed, with its
        // reason. Other flags are shown as they stand, with no reason.
        const bool fails = done == QStringLiteral("y") && reason != failed.cend();
        if (fails)
            done = u("失败");
        t.rows << QList<QVariant>{done, q.value(1).toString(), q.value(2).toString(), command, fails ? *reason : QString()};
        // Failed and unprocessed rows are the marked ones.
        t.marked << (done != QStringLiteral("y"));
    }
    return t;
}

// ---- by name ----

std::optional<ReportKind> ReportKindNamed(const QString &name)
{
    if (name == QStringLiteral("fee-list"))
        return ReportKind::FeeList;
    if (name == QStringLiteral("extensions"))
        return ReportKind::Extensions;
    if (name == QStringLiteral("daily"))
        return ReportKind::Daily;
    if (name == QStringLiteral("raw"))
        return ReportKind::Raw;
    return std::nullopt;
}

ReportTable BuildReportTable(const QSqlDatabase &db, ReportKind kind, const ReportRange &range)
{
    switch (kind) {
    case ReportKind::FeeList:
        return BuildFeeListTable(db, range);
    case ReportKind::Extensions:
        return ExtensionSummaryTable(BuildExtensionSummary(db, range), range);
    case ReportKind::Daily: {
        ReportTable t = DailySummaryTable(BuildDailySummary(db, range));
        if (range.isEmpty())
            t.note = EmptyRangeNote();
        return t;
    }
    case ReportKind::Raw:
        return BuildRawRecordTable(db, range);
    }
    // Reached only for a value outside the four kinds, and returns an empty table.
    return {};
}
