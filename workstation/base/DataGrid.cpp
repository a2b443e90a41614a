/*
 * A table view used across the workstation, read-only unless told otherwise. It has a header that
 * can show two title rows, an optional footer row of fixed texts or column sums, tool tips for
 * clipped text, and export and printing of what is shown. A title written "upper|lower" makes the
 * header two rows high, and neighbouring columns with the same upper part share one upper cell, on
 * screen and in print. The footer is a child widget that placeFooter puts into a bottom viewport
 * margin reserved by updateGeometries. exportTable gathers the visible columns in screen order,
 * and printTo pages that table.
 */
#include "DataGrid.h"

#include "RecordModel.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <cmath>

namespace {

// Non-negative decimals give fixed notation, so 1234.5 with 2 prints "1234.50". Any negative count
// selects the 15-digit form, which turns 0.1 + 0.2 into "0.3".
QString sumText(double sum, int decimals)
{
    if (decimals >= 0)
        return QString::number(sum, 'f', decimals);
    // Sums of amounts carry binary noise ("0.30000000000000004"); 15 digits read as typed.
    return QString::number(sum, 'g', 15);
}

// setFamilies gives an order of preference, so the first installed family from the lists below is
// used.
QFont printFont(const QStringList &families, int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QStringList songTi()
{
    return {QString::fromUtf8("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

QStringList heiTi()
{
    return {QString::fromUtf8("黑体"), QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
}

} // namespace

// The footer row under the grid's rows, cell for cell under the columns.
class TGridFooter : public QWidget
{
public:
    explicit TGridFooter(TDataGrid *grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("GridFooter"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    // The footer is bold, and a top rule separates it from the rows. Each visible column gets a
    // divider at its right edge and its text inset 3 pixels, vertically centred.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        // Cells are drawn only for model columns, so the footer stays blank without a model.
        const int columns = m_grid->model() ? m_grid->model()->columnCount() : 0;
        for (int c = 0; c < columns; ++c) {
            if (m_grid->isColumnHidden(c))
                continue;
            const QRect r = m_grid->footerCellRect(c);
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(r.right(), 0, r.right(), height());
            const auto cell = m_grid->m_footerCells.value(c);
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(r.adjusted(3, 0, -3, 0), int(cell.alignment | Qt::AlignVCenter), m_grid->footerText(c));
        }
    }

private:
    TDataGrid *m_grid;
};

TTwoLevelHeader::TTwoLevelHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setDefaultAlignment(Qt::AlignCenter);
    // Sections cannot be clicked, so clicking the header never selects or sorts.
    setSectionsClickable(false);
    setHighlightSections(false);
}

QString TTwoLevelHeader::title(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
}

bool TTwoLevelHeader::twoLevel() const
{
    // One title with a '|' is enough to make the whole header two-level.
    if (!model())
        return false;
    for (int i = 0; i < count(); ++i) {
        if (title(i).contains(QLatin1Char('|')))
            return true;
    }
    return false;
}

QSize TTwoLevelHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // Each title row is at least the font height plus 8. With a 14-pixel font and a smaller style
    // hint, the header is 22 pixels high, or 44 when two-level.
    const int line = fontMetrics().height() + 8;
    s.setHeight(std::max(s.height(), line) * (twoLevel() ? 2 : 1));
    return s;
}

QString TTwoLevelHeader::toolTipOf(int logicalIndex) const
{
    return title(logicalIndex).replace(QLatin1Char('|'), QLatin1Char(' '));
}

bool TTwoLevelHeader::viewportEvent(QEvent *event)
{
    // A title too long for its column shows whole in the tool tip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int section = logicalIndexAt(help->pos());
        // A tool tip from the model takes precedence. Otherwise the title shows with its '|' as a
        // space, so "Charge|Room" reads "Charge Room". Returning true keeps the base class from
        // showing its own tip.
        if (section >= 0 && !model()->headerData(section, orientation(), Qt::ToolTipRole).isValid()) {
            QToolTip::showText(help->globalPos(), toolTipOf(section), this);
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

void TTwoLevelHeader::paintSection(QPainter *painter, const QRect &rect, int section) const
{
    const QString text = title(section);
    // Every cell is drawn centred and styled as a middle section, whatever its place in the row.
    const auto paintCell = [&](const QRect &r, const QString &caption) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = section;
        opt.text = caption;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        opt.orientation = Qt::Horizontal;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    };
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        paintCell(rect, text);
        return;
    }
    const QString upper = text.left(bar);
    // The upper cell spans the neighbours (in visual order) that share its text.
    const int visual = visualIndex(section);
    // A neighbour joins the group only if it is visible and its text before the first '|' matches;
    // a hidden column breaks the group.
    const auto sameUpper = [&](int v) {
        const int l = logicalIndex(v);
        const QString t = title(l);
        return !isSectionHidden(l) && t.contains(QLatin1Char('|')) && t.left(t.indexOf(QLatin1Char('|'))) == upper;
    };
    int first = visual;
    while (first > 0 && sameUpper(first - 1))
        --first;
    int last = visual;
    while (last + 1 < count() && sameUpper(last + 1))
        ++last;
    // Every section of a group paints the same spanning upper cell, so "Charge|Room" and
    // "Charge|Phone" side by side show one "Charge" over both. The lower half is the section's own
    // rect, with the text after the first '|'.
    const int left = sectionViewportPosition(logicalIndex(first));
    const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
    const int half = rect.height() / 2;
    paintCell(QRect(left, rect.top(), right - left, half), upper);
    paintCell(QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half), text.mid(bar + 1));
}

TDataGrid::TDataGrid(QWidget *parent)
    : QTableView(parent)
{
    m_header = new TTwoLevelHeader(this);
    setHorizontalHeader(m_header);
    m_header->setStretchLastSection(false);
    // Rows are a fixed 22 pixels high, and printTo uses the same height for its rows.
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // 14 pixels is the narrowest the row-number column gets; updateGeometries widens it to fit the
    // row count.
    verticalHeader()->setFixedWidth(14);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(false);
    setWordWrap(false);
    // Tab goes on to the window's next control instead of through every cell; a cell being
    // edited still hands Tab to the next cell.
    setTabKeyNavigation(false);
    setReadOnly(true);

    // The footer stays hidden until setFooterVisible. Header resizes and moves repaint it so its
    // cells follow the columns.
    m_footer = new TGridFooter(this);
    m_footer->hide();
    connect(m_header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
}

void TDataGrid::setRecordModel(TRecordModel *model)
{
    setModel(model);
    // Widths are applied by position from the model's column list. A model reset then refreshes
    // the geometry so the row-number column fits the new row count.
    applyColumnWidths(model->columns());
    // Any change to rows or values repaints the footer, because its sums are recomputed on every
    // paint.
    connect(model, &QAbstractItemModel::modelReset, m_footer, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::rowsInserted, m_footer, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::rowsRemoved, m_footer, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateGeometries(); });
}

void TDataGrid::applyColumnWidths(const QList<GridColumn> &columns)
{
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns.at(c).width);
    updateGeometries();
}

void TDataGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // An editable grid starts editing on a double-click, the edit key, typing, or a click on the
    // selected cell.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                   | QAbstractItemView::SelectedClicked);
}

void TDataGrid::setFooterVisible(bool visible)
{
    m_footerVisible = visible;
    // The height is the font height plus 10 when shown, and 0 when hidden, which gives the
    // viewport margin back.
    m_footerHeight = visible ? fontMetrics().height() + 10 : 0;
    // Lays the viewport out again above the footer.
    updateGeometries();
    m_footer->setVisible(visible);
    placeFooter();
}

void TDataGrid::setFooterText(int column, const QString &text, Qt::Alignment alignment)
{
    FooterCell cell;
    cell.text = text;
    cell.alignment = alignment;
    // A column holds one footer cell, so this replaces any text or sum set before.
    m_footerCells.insert(column, cell);
    m_footer->update();
}

void TDataGrid::setFooterSum(int column, int decimals)
{
    FooterCell cell;
    cell.sum = true;
    cell.decimals = decimals;
    cell.alignment = Qt::AlignRight;
    m_footerCells.insert(column, cell);
    m_footer->update();
}

void TDataGrid::clearFooter()
{
    m_footerCells.clear();
    m_footer->update();
}

QString TDataGrid::footerText(int column) const
{
    const auto it = m_footerCells.constFind(column);
    if (it == m_footerCells.cend())
        return QString();
    if (!it->sum)
        return it->text;
    // Computed on every call. Numeric values add directly, text is read with the C locale and
    // counts 0 when unreadable, and nulls are skipped. So 12.5, "7.25" and a null with 2 decimals
    // give "19.75".
    double sum = 0;
    if (const QAbstractItemModel *m = model()) {
        for (int r = 0; r < m->rowCount(); ++r) {
            const QVariant v = m->index(r, column).data(Qt::EditRole);
            if (IsNumeric(v))
                sum += v.toDouble();
            else if (!v.isNull())
                sum += QLocale::c().toDouble(v.toString());
        }
    }
    return sumText(sum, it->decimals);
}

QRect TDataGrid::footerCellRect(int column) const
{
    // Section positions are relative to the viewport, which lies right of the row-number column,
    // while the footer starts at the frame. Adding that column's width lines the cells up.
    const int x = horizontalHeader()->sectionViewportPosition(column) + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0);
    return QRect(x, 0, horizontalHeader()->sectionSize(column), m_footer->height());
}

