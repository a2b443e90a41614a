/*
 * Builds the call journal screen: a filter box, hidden at first, above a read-only grid bound to a
 * TJournalModel. FormShow sets the date range to today and lists the calls. 确定 rebuilds a
 * JournalFilter from the box and reopens the model; if the filter cannot be used, the box stays
 * open on the bad field. Add, edit and double-click open the call record dialog modally on the
 * grid's current row, and the grid then moves to the row the dialog ended on. Delete, export and
 * print work on the model directly, and column widths follow the viewport's resize events.
 */
#include "Tel_LiuShuiHuaDan.h"

#include "CY_Dm.h"
#include "DataGrid.h"
#include "JournalModel.h"
#include "Notes.h"
#include "RecordModel.h"
#include "TelHuaDanDetail.h"
#include "db/DbError.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Decodes a UTF-8 literal; every Chinese caption on this screen goes through it.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A picker with its check box: an unticked picker sets no condition.
QCheckBox *pickerCheck(QWidget *picker, const QString &name, QWidget *parent)
{
    // The check box is named after its picker, e.g. "EdtStartDate" gives "EdtStartDateCheck", and
    // enables the picker whenever it is ticked.
    auto *check = new QCheckBox(parent);
    check->setObjectName(name + QStringLiteral("Check"));
    QObject::connect(check, &QCheckBox::toggled, picker, &QWidget::setEnabled);
    // Starts disabled to match the unticked box, because toggled only fires on a change and would
    // never disable it otherwise.
    picker->setEnabled(false);
    return check;
}

} // namespace

