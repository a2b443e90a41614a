#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QVariant>

class QPagedPaintDevice;
class QTextDocument;
struct ReportTable;

// The call fee list as a banded report. Its layout is a template file in the program's folder,
// an HTML page in bands that the operator may redesign: each band stands between the comments
// <!--[Name]--> and <!--[/Name]-->. The MasterData band (a table row) repeats for every call,
// the PageFooter band is drawn at the bottom of every page and the table's <thead> (PageHeader)
// repeats at the top of every page; the others appear once where they stand. Placeholders in
// square brackets take the calls' fields (under the dataset's name), the four variables and
// totals. Qt's text engine lays the filled page out.

// The values the template asks for by name.
struct FeeListVariables
{
    QString begDate;      // BegDate, "yyyy-mm-dd"
    QString endDate;      // EndDate
    QString rptOperator;  // RptOperator: always empty
    QString footMemo;     // FootMemo: always empty
};

// "<programDir>/ReportFile/JiFei/话费清单报表.html"
QString FeeListTemplatePath(const QString &programDir);
// The template shipped with the program.
QString DefaultFeeListTemplate();

struct FilledReport
{
    QString error;       // why the template cannot be filled; empty when it could
    QString bodyHtml;    // the report without its page footer
    QString footerHtml;  // the page footer, with [Page#], [TotalPages#], [Date] and [Time] left to fill per page
    QList<std::pair<QString, QImage>> images;  // pictures the HTML shows by name (<img src="name">)
    bool ok() const { return error.isEmpty(); }
};

// Fills the template with the calls (values in the order of FeeListFields) and the variables.
// A template without a MasterData band, with a band that is not closed or with a placeholder
// that names no field, variable or total gives the reason in `error`.
FilledReport FillFeeListTemplate(const QString &templateText, const QList<QList<QVariant>> &rows, const FeeListVariables &variables);
// Reads the template file and fills it; a file that cannot be read gives the reason in `error`.
FilledReport FillFeeListFile(const QString &path, const QList<QList<QVariant>> &rows, const FeeListVariables &variables);

// The page of printed and exported reports: A4 across, with margins of 12 mm.
QPageLayout ReportPageLayout();

// Lays the report out on the device's pages and paints them; a report that could not be filled
// is a page that says why. Returns the number of pages. The layout is the same on every
// device: a printer and a PDF of one page layout give the same lines and pages.
int PaintReportPages(QPagedPaintDevice *device, const FilledReport &report, const QDateTime &printedAt);

// The report as one flowing document (no page footer), for a word-processor file.
void FeeListDocument(QTextDocument *document, const FilledReport &report);
// Writes the report as an OpenDocument text (.odt, which Word and LibreOffice open) or as PDF,
// by the file name's extension. Throws std::runtime_error when the file cannot be written.
void WriteReportPages(const QString &path, const FilledReport &report, const QDateTime &printedAt);

// A grid report as a page of the same kind: its header lines centred over the table, the rows
// and the footer row, and the printed grids' page footer; `picture` (the daily summary's chart)
// stands between the header and the table.
FilledReport ReportTablePages(const ReportTable &table, const QImage &picture = {});
