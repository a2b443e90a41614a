/*
 * Fills the fee list's HTML template and paints reports onto paged devices. FillFeeListTemplate
 * cuts the template at comment markers into bands, requires exactly one MasterData band and fills
 * each band's bracket placeholders through Filler: MasterData once per call, PageFooter aside with
 * its page numbers still open, the rest once. PaintReportPages lays the body out on a fixed 96 dpi
 * device, cuts it into page-high slices and paints a footer on each page with the numbers filled
 * in. WriteReportPages chooses between PDF and ODF by the path's ending, and ReportTablePages
 * makes a FilledReport straight from a table.
 */
#include "FeeListReport.h"

#include "ReportData.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QUrl>

#include <stdexcept>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A piece of a band: literal HTML, or the text between the brackets of a placeholder.
struct Piece
{
    bool placeholder = false;
    QString text;
};

// A placeholder is bracketed text with no brackets or angle brackets inside, so tags and nested
// brackets stay literal. Example: "<td>[ Date ]</td>" gives the literal "<td>", the placeholder
// "Date" (trimmed) and the literal "</td>".
QList<Piece> pieces(const QString &html)
{
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]<>]+)\\]"));
    QList<Piece> out;
    qsizetype at = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at)
            out << Piece{false, html.mid(at, m.capturedStart() - at)};
        out << Piece{true, m.captured(1).trimmed()};
        at = m.capturedEnd();
    }
    if (at < html.size())
        out << Piece{false, html.mid(at)};
    return out;
}

// Comments are removed before placeholders are found, so bracketed text inside a comment is never
// filled; the lazy match stops at the first "-->".
QString stripComments(QString html)
{
    static const QRegularExpression re(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    return html.remove(re);
}

// What the placeholders of a filled report stand for.
class Filler
{
public:
    // The rows are held by reference, so a Filler must not outlive them. Date and Time come from a
    // single clock reading and therefore always agree.
    Filler(const QList<QList<QVariant>> &rows, const FeeListVariables &variables)
        : m_rows(rows)
    {
        m_variables.insert(QStringLiteral("BegDate"), variables.begDate);
        m_variables.insert(QStringLiteral("EndDate"), variables.endDate);
        m_variables.insert(QStringLiteral("RptOperator"), variables.rptOperator);
        m_variables.insert(QStringLiteral("FootMemo"), variables.footMemo);
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        m_variables.insert(QStringLiteral("Date"), now.left(10));
        m_variables.insert(QStringLiteral("Time"), now.mid(11));
    }

    // The field's position in a row, or -1.
    static int field(const QString &placeholder)
    {
        const QString prefix = FeeListDatasetName() + QStringLiteral(".\"");
        if (!placeholder.startsWith(prefix) || !placeholder.endsWith(QLatin1Char('"')))
            return -1;
        const QString name = placeholder.mid(prefix.size(), placeholder.size() - prefix.size() - 1);
        const QList<FeeListField> &fields = FeeListFields();
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).name == name)
                return i;
        }
        return -1;
    }

    // Fills the pieces; `row` is the call of a MasterData band, -1 elsewhere. `keep` are the
    // placeholders left for later (the page footer's page numbers).
    QString fill(const QList<Piece> &band, int row, const QStringList &keep, QString *error) const
    {
        QString out;
        for (const Piece &p : band) {
            if (!p.placeholder) {
                out += p.text;
                continue;
            }
            if (keep.contains(p.text)) {
                out += QLatin1Char('[') + p.text + QLatin1Char(']');
                continue;
            }
            bool known = false;
            const QString value = valueOf(p.text, row, &known);
            if (!known) {
                if (error->isEmpty())
                    *error = u("报表模板有误: 不认识的 [") + p.text + u("]");
                continue;
            }
            out += value.toHtmlEscaped();
        }
        return out;
    }