TFrmTel_LiuShuiHuaDan::TFrmTel_LiuShuiHuaDan(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntRightMain(dm, parent)
{
    setObjectName(QStringLiteral("FrmTel_LiuShuiHuaDan"));
    setWindowTitle(u("话单管理"));

    // Tool bar: 新增, 编辑, 删除, 查询, 导出, 打印, 退出.
    btnAdd()->setObjectName(QStringLiteral("SpeedButton2"));
    btnDel()->setObjectName(QStringLiteral("SpeedButton3"));
    BtnSave()->hide();
    QToolButton *edit = addToolButton(u("编辑"), QStringLiteral("SpeedButton4"), btnDel());
    QToolButton *find = addToolButton(u("查询"), QStringLiteral("SpeedButton1"), BtnExit());
    QToolButton *exportButton = addToolButton(u("导出"), QStringLiteral("SpeedButton5"), BtnExit());
    QToolButton *print = addToolButton(u("打印"), QStringLiteral("SpeedButton6"), BtnExit());

    // Must run before the connects below: m_GFindBox and the grid are created here, and connecting
    // the 查询 button to a null box would leave it dead.
    buildPage();

    // The mode strings "add" and "mod" go to the dialog unchanged; edit reaches "mod" through
    // SpeedButton4Click.
    connect(btnAdd(), &QToolButton::clicked, this, [this] { ShowHuaDanDetail(QStringLiteral("add")); });
    connect(edit, &QToolButton::clicked, this, &TFrmTel_LiuShuiHuaDan::SpeedButton4Click);
    connect(btnDel(), &QToolButton::clicked, this, &TFrmTel_LiuShuiHuaDan::SpeedButton3Click);
    connect(find, &QToolButton::clicked, m_GFindBox, &QWidget::show);
    connect(exportButton, &QToolButton::clicked, this, &TFrmTel_LiuShuiHuaDan::SpeedButton5Click);
    connect(print, &QToolButton::clicked, this, &TFrmTel_LiuShuiHuaDan::SpeedButton6Click);
    requireChangeRight({btnAdd(), edit, btnDel()});
}

void TFrmTel_LiuShuiHuaDan::buildPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabHuaDan"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);

    m_GFindBox = new QGroupBox(u("查询条件"), page);
    m_GFindBox->setObjectName(QStringLiteral("GFindBox"));
    auto *box = new QGridLayout(m_GFindBox);
    // Every filter widget gets an object name, so QueryHuaDan can find the line edit named in a
    // FilterError by findChild.
    const auto line = [this](const QString &name) {
        auto *e = new QLineEdit(m_GFindBox);
        e->setObjectName(name);
        return e;
    };
    const auto datePicker = [this](const QString &name) {
        auto *d = new QDateEdit(m_GFindBox);
        d->setObjectName(name);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    const auto timePicker = [this](const QString &name) {
        auto *t = new QTimeEdit(m_GFindBox);
        t->setObjectName(name);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    m_EdtStartDate = datePicker(QStringLiteral("EdtStartDate"));
    m_EdtEndDate = datePicker(QStringLiteral("EdtEndDate"));
    m_EdtStartTime = timePicker(QStringLiteral("EdtStartTime"));
    m_EdtEndTime = timePicker(QStringLiteral("EdtEndTime"));
    // The end time starts at the day's last second, so ticking it without changing it still covers
    // the whole day.
    m_EdtEndTime->setTime(QTime(23, 59, 59));
    m_chkStartDate = pickerCheck(m_EdtStartDate, QStringLiteral("EdtStartDate"), m_GFindBox);
    m_chkEndDate = pickerCheck(m_EdtEndDate, QStringLiteral("EdtEndDate"), m_GFindBox);
    m_chkStartTime = pickerCheck(m_EdtStartTime, QStringLiteral("EdtStartTime"), m_GFindBox);
    m_chkEndTime = pickerCheck(m_EdtEndTime, QStringLiteral("EdtEndTime"), m_GFindBox);
    m_EdtStartFenJHao = line(QStringLiteral("EdtStartFenJHao"));
    m_EdtEndFenJHao = line(QStringLiteral("EdtEndFenJHao"));
    m_EdtStartTongHTimeS = line(QStringLiteral("EdtStartTongHTimeS"));
    m_EdtEndTongHTimeS = line(QStringLiteral("EdtEndTongHTimeS"));
    m_EdtDianHHaoM = line(QStringLiteral("EdtDianHHaoM"));
    m_EdtHuaD = line(QStringLiteral("EdtHuaD"));

    // The first widget keeps its natural width and the second takes the row's spare room.
    const auto pair = [](QWidget *a, QWidget *b = nullptr) {
        auto *h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(a);
        if (b)
            h->addWidget(b, 1);
        return h;
    };
    int row = 0;
    // Lays out the label in column 0, the from part in 1, "至" in 2, the to part in 3 and a unit in
    // 4; row is captured by reference, so the six calls fill rows 0 to 5 and the buttons take row
    // 6.
    const auto addRow = [&](const char *label, QLayout *from, QLayout *to, const char *after = nullptr) {
        box->addWidget(new QLabel(u(label), m_GFindBox), row, 0);
        box->addLayout(from, row, 1);
        if (to) {
            box->addWidget(new QLabel(u("至"), m_GFindBox), row, 2);
            box->addLayout(to, row, 3);
        }
        if (after)
            box->addWidget(new QLabel(u(after), m_GFindBox), row, 4);
        ++row;
    };
    addRow("通话日期", pair(m_chkStartDate, m_EdtStartDate), pair(m_chkEndDate, m_EdtEndDate));
    addRow("通话时间", pair(m_chkStartTime, m_EdtStartTime), pair(m_chkEndTime, m_EdtEndTime));
    addRow("分机号码", pair(m_EdtStartFenJHao), pair(m_EdtEndFenJHao));
    addRow("通话时长", pair(m_EdtStartTongHTimeS), pair(m_EdtEndTongHTimeS), "(分)");
    addRow("通话号码", pair(m_EdtDianHHaoM), nullptr);
    addRow("话单号", pair(m_EdtHuaD), nullptr);
    auto *btnFind = new QPushButton(u("确定"), m_GFindBox);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    auto *btnClose = new QPushButton(u(" 关闭"), m_GFindBox);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnFind);
    buttons->addWidget(btnClose);
    box->addLayout(buttons, row, 0, 1, 5);
    // The empty column 5 takes all extra width, which keeps the fields packed to the left.
    box->setColumnStretch(5, 1);
    connect(btnFind, &QPushButton::clicked, this, &TFrmTel_LiuShuiHuaDan::btnFindClick);
    connect(btnClose, &QPushButton::clicked, m_GFindBox, &QWidget::hide);
    m_GFindBox->hide();

    m_qryHuaDan = new TJournalModel(this);
    m_DBGridEh1 = new TDataGrid(page);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_DBGridEh1->setModel(m_qryHuaDan);
    m_DBGridEh1->setReadOnly(true);
    m_DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_DBGridEh1->setPageHeader({u("流水话单报表"), QString()});
    m_DBGridEh1->setFooterVisible(true);
    // The filter watches the grid's viewport, not the grid, because only the viewport's size
    // decides how wide the columns may be.
    m_DBGridEh1->viewport()->installEventFilter(this);
    connect(m_qryHuaDan, &TJournalModel::summaryChanged, this, &TFrmTel_LiuShuiHuaDan::showFooter);
    // After each reopen the first row becomes current, so edit and delete have a row at once; an
    // empty result leaves no current index, and currentRow then gives -1.
    connect(m_qryHuaDan, &QAbstractItemModel::modelReset, this, [this] {
        if (m_qryHuaDan->rowCount() > 0)
            m_DBGridEh1->setCurrentIndex(m_qryHuaDan->index(0, 0));
    });
    connect(m_DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFrmTel_LiuShuiHuaDan::SpeedButton4Click);
    // A first fit before any resize event reaches the filter.
    fitColumns();

    layout->addWidget(m_GFindBox);
    layout->addWidget(m_DBGridEh1, 1);
    // One page: no tab to choose.
    pgc()->addTab(page, u("话单管理"));
    pgc()->tabBar()->hide();
}

// One footer cell per journal column: the first is centred, the rest are right-aligned like
// numbers.
void TFrmTel_LiuShuiHuaDan::showFooter()
{
    for (int c = 0; c < JournalColumns().size(); ++c)
        m_DBGridEh1->setFooterText(c, m_qryHuaDan->footerText(c), c == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
}

// The columns share the grid's width in the proportions of their designed widths.
void TFrmTel_LiuShuiHuaDan::fitColumns()
{
    // Example: designed widths 100, 200 and 100 (sum 400) on an 800 px viewport give 200, 400 and
    // the remainder 200; on a 100 px viewport the available width is raised to 200, giving 50, 100
    // and 50.
    const QList<JournalColumn> &columns = JournalColumns();
    int designed = 0;
    for (const JournalColumn &c : columns)
        designed += c.width;
    // Never less than half the designed total, so a very narrow viewport scrolls instead of
    // squeezing the columns.
    const int available = std::max(m_DBGridEh1->viewport()->width(), designed / 2);
    int used = 0;
    for (int i = 0; i < columns.size(); ++i) {
        // The last column takes whatever the integer division left over, at least 20 px, so the
        // columns fill the width exactly.
        const int w = i + 1 == columns.size() ? std::max(20, available - used) : columns.at(i).width * available / designed;
        m_DBGridEh1->setColumnWidth(i, w);
        used += w;
    }
}

bool TFrmTel_LiuShuiHuaDan::eventFilter(QObject *watched, QEvent *event)
{
    // The null check covers events that arrive before buildPage has made the grid.
    if (m_DBGridEh1 && watched == m_DBGridEh1->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // Every event, the resize included, still goes on to the base filter.
    return TFrmPub_UntRightMain::eventFilter(watched, event);
}

// Only the date and time ticks and dates are reset here; the typed filter fields keep their text.
void TFrmTel_LiuShuiHuaDan::FormShow()
{
    TFrmPub_UntRightMain::FormShow();
    const QDate today = QDate::currentDate();
    m_chkStartDate->setChecked(true);
    m_chkEndDate->setChecked(true);
    m_EdtStartDate->setDate(today);
    m_EdtEndDate->setDate(today);
    m_chkStartTime->setChecked(false);
    m_chkEndTime->setChecked(false);
    QueryHuaDan();
}

// An unticked picker leaves its filter member unset. Text fields are copied exactly as typed,
// empty ones too, and are checked only when the condition is built.
JournalFilter TFrmTel_LiuShuiHuaDan::filter() const
{
    JournalFilter f;
    if (m_chkStartDate->isChecked())
        f.startDate = m_EdtStartDate->date();
    if (m_chkEndDate->isChecked())
        f.endDate = m_EdtEndDate->date();
    if (m_chkStartTime->isChecked())
        f.startTime = m_EdtStartTime->time();
    if (m_chkEndTime->isChecked())
        f.endTime = m_EdtEndTime->time();
    f.startExtension = m_EdtStartFenJHao->text();
    f.endExtension = m_EdtEndFenJHao->text();
    f.startMinutes = m_EdtStartTongHTimeS->text();
    f.endMinutes = m_EdtEndTongHTimeS->text();
    f.numberPrefix = m_EdtDianHHaoM->text();
    f.huaDId = m_EdtHuaD->text();
    return f;
}

// Neither the model nor the grid is touched when the condition or the query fails.
bool TFrmTel_LiuShuiHuaDan::QueryHuaDan()
{
    try {
        m_qryHuaDan->open(m_dm.db(), BuildJournalCondition(filter()));
    } catch (const FilterError &e) {
        m_GFindBox->show();
        showNote(this, e.message());
        // Only a line edit can get the focus; an error naming some other field still opens the box
        // and shows the note.
        if (auto *field = m_GFindBox->findChild<QLineEdit *>(e.field())) {
            field->setFocus();
            field->selectAll();
        }
        return false;
    } catch (const DbError &e) {
        showNote(this, u("查询话单失败:") + e.message(), QMessageBox::Warning);
        return false;
    }
    return true;
}

// The box closes only after a successful listing, so a rejected filter stays in front of the
// operator.
void TFrmTel_LiuShuiHuaDan::btnFindClick()
{
    if (QueryHuaDan())
        m_GFindBox->hide();
}

int TFrmTel_LiuShuiHuaDan::currentRow() const
{
    const QModelIndex i = m_DBGridEh1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// The dialog can throw DbError while it is being built; the screen then shows a warning and opens
// nothing. currentRow may be -1, e.g. when adding to an empty list.
void TFrmTel_LiuShuiHuaDan::ShowHuaDanDetail(const QString &mode)
{
    if (!mayChange())
        return;
    QPointer<TFrmTelHuaDanDetail> dialog;
    try {
        dialog = new TFrmTelHuaDanDetail(m_dm, m_qryHuaDan, currentRow(), mode, this);
    } catch (const DbError &e) {
        showNote(this, e.message(), QMessageBox::Warning);
        return;
    }
    // The row the dialog ended on becomes the screen's current row.
    int row = -1;
    // The row is read while the dialog still exists. Capturing row by reference is sound only
    // because exec blocks, and the dialog, with this connection, is deleted before the function
    // returns.
    connect(dialog, &QDialog::finished, this, [&row, dialog] {
        if (dialog)
            row = dialog->currentRow();
    });
    dialog->exec();
    // QPointer turns to null if the dialog was already destroyed, and delete of null does nothing.
    delete dialog;
    // The dialog can delete calls, so its last row may no longer exist: ending on row 7 with 5
    // rows left moves nothing.
    if (row >= 0 && row < m_qryHuaDan->rowCount()) {
        m_DBGridEh1->setCurrentIndex(m_qryHuaDan->index(row, 0));
        m_DBGridEh1->scrollTo(m_qryHuaDan->index(row, 0));
    }
}

void TFrmTel_LiuShuiHuaDan::SpeedButton4Click()
{
    // Does nothing when the list is empty; when no row is current, the first row is used.
    if (m_qryHuaDan->rowCount() == 0)
        return;
    if (currentRow() < 0)
        m_DBGridEh1->setCurrentIndex(m_qryHuaDan->index(0, 0));
    ShowHuaDanDetail(QStringLiteral("mod"));
}

void TFrmTel_LiuShuiHuaDan::SpeedButton3Click()
{
    if (!mayChange())
        return;
    if (m_qryHuaDan->rowCount() == 0)
        return;
    // Example: deleting row 4 of 5 leaves 4 rows, and the current row becomes min(4, 3) = 3, the
    // new last row.
    const int row = std::max(0, currentRow());
    const JournalDeletion d = DeleteListedRow(m_dm.db(), *m_qryHuaDan, row, m_dm.actor());
    if (m_qryHuaDan->rowCount() > 0)
        m_DBGridEh1->setCurrentIndex(m_qryHuaDan->index(std::min(row, m_qryHuaDan->rowCount() - 1), 0));
    // A deletion that leaves a message shows it as a warning after the grid has moved.
    if (!d.message.isEmpty())
        showNote(this, d.message, QMessageBox::Warning);
}

void TFrmTel_LiuShuiHuaDan::SpeedButton5Click()
{
    // The file holds every listed call, also those the grid has not scrolled to yet.
    m_qryHuaDan->fetchAll();
    ExportGrid(m_DBGridEh1);
}

// Fetches every row first, so the preview holds the whole listing and not just the rows already
// scrolled to.
void TFrmTel_LiuShuiHuaDan::SpeedButton6Click()
{
    m_qryHuaDan->fetchAll();
    // The same report title buildPage set, given again just before the preview.
    m_DBGridEh1->setPageHeader({u("流水话单报表"), QString()});
    m_DBGridEh1->printPreview();
}
