// morvath report KIND --from DATE --to DATE [--format csv|xlsx|html|pdf] [--output FILE]: the
// workstation's four reports for night-audit scripts and servers without a display, built by the
// same code as the report windows.

#include "ConfiguredDatabase.h"
#include "DailyChart.h"
#include "FeeListReport.h"
#include "GridExport.h"
#include "ReportData.h"
#include "db/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// Printed after every argument error, under the line that names the problem.
const char *const kUsage =
    "usage: morvath report fee-list|extensions|daily|raw --from YYYY-MM-DD --to YYYY-MM-DD [--format csv|xlsx|html|pdf] [--output FILE]";

// Removes the option name and the value after it from args and returns the value. An absent option
// gives an empty string and leaves error untouched, so the caller can take several options and
// check error once. Example: args ["--to"] with name "--to" sets error to "--to needs a value" and
// leaves args as they were.
QString takeOption(QStringList &args, const QString &name, QString *error)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return {};
    if (i + 1 >= args.size()) {
        *error = name + QStringLiteral(" needs a value");
        return {};
    }
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Quotes are doubled before the field is wrapped, so a"b becomes "a""b".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Titles, the rows and the footer row as the grid shows them, in UTF-8.
void writeCsv(const ExportTable &table, QTextStream &out)
{
    // Every field goes through csvField, and each line ends with a bare '\n'.
    const auto line = [&](const QStringList &fields) {
        QStringList quoted;
        for (const QString &f : fields)
            quoted << csvField(f);
        out << quoted.join(QLatin1Char(',')) << '\n';
    };
    line(table.titles);
    for (const QList<ExportCell> &row : table.rows) {
        QStringList fields;
        for (const ExportCell &c : row)
            fields << c.text;
        line(fields);
    }
    // The footer line is written only when the table has one.
    if (!table.footer.isEmpty()) {
        QStringList fields;
        for (const ExportCell &c : table.footer)
            fields << c.text;
        line(fields);
    }
    out.flush();
}

// Reads the whole file into memory and writes its raw bytes unchanged; true only when every byte
// was written and stdout flushed without error.
bool copyToStdout(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) && std::fflush(stdout) == 0;
}

} // namespace