private:
    // Lookup order: variables, then COUNT of the dataset, then a field, then SUM of a field, so a
    // variable hides a field spelled the same way. Example: with 3 calls, COUNT gives "3".
    QString valueOf(const QString &placeholder, int row, bool *known) const
    {
        *known = true;
        const auto v = m_variables.constFind(placeholder);
        if (v != m_variables.constEnd())
            return *v;
        if (placeholder == QStringLiteral("COUNT(") + FeeListDatasetName() + QLatin1Char(')'))
            return QString::number(m_rows.size());
        if (const int f = field(placeholder); f >= 0) {
            // Outside the data band a field shows the last call, as a banded report does.
            const int r = row >= 0 ? row : int(m_rows.size()) - 1;
            return r >= 0 ? ReportCellText(m_rows.at(r).value(f), FeeListFields().at(f).decimals) : QString();
        }
        if (placeholder.startsWith(QStringLiteral("SUM(")) && placeholder.endsWith(QLatin1Char(')'))) {
            const int f = field(placeholder.mid(4, placeholder.size() - 5));
            // Only fields with decimals >= 0 can be summed; SUM of any other field is unknown. The
            // sum is printed with the field's decimals.
            if (f >= 0 && FeeListFields().at(f).decimals >= 0) {
                double sum = 0;
                for (const QList<QVariant> &r : m_rows)
                    sum += r.value(f).toDouble();
                return QString::number(sum, 'f', FeeListFields().at(f).decimals);
            }
        }
        *known = false;
        return {};
    }

    const QList<QList<QVariant>> &m_rows;
    QHash<QString, QString> m_variables;
};

const QStringList kPagePlaceholders{QStringLiteral("Page#"), QStringLiteral("TotalPages#")};

} // namespace

QString FeeListTemplatePath(const QString &programDir)
{
    return QDir(programDir).filePath(u("ReportFile/JiFei/话费清单报表.html"));
}

