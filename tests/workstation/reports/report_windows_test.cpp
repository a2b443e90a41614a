// The report windows under the offscreen platform, on SQLite and PostgreSQL: what they open
// with, rows equal to `morvath report`'s, the raw records' colours, the fee list's template with
// its designer, and the daily chart. With MORVATH_SCREENSHOT_DIR set, each window and the chart
// are saved there as pictures of 1024 x 768.

#include "DailyChart.h"
#include "DataGrid.h"
#include "FeeListReport.h"
#include "Panes.h"
#include "ReportFixture.h"
#include "ReportWindows.h"
#include "WorkstationFixture.h"
#include "db/Rows.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Builds the pane through its factory and insists on the expected class. WA_DeleteOnClose is
// cleared because the unique_ptr owns the window. Otherwise closing a window with Esc would delete
// it under the pointer.
template <typename W> std::unique_ptr<W> open(WorkstationFixture &f, PaneId id)
{
    std::unique_ptr<W> w(dynamic_cast<W *>(PaneFactoryFor(id)(f.dm())));
    if (!w)
        qFatal("not the window expected");
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1024, 768);
    w->show();
    return w;
}

// The query is clicked only after both dates are set, so the grid shows kMarch rather than the
// window's opening range.
void setMarch(TFrmReportWindow *w)
{
    w->dtpBeg()->setDate(kMarch.from);
    w->dtpEnd()->setDate(kMarch.to);
    w->queryButton()->click();
}

// The visible buttons of the panel, left to right.
QStringList buttons(const TFrmReportWindow *w)
{
    QList<QToolButton *> all = w->Panel1()->findChildren<QToolButton *>();
    // findChildren gives no on-screen order, so the buttons are sorted by x. Only visible ones are
    // kept, as objectName=text.
    std::sort(all.begin(), all.end(), [](QToolButton *a, QToolButton *b) { return a->x() < b->x(); });
    QStringList captions;
    for (QToolButton *b : all) {
        if (b->isVisible())
            captions << b->objectName() + QLatin1Char('=') + b->text();
    }
    return captions;
}

// Joins cells with commas and no quoting, matching what the command prints for these values, none
// of which contains a comma.
QStringList csvLines(const ExportTable &t)
{
    const auto join = [](const QList<ExportCell> &cells) {
        QStringList texts;
        for (const ExportCell &c : cells)
            texts << c.text;
        return texts.join(QLatin1Char(','));
    };
    QStringList lines{t.titles.join(QLatin1Char(','))};
    for (const QList<ExportCell> &r : t.rows)
        lines << join(r);
    if (!t.footer.isEmpty())
        lines << join(t.footer);
    return lines;
}

