// The shared window behaviour of the workstation (Enter, the first page, freeing on close,
// input methods, the pop-up skin) and the data grid: titles, footer, export files read back,
// printing.

#include "DataGrid.h"
#include "ChineseTexts.h"
#include "ExportGrid.h"
#include "Gbk.h"
#include "InputMethod.h"
#include "ModalCatcher.h"
#include "PopWin.h"
#include "RecordModel.h"
#include "RightMain.h"
#include "TariffWidgets.h"
#include "WorkstationFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Builds a detached record with the four columns the grid model shows. Each field takes its type
// from its value, so TongHTimeS is an int and HuaFei is a double.
QSqlRecord callRow(const QString &extension, const QString &number, int seconds, double fee)
{
    QSqlRecord r;
    // Appends a field named by a Latin-1 C string and typed and valued from v.
    const auto add = [&r](const char *name, const QVariant &v) {
        QSqlField f(QString::fromLatin1(name), v.metaType());
        f.setValue(v);
        r.append(f);
    };
    add("FenJHaoM", extension);
    add("DianHHaoM", number);
    add("TongHTimeS", seconds);
    add("HuaFei", fee);
    return r;
}

// A pop-up window with fields of every kind.
class SampleDialog : public TFrmPub_UntPopWin
{
public:
    // Puts one control of each kind, in a vertical layout, on the first page of the window's page
    // control, and adds an empty second page. The second page lets a test select page two before
    // show and check that show returns to page 0.
    explicit SampleDialog(TCY_Dm &dm)
        : TFrmPub_UntPopWin(dm)
    {
        auto *page = new QWidget;
        text = new QLineEdit(page);
        text->setObjectName(QStringLiteral("text"));
        number = new QLineEdit(page);
        // The validator makes this the numeric field, which the input method test expects to be
        // switched off.
        number->setValidator(new QDoubleValidator(number));
        memo = new QPlainTextEdit(page);
        list = new QComboBox(page);
        list->setEditable(true);
        date = new QDateEdit(page);
        grid = new QTableView(page);
        password = new QLineEdit(page);
        password->setEchoMode(QLineEdit::Password);
        // The password field starts with input methods off. The test expects it to stay off
        // whatever the operator prefers.
        password->setAttribute(Qt::WA_InputMethodEnabled, false);
        codes = new TCodeBox(page);
        last = new QLineEdit(page);
        auto *layout = new QVBoxLayout(page);
        // Layout order is creation order. The Enter test expects focus to move from text to
        // number.
        for (QWidget *w : std::initializer_list<QWidget *>{text, number, memo, list, date, grid, password, codes, last})
            layout->addWidget(w);
        pgc()->addTab(page, QStringLiteral("one"));
        pgc()->addTab(new QWidget, QStringLiteral("two"));
    }

    // Public so that tests reach each control directly; the page owns them through Qt parenting.
    QLineEdit *text, *number, *password, *last;
    QPlainTextEdit *memo;
    QComboBox *list;
    QDateEdit *date;
    QTableView *grid;
    TCodeBox *codes;
};

// True when the widget currently accepts input method events.
bool imeOn(const QWidget *w)
{
    return w->testAttribute(Qt::WA_InputMethodEnabled);
}

// The text of one part of an .xlsx file, through unzip.
QString zipPart(const QString &file, const QString &part)
{
    // unzip -p streams one member to standard output. A timeout of 10 s or a non-zero exit returns
    // an empty string, and the contains checks on it then fail.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
        return QString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

} // namespace

class GridAndBaseTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test. The grid holds the model by raw pointer, so cleanup resets the grid
    // before the model and the fixture last.
    std::unique_ptr<WorkstationFixture> m_ws;
    std::unique_ptr<TRecordModel> m_model;
    std::unique_ptr<TDataGrid> m_grid;

    // Row 0 holds a comma and quotes for CSV quoting, and row 1 holds HTML markup for escaping.
    // Rows 2 onward get i seconds and a 0.10 fee. With rows = 5 the seconds sum to 65+30+2+3+4 =
    // 104 and the fees to 1.50+0.25+0.30 = 2.05.
    void makeGrid(int rows)
    {
        m_model = std::make_unique<TRecordModel>();
        // A bar in a title splits it into upper and lower header lines. The last two columns share
        // the upper title.
        m_model->setColumns({
            {QStringLiteral("FenJHaoM"), u("分机号"), 60},
            {QStringLiteral("DianHHaoM"), u("被叫号码"), 120},
            {QStringLiteral("TongHTimeS"), u("本地通话|次数"), 50, Qt::AlignRight | Qt::AlignVCenter},
            {QStringLiteral("HuaFei"), u("本地通话|话费"), 60, Qt::AlignRight | Qt::AlignVCenter, 2},
        });
        QList<QSqlRecord> records;
        records << callRow(QStringLiteral("8201"), u("0755,\"总机\""), 65, 1.5);
        records << callRow(QStringLiteral("8202"), QStringLiteral("<b>&1</b>"), 30, 0.25);
        for (int i = 2; i < rows; ++i)
            records << callRow(QStringLiteral("83%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("6612%1").arg(i), i, 0.1);
        m_model->setRows(records);
        m_grid = std::make_unique<TDataGrid>();
        m_grid->setRecordModel(m_model.get());
        // Column 0 shows fixed text, column 2 an integer sum and column 3 a sum with two decimals.
        m_grid->setFooterVisible(true);
        m_grid->setFooterText(0, u("合 计"));
        m_grid->setFooterSum(2);
        m_grid->setFooterSum(3, 2);
        m_grid->resize(500, 300);
    }

private slots:
    // Each test gets a fresh SQLite fixture without the demo data.
    void init() { m_ws = std::make_unique<WorkstationFixture>(DbType::Sqlite, false); }
    void cleanup()
    {
        m_grid.reset();
        m_model.reset();
        m_ws.reset();
    }

    void popWindowMovesOnWithEnterAndShowsFirstPage()
    {
        // The QPointer becomes null once the window deletes itself, which shows that
        // WA_DeleteOnClose took effect.
        QPointer<SampleDialog> d = new SampleDialog(m_ws->dm());
        QVERIFY(d->testAttribute(Qt::WA_DeleteOnClose));
        // Page two is selected before show, yet the shown window must be on page 0.
        d->pgc()->setCurrentIndex(1);
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d));
        QCOMPARE(d->pgc()->currentIndex(), 0);
        d->text->setFocus();
        // Enter in a single-line field moves focus on like Tab, to the next control in order.
        QTest::keyClick(d->text, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->number);
        // A multi-line field keeps Enter for its lines.
        d->memo->setFocus();
        QTest::keyClick(d->memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->memo);
        // Two blocks mean the Enter went into the text as a new line.
        QCOMPARE(d->memo->blockCount(), 2);
        d->BtnExit()->click();
        // Deferred deletes wait for the event loop. Sending them now lets the QPointer be checked
        // at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d);
    }

    void inputMethodsFollowTheOperator()
    {
        // A login record whose ShuRuFa holds a single blank, which the dialog treats as no
        // preference.
        m_ws->dm().qryLogin = QSqlRecord();
        QSqlField shuRuFa(QStringLiteral("ShuRuFa"), QMetaType::fromType<QString>());
        shuRuFa.setValue(QStringLiteral(" "));
        m_ws->dm().qryLogin.append(shuRuFa);

        // No preference: every control stays as designed.
        QPointer<SampleDialog> plain = new SampleDialog(m_ws->dm());
        // Switched on by hand, so the check shows that with no preference show overrides nothing.
        plain->grid->setAttribute(Qt::WA_InputMethodEnabled, true);
        plain->show();
        QVERIFY(imeOn(plain->grid));
        QVERIFY(imeOn(plain->text));
        plain->close();

        // Once an input method is named, text and memo fields are switched on and tagged with its
        // name under kInputMethodName. Numeric, combo, date, grid, password and code fields are
        // switched off.
        m_ws->dm().qryLogin.setValue(QStringLiteral("ShuRuFa"), u("搜狗拼音输入法"));
        QPointer<SampleDialog> d = new SampleDialog(m_ws->dm());
        // Each of these two is set against its expected result, so the assertions prove that show
        // changed them.
        d->text->setAttribute(Qt::WA_InputMethodEnabled, false);
        d->grid->setAttribute(Qt::WA_InputMethodEnabled, true);
        d->show();
        QVERIFY(imeOn(d->text));
        QCOMPARE(d->text->property(kInputMethodName).toString(), u("搜狗拼音输入法"));
        QVERIFY(imeOn(d->memo));
        QVERIFY(!imeOn(d->number));
        QVERIFY(!imeOn(d->list) && !imeOn(d->list->lineEdit()));
        QVERIFY(!imeOn(d->date));
        QVERIFY(!imeOn(d->grid));
        QVERIFY(!imeOn(d->password)); // decides for itself
        QVERIFY(!imeOn(d->codes));
        d->close();
    }

    void popWindowWearsTheOperatorsSkin_data()
    {
        // Rows: a present skin file gives a skin, a named but absent file gives none, and an empty
        // style name gives none.
        QTest::addColumn<QString>("popWinStyle");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("skinned");
        QTest::newRow("skin") << QStringLiteral("blue.qss") << true << true;
        QTest::newRow("missing skin file") << QStringLiteral("gone.qss") << false << false;
        QTest::newRow("no skin") << QString() << true << false;
    }
    void popWindowWearsTheOperatorsSkin()
    {
        QFETCH(QString, popWinStyle);
        QFETCH(bool, fileThere);
        QFETCH(bool, skinned);
        // A temporary program folder with a SkinEngine subfolder. The skin file is written only
        // when the row says it exists.
        QTemporaryDir programDir;
        QDir(programDir.path()).mkpath(QStringLiteral("SkinEngine"));
        if (fileThere) {
            QFile skin(programDir.filePath(QStringLiteral("SkinEngine/blue.qss")));
            QVERIFY(skin.open(QIODevice::WriteOnly));
            skin.write("#SeSkinFrm { background: blue; }");
        }
        // Skin files are resolved under this folder, as the SkinFilePath comparison below shows.
        m_ws->dm().setProgramDir(programDir.path());
        QSqlRecord op;
        QSqlField style(QStringLiteral("PopWinStyle"), QMetaType::fromType<QString>());
        style.setValue(popWinStyle);
        op.append(style);
        m_ws->dm().qryLogin = op;

        // The path is the program folder, then SkinEngine, then the name. It is checked in every
        // row, including the one where the file is absent.
        QCOMPARE(SkinFilePath(m_ws->dm(), QStringLiteral("blue.qss")), programDir.filePath(QStringLiteral("SkinEngine/blue.qss")));
        QPointer<SampleDialog> d = new SampleDialog(m_ws->dm());
        d->setWindowTitle(u("费率"));
        d->show();
        // A skinned window is frameless, shows its SeSkinFrm title bar and carries a style sheet.
        // An unskinned one hides that bar and keeps an empty style sheet.
        QCOMPARE(d->skinned(), skinned);
        QCOMPARE(bool(d->windowFlags() & Qt::FramelessWindowHint), skinned);
        QWidget *titleBar = child<QWidget>(d, "SeSkinFrm");
        QCOMPARE(titleBar->isVisible(), skinned);
        QCOMPARE(d->styleSheet().isEmpty(), !skinned);
        if (skinned) {
            // The skin's caption label repeats the window title, and its close button deletes the
            // window like BtnExit does.
            QCOMPARE(child<QLabel>(d, "SeSkinCaption")->text(), u("费率"));
            child<QToolButton>(d, "SeSkinClose")->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!d);
        } else {
            d->close();
        }
    }

    void twoLevelTitlesAndFooterSums()
    {
        makeGrid(5);
        m_grid->show();
        // The grid's horizontal header is taken to be a TTwoLevelHeader; the cast is unchecked.
        auto *header = static_cast<TTwoLevelHeader *>(m_grid->horizontalHeader());
        QVERIFY(header->twoLevel());
        // Two title levels need at least two lines of text height.
        QVERIFY(header->height() >= 2 * m_grid->fontMetrics().height());
        QCOMPARE(m_grid->footerText(0), u("合 计"));
        QCOMPARE(m_grid->footerText(1), QString());
        QCOMPARE(m_grid->footerText(2), QStringLiteral("104")); // 65 + 30 + 2 + 3 + 4
        // 1.50 + 0.25 + 3 × 0.10 = 2.05, with the two decimals that setFooterSum(3, 2) asked for.
        QCOMPARE(m_grid->footerText(3), QStringLiteral("2.05"));
        QCOMPARE(m_model->index(1, 3).data().toString(), QStringLiteral("0.25"));
        // With no rows the footer stays, and the fee sum reads 0.00, still with two decimals.
        m_model->setRows({});
        QCOMPARE(m_grid->footerText(3), QStringLiteral("0.00"));
        QVERIFY(child<QWidget>(m_grid.get(), "GridFooter")->isVisible());
    }

    // Row numbers fit their header; a title or a value the column cuts shows whole in its
    // tool tip.
    void titlesAndValuesShowWhole()
    {
        // 120 rows, so the row header must fit the three digits of 120.
        makeGrid(120);
        m_grid->show();
        QCoreApplication::processEvents();
        QHeaderView *rows = m_grid->verticalHeader();
        QVERIFY(rows->width() >= rows->fontMetrics().horizontalAdvance(QStringLiteral("120")));
        auto *header = static_cast<TTwoLevelHeader *>(m_grid->horizontalHeader());
        // The tool tip joins the two title levels with a space where the bar was.
        QCOMPARE(header->toolTipOf(3), u("本地通话 话费"));
        const QModelIndex number = m_model->index(0, 1);
        // At 20 pixels the number is cut, and cutText returns the whole value for its tool tip. At
        // 300 it fits and cutText is empty.
        m_grid->setColumnWidth(1, 20);
        QCOMPARE(m_grid->cutText(number), number.data().toString());
        m_grid->setColumnWidth(1, 300);
        QCOMPARE(m_grid->cutText(number), QString());
    }

    void exportFilesReadBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("text") << int(ExportFormat::Text);
        QTest::newRow("csv") << int(ExportFormat::Csv);
        QTest::newRow("html") << int(ExportFormat::Html);
        QTest::newRow("rtf") << int(ExportFormat::Rtf);
        QTest::newRow("xlsx") << int(ExportFormat::Spreadsheet);
    }
    void exportFilesReadBack()
    {
        QFETCH(int, format);
        const auto f = ExportFormat(format);
        makeGrid(3);
        QTemporaryDir dir;
        // ExportFileName adds the extension that belongs to the format.
        const QString path = dir.filePath(ExportFileName(QStringLiteral("calls"), f));
        QVERIFY(ExportGridTo(nullptr, m_grid.get(), path, f));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        switch (f) {
        case ExportFormat::Text: {
            // The text export is GBK with CRLF line ends. Empty lines are skipped before counting.
            const QStringList lines = fromGbk(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            // 2 title lines, 3 data rows and 1 footer line.
            QCOMPARE(lines.size(), 2 + 3 + 1);
            // The upper title repeats over both columns it spans. On the lower line, single-level
            // columns are blank.
            QCOMPARE(lines[0], u("分机号\t被叫号码\t本地通话\t本地通话"));
            QCOMPARE(lines[1], u("\t\t次数\t话费"));
            // Tabs separate the fields, so the comma and quotes pass unchanged. Fees get two
            // decimals.
            QCOMPARE(lines[2], u("8201\t0755,\"总机\"\t65\t1.50"));
            // Footer for 3 rows: 65 + 30 + 2 = 97 seconds and 1.50 + 0.25 + 0.10 = 1.85.
            QCOMPARE(lines[5], u("合 计\t\t97\t1.85"));
            break;
        }
        case ExportFormat::Csv: {
            const QStringList lines = fromGbk(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            QCOMPARE(lines[0], u("分机号,被叫号码,本地通话,本地通话"));
            // A field with a comma or a quote is enclosed in quotes, and its inner quotes are
            // doubled.
            QCOMPARE(lines[2], u("8201,\"0755,\"\"总机\"\"\",65,1.50"));
            // CSV leaves markup as it is; only HTML escapes it.
            QCOMPARE(lines[3], u("8202,<b>&1</b>,30,0.25"));
            QCOMPARE(lines.last(), u("合 计,,97,1.85"));
            break;
        }
        case ExportFormat::Html: {
            const QString html = QString::fromUtf8(bytes);
            // The shared upper title spans two columns, and a single-level title spans both header
            // rows.
            QVERIFY(html.contains(u("<th colspan=\"2\">本地通话</th>")));
            QVERIFY(html.contains(u("<th rowspan=\"2\">分机号</th>")));
            QVERIFY(html.contains(u("<th>次数</th><th>话费</th>")));
            // Less-than, greater-than and ampersand are escaped inside cells.
            QVERIFY(html.contains(u("<td>&lt;b&gt;&amp;1&lt;/b&gt;</td>")));
            QVERIFY(html.contains(u("<td align=\"right\">1.50</td>")));
            QVERIFY(html.contains(u("<th>合 计</th>")));
            break;
        }
        case ExportFormat::Rtf: {
            QVERIFY(bytes.startsWith("{\\rtf1"));
            QVERIFY(bytes.trimmed().endsWith('}'));
            // 分 is U+5206: \u20998? in a 7-bit file.
            QVERIFY(bytes.contains("\\u20998?"));
            // One \row per table row: 2 title rows, 3 data rows and 1 footer row.
            QCOMPARE(bytes.count("\\row"), 2 + 3 + 1);
            QVERIFY(bytes.contains("0755,\""));
            for (char c : bytes)
                QVERIFY(static_cast<unsigned char>(c) < 0x80);
            break;
        }
        case ExportFormat::Spreadsheet: {
            // The spreadsheet is read back through unzip; without it this row is skipped.
            if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
                QSKIP("unzip is not installed");
            // A zip archive begins with the bytes PK.
            QVERIFY(bytes.startsWith("PK"));
            QProcess test;
            // unzip -tq tests the archive's integrity quietly, and exit code 0 means every member
            // is sound.
            test.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
            QVERIFY(test.waitForFinished(10000));
            QCOMPARE(test.exitCode(), 0);
            const QString strings = zipPart(path, QStringLiteral("xl/sharedStrings.xml"));
            const QString sheet = zipPart(path, QStringLiteral("xl/worksheets/sheet1.xml"));
            QVERIFY(strings.contains(u("本地通话")));
            // Either raw or entity-escaped quotes are accepted in the shared strings.
            QVERIFY(strings.contains(u("0755,\"总机\"")) || strings.contains(u("0755,&quot;总机&quot;")));
            QVERIFY(strings.contains(u("&lt;b&gt;&amp;1&lt;/b&gt;")));
            QVERIFY(strings.contains(u("合 计")));
            // Numbers stay numbers; the shared title is merged over its two columns.
            QVERIFY(sheet.contains(QStringLiteral("<v>65</v>")));
            QVERIFY(sheet.contains(QStringLiteral("<v>0.25</v>")));
            QVERIFY(sheet.contains(QStringLiteral("<v>97</v>")));
            // C1:D1 is the shared title over the third and fourth columns. A1:A2 is the first
            // single-level title over both header rows.
            QVERIFY(sheet.contains(QStringLiteral("<mergeCell ref=\"C1:D1\"/>")));
            QVERIFY(sheet.contains(QStringLiteral("<mergeCell ref=\"A1:A2\"/>")));
            break;
        }
        }
    }

    void exportDialogNamesTheFileByTheChosenType()
    {
        makeGrid(3);
        // The dialog checks below assume the Chinese texts are in use.
        QVERIFY(UseChineseTexts());
        QTemporaryDir dir;
        QString promptShown;
        QStringList english;
        // Runs on the modal file dialog that ExportGrid opens, inspects it, then answers it.
        ModalCatcher chooseWorkbook([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->nameFilters(), ExportFilters());
            // The operator meets no English word: labels, buttons, types, and no detail view
            // with the machine's dates and Qt's untranslated "Folder".
            const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
            QStringList seen = dialog->nameFilters();
            seen << dialog->windowTitle();
            for (const QLabel *l : dialog->findChildren<QLabel *>())
                if (l->isVisible())
                    seen << l->text();
            for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                if (b->isVisible())
                    seen << b->text() << b->toolTip();
            for (QString t : std::as_const(seen)) {
                // Strips accelerators like (&S), patterns like (*.csv) and the allowed format
                // names before searching for Latin words.
                t.remove(QRegularExpression(QStringLiteral("\\(&.\\)|\\(\\*\\.[a-z]+\\)|HTML|RTF|Excel")));
                if (t.contains(word))
                    english << t;
            }
            QCOMPARE(dialog->viewMode(), QFileDialog::List);
            promptShown = child<QLineEdit>(dialog, "fileNameEdit")->text();
            // Chooses the fifth filter but types calls.xls. The file written is calls.xlsx, so the
            // extension follows the chosen type.
            dialog->selectNameFilter(ExportFilters().at(4));
            dialog->selectFile(dir.filePath(QStringLiteral("calls.xls")));
            // accept is invoked through the meta-object system, which works on the dialog from
            // inside its own modal loop.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        ExportGrid(nullptr, m_grid.get());
        QVERIFY(chooseWorkbook.caught());
        QCOMPARE(english, QStringList());
        QCOMPARE(promptShown, ExportPromptText());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("calls.xlsx"))));

        // Cancelling writes nothing: the folder still holds only the first export.
        ModalCatcher cancel([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        ExportGrid(nullptr, m_grid.get());
        QVERIFY(cancel.caught());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    void printFitsPagesAndCountsThem()
    {
        makeGrid(3);
        m_grid->setPageHeader({u("流水话单报表"), QString()});
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("one.pdf")));
        // A fixed print time keeps the output free of the clock.
        const QDateTime at(QDate(2026, 3, 15), QTime(9, 5, 0));
        // printTo returns the number of pages printed, and 3 rows fit one page.
        QCOMPARE(m_grid->printTo(&printer, at), 1);

        makeGrid(400);
        QPrinter many(QPrinter::HighResolution);
        many.setOutputFormat(QPrinter::PdfFormat);
        many.setOutputFileName(dir.filePath(QStringLiteral("many.pdf")));
        const int pages = m_grid->printTo(&many, at);
        // 400 rows need more than three pages. The count is shown if the check fails.
        QVERIFY2(pages > 3, qPrintable(QString::number(pages)));
        // Wider columns are scaled down to the page width: the rows get smaller, more fit a page.
        for (int c = 0; c < 4; ++c)
            m_grid->setColumnWidth(c, m_grid->columnWidth(c) * 3);
        QPrinter wide(QPrinter::HighResolution);
        wide.setOutputFormat(QPrinter::PdfFormat);
        wide.setOutputFileName(dir.filePath(QStringLiteral("wide.pdf")));
        // Columns three times wider are scaled down to the page, so rows shrink and fewer pages
        // are printed.
        QVERIFY(m_grid->printTo(&wide, at) < pages);
    }
};

QTEST_MAIN(GridAndBaseTest)
#include "grid_and_base_test.moc"