// Reads the report kind, then the options, checks them all before opening the database, builds the
// table once and then branches on the format. Exit codes: 2 for argument or configuration
// problems, 1 when output or the fee-list template fails.
int cmdReport(QStringList args)
{
    QTextStream err(stderr);
    const auto usage = [&](const QString &why) {
        err << "morvath report: " << why << Qt::endl << kUsage << Qt::endl;
        return 2;
    };
    if (args.isEmpty())
        return usage(QStringLiteral("which report?"));
    // The report kind must be the first argument; options come after it.
    const std::optional<ReportKind> kind = ReportKindNamed(args.takeFirst());
    if (!kind)
        return usage(QStringLiteral("the report is one of fee-list, extensions, daily, raw"));
    QString error;
    // Each call overwrites error only when its option lacks a value, so if several do, the last
    // one's message is shown.
    const QString fromText = takeOption(args, QStringLiteral("--from"), &error);
    const QString toText = takeOption(args, QStringLiteral("--to"), &error);
    QString format = takeOption(args, QStringLiteral("--format"), &error);
    const QString output = takeOption(args, QStringLiteral("--output"), &error);
    if (!error.isEmpty())
        return usage(error);
    // Whatever is left after the four options were removed is unknown.
    if (!args.isEmpty())
        return usage(QStringLiteral("unknown argument: ") + args.first());
    // An absent --from or --to gives an empty text, which parses to an invalid date, so both dates
    // are required.
    const ReportRange range{QDate::fromString(fromText, QStringLiteral("yyyy-MM-dd")), QDate::fromString(toText, QStringLiteral("yyyy-MM-dd"))};
    if (!range.from.isValid() || !range.to.isValid())
        return usage(QStringLiteral("--from and --to are dates as YYYY-MM-DD"));
    if (format.isEmpty())
        format = QStringLiteral("csv");
    if (format != QStringLiteral("csv") && format != QStringLiteral("xlsx") && format != QStringLiteral("html") && format != QStringLiteral("pdf"))
        return usage(QStringLiteral("the format is one of csv, xlsx, html, pdf"));
    // These formats are written through a file path, so they cannot go to standard output without
    // --output.
    if ((format == QStringLiteral("xlsx") || format == QStringLiteral("pdf")) && output.isEmpty())
        return usage(QStringLiteral("--format ") + format + QStringLiteral(" needs --output FILE"));

    QSqlDatabase db;
    try {
        db = OpenConfiguredDatabase(QStringLiteral("morvath"));
    } catch (const NoConfigurationFile &e) {
        err << "morvath report: " << e.what() << Qt::endl;
        return 2;
    }
    const ReportTable table = BuildReportTable(db, *kind, range);
    // A reversed range is only warned about; the empty report is still written and the exit code
    // stays 0.
    if (range.isEmpty())
        err << "morvath report: the start date is after the end date; the report is empty" << Qt::endl;

    if (format == QStringLiteral("csv")) {
        QFile file;
        // No --output, or "-", sends CSV to standard output.
        const bool toStdout = output.isEmpty() || output == QStringLiteral("-");
        if (!toStdout)
            file.setFileName(output);
        // Truncate keeps a shorter report from leaving the tail of an older file behind it.
        if (!(toStdout ? file.open(stdout, QIODevice::WriteOnly) : file.open(QIODevice::WriteOnly | QIODevice::Truncate))) {
            err << "morvath report: cannot write " << (toStdout ? QStringLiteral("standard output") : output) << ": " << file.errorString() << Qt::endl;
            return 1;
        }
        QTextStream out(&file);
        writeCsv(ToExportTable(table), out);
        return 0;
    }
    if (format == QStringLiteral("pdf")) {
        FilledReport pages;
        if (*kind == ReportKind::FeeList) {
            // The operators' template beside the programs, else the one the program ships.
            const QString path = FeeListTemplatePath(QCoreApplication::applicationDirPath());
            // The two dates of the range fill the template's first two variables; the other two
            // are left empty.
            const FeeListVariables variables{range.fromText(), range.toText(), QString(), QString()};
            // A template file at the path is used when it exists; otherwise the built-in default
            // template is filled.
            pages = QFileInfo::exists(path) ? FillFeeListFile(path, table.rows, variables) : FillFeeListTemplate(DefaultFeeListTemplate(), table.rows, variables);
            if (!pages.ok()) {
                err << "morvath report: " << pages.error << Qt::endl;
                return 1;
            }
        } else if (*kind == ReportKind::Daily) {
            // The chart the window prints, drawn without a display.
            pages = ReportTablePages(table, DailyChartImage(BuildDailySummary(db, range)));
        } else {
            pages = ReportTablePages(table);
        }
        // The pages go to the file named by --output, which the earlier check requires for pdf,
        // together with the current time.
        WriteReportPages(output, pages, QDateTime::currentDateTime());
        return 0;
    }
    // Only xlsx and html reach this point.
    const ExportFormat exportFormat = format == QStringLiteral("xlsx") ? ExportFormat::Spreadsheet : ExportFormat::Html;
    // A real file name is written directly; html without --output, and xlsx with "--output -",
    // fall through to standard output.
    if (!output.isEmpty() && output != QStringLiteral("-")) {
        WriteExport(ToExportTable(table), exportFormat, output);
        return 0;
    }
    // WriteExport writes to a path, so the export goes into a temporary directory first; the
    // directory and its file are removed when dir goes out of scope after the copy.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.htm"));
    WriteExport(ToExportTable(table), exportFormat, path);
    return copyToStdout(path) ? 0 : 1;
}