void TDataGrid::placeFooter()
{
    if (!m_footerVisible)
        return;
    // Between the rows and the horizontal scroll bar.
    const int fw = frameWidth();
    // The footer spans the frame's inner width just below the viewport, inside the margin reserved
    // by updateGeometries.
    m_footer->setGeometry(fw, viewport()->geometry().bottom() + 1, width() - 2 * fw, m_footerHeight);
    m_footer->update();
}

void TDataGrid::updateGeometries()
{
    // The row numbers fit their header, however many rows there are.
    if (model() && verticalHeader()->isVisibleTo(this)) {
        // For example, 1234 rows need the advance of "1234" plus 10 pixels, and never less than
        // 14.
        const int width = std::max(14, verticalHeader()->fontMetrics().horizontalAdvance(QString::number(model()->rowCount())) + 10);
        if (verticalHeader()->width() != width)
            verticalHeader()->setFixedWidth(width);
    }
    // The table view keeps its headers in the viewport margins and clears the bottom one; the
    // footer's room is the bottom margin. (The contents margins are the frame's own.)
    QTableView::updateGeometries();
    // The flag makes a call nested inside the margin change skip the margin step, so only the
    // outer call sets them.
    if (m_inFooterLayout)
        return;
    m_inFooterLayout = true;
    const QMargins m = viewportMargins();
    if (m.bottom() != m_footerHeight)
        setViewportMargins(m.left(), m.top(), m.right(), m_footerHeight);
    m_inFooterLayout = false;
    placeFooter();
}

