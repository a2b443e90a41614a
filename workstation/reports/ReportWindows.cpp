/*
 * Report windows for the workstation. The four report windows and the fee-list template designer.
 * FormShow sets the dates and calls runQuery, which shows or hides the empty-range note and calls
 * the subclass's query. Each query runs its ReportData builder inside guarded, so a database
 * failure becomes a warning and the report stays empty. Grid reports put a ReportTable into
 * TReportTableModel under a TDataGrid; the daily summary also keeps its DailySummary for a stacked
 * bar chart. The fee list keeps the rows of its last query and fills a template with them, both
 * for its own preview and for the designer's live preview.
 */
#include "ReportWindows.h"

#include "CY_Dm.h"
#include "DailyChart.h"
#include "DataGrid.h"
#include "ExportGrid.h"
#include "Notes.h"
#include "db/DbError.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Turns a UTF-8 literal into a QString, for the Chinese captions and titles in this file.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A failure of a report's query reaches the operator; the window stays open.
template <typename F> bool guarded(QWidget *parent, F &&action)
{
    // Only std::exception is caught. The false return lets a caller tell a failed query from one
    // that merely found nothing.
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        showNote(parent, QString::fromStdString(e.what()), QMessageBox::Warning);
        return false;
    }
}

// A panel button given the caption of this window: a new caption drops the button's key (Qt
// sets the caption's mnemonic instead), so the key of the new caption is set with it.
void recaption(QAbstractButton *button, const QString &caption)
{
    button->setText(caption);
    ApplyPanelShortcut(button);
}

} // namespace

// ---- model ----

TReportTableModel::TReportTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Resetting the whole model makes attached views re-read the row and column counts, the headers
// and every cell.
void TReportTableModel::setTable(const ReportTable &table)
{
    beginResetModel();
    m_table = table;
    endResetModel();
}

int TReportTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int TReportTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

QVariant TReportTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.rows.size() || index.column() >= m_table.columns.size())
        return {};
    const ReportColumn &column = m_table.columns.at(index.column());
    // value() returns a null QVariant when a row is shorter than the column list, so a short row
    // shows empty cells.
    const QVariant value = m_table.rows.at(index.row()).value(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return ReportCellText(value, column.decimals);
    case Qt::EditRole:
        // Numeric columns give their value as a double, so anything reading values instead of
        // texts gets numbers. A null stays null, so an empty cell is not read as 0.
        return column.decimals >= 0 && !value.isNull() ? QVariant(value.toDouble()) : value;
    case Qt::CheckStateRole:
        // Only the column set by setCheckColumn has a check box. "y" checks it; any other text,
        // including an empty cell, leaves it unchecked.
        if (index.column() == m_checkColumn)
            return value.toString() == QStringLiteral("y") ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        // The whole value, should the column be too narrow for it.
        return ReportCellText(value, column.decimals);
    case Qt::TextAlignmentRole:
        // Numbers (decimals >= 0) are right-aligned and texts left-aligned, both vertically
        // centred.
        return int(column.decimals >= 0 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // value() returns false for rows beyond the marked list, so a table with no marks draws no
        // red rows.
        if (m_table.marked.value(index.row()))
            return QBrush(QColor(255, 0, 0));
        return {};
    default:
        return {};
    }
}

QVariant TReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The display title keeps its "|". TDataGrid gets the two-level title from this text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_table.columns.size())
        return m_table.columns.at(section).title;
    // The whole title (both levels), should the column be too narrow for it.
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section < m_table.columns.size())
        return QString(m_table.columns.at(section).title).replace(QLatin1Char('|'), QLatin1Char(' '));
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- the window with a date range ----

