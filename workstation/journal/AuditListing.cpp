/*
 * Turns audit entries into three listings: an export table, CSV text and the audit window's report
 * table. All three take the titles from AuditColumnTitles and the cell texts from AuditRowTexts.
 * In the export and report tables the last column carries the entry's folioChange as a number, not
 * as text.
 */
#include "AuditListing.h"

namespace {

// Quotes only a field with a comma, a double quote, CR or LF, doubling the quotes inside: a"b,c
// becomes "a""b,c".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

ExportTable AuditExportTable(const QList<AuditEntry> &entries)
{
    ExportTable table;
    table.titles = AuditColumnTitles();
    for (const AuditEntry &e : entries) {
        QList<ExportCell> row;
        const QStringList texts = AuditRowTexts(e);
        for (int i = 0; i < texts.size(); ++i) {
            ExportCell cell{texts[i], std::nullopt};
            // Only the last column gets a number as well as its text.
            if (i == texts.size() - 1)
                cell.number = e.folioChange;
            row.append(cell);
        }
        table.rows.append(row);
    }
    return table;
}

QString AuditCsv(const QList<AuditEntry> &entries)
{
    QString csv;
    const auto line = [&csv](const QStringList &fields) {
        QStringList quoted;
        for (const QString &f : fields)
            quoted << csvField(f);
        csv += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    };
    line(AuditColumnTitles());
    for (const AuditEntry &e : entries)
        line(AuditRowTexts(e));
    return csv;
}

ReportTable AuditReportTable(const QList<AuditEntry> &entries)
{
    ReportTable table;
    const QStringList titles = AuditColumnTitles();
    // Each column reads widths[i], so AuditColumnTitles must give at most ten titles.
    const int widths[] = {50, 130, 80, 90, 90, 120, 320, 320, 110, 70};
    for (int i = 0; i < titles.size(); ++i)
        table.columns.append({QString::number(i), titles[i], widths[i], i == titles.size() - 1 ? 2 : -1});
    for (const AuditEntry &e : entries) {
        QList<QVariant> row;
        const QStringList texts = AuditRowTexts(e);
        // Every column but the last goes in as text; the last goes in as the folioChange value.
        for (int i = 0; i < texts.size() - 1; ++i)
            row << texts[i];
        row << e.folioChange;
        table.rows.append(row);
        table.marked.append(false);
    }
    return table;
}