QString TDataGrid::cutText(const QModelIndex &index) const
{
    const QString text = index.data().toString();
    // The usable width is the column width less the focus frame margin plus 1 on each side. Text
    // is returned only when it is wider than that, measured in the grid's font.
    const int room = columnWidth(index.column()) - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool TDataGrid::viewportEvent(QEvent *event)
{
    // A value too long for its column shows whole in the tool tip (unless the model has one).
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = cutText(index);
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, viewport());
            // The event is consumed in both cases, so a stale tip is hidden when the pointer
            // reaches text that fits.
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

void TDataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFooter();
}

void TDataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Horizontal scrolling shifts the sections, so the footer is redrawn; vertical scrolling
    // leaves it as is.
    if (dx != 0)
        m_footer->update();
}

ExportTable TDataGrid::exportTable() const
{
    ExportTable table;
    const QAbstractItemModel *m = model();
    if (!m)
        return table;
    QList<int> columns;
    // Columns follow their on-screen order after any moves, and hidden ones are left out; printTo
    // builds its widths in the same order.
    for (int v = 0; v < horizontalHeader()->count(); ++v) {
        const int logical = horizontalHeader()->logicalIndex(v);
        if (!isColumnHidden(logical))
            columns << logical;
    }
    for (int c : columns)
        table.titles << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    table.rows.reserve(m->rowCount());
    for (int r = 0; r < m->rowCount(); ++r) {
        QList<ExportCell> cells;
        cells.reserve(columns.size());
        for (int c : columns) {
            const QModelIndex i = m->index(r, c);
            ExportCell cell{i.data(Qt::DisplayRole).toString(), std::nullopt};
            const QVariant raw = i.data(Qt::EditRole);
            // A cell carries a number only when its edit value is numeric, so exporters can write
            // it as a number rather than as text.
            if (IsNumeric(raw))
                cell.number = raw.toDouble();
            cells << cell;
        }
        table.rows << cells;
    }
    // The footer is exported only while shown. A sum cell's number is read back from its formatted
    // text, which QString::number writes with a dot, so the C locale reads it.
    if (m_footerVisible) {
        for (int c : columns) {
            ExportCell cell{footerText(c), std::nullopt};
            const auto it = m_footerCells.constFind(c);
            if (it != m_footerCells.cend() && it->sum)
                cell.number = QLocale::c().toDouble(cell.text);
            table.footer << cell;
        }
    }
    return table;
}

