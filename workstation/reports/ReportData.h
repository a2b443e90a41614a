#pragma once

#include "GridExport.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// The rows of the four reports over the call journal and the raw-record log, built the same way
// for the report windows and for `morvath report`. Nothing here needs a screen. Every summary is
// grouped by the database; no report reads the journal's rows one by one except the call fee
// list, which hands each call of the range to its caller as it is read.

// The dates of a report, both ends included. A start after the end gives empty reports.
struct ReportRange
{
    QDate from;
    QDate to;

    bool isEmpty() const { return !from.isValid() || !to.isValid() || from > to; }
    QString fromText() const { return from.toString(QStringLiteral("yyyy-MM-dd")); }
    QString toText() const { return to.toString(QStringLiteral("yyyy-MM-dd")); }
};

// What an operator reads when the range holds no day at all.
QString EmptyRangeNote();

// One column of a report grid. decimals: digits after the point of a number, -1 for a text.
struct ReportColumn
{
    QString field;
    QString title;  // "upper|lower" for a two-level title
    int width = 80;
    int decimals = -1;
};

// A report as its grid shows it: columns, rows of values (numbers as numbers), the footer row
// (a fixed text in column 0, sums from footerSumFrom on) and the lines over every printed page.
struct ReportTable
{
    QList<ReportColumn> columns;
    QList<QList<QVariant>> rows;
    QList<bool> marked;      // rows drawn on red (raw records not yet processed)
    int footerSumFrom = -1;  // -1: no footer row
    QString footerLabel;
    QStringList pageHeader;
    QString note;            // set when the range is empty
};

// The table as the export writes it: texts as the grid shows them, the footer with its sums.
ExportTable ToExportTable(const ReportTable &table);
// A cell's text in the grid and in files: numbers with the column's decimals.
QString ReportCellText(const QVariant &value, int decimals);
// A rule name as the title of a grid column: a "|" in the name would split the title into two
// levels, so it is shown as the full-width bar.
QString RuleTitle(const QString &ruleName);

// The tariff rule names the summaries have columns for: every distinct RuleName of Tel_FeiLv,
// names that differ only in letter case taken once, in code-point order so that every database
// gives the same columns.
QStringList ReportRuleNames(const QSqlDatabase &db);

// ---- call fee list ----

// The journal columns the fee list offers and their names in the report template.
struct FeeListField
{
    QString column;
    QString name;
    int decimals;  // -1 for texts
};
QString FeeListDatasetName();  // "话费清单报表"
const QList<FeeListField> &FeeListFields();

// Hands each call of the range to `row`, in date, time and number order, with the values keyed
// by the columns of FeeListFields (dates as "yyyy-mm-dd"). Returns the number of calls.
qint64 ForEachFeeListRow(const QSqlDatabase &db, const ReportRange &range, const std::function<void(const QList<QVariant> &)> &row);
// The fee list as a grid: the fields under their report names and the sums of the amounts.
ReportTable BuildFeeListTable(const QSqlDatabase &db, const ReportRange &range);

// ---- per-extension summary ----

struct ExtensionSummaryRow
{
    QString extension;
    QString type;            // "客房" or "其它"
    QList<qint64> counts;    // per rule name
    QList<double> amounts;   // per rule name
    double total = 0;
};

struct ExtensionSummary
{
    QStringList rules;
    QList<ExtensionSummaryRow> rows;
};

// One row per extension and type: "客房" sums the calls made during a stay (any stay of the
// range), "其它" those made while the room was vacant. Each rule's calls and amount, the rule
// matched by the call type without regard to letter case; the row total sums the rule amounts.
ExtensionSummary BuildExtensionSummary(const QSqlDatabase &db, const ReportRange &range);
ReportTable ExtensionSummaryTable(const ExtensionSummary &summary, const ReportRange &range);

// ---- daily summary ----

struct DailySummaryRow
{
    QString date;       // "yyyy-mm-dd"
    QString stay;       // KTSN, empty for a vacant room
    QString extension;
    QList<double> amounts;  // per rule name, 0 where the rule had no call
};

struct DailySummary
{
    QStringList rules;
    QList<DailySummaryRow> rows;

    // The day's amount per rule, for the chart: days in order, amounts[day][rule].
    QStringList days() const;
    QList<QList<double>> amountsByDay() const;
};

// One row per day, stay and extension of the range, with that rule's amount in each rule column.
DailySummary BuildDailySummary(const QSqlDatabase &db, const ReportRange &range);
ReportTable DailySummaryTable(const DailySummary &summary);

// ---- raw call records ----

// The raw records received in the range (by the date of CreateDate), by serial number; records
// not yet processed are marked.
ReportTable BuildRawRecordTable(const QSqlDatabase &db, const ReportRange &range);

// ---- by name, for the command line ----

enum class ReportKind { FeeList, Extensions, Daily, Raw };
// "fee-list", "extensions", "daily", "raw"; nothing for another name.
std::optional<ReportKind> ReportKindNamed(const QString &name);
ReportTable BuildReportTable(const QSqlDatabase &db, ReportKind kind, const ReportRange &range);