QStringList commandLines(WorkstationFixture &f, const char *kind)
{
    QProcess p;
    p.start(QStringLiteral(MORVATH_EXE), {u("--config-dir"), f.testDb().configDir(), u("report"), u(kind), u("--from"), kMarch.fromText(), u("--to"),
                                          kMarch.toText()});
    // On failure this only warns. The partial output still comes back, so the QCOMPARE that
    // follows shows the difference.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("morvath report failed: %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void screenshot(QWidget *w, const char *name)
{
    // Without MORVATH_SCREENSHOT_DIR nothing is saved and the wait is skipped.
    const QString dir = qEnvironmentVariable("MORVATH_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w->resize(1024, 768);
    // Lets pending layout and paint events run before the grab.
    QTest::qWait(50);
    w->grab().save(QDir(dir).filePath(u(name) + QStringLiteral(".png")));
}

// Three raw records: one processed, one unprocessed, and one processed but also logged in
// Tel_HuaDanError. The window must show that last one as failed, with its reason.
void addRawRecords(const QSqlDatabase &db)
{
    insertRow(db, u("Tel_YsHuaDanTask"), {{u("Command"), u("8201 02087654321 2026/03/01 08:00:00 00:01:00")}, {u("isChuLi"), u("y")}, {u("CreateDate"), u("2026-03-01 08:01")}},
              u("fixture"));
    insertRow(db, u("Tel_YsHuaDanTask"), {{u("Command"), u("8203 00441234567 2026/03/02 12:00:00 00:03:00")}, {u("isChuLi"), u("n")}, {u("CreateDate"), u("2026-03-02 12:03")}},
              u("fixture"));
    // Taken from the table, but the collector kept it as a failure with its reason.
    const QString bad = u("8204 0208765 2026/03/02 13:00:00 00:0x:00");
    insertRow(db, u("Tel_YsHuaDanTask"), {{u("Command"), bad}, {u("isChuLi"), u("y")}, {u("CreateDate"), u("2026-03-02 13:01")}}, u("fixture"));
    insertRow(db, u("Tel_HuaDanError"),
              {{u("Command"), bad}, {u("Reason"), u("通话时间'0x'不是有效的整数")}, {u("Source"), u("serial")}, {u("CreateDate"), u("2026-03-02 13:01")},
               {u("isNightAudit"), u("n")}, {u("isRetried"), u("n")}},
              u("fixture"));
}

} // namespace

class ReportWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void gridsOpenWithTheirRangeAndShowTheCommandsRows_data() { addDbTypeRows(); }
    void gridsOpenWithTheirRangeAndShowTheCommandsRows()
    {
        QFETCH(int, dbType);
        WorkstationFixture f(DbType(dbType), false);
        AddReportFixture(f.db());
        addRawRecords(f.db());
        // A rule whose name is longer than its columns' values.
        insertRow(f.db(), u("Tel_FeiLv"), {{u("GsId"), u("1")}, {u("RuleName"), u("国内长途(三位区号)")}}, u("fixture rule"));
        const QDate today = QDate::currentDate();

        auto ext = open<TFrmRpt_FenJIRiBaoBiao>(f, PaneId::FenJiRiBao);
        QVERIFY(!ext->opensInFrame());
        QCOMPARE(ext->windowTitle(), u("分机汇总"));
        // The extension summary opens on the first of the current month through today. The daily
        // summary opens on today.
        QCOMPARE(ext->dtpBeg()->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(ext->dtpEnd()->date(), today);
        QCOMPARE(buttons(ext.get()), (QStringList{u("btnDel=打印"), u("SpeedButton1=导出"), u("BtnExit=退出"), u("btnSearch=查询")}));
        setMarch(ext.get());
        QCOMPARE(csvLines(ext->DataGrid()->exportTable()), commandLines(f, "extensions"));
        QCOMPARE(ext->DataGrid()->footerText(0), u("合 计"));
        {
            // A rule's name stands whole over its two columns.
            TDataGrid *grid = ext->DataGrid();
            const QFontMetrics titles = grid->horizontalHeader()->fontMetrics();
            // The 次数 title and the 话费 title of a rule share its name. chopped(3) removes "|次数",
            // and the two columns together must be wide enough for the name.
            for (int c = 0; c + 1 < grid->model()->columnCount(); ++c) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                if (title.endsWith(u("|次数")))
                    QVERIFY2(grid->columnWidth(c) + grid->columnWidth(c + 1) >= titles.horizontalAdvance(title.chopped(3)), qPrintable(title));
            }
        }
        QCOMPARE(ext->DataGrid()->pageHeader(), (QStringList{u("分机汇总报表"), u("(2026-03-01 至 2026-03-03)")}));
        screenshot(ext.get(), "report_extensions");
        {
            // Its rows as a PDF, as the other reports give theirs.
            QTemporaryDir dir;
            QVERIFY(ext->exportTo(dir.filePath(u("extensions.pdf"))));
            QFile pdf(dir.filePath(u("extensions.pdf")));
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            QVERIFY(pdf.read(5) == "%PDF-");
            QVERIFY(ext->exportTo(dir.filePath(u("extensions.xlsx"))));
            // An extension export writes no chart picture, unlike the daily summary's.
            QVERIFY(!QFile::exists(dir.filePath(u("extensions.png"))));
        }

        auto daily = open<TFrmHD_AnRiFeiZongBaoBiao>(f, PaneId::AnRiFeiZong);
        QCOMPARE(daily->dtpBeg()->date(), today);
        QCOMPARE(buttons(daily.get()), (QStringList{u("BtnSave=导出"), u("btnDel=打印"), u("BtnExit=关闭"), u("spdBtnQuery=查询")}));
        setMarch(daily.get());
        QCOMPARE(csvLines(daily->DataGrid()->exportTable()), commandLines(f, "daily"));
        {
            // Titles and values fit their columns, and show whole in their tool tips; the row
            // numbers fit theirs.
            TDataGrid *grid = daily->DataGrid();
            const QAbstractItemModel *dm = grid->model();
            const QFontMetrics titles = grid->horizontalHeader()->fontMetrics();
            for (int c = 0; c < dm->columnCount(); ++c) {
                const QString title = dm->headerData(c, Qt::Horizontal).toString();
                // Only the part after '|' has to fit one column. The tool tip shows the whole
                // title, with the bar turned into a space.
                QVERIFY2(grid->columnWidth(c) >= titles.horizontalAdvance(title.mid(title.indexOf(u'|') + 1)), qPrintable(title));
                QCOMPARE(dm->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(), QString(title).replace(u'|', u' '));
                for (int r = 0; r < dm->rowCount(); ++r) {
                    const QString text = dm->index(r, c).data().toString();
                    QVERIFY2(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(text), qPrintable(text));
                    QCOMPARE(dm->index(r, c).data(Qt::ToolTipRole).toString(), text);
                }
            }
            // The row-number header must be wide enough for the largest row number.
            QVERIFY(grid->verticalHeader()->width() >= grid->verticalHeader()->fontMetrics().horizontalAdvance(QString::number(dm->rowCount())));
        }

        auto raw = open<TFrmHD_YSHD>(f, PaneId::YSHD);
        QCOMPARE(buttons(raw.get()), (QStringList{u("BtnSave=导出"), u("btnDel=打印"), u("BtnExit=关闭"), u("spdBtnQuery=查询")}));
        setMarch(raw.get());
        QCOMPARE(csvLines(raw->DataGrid()->exportTable()), commandLines(f, "raw"));
        const QAbstractItemModel *m = raw->DataGrid()->model();
        QCOMPARE(m->rowCount(), 3);
        // Column 0 shows processed as checked. The unprocessed record's command cell, column 3,
        // has a red background, and the processed one none.
        QCOMPARE(m->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!m->index(0, 3).data(Qt::BackgroundRole).isValid());
        QCOMPARE(m->index(1, 3).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        // A record the collector could not process is failed, with its reason.
        QCOMPARE(m->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m->index(2, 3).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        QCOMPARE(m->index(2, 4).data().toString(), u("通话时间'0x'不是有效的整数"));
        QCOMPARE(m->index(0, 4).data().toString(), QString());
        screenshot(raw.get(), "report_raw");

        // A start after the end: empty grids, footer sums of 0, and a note.
        raw->dtpBeg()->setDate(kMarch.to);
        raw->dtpEnd()->setDate(kMarch.from);
        raw->queryButton()->click();
        // m is the grid's model pointer, and the same object shows the new, empty query result.
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(raw->findChild<QLabel *>(u("RangeNote"))->isVisibleTo(raw.get()));
        ext->dtpBeg()->setDate(kMarch.to);
        ext->dtpEnd()->setDate(kMarch.from);
        ext->queryButton()->click();
        QCOMPARE(ext->DataGrid()->model()->rowCount(), 0);
        QCOMPARE(ext->DataGrid()->footerText(ext->DataGrid()->model()->columnCount() - 1), u("0.00"));

        // The renamed panel buttons keep the keys their tool tips name: Esc closes the window.
        for (TFrmReportWindow *w : std::initializer_list<TFrmReportWindow *>{daily.get(), raw.get()}) {
            auto *close = w->findChild<QToolButton *>(u("BtnExit"));
            QCOMPARE(close->shortcut(), QKeySequence(Qt::Key_Escape));
            QCOMPARE(close->toolTip(), u("关闭 (Esc)"));
            QCOMPARE(w->findChild<QToolButton *>(u("btnDel"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
            QCOMPARE(w->findChild<QToolButton *>(u("BtnSave"))->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w, Qt::Key_Escape);
            QTRY_VERIFY(!w->isVisible());
        }
    }

    void dailyChartStacksTheDaysAmountsByRule_data() { addDbTypeRows(); }
    void dailyChartStacksTheDaysAmountsByRule()
    {
        QFETCH(int, dbType);
        WorkstationFixture f(DbType(dbType), false);
        AddReportFixture(f.db());
        auto daily = open<TFrmHD_AnRiFeiZongBaoBiao>(f, PaneId::AnRiFeiZong);
        setMarch(daily.get());
        QChart *chart = daily->chartView()->chart();
        // One stacked series holds one bar set per rule, with the days as categories.
        QCOMPARE(chart->series().size(), 1);
        auto *series = qobject_cast<QStackedBarSeries *>(chart->series().first());
        QVERIFY(series);
        // Rules that earned nothing in the range have no segment.
        QStringList sets;
        for (QBarSet *s : series->barSets())
            sets << s->label();
        // 无通话规则 earned nothing, so it has no set. The chart's order of rules is the summary's
        // order.
        QCOMPARE(sets, (QStringList{u("IDD"), u(kQuoted), u("国内长途"), u("市话")}));
        QCOMPARE(series->barSets().at(2)->at(1), 3.25);  // 国内长途 on 03-02
        auto *axis = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).first());
        QCOMPARE(axis->categories(), (QStringList{u("03-01"), u("03-02"), u("03-03")}));

        const QImage picture = daily->chartImage();
        // The picture defaults to 900 × 320.
        QCOMPARE(picture.size(), QSize(900, 320));
        // The picture's legend names every series drawn, in the colours of the window's chart.
        const QList<DailyChartEntry> legend = DailyChartLegend(daily->summary(), picture.size());
        QStringList named;
        for (const DailyChartEntry &e : legend) {
            named << e.rule;
            QVERIFY(QRectF(picture.rect()).contains(e.swatch));
            QVERIFY(QRectF(picture.rect()).contains(e.label));
            // Each swatch's centre pixel must have the entry's colour, which ties the legend to
            // what is drawn.
            QCOMPARE(picture.pixelColor(e.swatch.center().toPoint()), e.colour);
        }
        QCOMPARE(named, sets);
        // The bars are drawn in those colours, beyond the legend's swatches.
        for (const DailyChartEntry &e : legend) {
            int pixels = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    pixels += picture.pixelColor(x, y) == e.colour;
            // At least 50 pixels of the colour must lie beyond the swatch's own area. This shows
            // the bars themselves are painted in it.
            QVERIFY2(pixels > e.swatch.width() * e.swatch.height() + 50, qPrintable(e.rule));
        }
        for (int i = 0; i < series->barSets().size(); ++i)
            QCOMPARE(series->barSets().at(i)->color(), legend.at(i).colour);
        // Many rules at once: each still has its line in the legend.
        DailySummary many;
        // Row k earns k + 1 under rule k only, so all 14 rules have a segment and a legend entry.
        for (int k = 0; k < 14; ++k) {
            many.rules << u("规则") + QString::number(k);
            many.rows << DailySummaryRow{u("2026-03-01"), QString(), u("8201"), QList<double>(14, 0.0)};
            many.rows.last().amounts[k] = k + 1;
        }
        const QList<DailyChartEntry> crowded = DailyChartLegend(many, QSize(900, 320));
        QCOMPARE(crowded.size(), 14);
        for (int i = 1; i < crowded.size(); ++i)
            QVERIFY(crowded.at(i).label.top() >= crowded.at(i - 1).label.bottom() - 0.01);
        QVERIFY(crowded.last().label.bottom() <= 320);

        QTemporaryDir dir;
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(u("daily.pdf")));
        // The daily report prints on one page.
        QCOMPARE(daily->printTo(&printer), 1);
        QVERIFY(daily->exportTo(dir.filePath(u("daily.csv"))));
        // A CSV export of the daily summary also writes the chart as a PNG beside it.
        QVERIFY(QFile::exists(dir.filePath(u("daily.png"))));
        QVERIFY(daily->exportTo(dir.filePath(u("daily2.pdf"))));
        QVERIFY(QFileInfo(dir.filePath(u("daily2.pdf"))).size() > 1000);
        screenshot(daily.get(), "report_daily");
        if (!qEnvironmentVariableIsEmpty("MORVATH_SCREENSHOT_DIR"))
            daily->chartImage(QSize(1024, 768)).save(QDir(qEnvironmentVariable("MORVATH_SCREENSHOT_DIR")).filePath(u("report_daily_chart.png")));
    }

    void feeListFollowsItsTemplateAndTheDesigner_data() { addDbTypeRows(); }
    void feeListFollowsItsTemplateAndTheDesigner()
    {
        QFETCH(int, dbType);
        WorkstationFixture f(DbType(dbType), false);
        AddReportFixture(f.db());
        QTemporaryDir programDir;
        // The program directory is empty, so the template file does not exist.
        f.dm().setProgramDir(programDir.path());

        // Without the template file the preview says so.
        auto list = open<TFrmRpt_HuaFeiQingDanBaoBiao>(f, PaneId::HuaFeiQingDan);
        QCOMPARE(buttons(list.get()), (QStringList{u("btnAdd=设计"), u("btnDel=打印"), u("SpeedButton1=导出"), u("BtnExit=退出"), u("btnSearch=查询")}));
        setMarch(list.get());
        QCOMPARE(list->rows().size(), 8);
        // The query still fetches the eight calls. Only the filled report carries the error.
        QVERIFY(list->report().error.startsWith(u("找不到报表模板")));

        // The designer starts from the shipped template; a broken text shows its fault, saving
        // writes the file the report uses from then on.
        {
            // The designer works on the window's rows and variables. When the file is missing it
            // starts from the shipped template.
            TFrmReportDesigner designer(list->templatePath(), list->rows(), list->variables());
            QVERIFY(designer.report().ok());
            QVERIFY(designer.report().bodyHtml.contains(u("<td>H5</td>")));
            const QString text = designer.editor()->toPlainText();
            designer.editor()->setPlainText(text + u("[Nonsense]"));
            designer.refresh();
            // An unknown placeholder is named in the error once refresh runs.
            QVERIFY(designer.report().error.contains(u("[Nonsense]")));
            designer.editor()->setPlainText(QString(text).replace(u("<h2 align=\"center\">话费清单报表</h2>"), u("<h2>本店话费</h2>")));
            // Saving writes the template to the path that the list reads on its next query.
            QVERIFY(designer.save());
            screenshot(&designer, "report_fee_list_designer");
        }
        QVERIFY(QFile::exists(FeeListTemplatePath(programDir.path())));
        list->queryButton()->click();
        QVERIFY(list->report().ok());
        QVERIFY(list->report().bodyHtml.contains(u("<h2>本店话费</h2>")));
        QVERIFY(list->report().bodyHtml.contains(u("日期: 2026-03-01 至 2026-03-03")));
        screenshot(list.get(), "report_fee_list");

        QTemporaryDir out;
        list->exportTo(out.filePath(u("list.odt")));
        list->exportTo(out.filePath(u("list.pdf")));
        // exportTo's return value is not checked here. The test only checks that both files are
        // not empty.
        QVERIFY(QFileInfo(out.filePath(u("list.odt"))).size() > 0);
        QVERIFY(QFileInfo(out.filePath(u("list.pdf"))).size() > 0);
    }
};

QTEST_MAIN(ReportWindowsTest)
#include "report_windows_test.moc"
