/*
 * Writes an export table (titles, data rows, optional footer) to a file in one of five formats.
 * WriteExport picks the writer. Text, CSV, HTML and RTF go through a QSaveFile that is committed
 * only when the writer reaches the end, while the spreadsheet is written straight to the path by
 * libxlsxwriter and removed when cancelled. Each writer splits "upper|lower" titles with
 * SplitTitles, writes one or two title rows and the data rows, calling the progress callback after
 * every row so that a cancel stops it, then the footer. Failures to open, commit or close throw
 * std::runtime_error carrying the path.
 */
#include "GridExport.h"

#include "Gbk.h"

#include <QFile>
#include <QSaveFile>
#include <QStringBuilder>

#include <xlsxwriter.h>

#include <stdexcept>

namespace {

// Builds the message "path: reason" and throws it, so no statement after a call to this runs.
[[noreturn]] void failWrite(const QString &path, const QString &reason)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString());
}

// With no callback the export always continues; otherwise the callback decides, and false means
// stop. written counts finished rows, so the first call passes 1.
bool reportRow(const ExportProgress &progress, qsizetype written)
{
    return !progress || progress(written);
}

// One row of cells as texts.
QStringList texts(const QList<ExportCell> &cells)
{
    QStringList out;
    for (const ExportCell &c : cells)
        out << c.text;
    return out;
}

// A field is returned as is unless it holds a comma, quote, CR or LF, or has leading or trailing
// whitespace; then quotes are doubled and the whole is wrapped, e.g. a"b becomes "a""b".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')) && text.trimmed() == text)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The tab-separated format has no quoting, so tabs and line breaks become spaces to keep each
// field inside its own column and line.
QString textField(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// The rows of a delimited file: titles, data, footer.
bool writeDelimited(const ExportTable &table, ExportFormat format, QIODevice &out, const ExportProgress &progress)
{
    // Every line is encoded with toGbk and ends in CRLF; CSV joins with commas, the text format
    // with tabs.
    const auto line = [&](const QStringList &fields) {
        QStringList f;
        for (const QString &s : fields)
            f << (format == ExportFormat::Csv ? csvField(s) : textField(s));
        out.write(toGbk(f.join(format == ExportFormat::Csv ? QLatin1Char(',') : QLatin1Char('\t')) + QStringLiteral("\r\n")));
    };
    const TitleRows titles = SplitTitles(table.titles);
    // The upper row is always written; for one-level titles it holds the whole titles.
    line(titles.upper);
    if (titles.twoLevel)
        line(titles.lower);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        line(texts(table.rows.at(r)));
        // A false return leaves a partly written device, which WriteExport then discards.
        if (!reportRow(progress, r + 1))
            return false;
    }
    if (!table.footer.isEmpty())
        line(texts(table.footer));
    return true;
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Runs of neighbouring two-level titles with the same upper text: (first column, count).
QList<std::pair<qsizetype, qsizetype>> titleGroups(const QStringList &titles)
{
    // Example: titles {"A", "X|a", "X|b", "Y|c"} give (0,1), (1,2), (3,1). A title without a bar
    // is always a group of one, even when a neighbour's upper text matches it.
    QList<std::pair<qsizetype, qsizetype>> groups;
    const TitleRows rows = SplitTitles(titles);
    for (qsizetype i = 0; i < titles.size();) {
        qsizetype n = 1;
        if (titles.at(i).contains(QLatin1Char('|'))) {
            while (i + n < titles.size() && titles.at(i + n).contains(QLatin1Char('|')) && rows.upper.at(i + n) == rows.upper.at(i))
                ++n;
        }
        groups.append({i, n});
        i += n;
    }
    return groups;
}

bool writeHtml(const ExportTable &table, QIODevice &out, const ExportProgress &progress)
{
    const auto w = [&out](const QString &s) { out.write(s.toUtf8()); };
    w(QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n</head>\r\n<body>\r\n"
                     "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n"));
    const TitleRows titles = SplitTitles(table.titles);
    w(QStringLiteral("<tr>"));
    for (const auto &[first, count] : titleGroups(table.titles)) {
        // Three cases: in a one-level table a plain cell; in a two-level table a title without a
        // bar spans both rows; a group spans its count of columns.
        if (!titles.twoLevel)
            w(QStringLiteral("<th>") + htmlEscaped(titles.upper.at(first)) + QStringLiteral("</th>"));
        else if (!table.titles.at(first).contains(QLatin1Char('|')))
            w(QStringLiteral("<th rowspan=\"2\">") + htmlEscaped(titles.upper.at(first)) + QStringLiteral("</th>"));
        else
            w(QStringLiteral("<th colspan=\"%1\">").arg(count) + htmlEscaped(titles.upper.at(first)) + QStringLiteral("</th>"));
    }
    w(QStringLiteral("</tr>\r\n"));
    if (titles.twoLevel) {
        w(QStringLiteral("<tr>"));
        // The second row holds only the lower texts of barred titles, because unbarred columns are
        // already covered by the rowspan above.
        for (qsizetype i = 0; i < table.titles.size(); ++i) {
            if (table.titles.at(i).contains(QLatin1Char('|')))
                w(QStringLiteral("<th>") + htmlEscaped(titles.lower.at(i)) + QStringLiteral("</th>"));
        }
        w(QStringLiteral("</tr>\r\n"));
    }
    const auto row = [&](const QList<ExportCell> &cells, const QString &tag) {
        w(QStringLiteral("<tr>"));
        for (const ExportCell &c : cells) {
            // Only cells carrying a number are right-aligned.
            const QString align = c.number ? QStringLiteral(" align=\"right\"") : QString();
            w(QLatin1Char('<') + tag + align + QLatin1Char('>') + htmlEscaped(c.text) + QStringLiteral("</") + tag + QLatin1Char('>'));
        }
        w(QStringLiteral("</tr>\r\n"));
    };
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        row(table.rows.at(r), QStringLiteral("td"));
        if (!reportRow(progress, r + 1))
            return false;
    }
    if (!table.footer.isEmpty())
        row(table.footer, QStringLiteral("th"));
    w(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
    return true;
}