QString DefaultFeeListTemplate()
{
    // The built-in template from the program's resources; gives an empty string when the resource
    // cannot be opened.
    QFile f(QStringLiteral(":/reports/feelist_template.html"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

FilledReport FillFeeListTemplate(const QString &templateText, const QList<QList<QVariant>> &rows, const FeeListVariables &variables)
{
    FilledReport report;
    // The bands, in the order they stand; the text between them belongs to no band.
    static const QRegularExpression marker(QStringLiteral("<!--\\[(/?)([A-Za-z]+)\\]-->"));
    struct Band
    {
        QString name;  // empty: text outside the bands
        QString text;
    };
    QList<Band> bands;
    QString open;
    qsizetype openedAt = 0, at = 0;
    for (auto it = marker.globalMatch(templateText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2);
        if (!closing) {
            // Bands cannot nest: a second opening marker before the closing one is an error.
            if (!open.isEmpty()) {
                report.error = u("报表模板有误: ") + open + u(" 区没有结束");
                return report;
            }
            // Text since the previous marker becomes an unnamed band, filled once in its place.
            bands << Band{QString(), templateText.mid(at, m.capturedStart() - at)};
            open = name;
            openedAt = m.capturedEnd();
        } else {
            if (open != name) {
                report.error = u("报表模板有误: ") + name + u(" 区的结束标记没有开始标记");
                return report;
            }
            bands << Band{name, templateText.mid(openedAt, m.capturedStart() - openedAt)};
            open.clear();
        }
        at = m.capturedEnd();
    }
    if (!open.isEmpty()) {
        report.error = u("报表模板有误: ") + open + u(" 区没有结束");
        return report;
    }
    bands << Band{QString(), templateText.mid(at)};
    int masters = 0;
    for (const Band &b : bands)
        masters += b.name == QStringLiteral("MasterData") ? 1 : 0;
    // Exactly one MasterData band is required; none and two have separate messages.
    if (masters != 1) {
        report.error = masters == 0 ? u("报表模板有误: 没有明细区 (MasterData)") : u("报表模板有误: 明细区 (MasterData) 不止一个");
        return report;
    }

    const Filler filler(rows, variables);
    QString error;
    for (const Band &b : bands) {
        const QList<Piece> band = pieces(stripComments(b.text));
        if (b.name == QStringLiteral("MasterData")) {
            for (int r = 0; r < rows.size(); ++r)
                report.bodyHtml += filler.fill(band, r, {}, &error);
            // With no calls the detail band adds nothing, but its placeholders are still checked.
            if (rows.isEmpty())
                filler.fill(band, -1, {}, &error);  // still checks its placeholders
        } else if (b.name == QStringLiteral("PageFooter")) {
            // Footer text goes to footerHtml and never into the body; several PageFooter bands add
            // up.
            report.footerHtml += filler.fill(band, -1, kPagePlaceholders, &error);
        } else {
            report.bodyHtml += filler.fill(band, -1, {}, &error);
        }
        // The first band with an error ends filling, and both outputs are cleared so the caller
        // sees only the error.
        if (!error.isEmpty()) {
            report.error = error;
            report.bodyHtml.clear();
            report.footerHtml.clear();
            return report;
        }
    }
    return report;
}

FilledReport FillFeeListFile(const QString &path, const QList<QList<QVariant>> &rows, const FeeListVariables &variables)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        FilledReport report;
        // A missing file and an unreadable one get different messages; the file is read as UTF-8.
        report.error = (QFileInfo::exists(path) ? u("报表模板无法读取: ") : u("找不到报表模板: ")) + QDir::toNativeSeparators(path);
        return report;
    }
    return FillFeeListTemplate(QString::fromUtf8(f.readAll()), rows, variables);
}

namespace {

// Reports are laid out on this device, whatever they are painted on: a printer and a PDF file
// of one page size then break lines and pages alike.
constexpr qreal kLayoutDpi = 96;

QPaintDevice *layoutDevice()
{
    // A static 1×1 image at 96 dpi, built on first use; dots per metre are 96 / 0.0254 rounded,
    // which is 3780.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMetre = qRound(kLayoutDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return &device;
}

void prepare(QTextDocument &doc, QPaintDevice *, const QString &html, const FilledReport &report)
{
    // Layout always uses the fixed device, so a report breaks lines the same way on every device
    // it is painted on.
    doc.documentLayout()->setPaintDevice(layoutDevice());
    // Images are registered under their names, so an <img src> in the HTML finds them by the same
    // name.
    for (const auto &[name, image] : report.images)
        doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QFont font(QStringLiteral("SimSun"));
    font.setPointSizeF(9);
    doc.setDefaultFont(font);
    // Zero margin lets the body use the whole page rectangle given by the painter.
    doc.setDocumentMargin(0);
    doc.setHtml(html);
}

} // namespace

QPageLayout ReportPageLayout()
{
    // Across: the fee list's thirteen columns and the summaries' rule columns keep every value
    // on one line.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

int PaintReportPages(QPagedPaintDevice *device, const FilledReport &report, const QDateTime &printedAt)
{
    QPainter painter(device);
    // The page in the layout's units, scaled to the device's resolution.
    const qreal sx = device->logicalDpiX() / kLayoutDpi;
    const qreal sy = device->logicalDpiY() / kLayoutDpi;
    painter.scale(sx, sy);
    const QRectF page(0, 0, device->width() / sx, device->height() / sy);
    // An unfilled report still prints one page, showing its error in dark red, and counts as one
    // page.
    if (!report.ok()) {
        QFont f(QStringLiteral("SimSun"));
        f.setPointSizeF(14);
        painter.setFont(f);
        painter.setPen(Qt::darkRed);
        painter.drawText(page.adjusted(0, page.height() / 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, report.error);
        return 1;
    }
    // [Date] and [Time] are left open only in footers that never went through Filler, such as
    // ReportTablePages'; a filled fee list already holds its fill time there.
    const auto footerHtml = [&](int pageNo, int pages) {
        QString html = report.footerHtml;
        html.replace(QStringLiteral("[Page#]"), QString::number(pageNo));
        html.replace(QStringLiteral("[TotalPages#]"), QString::number(pages));
        html.replace(QStringLiteral("[Date]"), printedAt.toString(QStringLiteral("yyyy-MM-dd")));
        html.replace(QStringLiteral("[Time]"), printedAt.toString(QStringLiteral("HH:mm:ss")));
        return html;
    };
    qreal footerHeight = 0;
    // The footer is measured once with 999 for both numbers, so the height covers numbers of up to
    // three digits, plus a tenth of an inch (9.6 dots) of gap.
    if (!report.footerHtml.trimmed().isEmpty()) {
        QTextDocument probe;
        prepare(probe, device, footerHtml(999, 999), report);
        probe.setTextWidth(page.width());
        footerHeight = probe.size().height() + kLayoutDpi / 10.0;
    }
    QTextDocument body;
    prepare(body, device, report.bodyHtml, report);
    // The body keeps at least half the page. Example: a 700 dot page with a 40 dot footer gives a
    // 660 dot body, while a 400 dot footer still leaves 350.
    const qreal bodyHeight = std::max<qreal>(page.height() - footerHeight, page.height() / 2);
    // Setting the page size makes the document break its layout into pages of this height, so the
    // slices below fall on its page breaks.
    body.setPageSize(QSizeF(page.width(), bodyHeight));
    // At least one page, so an empty body still prints a page with its footer.
    const int pages = std::max(1, body.pageCount());
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device->newPage();
        painter.save();
        // Moving up by i page heights and clipping to that slice draws page i at the top of the
        // sheet.
        painter.translate(0, -i * bodyHeight);
        body.drawContents(&painter, QRectF(0, i * bodyHeight, page.width(), bodyHeight));
        painter.restore();
        if (footerHeight > 0) {
            QTextDocument footer;
            prepare(footer, device, footerHtml(i + 1, pages), report);
            footer.setTextWidth(page.width());
            painter.save();
            // Each page's footer sits against the page bottom at its own measured height.
            painter.translate(0, page.height() - footer.size().height());
            footer.drawContents(&painter);
            painter.restore();
        }
    }
    return pages;
}

void FeeListDocument(QTextDocument *document, const FilledReport &report)
{
    QFont font(QStringLiteral("SimSun"));
    font.setPointSizeF(9);
    document->setDefaultFont(font);
    for (const auto &[name, image] : report.images)
        document->addResource(QTextDocument::ImageResource, QUrl(name), image);
    // A failed report becomes a single paragraph with its escaped error, so the document is never
    // empty.
    document->setHtml(report.ok() ? report.bodyHtml : QStringLiteral("<p>") + report.error.toHtmlEscaped() + QStringLiteral("</p>"));
}

void WriteReportPages(const QString &path, const FilledReport &report, const QDateTime &printedAt)
{
    // Only a ".pdf" ending, in any case, gives a paged PDF at 300 dpi; every other path is written
    // as ODF text whatever its ending.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setPageLayout(ReportPageLayout());
        PaintReportPages(&writer, report, printedAt);
        // A missing or empty file after painting counts as a failed write and throws.
        if (!QFileInfo(path).size())
            throw std::runtime_error((QStringLiteral("cannot write ") + path).toStdString());
        return;
    }
    QTextDocument doc;
    FeeListDocument(&doc, report);
    QTextDocumentWriter writer(path, QByteArrayLiteral("odf"));
    if (!writer.write(&doc))
        throw std::runtime_error((QStringLiteral("cannot write ") + path + QStringLiteral(": ") + writer.device()->errorString()).toStdString());
}

FilledReport ReportTablePages(const ReportTable &table, const QImage &picture)
{
    const ExportTable t = ToExportTable(table);
    const TitleRows titles = SplitTitles(t.titles);
    QString html = QStringLiteral("<html><body>");
    // The first header line becomes a centred heading and the rest centred paragraphs; empty lines
    // are skipped.
    for (int i = 0; i < table.pageHeader.size(); ++i) {
        if (!table.pageHeader.at(i).isEmpty())
            html += (i == 0 ? QStringLiteral("<h3 align=\"center\">") : QStringLiteral("<p align=\"center\">")) + table.pageHeader.at(i).toHtmlEscaped()
                + (i == 0 ? QStringLiteral("</h3>") : QStringLiteral("</p>"));
    }
    FilledReport report;
    if (!picture.isNull()) {
        report.images.push_back({QStringLiteral("picture.png"), picture});
        // The picture is a resource named "picture.png", shown at its pixel width.
        html += QStringLiteral("<p align=\"center\"><img src=\"picture.png\" width=\"%1\"></p>").arg(picture.width());
    }
    if (!table.note.isEmpty())
        html += QStringLiteral("<p>") + table.note.toHtmlEscaped() + QStringLiteral("</p>");
    html += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead>");
    const auto cell = [](const QString &tag, const QString &text, const QString &attrs) {
        return QLatin1Char('<') + tag + attrs + QLatin1Char('>') + text.toHtmlEscaped() + QStringLiteral("</") + tag + QLatin1Char('>');
    };
    if (titles.twoLevel) {
        // A shared upper title spans the neighbouring columns that carry it.
        html += QStringLiteral("<tr>");
        // Neighbouring titles that contain '|' and share the same upper text get one cell spanning
        // them all. A title without '|' spans both header rows and gets no cell in the second row.
        for (int c = 0; c < t.titles.size();) {
            int span = 1;
            const bool two = t.titles.at(c).contains(QLatin1Char('|'));
            while (two && c + span < t.titles.size() && t.titles.at(c + span).contains(QLatin1Char('|')) && titles.upper.at(c + span) == titles.upper.at(c))
                ++span;
            html += cell(QStringLiteral("th"), titles.upper.at(c), two ? QStringLiteral(" colspan=\"%1\"").arg(span) : QStringLiteral(" rowspan=\"2\""));
            c += span;
        }
        html += QStringLiteral("</tr><tr>");
        for (int c = 0; c < t.titles.size(); ++c) {
            if (t.titles.at(c).contains(QLatin1Char('|')))
                html += cell(QStringLiteral("th"), titles.lower.at(c), QString());
        }
        html += QStringLiteral("</tr>");
    } else {
        html += QStringLiteral("<tr>");
        for (const QString &title : t.titles)
            html += cell(QStringLiteral("th"), title, QString());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</thead>");
    const auto row = [&](const QList<ExportCell> &cells, bool bold) {
        html += bold ? QStringLiteral("<tr style=\"font-weight: bold;\">") : QStringLiteral("<tr>");
        // Number cells are right-aligned; the footer row, when there is one, is bold.
        for (const ExportCell &c : cells)
            html += cell(QStringLiteral("td"), c.text, c.number ? QStringLiteral(" align=\"right\"") : QString());
        html += QStringLiteral("</tr>");
    };
    for (const QList<ExportCell> &r : t.rows)
        row(r, false);
    if (!t.footer.isEmpty())
        row(t.footer, true);
    html += QStringLiteral("</table></body></html>");
    report.bodyHtml = html;
    // The table report's own page footer; PaintReportPages fills in its print time and page
    // numbers on every page.
    report.footerHtml = QStringLiteral("<table width=\"100%\"><tr><td>") + u("打印时间: [Date] [Time]") + QStringLiteral("</td><td align=\"right\">")
        + u("共 [TotalPages#] 页  第 [Page#] 页") + QStringLiteral("</td></tr></table>");
    return report;
}
