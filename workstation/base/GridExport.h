#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Writing a grid's rows to a file in one of the formats of the export dialog. The grid hands
// over what it shows (ExportTable); this part knows the formats and needs no screen.

enum class ExportFormat {
    Text = 1,        // tab-separated lines, GBK
    Csv = 2,         // comma-separated values, GBK
    Html = 3,        // an HTML table, UTF-8
    Rtf = 4,         // a rich-text table
    Spreadsheet = 5, // an Excel workbook (.xlsx)
};

// The five entries of the export dialog's type list, in their order.
QStringList ExportFilters();
// The format of the n-th entry (0-based); nothing when n is out of range.
std::optional<ExportFormat> ExportFormatAt(int index);
QString ExportExtension(ExportFormat format);
// The file name to write: the chosen name, with "." and the format's extension appended unless
// it already ends with it (without regard to case). A workbook's name that ends in ".xls" gets
// ".xlsx" instead, so that the name says what the file holds.
QString ExportFileName(const QString &chosen, ExportFormat format);

struct ExportCell
{
    QString text;                 // as the grid shows it
    std::optional<double> number; // set for a numeric cell: spreadsheets get the number
};

struct ExportTable
{
    // Column titles; "upper|lower" is a two-level title, neighbours with the same upper text
    // share it.
    QStringList titles;
    QList<QList<ExportCell>> rows;
    // The footer row; empty when the grid has none.
    QList<ExportCell> footer;
};

// Called after every written row with the number written so far; returning false abandons
// the export (the unfinished file is removed).
using ExportProgress = std::function<bool(qsizetype rowsWritten)>;

// A text as a delimited file carries it: a text that a spreadsheet would take for a formula
// (it begins with "=", "+", "-", "@", a tab or a carriage return) gets a leading "'", which
// the spreadsheet shows as a plain text. Numeric cells are written as they are.
QString SpreadsheetSafeText(const QString &text);

// Writes the table. Returns false when the progress function abandoned it. Throws
// std::runtime_error when the file cannot be written.
bool WriteExport(const ExportTable &table, ExportFormat format, const QString &path, const ExportProgress &progress = {});

// The title rows of a table: one when no title has two levels, else two. A one-level title in a
// two-row header stands in the upper row with an empty lower cell.
struct TitleRows
{
    bool twoLevel = false;
    QStringList upper;
    QStringList lower;
};
TitleRows SplitTitles(const QStringList &titles);