// RTF is 7-bit text: other characters as \uN? with a signed 16-bit N.
QString rtfEscaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\line ");
        else if (code < 0x20)
            continue;
        else if (code < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(qint16(code));
    }
    return out;
}

bool writeRtf(const ExportTable &table, QIODevice &out, const ExportProgress &progress)
{
    // Latin-1 is enough because rtfEscaped and the fixed header produce ASCII only.
    const auto w = [&out](const QString &s) { out.write(s.toLatin1()); };
    w(QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\r\n\\f0\\fs18\r\n"));
    const qsizetype columns = table.titles.size();
    // Equal column widths in twips over a page of about 9600 twips, at least 600 each.
    const int width = columns > 0 ? std::max<int>(600, int(9600 / columns)) : 600;
    // cellx gives each cell's right edge, so edges accumulate: 4 columns give width 2400 and edges
    // 2400 to 9600; 20 columns are raised to 600 each and reach 12000. The same definition
    // precedes every row.
    QString rowHead = QStringLiteral("\\trowd\\trgaph60");
    for (qsizetype c = 0; c < columns; ++c)
        rowHead += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(width * (c + 1));
    const auto row = [&](const QStringList &cells, bool bold) {
        w(rowHead + QStringLiteral("\r\n"));
        for (const QString &cell : cells)
            w(QStringLiteral("\\pard\\intbl") + (bold ? QStringLiteral("\\b ") : QStringLiteral(" ")) + rtfEscaped(cell)
              + (bold ? QStringLiteral("\\b0") : QString()) + QStringLiteral("\\cell\r\n"));
        w(QStringLiteral("\\row\r\n"));
    };
    const TitleRows titles = SplitTitles(table.titles);
    // Title rows are bold; the upper row repeats its text in each column rather than merging.
    row(titles.upper, true);
    if (titles.twoLevel)
        row(titles.lower, true);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        row(texts(table.rows.at(r)), false);
        if (!reportRow(progress, r + 1))
            return false;
    }
    if (!table.footer.isEmpty())
        row(texts(table.footer), true);
    w(QStringLiteral("\\pard\r\n}\r\n"));
    return true;
}

// Owns the libxlsxwriter handle so that a cancel or a throw still closes the workbook in the
// destructor; close() clears the pointer so the destructor does not close it twice.
class Workbook
{
public:
    explicit Workbook(const QString &path)
        : m_book(workbook_new(QFile::encodeName(path).constData()))
    {
        // workbook_new returns null when the workbook cannot be created.
        if (!m_book)
            failWrite(path, QStringLiteral("cannot create the workbook"));
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_workbook *get() const { return m_book; }
    lxw_error close()
    {
        const lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        return e;
    }

private:
    lxw_workbook *m_book;
};

bool writeSpreadsheet(const ExportTable &table, const QString &path, const ExportProgress &progress)
{
    Workbook book(path);
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), "Sheet1");
    lxw_format *bold = workbook_add_format(book.get());
    format_set_bold(bold);
    format_set_align(bold, LXW_ALIGN_CENTER);
    format_set_align(bold, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(bold, LXW_BORDER_THIN);

    // Numbers become numeric cells, non-empty text strings, and empty text a blank cell, so a
    // footer cell with no text still gets the bold format's border.
    const auto put = [&](lxw_row_t r, lxw_col_t c, const ExportCell &cell, lxw_format *format) {
        if (cell.number)
            worksheet_write_number(sheet, r, c, *cell.number, format);
        else if (!cell.text.isEmpty())
            worksheet_write_string(sheet, r, c, cell.text.toUtf8().constData(), format);
        else
            worksheet_write_blank(sheet, r, c, format);
    };

    const TitleRows titles = SplitTitles(table.titles);
    lxw_row_t row = 0;
    for (const auto &[first, count] : titleGroups(table.titles)) {
        const lxw_col_t c = lxw_col_t(first);
        const QByteArray upper = titles.upper.at(first).toUtf8();
        if (!titles.twoLevel) {
            worksheet_write_string(sheet, 0, c, upper.constData(), bold);
        } else if (!table.titles.at(first).contains(QLatin1Char('|'))) {
            // An unbarred column in a two-level table is merged over both title rows.
            worksheet_merge_range(sheet, 0, c, 1, c, upper.constData(), bold);
        } else {
            // A group of one is written as a plain cell instead of a one-cell merged range.
            if (count > 1)
                worksheet_merge_range(sheet, 0, c, 0, lxw_col_t(first + count - 1), upper.constData(), bold);
            else
                worksheet_write_string(sheet, 0, c, upper.constData(), bold);
            for (qsizetype i = first; i < first + count; ++i)
                worksheet_write_string(sheet, 1, lxw_col_t(i), titles.lower.at(i).toUtf8().constData(), bold);
        }
    }
    // Data starts below the one or two title rows.
    row = titles.twoLevel ? 2 : 1;
    for (qsizetype r = 0; r < table.rows.size(); ++r, ++row) {
        const QList<ExportCell> &cells = table.rows.at(r);
        for (qsizetype c = 0; c < cells.size(); ++c)
            put(row, lxw_col_t(c), cells.at(c), nullptr);
        // On cancel the Workbook destructor closes the book and WriteExport removes the file.
        if (!reportRow(progress, r + 1))
            return false;
    }
    // row already points past the last data row, so the footer lands directly below it.
    for (qsizetype c = 0; c < table.footer.size(); ++c)
        put(row, lxw_col_t(c), table.footer.at(c), bold);
    // Every titled column gets the same width of 14.
    for (qsizetype c = 0; c < table.titles.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 14, nullptr);

    // The file is written at close, so its error is the one that decides success.
    const lxw_error e = book.close();
    if (e != LXW_NO_ERROR)
        failWrite(path, QString::fromUtf8(lxw_strerror(e)));
    return true;
}

} // namespace