void TDataGrid::printPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintPreviewDialog preview(&printer, window());
    preview.setWindowTitle(QString::fromUtf8("打印预览"));
    // Taken once, so every repaint of the preview shows the same print time.
    const QDateTime printedAt = QDateTime::currentDateTime();
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, printedAt](QPrinter *p) { printTo(p, printedAt); });
    preview.showMaximized();
    preview.exec();
}

int TDataGrid::printTo(QPrinter *printer, const QDateTime &printedAt) const
{
    const QAbstractItemModel *m = model();
    const ExportTable table = exportTable();
    QList<int> widths;
    QList<Qt::Alignment> alignments;
    // Each column's alignment comes from row 0 only, horizontal part only, and falls back to left
    // when the model gives none or has no rows.
    for (int v = 0; v < horizontalHeader()->count(); ++v) {
        const int logical = horizontalHeader()->logicalIndex(v);
        if (isColumnHidden(logical))
            continue;
        widths << std::max(1, columnWidth(logical));
        Qt::Alignment a = Qt::AlignLeft;
        if (m && m->rowCount() > 0)
            a = Qt::Alignment(m->index(0, logical).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
        alignments << (a ? a : Qt::AlignLeft);
    }
    int gridWidth = 0;
    for (int w : widths)
        gridWidth += w;
    // At least 1, so the scale below never divides by zero.
    gridWidth = std::max(gridWidth, 1);

    QPainter painter;
    // Returns 0 pages when the printer cannot be painted on.
    if (!painter.begin(printer))
        return 0;
    // The printable area in device pixels, moved so its top-left corner is the origin.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution()).translated(
        -printer->pageLayout().paintRectPixels(printer->resolution()).topLeft());
    // Sizes meant for 96 dpi are multiplied by this factor, so at 1200 dpi the page header font is
    // 16 × 12.5 = 200 pixels.
    const double dpiScale = printer->resolution() / 96.0;

    // Page header and footer in device pixels.
    const QFont headerFont = printFont(heiTi(), int(16 * dpiScale), true);
    const QFont footerFont = printFont(songTi(), int(12 * dpiScale), false);
    const double headerLine = QFontMetricsF(headerFont, printer).height() * 1.3;
    const double footerLine = QFontMetricsF(footerFont, printer).height() * 1.4;
    const double headerHeight = headerLine * m_pageHeader.size();
    const double footerHeight = footerLine + 4 * dpiScale;

    // The grid fitted to the page width: its own pixels scaled.
    const double scale = page.width() / gridWidth;
    const double rowHeight = verticalHeader()->defaultSectionSize();
    const TitleRows titles = SplitTitles(table.titles);
    const int titleRows = titles.twoLevel ? 2 : 1;
    const double bodyHeight = (page.height() - headerHeight - footerHeight) / scale;
    const int footerRows = table.footer.isEmpty() ? 0 : 1;
    // Counts the rows that fit below the title and footer rows, at least one. A body 880 grid
    // pixels high holds 40 rows of 22; less 2 title rows and 1 footer row, that leaves 37. The
    // footer row is reserved on every page, though it prints only on the last.
    const int rowsPerPage = std::max(1, int(std::floor(bodyHeight / rowHeight)) - titleRows - footerRows);
    // Ceiling division with at least one page, so 100 rows at 37 a page give 3 pages. An empty
    // table still prints one page of titles.
    const int pages = std::max<int>(1, int((table.rows.size() + rowsPerPage - 1) / rowsPerPage));
    // These sizes are in grid pixels and grow with the painter's scale like the rows.
    const QFont cellFont = printFont(songTi(), 12, false);
    const QFont titleFont = printFont(songTi(), 12, true);
    const QString printedText = QString::fromUtf8("打印时间: ")
        + printedAt.toString(QString::fromUtf8("yyyy年M月d日")) + QLatin1Char(' ') + printedAt.toString(QStringLiteral("H:mm:ss"));

    for (int pageNo = 0; pageNo < pages; ++pageNo) {
        if (pageNo > 0)
            printer->newPage();
        painter.setFont(headerFont);
        painter.setPen(Qt::black);
        for (int i = 0; i < m_pageHeader.size(); ++i)
            painter.drawText(QRectF(0, i * headerLine, page.width(), headerLine), Qt::AlignCenter, m_pageHeader.at(i));

        painter.save();
        painter.translate(0, headerHeight);
        painter.scale(scale, scale);
        // A zero-width pen draws one-device-pixel lines whatever the scale.
        painter.setPen(QPen(Qt::black, 0));
        double y = 0;
        const auto cellRow = [&](const QStringList &texts, bool bold, bool useAlignment) {
            painter.setFont(bold ? titleFont : cellFont);
            double x = 0;
            for (int c = 0; c < widths.size(); ++c) {
                const QRectF r(x, y, widths.at(c), rowHeight);
                painter.drawRect(r);
                const Qt::Alignment a = useAlignment ? alignments.at(c) : Qt::AlignHCenter;
                painter.drawText(r.adjusted(2, 0, -2, 0), int(a | Qt::AlignVCenter), texts.value(c));
                x += widths.at(c);
            }
            y += rowHeight;
        };
        // Title rows: a shared upper title spans its columns.
        if (titles.twoLevel) {
            painter.setFont(titleFont);
            double x = 0;
            // Adjacent columns with '|' and the same upper text share one upper cell, and a column
            // without '|' gets one cell two rows high. The lower titles then sit under their own
            // columns.
            for (int c = 0; c < widths.size();) {
                const bool two = table.titles.at(c).contains(QLatin1Char('|'));
                int n = 1;
                double w = widths.at(c);
                while (two && c + n < widths.size() && table.titles.at(c + n).contains(QLatin1Char('|'))
                       && titles.upper.at(c + n) == titles.upper.at(c)) {
                    w += widths.at(c + n);
                    ++n;
                }
                const QRectF upper(x, 0, w, two ? rowHeight : 2 * rowHeight);
                painter.drawRect(upper);
                painter.drawText(upper, Qt::AlignCenter, titles.upper.at(c));
                if (two) {
                    double lx = x;
                    for (int k = c; k < c + n; ++k) {
                        const QRectF lower(lx, rowHeight, widths.at(k), rowHeight);
                        painter.drawRect(lower);
                        painter.drawText(lower, Qt::AlignCenter, titles.lower.at(k));
                        lx += widths.at(k);
                    }
                }
                x += w;
                c += n;
            }
            y = 2 * rowHeight;
        } else {
            cellRow(titles.upper, true, false);
        }
        const qsizetype first = qsizetype(pageNo) * rowsPerPage;
        const qsizetype last = std::min<qsizetype>(table.rows.size(), first + rowsPerPage);
        for (qsizetype r = first; r < last; ++r) {
            QStringList texts;
            for (const ExportCell &cell : table.rows.at(r))
                texts << cell.text;
            cellRow(texts, false, true);
        }
        // The footer row goes only onto the last page.
        if (footerRows && pageNo == pages - 1) {
            QStringList texts;
            for (const ExportCell &cell : table.footer)
                texts << cell.text;
            cellRow(texts, true, true);
        }
        painter.restore();

        painter.setFont(footerFont);
        // Each page ends with a rule, the print time on the left, and the page count and page
        // number on the right.
        const double fy = page.height() - footerLine;
        painter.setPen(QPen(Qt::black, dpiScale));
        painter.drawLine(QPointF(0, fy - 2 * dpiScale), QPointF(page.width(), fy - 2 * dpiScale));
        painter.drawText(QRectF(0, fy, page.width(), footerLine), Qt::AlignLeft | Qt::AlignVCenter, printedText);
        painter.drawText(QRectF(0, fy, page.width(), footerLine), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromUtf8("共 %1 页  第 %2 页").arg(pages).arg(pageNo + 1));
    }
    painter.end();
    return pages;
}