TFrmReportWindow::TFrmReportWindow(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntRightMain(dm, parent)
{
    // The date controls and the query button are appended to the panel's row of buttons, after the
    // buttons that are already there.
    auto *tools = qobject_cast<QHBoxLayout *>(Panel1()->layout());
    auto *label = new QLabel(u("日期"), Panel1());
    m_dtpBeg = new QDateEdit(Panel1());
    m_dtpBeg->setObjectName(QStringLiteral("dtpBeg"));
    m_dtpEnd = new QDateEdit(Panel1());
    m_dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    for (QDateEdit *d : {m_dtpBeg, m_dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_query = MakePanelButton(u("查询"), QStringLiteral("btnSearch"), Panel1());
    tools->addWidget(label);
    tools->addWidget(m_dtpBeg);
    tools->addWidget(new QLabel(u("至"), Panel1()));
    tools->addWidget(m_dtpEnd);
    tools->addWidget(m_query);
    // The query button re-runs the subclass's query for whatever dates are shown when it is
    // clicked.
    connect(m_query, &QToolButton::clicked, this, &TFrmReportWindow::runQuery);

    // The note starts hidden. runQuery shows it only while the range holds no day.
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("RangeNote"));
    m_note->setStyleSheet(QStringLiteral("color: #a00000; padding: 2px 6px;"));
    m_note->hide();
    // Under the button panel, above the page control.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_note);
}

void TFrmReportWindow::setUpRange(const QString &buttonName, const QString &caption, bool monthToDate)
{
    // The object name and caption are set here, after construction, so each window gives the
    // button its own name.
    m_query->setObjectName(buttonName);
    m_query->setText(caption);
    m_monthToDate = monthToDate;
}

ReportRange TFrmReportWindow::range() const
{
    return ReportRange{m_dtpBeg->date(), m_dtpEnd->date()};
}

void TFrmReportWindow::runQuery()
{
    // The query still runs for an empty range. The builders then return empty reports, so the grid
    // keeps its columns and shows no rows.
    const ReportRange r = range();
    m_note->setText(r.isEmpty() ? EmptyRangeNote() : QString());
    m_note->setVisible(r.isEmpty());
    query(r);
}

void TFrmReportWindow::FormShow()
{
    TFrmPub_UntRightMain::FormShow();
    const QDate today = QDate::currentDate();
    // A month-to-date window opens on the 1st of the current month through today; the other
    // windows open on today alone.
    m_dtpBeg->setDate(m_monthToDate ? QDate(today.year(), today.month(), 1) : today);
    m_dtpEnd->setDate(today);
    runQuery();
}

void TFrmReportWindow::exportButtonFirst()
{
    auto *tools = qobject_cast<QHBoxLayout *>(Panel1()->layout());
    // The button is removed before btnDel's index is read, so the index is right after the removal
    // and BtnSave lands directly before btnDel.
    tools->removeWidget(BtnSave());
    tools->insertWidget(tools->indexOf(btnDel()), BtnSave());
}

// ---- grid reports ----

TFrmGridReport::TFrmGridReport(TCY_Dm &dm, QWidget *parent)
    : TFrmReportWindow(dm, parent)
{
    // The grid reports have no add action, and btnDel's slot is given the print caption.
    btnAdd()->hide();
    recaption(btnDel(), u("打印"));
    // m_page has no parent yet. Each subclass puts it in a tab or a splitter, which then owns it.
    m_page = new QWidget;
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_DataGrid = new TDataGrid(m_page);
    m_DataGrid->setObjectName(QStringLiteral("DataGrid"));
    m_model = new TReportTableModel(this);
    m_DataGrid->setModel(m_model);
    m_DataGrid->setReadOnly(true);
    m_DataGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_DataGrid->verticalHeader()->setDefaultSectionSize(20);
    m_DataGrid->setFooterVisible(true);
    layout->addWidget(m_DataGrid);
    // Each grid window has one page, so its tab bar is hidden.
    pgc()->tabBar()->hide();
}

void TFrmGridReport::showTable(const ReportTable &table)
{
    m_model->setTable(table);
    // Each column as wide as its title and its values need (the values of the first rows, up
    // to a limit; wider values show whole in their tool tips), never narrower than it asks for.
    const QFontMetrics values = m_DataGrid->fontMetrics();
    const QFontMetrics titles = m_DataGrid->horizontalHeader()->fontMetrics();
    for (int c = 0; c < table.columns.size(); ++c) {
        const ReportColumn &column = table.columns.at(c);
        const qsizetype bar = column.title.indexOf(QLatin1Char('|'));
        // The lower level of a two-level title sets the minimum width. For "市话|次数" only "次数" is
        // measured, plus 16 pixels of margin, and never less than the column's own width.
        int width = std::max(column.width, titles.horizontalAdvance(bar < 0 ? column.title : column.title.mid(bar + 1)) + 16);
        // Only the first 2000 rows are measured, which bounds the cost on long reports.
        for (int r = 0; r < std::min<qsizetype>(table.rows.size(), 2000); ++r)
            width = std::max(width, values.horizontalAdvance(ReportCellText(table.rows.at(r).value(c), column.decimals)) + 14);
        // Values widen a column to at most 420 pixels, or to its own width if that is larger.
        // Longer texts are cut and shown whole in their tool tips.
        m_DataGrid->setColumnWidth(c, std::min(width, std::max(column.width, 420)));
    }
    // An upper title shared by neighbouring columns ("市话|次数", "市话|话费") fits over them.
    const auto upper = [&](int c) {
        const QString &t = table.columns.at(c).title;
        const qsizetype bar = t.indexOf(QLatin1Char('|'));
        return bar < 0 ? QString() : t.left(bar);
    };
    // Adjacent columns whose titles share the same upper part form one group. Single-level titles,
    // and upper titles that differ from the next column's, make groups of one.
    for (int first = 0; first < table.columns.size();) {
        int last = first;
        while (!upper(first).isEmpty() && last + 1 < table.columns.size() && upper(last + 1) == upper(first))
            ++last;
        if (!upper(first).isEmpty()) {
            int spanned = 0;
            for (int c = first; c <= last; ++c)
                spanned += m_DataGrid->columnWidth(c);
            // The shortfall is spread evenly, rounded up. Two columns of 60 pixels under an upper
            // title needing 150 + 16 miss 46, so each gets 23 more. Three columns missing 10 get 4
            // each.
            const int missing = titles.horizontalAdvance(upper(first)) + 16 - spanned;
            const int columns = last - first + 1;
            for (int c = first; missing > 0 && c <= last; ++c)
                m_DataGrid->setColumnWidth(c, m_DataGrid->columnWidth(c) + (missing + columns - 1) / columns);
        }
        first = last + 1;
    }
    // The footer is cleared first so that sums from a previous table with other columns are not
    // left behind.
    m_DataGrid->clearFooter();
    if (table.footerSumFrom >= 0) {
        m_DataGrid->setFooterText(0, table.footerLabel, Qt::AlignCenter);
        for (int c = table.footerSumFrom; c < table.columns.size(); ++c) {
            // Sums are set only on numeric columns from footerSumFrom on; text columns in that
            // span stay blank.
            if (table.columns.at(c).decimals >= 0)
                m_DataGrid->setFooterSum(c, table.columns.at(c).decimals);
        }
    }
    m_DataGrid->setFooterVisible(table.footerSumFrom >= 0);
    m_DataGrid->setPageHeader(table.pageHeader);
}

void TFrmGridReport::printClick()
{
    // The grid prints its own preview with the page header set in showTable. The daily summary
    // wires its print button to its own printClick instead, so its chart is printed too.
    m_DataGrid->printPreview();
}

void TFrmGridReport::exportClick()
{
    const QString path = AskExportFile(this, {u("PDF 文件 (*.pdf)")});
    if (!path.isEmpty())
        exportTo(path);
}

bool TFrmGridReport::exportTo(const QString &path)
{
    // The picture is taken once and used for both the PDF pages and the PNG beside the other
    // formats. It is null for reports without a chart.
    const QImage image = picture();
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return guarded(this, [&] { WriteReportPages(path, ReportTablePages(m_model->table(), image), QDateTime::currentDateTime()); });
    std::optional<ExportFormat> format;
    for (ExportFormat f : {ExportFormat::Text, ExportFormat::Csv, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Spreadsheet}) {
        // The format is picked from the file name's extension, in any letter case. A name with
        // none of the five extensions is refused below.
        if (path.endsWith(QLatin1Char('.') + ExportExtension(f), Qt::CaseInsensitive))
            format = f;
    }
    if (!format) {
        showNote(this, u("不支持的文件类型: ") + path, QMessageBox::Warning);
        return false;
    }
    if (!ExportGridTo(this, m_DataGrid, path, *format))
        return false;
    // Without a picture, the grid file alone is the whole export.
    if (image.isNull())
        return true;
    const QFileInfo info(path);
    // The picture goes beside the file under the same base name: "list.csv" gets "list.png" in the
    // same folder.
    const QString file = info.dir().filePath(info.completeBaseName() + QStringLiteral(".png"));
    if (!image.save(file, "PNG")) {
        showNote(this, u("图表无法保存: ") + file, QMessageBox::Warning);
        return false;
    }
    return true;
}

TFrmRpt_FenJIRiBaoBiao::TFrmRpt_FenJIRiBaoBiao(TCY_Dm &dm, QWidget *parent)
    : TFrmGridReport(dm, parent)
{
    setObjectName(QStringLiteral("FrmRpt_FenJIRiBaoBiao"));
    setWindowTitle(u("分机汇总"));
    // This window exports through a separate tool button rather than BtnSave.
    BtnSave()->hide();
    QToolButton *exportButton = addToolButton(u("导出"), QStringLiteral("SpeedButton1"), BtnExit());
    // The extension summary opens month to date; the other reports open on today.
    setUpRange(QStringLiteral("btnSearch"), u("查询"), true);
    pgc()->addTab(m_page, u("分机汇总"));
    connect(btnDel(), &QToolButton::clicked, this, &TFrmGridReport::printClick);
    connect(exportButton, &QToolButton::clicked, this, &TFrmGridReport::exportClick);
}

void TFrmRpt_FenJIRiBaoBiao::query(const ReportRange &range)
{
    // The table built from an empty summary is what remains if the query throws, so the grid still
    // shows the range's fixed columns.
    ReportTable table = ExtensionSummaryTable(ExtensionSummary{}, range);
    guarded(this, [&] { table = ExtensionSummaryTable(BuildExtensionSummary(m_dm.db(), range), range); });
    showTable(table);
}

TFrmHD_YSHD::TFrmHD_YSHD(TCY_Dm &dm, QWidget *parent)
    : TFrmGridReport(dm, parent)
{
    setObjectName(QStringLiteral("FrmHD_YSHD"));
    setWindowTitle(u("原始话单"));
    recaption(BtnSave(), u("导出"));
    recaption(BtnExit(), u("关闭"));
    exportButtonFirst();
    setUpRange(QStringLiteral("spdBtnQuery"), u("查询"), false);
    // Column 0 of the raw-record table is shown as the check box.
    m_model->setCheckColumn(0);
    pgc()->addTab(m_page, u("原始话单"));
    connect(btnDel(), &QToolButton::clicked, this, &TFrmGridReport::printClick);
    connect(BtnSave(), &QToolButton::clicked, this, &TFrmGridReport::exportClick);
}

void TFrmHD_YSHD::query(const ReportRange &range)
{
    // An empty range reads nothing: the columns without rows, should the query fail.
    ReportTable table = BuildRawRecordTable(QSqlDatabase(), ReportRange{});
    guarded(this, [&] { table = BuildRawRecordTable(m_dm.db(), range); });
    showTable(table);
}

// ---- daily summary with its chart ----

TFrmHD_AnRiFeiZongBaoBiao::TFrmHD_AnRiFeiZongBaoBiao(TCY_Dm &dm, QWidget *parent)
    : TFrmGridReport(dm, parent)
{
    setObjectName(QStringLiteral("FrmHD_AnRiFeiZongBaoBiao"));
    setWindowTitle(u("按日汇总报表"));
    recaption(BtnSave(), u("导出"));
    recaption(BtnExit(), u("关闭"));
    exportButtonFirst();
    setUpRange(QStringLiteral("spdBtnQuery"), u("查询"), false);

    m_chartView = new QChartView(new QChart);
    m_chartView->setObjectName(QStringLiteral("ChartView"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    // Tall enough for the value axis and the legend under the plot.
    m_chartView->setMinimumHeight(280);
    // The splitter puts the chart above the grid and shares extra height 2 to 3 between them.
    auto *split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("ChartSplitter"));
    split->addWidget(m_chartView);
    split->addWidget(m_page);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    pgc()->addTab(split, u("按日汇总"));
    // This connects to this class's own printClick, which prints the chart with the rows, not to
    // the grid preview of the base class.
    connect(btnDel(), &QToolButton::clicked, this, &TFrmHD_AnRiFeiZongBaoBiao::printClick);
    connect(BtnSave(), &QToolButton::clicked, this, &TFrmGridReport::exportClick);
}

void TFrmHD_AnRiFeiZongBaoBiao::query(const ReportRange &range)
{
    // The summary is reset first, so a failed query shows no rows and no bars from an earlier
    // range.
    m_summary = DailySummary{};
    guarded(this, [&] {
        // If BuildDailySummary throws after this line, the summary keeps these rule names, so the
        // grid still has a column per rule.
        m_summary.rules = ReportRuleNames(m_dm.db());
        m_summary = BuildDailySummary(m_dm.db(), range);
    });
    showTable(DailySummaryTable(m_summary));
    // Every column at least 72 pixels; wider where its title or values need it.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_DataGrid->setColumnWidth(c, std::max(72, m_DataGrid->columnWidth(c)));
    // The chart is rebuilt only after m_summary holds the new result, because it reads the days
    // and amounts from there.
    rebuildChart();
}

void TFrmHD_AnRiFeiZongBaoBiao::rebuildChart()
{
    // Stacked bars: one bar per day, a segment per rule that earned anything in the range.
    auto *chart = new QChart;
    chart->setTitle(u("每日话费 (按计费规则)"));
    chart->setAnimationOptions(QChart::NoAnimation);
    const QStringList days = m_summary.days();
    const QList<QList<double>> amounts = m_summary.amountsByDay();
    auto *series = new QStackedBarSeries;
    double highest = 0;
    QList<double> dayTotals(days.size(), 0.0);
    for (int k = 0; k < m_summary.rules.size(); ++k) {
        bool any = false;
        for (const QList<double> &day : amounts)
            any = any || day.at(k) != 0;
        if (!any)
            continue;
        auto *set = new QBarSet(m_summary.rules.at(k));
        // Colours follow the count of drawn sets, so the drawn rules take consecutive colours
        // whatever rules were skipped.
        set->setColor(DailyChartColour(int(series->count())));
        for (int d = 0; d < days.size(); ++d) {
            *set << amounts.at(d).at(k);
            // Each day's total is the height of its stacked bar. The tallest total sets the top of
            // the value axis.
            dayTotals[d] += amounts.at(d).at(k);
        }
        series->append(set);
    }
    for (double t : dayTotals)
        highest = std::max(highest, t);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    QStringList labels;
    for (const QString &d : days)
        labels << d.mid(5);
    // Without days the axis gets one category, so it still has a label.
    x->append(labels.isEmpty() ? QStringList{u("无通话")} : labels);
    auto *y = new QValueAxis;
    // The axis has 10% headroom over the tallest bar, or runs 0 to 1 when nothing was spent.
    y->setRange(0, highest > 0 ? highest * 1.1 : 1.0);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(u("元"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // Under the chart the legend has the whole width, and a line more when the rules need it:
    // every rule drawn is named.
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setShowToolTips(true);
    chart->legend()->setVisible(!series->barSets().isEmpty());
    // setChart releases the chart it replaces without deleting it, so the old chart is deleted
    // here once it has been swapped out.
    QChart *old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
}

QImage TFrmHD_AnRiFeiZongBaoBiao::chartImage(const QSize &size) const
{
    // Pages and files get the chart drawn as the command line draws it, legend and all,
    // whatever the window's size.
    return DailyChartImage(m_summary, size);
}

int TFrmHD_AnRiFeiZongBaoBiao::printTo(QPrinter *printer) const
{
    // Each page's rows come from the model's table, with the chart drawn at its default size of
    // 900 by 320.
    return PaintReportPages(printer, ReportTablePages(m_model->table(), chartImage()), QDateTime::currentDateTime());
}

void TFrmHD_AnRiFeiZongBaoBiao::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ReportPageLayout());
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(u("打印预览"));
    // The preview asks for pages again whenever it needs them, such as on a change of page setup,
    // and each time they are painted through printTo.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { printTo(p); });
    preview.showMaximized();
    preview.exec();
}

// ---- call fee list ----

TFrmRpt_HuaFeiQingDanBaoBiao::TFrmRpt_HuaFeiQingDanBaoBiao(TCY_Dm &dm, QWidget *parent)
    : TFrmReportWindow(dm, parent)
{
    setObjectName(QStringLiteral("FrmRpt_HuaFeiQingDanBaoBiao"));
    setWindowTitle(u("话费清单报表"));
    recaption(btnAdd(), u("设计"));
    recaption(btnDel(), u("打印"));
    BtnSave()->hide();
    QToolButton *exportButton = addToolButton(u("导出"), QStringLiteral("SpeedButton1"), BtnExit());
    setUpRange(QStringLiteral("btnSearch"), u("查询"), false);

    // A screen-resolution printer keeps the on-screen preview light. Printing itself uses a
    // separate high-resolution printer in printClick.
    m_printer = new QPrinter(QPrinter::ScreenResolution);
    m_printer->setPageLayout(ReportPageLayout());
    // The preview gets no parent here and becomes a child of the page control when added as a tab.
    m_FrxHuaFeiQingDanBaoBiaoPrv = new QPrintPreviewWidget(m_printer);
    m_FrxHuaFeiQingDanBaoBiaoPrv->setObjectName(QStringLiteral("FrxHuaFeiQingDanBaoBiaoPrv"));
    connect(m_FrxHuaFeiQingDanBaoBiaoPrv, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) { printTo(p); });
    pgc()->addTab(m_FrxHuaFeiQingDanBaoBiaoPrv, u("话费清单"));
    pgc()->tabBar()->hide();

    connect(btnAdd(), &QToolButton::clicked, this, &TFrmRpt_HuaFeiQingDanBaoBiao::btnAddClick);
    connect(btnDel(), &QToolButton::clicked, this, &TFrmRpt_HuaFeiQingDanBaoBiao::printClick);
    connect(exportButton, &QToolButton::clicked, this, &TFrmRpt_HuaFeiQingDanBaoBiao::exportClick);
}

TFrmRpt_HuaFeiQingDanBaoBiao::~TFrmRpt_HuaFeiQingDanBaoBiao()
{
    // The preview is deleted before the printer it paints on. Left to Qt, the child widgets would
    // only be deleted after this body, once m_printer was already gone.
    delete m_FrxHuaFeiQingDanBaoBiaoPrv;
    m_FrxHuaFeiQingDanBaoBiaoPrv = nullptr;
    delete m_printer;
}

QString TFrmRpt_HuaFeiQingDanBaoBiao::templatePath() const
{
    // The template's path is derived from the program folder, so the window, the designer and the
    // saved template all use the same file.
    return FeeListTemplatePath(m_dm.programDir());
}

FeeListVariables TFrmRpt_HuaFeiQingDanBaoBiao::variables() const
{
    // The operator and the foot memo are asked for by templates and always come out empty.
    return FeeListVariables{m_range.fromText(), m_range.toText(), QString(), QString()};
}

void TFrmRpt_HuaFeiQingDanBaoBiao::query(const ReportRange &range)
{
    // The range is kept because variables() builds the template's start and end texts from it.
    m_range = range;
    // The rows are cleared before the query, so a failure leaves an empty list rather than the
    // last range's calls.
    m_rows.clear();
    guarded(this, [&] { ForEachFeeListRow(m_dm.db(), range, [this](const QList<QVariant> &row) { m_rows << row; }); });
    // The report is filled even after a failure, so the preview shows the template with no calls.
    prepareReport();
}

void TFrmRpt_HuaFeiQingDanBaoBiao::prepareReport()
{
    // The template is read from its file on every call, so a template saved in the designer shows
    // at the next fill.
    m_report = FillFeeListFile(templatePath(), m_rows, variables());
    // updatePreview makes the preview ask for pages again, which paints m_report through printTo.
    m_FrxHuaFeiQingDanBaoBiaoPrv->updatePreview();
}

int TFrmRpt_HuaFeiQingDanBaoBiao::printTo(QPrinter *printer) const
{
    return PaintReportPages(printer, m_report, QDateTime::currentDateTime());
}

void TFrmRpt_HuaFeiQingDanBaoBiao::exportTo(const QString &path) const
{
    WriteReportPages(path, m_report, QDateTime::currentDateTime());
}

void TFrmRpt_HuaFeiQingDanBaoBiao::btnAddClick()
{
    // The designer gets the last query's rows and variables, so its preview shows the same calls
    // as this window.
    TFrmReportDesigner designer(templatePath(), m_rows, variables(), this);
    designer.exec();
    // After the designer closes, the report is refilled from the template file. Text that was
    // never saved is not used.
    prepareReport();
}

void TFrmRpt_HuaFeiQingDanBaoBiao::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ReportPageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(u("打印"));
    // The pages are printed only if the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        printTo(&printer);
}

void TFrmRpt_HuaFeiQingDanBaoBiao::exportClick()
{
    const QString word = u("Word/LibreOffice 文档 (*.odt)");
    const QString pdf = u("PDF 文件 (*.pdf)");
    QString selected;
    QString path = QFileDialog::getSaveFileName(this, u("导出"), u("话费清单报表"), word + QStringLiteral(";;") + pdf, &selected);
    if (path.isEmpty())
        return;
    // The extension follows the chosen filter, not the typed name: "list" under the PDF filter
    // becomes "list.pdf".
    const QString extension = selected == pdf ? QStringLiteral(".pdf") : QStringLiteral(".odt");
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += extension;
    // exportTo has no handling of its own, so a failure is caught here and shown as a warning.
    guarded(this, [&] { exportTo(path); });
}

// ---- designer ----

TFrmReportDesigner::TFrmReportDesigner(const QString &path, const QList<QList<QVariant>> &rows, const FeeListVariables &variables, QWidget *parent)
    : QDialog(parent)
    , m_path(path)
    , m_rows(rows)
    , m_variables(variables)
{
    setObjectName(QStringLiteral("FrmReportDesigner"));
    setWindowTitle(u("报表设计 - 话费清单报表"));
    resize(1000, 700);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("TemplateEdit"));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_editor->setFont(mono);
    QFile file(path);
    // The editor starts with the saved template, or with the default template if the file cannot
    // be opened, for example before any save.
    m_editor->setPlainText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : DefaultFeeListTemplate());

    m_printer = new QPrinter(QPrinter::ScreenResolution);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    // The preview is a child of the dialog and is deleted explicitly in the destructor, before
    // m_printer.
    m_preview = new QPrintPreviewWidget(m_printer, this);
    m_preview->setObjectName(QStringLiteral("DesignPreview"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *p) { PaintReportPages(p, m_report, QDateTime::currentDateTime()); });

    auto *split = new QSplitter(this);
    split->addWidget(m_editor);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *save = new QPushButton(u("保存"), this);
    save->setObjectName(QStringLiteral("btnSaveTemplate"));
    auto *reset = new QPushButton(u("默认模板"), this);
    reset->setObjectName(QStringLiteral("btnDefaultTemplate"));
    auto *close = new QPushButton(u("关闭"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QDir::toNativeSeparators(path), this), 1);
    buttons->addWidget(reset);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // The preview follows the text after a pause in typing.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    // Each change restarts the single-shot timer, so the template is filled once, 400 ms after the
    // last keystroke.
    m_typing->setInterval(400);
    connect(m_typing, &QTimer::timeout, this, &TFrmReportDesigner::refresh);
    connect(m_editor, &QPlainTextEdit::textChanged, m_typing, qOverload<>(&QTimer::start));
    connect(save, &QPushButton::clicked, this, &TFrmReportDesigner::save);
    // Loading the default template changes the text, which starts the timer like typing does. It
    // reaches the file only through save.
    connect(reset, &QPushButton::clicked, this, [this] { m_editor->setPlainText(DefaultFeeListTemplate()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The first fill happens right away, so the preview has pages before any typing.
    refresh();
}

TFrmReportDesigner::~TFrmReportDesigner()
{
    // As in the fee-list window, the preview goes before the printer it draws on, ahead of Qt's
    // deletion of the children.
    delete m_preview;
    m_preview = nullptr;
    delete m_printer;
}

void TFrmReportDesigner::refresh()
{
    // Stopping the timer keeps a pending timeout from filling the same text again after a direct
    // call such as from save.
    m_typing->stop();
    // The preview is filled from the editor's text, not the file, so changes show before they are
    // saved.
    m_report = FillFeeListTemplate(m_editor->toPlainText(), m_rows, m_variables);
    m_preview->updatePreview();
}

bool TFrmReportDesigner::save()
{
    // The template's folder is created if missing. QSaveFile writes to a temporary file and
    // replaces the template only on commit, so a failed write leaves the old template in place.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_editor->toPlainText().toUtf8()) < 0 || !file.commit()) {
        showNote(this, u("报表模板无法保存: ") + QDir::toNativeSeparators(m_path) + QStringLiteral("\n") + file.errorString(), QMessageBox::Warning);
        return false;
    }
    // The preview is refilled after a successful save.
    refresh();
    return true;
}