QStringList ExportFilters()
{
    // The operators read Chinese only: the descriptions are Chinese, the patterns as ever.
    return {QString::fromUtf8("文本文件 (*.txt)"), QString::fromUtf8("逗号分隔值文件 (*.csv)"), QString::fromUtf8("HTML 网页文件 (*.htm)"),
            QString::fromUtf8("RTF 富文本文件 (*.rtf)"), QString::fromUtf8("Excel 工作簿 (*.xlsx)")};
}

// Filter index i maps to the format whose value is i + 1, so ExportFormat's values follow
// ExportFilters' order from 1. An index outside 0 to 4, such as -1 from a failed indexOf, gives no
// format.
std::optional<ExportFormat> ExportFormatAt(int index)
{
    if (index < 0 || index > 4)
        return std::nullopt;
    return ExportFormat(index + 1);
}

QString ExportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Text:
        return QStringLiteral("txt");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Html:
        return QStringLiteral("htm");
    case ExportFormat::Rtf:
        return QStringLiteral("rtf");
    case ExportFormat::Spreadsheet:
        return QStringLiteral("xlsx");
    }
    return {};
}

// "data" with Csv becomes "data.csv", "data.CSV" is kept as is, and "report.xls" with Spreadsheet
// becomes "report.xlsx".
QString ExportFileName(const QString &chosen, ExportFormat format)
{
    const QString ext = ExportExtension(format);
    if (chosen.right(ext.size()).compare(ext, Qt::CaseInsensitive) == 0)
        return chosen;
    if (format == ExportFormat::Spreadsheet && chosen.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return chosen + QLatin1Char('x');
    return chosen + QLatin1Char('.') + ext;
}

// twoLevel is set when any title has a bar. Titles split at the first bar, so "a|b|c" gives upper
// "a" and lower "b|c"; a title without a bar is all upper with an empty lower. Both lists are as
// long as titles.
TitleRows SplitTitles(const QStringList &titles)
{
    TitleRows rows;
    for (const QString &t : titles)
        rows.twoLevel = rows.twoLevel || t.contains(QLatin1Char('|'));
    for (const QString &t : titles) {
        const qsizetype bar = t.indexOf(QLatin1Char('|'));
        rows.upper << (bar < 0 ? t : t.left(bar));
        rows.lower << (bar < 0 ? QString() : t.mid(bar + 1));
    }
    return rows;
}

bool WriteExport(const ExportTable &table, ExportFormat format, const QString &path, const ExportProgress &progress)
{
    // The spreadsheet is written in place, not through QSaveFile, so a cancelled export deletes
    // the partial file.
    if (format == ExportFormat::Spreadsheet) {
        const bool done = writeSpreadsheet(table, path, progress);
        if (!done)
            QFile::remove(path);
        return done;
    }
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a cancelled or
    // failed export leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failWrite(path, file.errorString());
    bool done = false;
    switch (format) {
    case ExportFormat::Text:
    case ExportFormat::Csv:
        done = writeDelimited(table, format, file, progress);
        break;
    case ExportFormat::Html:
        done = writeHtml(table, file, progress);
        break;
    case ExportFormat::Rtf:
        done = writeRtf(table, file, progress);
        break;
    // Handled above; listed so that the switch covers every format.
    case ExportFormat::Spreadsheet:
        break;
    }
    if (!done) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        failWrite(path, file.errorString());
    return true;
}
