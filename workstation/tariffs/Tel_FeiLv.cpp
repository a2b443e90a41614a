/*
 * Builds a three-tab tariff window (rules, discounts, carriers), each tab a TRecordModel shown in
 * a TDataGrid. Rules and discounts are added and edited in modal detail dialogs that are given
 * this window. Carriers are edited in their grid through the model's single pending row, which
 * Save writes. Switching tabs reloads the tab in front through the reopen functions, which keep
 * the cursor row or move it to a given key. Every database call runs inside guarded, which catches
 * DbError and shows it to the operator.
 */
#include "Tel_FeiLv.h"

#include "CY_Dm.h"
#include "DataGrid.h"
#include "Notes.h"
#include "RecordModel.h"
#include "TariffForms.h"
#include "TariffTables.h"
#include "TelFeiLvDetail.h"
#include "TelZkFeiLvDetail.h"
#include "db/DbError.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Converts a UTF-8 literal to a QString; every Chinese caption in this file goes through it.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Shorthand for column alignment: numbers are right-aligned, times and dates centred.
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

} // namespace

// An empty model or a cleared cursor gives an invalid index, and so -1.
int CurrentRow(const TDataGrid *grid)
{
    const QModelIndex i = grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void SetCurrentRow(TDataGrid *grid, int row)
{
    // On an empty table the reopen functions pass min(keep, -1) = -1, which stops here and leaves
    // the cursor unset.
    if (!grid->model() || row < 0 || row >= grid->model()->rowCount())
        return;
    // Keeps the operator's column when moving rows; with no current index the column is -1, which
    // is clamped to 0.
    const QModelIndex i = grid->model()->index(row, std::max(0, grid->currentIndex().column()));
    grid->setCurrentIndex(i);
    grid->scrollTo(i);
}

TFrmTel_FeiLv::TFrmTel_FeiLv(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntRightMain(dm, parent)
{
    setObjectName(QStringLiteral("FrmTel_FeiLv"));
    setWindowTitle(u("费率折扣设置"));
    m_btnEdit = addToolButton(u("编辑"), QStringLiteral("btnEdit"), btnDel());

    // The build order gives the tabs indices 0, 1 and 2, and these must match the Page enum that
    // pgcChange and the button handlers switch on.
    buildRulesPage();
    buildDiscountsPage();
    buildCarriersPage();

    connect(btnAdd(), &QToolButton::clicked, this, &TFrmTel_FeiLv::btnAddClick);
    connect(m_btnEdit, &QToolButton::clicked, this, &TFrmTel_FeiLv::btnEditClick);
    connect(btnDel(), &QToolButton::clicked, this, &TFrmTel_FeiLv::btnDelClick);
    connect(BtnSave(), &QToolButton::clicked, this, &TFrmTel_FeiLv::BtnSaveClick);
    // Connected only after all three tabs exist, so adding the first tab does not trigger a reload
    // before FormShow.
    connect(pgc(), &QTabWidget::currentChanged, this, &TFrmTel_FeiLv::pgcChange);
    requireChangeRight({btnAdd(), m_btnEdit, btnDel(), BtnSave()});
}

void TFrmTel_FeiLv::buildRulesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabFeiLv"));

    m_qryTelFeiLv = new TRecordModel(this);
    m_qryTelFeiLv->setColumns({
        {QStringLiteral("GsNm"), u("公司名"), 90},
        {QStringLiteral("RuleName"), u("规则名"), 160},
        {QStringLiteral("TelTouC"), u("字头长"), 50, kRight},
        {QStringLiteral("YouFBegTime"), u("优惠起始时间"), 90, kCentre},
        {QStringLiteral("YouFEndTime"), u("优惠结束时间"), 90, kCentre},
        {QStringLiteral("FuWuFeil"), u("服务费率"), 64, kRight},
        {QStringLiteral("FuWuFeiZuiD"), u("服务费最低"), 72, kRight},
        {QStringLiteral("FuJiaFei"), u("附加费"), 60, kRight},
    });
    // The default rule stands out: it prices every call that no other rule covers.
    m_qryTelFeiLv->setRowColour([](const QSqlRecord &r) {
        return FieldText(r, QStringLiteral("RuleName")) == DefaultRuleName() ? colorFromTColor(255) : QColor();
    });
    m_DBGridFeiLv = new TDataGrid(page);
    m_DBGridFeiLv->setObjectName(QStringLiteral("DBGridFeiLv"));
    m_DBGridFeiLv->setRecordModel(m_qryTelFeiLv);
    connect(m_DBGridFeiLv, &QAbstractItemView::doubleClicked, this, &TFrmTel_FeiLv::btnEditClick);
    // Both a cursor move and a model reset refresh the summary, because setRows replaces the rows
    // without necessarily moving the current row.
    connect(m_DBGridFeiLv->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFrmTel_FeiLv::qryTelFeiLvAfterScroll);
    connect(m_qryTelFeiLv, &QAbstractItemModel::modelReset, this, &TFrmTel_FeiLv::qryTelFeiLvAfterScroll);

    auto *codes = new QWidget(page);
    auto *codesLayout = new QVBoxLayout(codes);
    codesLayout->setContentsMargins(0, 0, 0, 0);
    // Starts with an empty caption; qryTelFeiLvAfterScroll later fills it from the current rule's
    // TelManner.
    m_LabCodeList = new QLabel(CodeListCaption(QString()), codes);
    m_LabCodeList->setObjectName(QStringLiteral("LabCodeList"));
    m_LstTelCode = new QListWidget(codes);
    m_LstTelCode->setObjectName(QStringLiteral("LstTelCode"));
    codesLayout->addWidget(m_LabCodeList);
    codesLayout->addWidget(m_LstTelCode, 1);
    // Bounds the code list's width so that the rules grid takes the stretch.
    codes->setMinimumWidth(170);
    codes->setMaximumWidth(240);

    auto *top = new QHBoxLayout;
    top->addWidget(m_DBGridFeiLv, 1);
    top->addWidget(codes);

    auto *summary = new QGridLayout;
    m_EdtPuTong = new QLineEdit(page);
    m_EdtPuTong->setObjectName(QStringLiteral("EdtPuTong"));
    m_EdtPuTong->setReadOnly(true);
    m_EdtYouHui = new QLineEdit(page);
    m_EdtYouHui->setObjectName(QStringLiteral("EdtYouHui"));
    m_EdtYouHui->setReadOnly(true);
    summary->addWidget(new QLabel(u("普通时段"), page), 0, 0);
    summary->addWidget(m_EdtPuTong, 0, 1);
    summary->addWidget(new QLabel(u("优惠时段"), page), 1, 0);
    summary->addWidget(m_EdtYouHui, 1, 1);
    auto *note = new QLabel(u("当一条通话同时符合二个以上规则时,号码完全匹配的最优先,其次按字头长度排序,字头长的优先匹配!"), page);
    note->setObjectName(QStringLiteral("LabNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: red;"));
    summary->addWidget(note, 2, 0, 1, 2);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top, 1);
    layout->addLayout(summary);
    pgc()->addTab(page, u("计费规则"));
    // Tab goes from the tabs to the rules, their codes and the two summary lines (read-only,
    // but an operator can read and copy them), and round to the tabs.
    SetTabOrderChain({pgc()->tabBar(), m_DBGridFeiLv, m_LstTelCode, m_EdtPuTong, m_EdtYouHui});
}

void TFrmTel_FeiLv::buildDiscountsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabZk"));
    m_qryTelZkFeiLv = new TRecordModel(this);
    QList<GridColumn> columns = {
        {QStringLiteral("ZkWeekNm"), u("折扣星期"), 70, kCentre},
        {QStringLiteral("ZkDate"), u("折扣日期"), 86, kCentre},
    };
    // Suffixes for the captions of the four period columns.
    const char *const numbers[] = {"一", "二", "三", "四"};
    // Each of the four periods adds three columns, BegTime n, EndTime n and Zkl n, with n from 1
    // to 4 (i = 0 gives BegTime1, EndTime1, Zkl1). That makes 14 columns in all.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        columns.append({QStringLiteral("BegTime") + n, u("起始时段") + u(numbers[i]), 70, kCentre});
        columns.append({QStringLiteral("EndTime") + n, u("结束时段") + u(numbers[i]), 70, kCentre});
        columns.append({QStringLiteral("Zkl") + n, u("折扣率") + u(numbers[i]), 58, kRight});
    }
    m_qryTelZkFeiLv->setColumns(columns);
    m_DBGridZk = new TDataGrid(page);
    m_DBGridZk->setObjectName(QStringLiteral("DBGridZk"));
    m_DBGridZk->setRecordModel(m_qryTelZkFeiLv);
    connect(m_DBGridZk, &QAbstractItemView::doubleClicked, this, &TFrmTel_FeiLv::btnEditClick);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_DBGridZk);
    pgc()->addTab(page, u("费率折扣"));
}

void TFrmTel_FeiLv::buildCarriersPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabGs"));
    m_qryTelDxGs = new TRecordModel(this);
    m_qryTelDxGs->setColumns({
        {QStringLiteral("GsID"), u("编号"), 60, kCentre, -1, true},
        {QStringLiteral("GsNm"), u("名称"), 220, Qt::AlignLeft | Qt::AlignVCenter, -1, true},
    });
    m_DBGridGs = new TDataGrid(page);
    m_DBGridGs->setObjectName(QStringLiteral("DBGridGs"));
    m_DBGridGs->setRecordModel(m_qryTelDxGs);
    // Unlike the other two grids, the carriers grid is editable and selects single cells, so each
    // cell can be typed into in place.
    m_DBGridGs->setReadOnly(false);
    m_DBGridGs->setSelectionBehavior(QAbstractItemView::SelectItems);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_DBGridGs);
    layout->addStretch(1);
    m_DBGridGs->setMinimumWidth(320);
    pgc()->addTab(page, u("电信公司"));
}

// Only DbError is caught; any other exception passes to the caller. After a failure the error is
// shown and false is returned.
bool TFrmTel_FeiLv::guarded(const std::function<void()> &action, const QList<RefusalNote> &known)
{
    try {
        action();
        return true;
    } catch (const DbError &e) {
        showDbError(this, e, known);
    }
    return false;
}

bool TFrmTel_FeiLv::hasUnsavedChanges()
{
    // Commits any open cell editor first, so text typed but not yet committed also counts as a
    // change.
    commitCarrierEditor();
    return m_qryTelDxGs->pendingChanged();
}

void TFrmTel_FeiLv::commitCarrierEditor()
{
    // What is still in a cell editor belongs to the row.
    for (QWidget *editor : m_DBGridGs->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Cell editors are direct children of the viewport. Emitting the delegate's commitData for
        // a visible one makes the view write its text into the model.
        if (editor->isVisible())
            emit m_DBGridGs->itemDelegate()->commitData(editor);
    }
}

void TFrmTel_FeiLv::FormShow()
{
    // The rules tab is the first one added and m_page starts on it, so showing the form loads the
    // rules.
    TFrmPub_UntRightMain::FormShow();
    reopenRules();
}

void TFrmTel_FeiLv::pgcChange(int page)
{
    // Set while this function turns back to the carriers tab itself. That switch re-enters here
    // and returns at once, without asking again or reloading.
    if (m_turningBack)
        return;
    // Leaving the carriers with a row typed but not saved: the operator decides; keeping it
    // turns back to the carriers.
    if (m_page == CarriersPage && page != CarriersPage) {
        if (!mayDropChanges()) {
            // The operator chose to keep the row, so the tab is switched back to the carriers.
            m_turningBack = true;
            pgc()->setCurrentIndex(CarriersPage);
            m_turningBack = false;
            m_DBGridGs->setFocus();
            return;
        }
        m_DBGridGs->setFocus(); // closes a cell editor before its row goes
        // The unsaved row is dropped before the tab is left.
        m_qryTelDxGs->cancelPending();
    }
    // Records the tab now in front, so the next change can tell whether the carriers are being
    // left.
    m_page = page;
    // The tab in front shows its table as it is now.
    switch (page) {
    case RulesPage:
        reopenRules();
        break;
    case DiscountsPage:
        reopenDiscounts();
        break;
    case CarriersPage:
        reopenCarriers();
        break;
    default:
        break;
    }
}

void TFrmTel_FeiLv::reopenRules(const RuleKey *key)
{
    // Taken before setRows replaces the rows, so the cursor can return to the same position.
    const int keep = CurrentRow(m_DBGridFeiLv);
    // If listing fails, the error is shown, the old rows stay, and the cursor logic below still
    // runs on them.
    guarded([this] { m_qryTelFeiLv->setRows(RuleRepository(m_dm.db()).list()); });
    // With no cursor, row 0 is used; otherwise the old row is clamped to the new count. A cursor
    // on row 5 with only 3 rows left gives row 2; an empty list gives -1, which SetCurrentRow
    // ignores.
    int row = keep < 0 ? 0 : std::min(keep, m_qryTelFeiLv->rowCount() - 1);
    if (key) {
        // A rule matching both GsId and RuleName overrides the kept row; if none matches, the
        // clamped row stands.
        for (int r = 0; r < m_qryTelFeiLv->rowCount(); ++r) {
            const QSqlRecord &rec = m_qryTelFeiLv->record(r);
            if (FieldText(rec, QStringLiteral("GsId")) == key->gsId && FieldText(rec, QStringLiteral("RuleName")) == key->ruleName) {
                row = r;
                break;
            }
        }
    }
    SetCurrentRow(m_DBGridFeiLv, row);
    // Called directly because SetCurrentRow may leave the row index unchanged, or do nothing at
    // all, so no currentRowChanged signal would refresh the summary.
    qryTelFeiLvAfterScroll();
}

void TFrmTel_FeiLv::reopenDiscounts(qint64 selectId)
{
    const int keep = CurrentRow(m_DBGridZk);
    guarded([this] { m_qryTelZkFeiLv->setRows(DiscountRepository(m_dm.db()).list()); });
    int row = keep < 0 ? 0 : std::min(keep, m_qryTelZkFeiLv->rowCount() - 1);
    if (selectId >= 0) {
        // The discount is looked up by ZkFeiLvID; the default of -1 means only the kept row is
        // used.
        const int found = m_qryTelZkFeiLv->findRow(QStringLiteral("ZkFeiLvID"), selectId);
        if (found >= 0)
            row = found;
    }
    SetCurrentRow(m_DBGridZk, row);
}

void TFrmTel_FeiLv::reopenCarriers(const QString &selectGsId)
{
    const int keep = CurrentRow(m_DBGridGs);
    guarded([this] { m_qryTelDxGs->setRows(CarrierRepository(m_dm.db()).list()); });
    int row = keep < 0 ? 0 : std::min(keep, m_qryTelDxGs->rowCount() - 1);
    // An empty id means only the kept row is used.
    if (!selectGsId.isEmpty()) {
        const int found = m_qryTelDxGs->findRow(QStringLiteral("GsID"), selectGsId);
        if (found >= 0)
            row = found;
    }
    SetCurrentRow(m_DBGridGs, row);
}

void TFrmTel_FeiLv::qryTelFeiLvAfterScroll()
{
    const int row = CurrentRow(m_DBGridFeiLv);
    m_LstTelCode->clear();
    // With no rule under the cursor, the codes, both period lines and the caption are cleared.
    if (row < 0 || row >= m_qryTelFeiLv->rowCount()) {
        m_EdtPuTong->clear();
        m_EdtYouHui->clear();
        m_LabCodeList->setText(CodeListCaption(QString()));
        return;
    }
    const QSqlRecord &rule = m_qryTelFeiLv->record(row);
    // The rule's TelCode field is split into list lines by CodeBoxLines.
    m_LstTelCode->addItems(CodeBoxLines(FieldText(rule, QStringLiteral("TelCode"))));
    m_EdtPuTong->setText(NormalPeriodLine(rule));
    // Puts the cursor at 0 so that long lines show from their start.
    m_EdtPuTong->setCursorPosition(0);
    m_EdtYouHui->setText(OffPeakLine(rule));
    m_EdtYouHui->setCursorPosition(0);
    m_LabCodeList->setText(CodeListCaption(FieldText(rule, QStringLiteral("TelManner"))));
}

void TFrmTel_FeiLv::btnAddClick()
{
    // mayChange gates every editing button in this window.
    if (!mayChange())
        return;
    switch (pgc()->currentIndex()) {
    case RulesPage: {
        // The dialog is given this list. In Insert mode it starts from a new row, and it runs
        // modally until closed.
        QPointer<TFrmTelFeiLvDetail> dialog = new TFrmTelFeiLvDetail(m_dm, this, DialogMode::Insert, this);
        dialog->exec();
        break;
    }
    case DiscountsPage: {
        QPointer<TFrmTelZkFeiLvDetail> dialog = new TFrmTelZkFeiLvDetail(m_dm, this, DialogMode::Insert, this);
        dialog->exec();
        break;
    }
    case CarriersPage: {
        // An unsaved carrier row must be given up before a new pending row can start.
        if (!mayDropChanges())
            break;
        // The new pending row gets the cursor, and an editor opens in its first column, GsID.
        const int row = m_qryTelDxGs->insertPendingRow();
        const QModelIndex i = m_qryTelDxGs->index(row, 0);
        m_DBGridGs->setCurrentIndex(i);
        m_DBGridGs->setFocus();
        m_DBGridGs->edit(i);
        break;
    }
    default:
        break;
    }
}

void TFrmTel_FeiLv::btnEditClick()
{
    if (!mayChange())
        return;
    switch (pgc()->currentIndex()) {
    case RulesPage:
        if (CurrentRow(m_DBGridFeiLv) >= 0) {
            QPointer<TFrmTelFeiLvDetail> dialog = new TFrmTelFeiLvDetail(m_dm, this, DialogMode::Edit, this);
            dialog->exec();
        }
        break;
    case DiscountsPage:
        if (CurrentRow(m_DBGridZk) >= 0) {
            QPointer<TFrmTelZkFeiLvDetail> dialog = new TFrmTelZkFeiLvDetail(m_dm, this, DialogMode::Edit, this);
            dialog->exec();
        }
        break;
    case CarriersPage: {
        const int row = CurrentRow(m_DBGridGs);
        // While a new row is pending, Edit does nothing; that row is already being typed.
        if (row < 0 || m_qryTelDxGs->pending() == TRecordModel::Pending::Insert)
            break;
        // Moving the pending edit to another row requires consent to drop the unsaved one.
        if (m_qryTelDxGs->pendingRow() != row && !mayDropChanges())
            break;
        // If this row is already pending, the editor simply reopens without resetting it.
        if (m_qryTelDxGs->pendingRow() != row)
            m_qryTelDxGs->editPendingRow(row);
        const QModelIndex i = m_qryTelDxGs->index(row, std::max(0, m_DBGridGs->currentIndex().column()));
        m_DBGridGs->setFocus();
        m_DBGridGs->edit(i);
        break;
    }
    default:
        break;
    }
}

void TFrmTel_FeiLv::btnDelClick()
{
    if (!mayChange())
        return;
    switch (pgc()->currentIndex()) {
    case RulesPage:
        deleteCurrentRule();
        break;
    case DiscountsPage: {
        const int row = CurrentRow(m_DBGridZk);
        if (row < 0)
            break;
        const qint64 id = m_qryTelZkFeiLv->record(row).value(QStringLiteral("ZkFeiLvID")).toLongLong();
        // The grid is reloaded only when the removal succeeded.
        if (guarded([&] { DiscountRepository(m_dm.db(), m_dm.actor()).remove(id); }))
            reopenDiscounts();
        break;
    }
    case CarriersPage: {
        const int row = CurrentRow(m_DBGridGs);
        if (row < 0)
            break;
        // A pending new row is not in the database yet, so deleting it only cancels it.
        if (m_qryTelDxGs->pending() == TRecordModel::Pending::Insert && row == m_qryTelDxGs->pendingRow()) {
            m_qryTelDxGs->cancelPending();
            break;
        }
        // The GsID cell of a row being edited may already hold new text, so its key is taken from
        // originalRecord. A carrier "A" being retyped as "B" is removed as "A".
        const QString gsId = FieldText(m_qryTelDxGs->pending() == TRecordModel::Pending::Edit && row == m_qryTelDxGs->pendingRow()
                                           ? m_qryTelDxGs->originalRecord()
                                           : m_qryTelDxGs->record(row),
                                       QStringLiteral("GsID"));
        if (guarded([&] { CarrierRepository(m_dm.db(), m_dm.actor()).remove(gsId); }))
            reopenCarriers();
        break;
    }
    default:
        break;
    }
}

void TFrmTel_FeiLv::deleteCurrentRule()
{
    const int row = CurrentRow(m_DBGridFeiLv);
    if (row < 0)
        return;
    const QSqlRecord &rule = m_qryTelFeiLv->record(row);
    const RuleKey key{FieldText(rule, QStringLiteral("GsId")), FieldText(rule, QStringLiteral("RuleName"))};
    // Read only after guarded succeeds, so it always holds DeleteRule's answer when it is checked.
    RuleDeletion result = RuleDeletion::Deleted;
    if (!guarded([&] { result = DeleteRule(m_dm.db(), key, m_dm.actor()); }))
        return;
    // DeleteRule refuses to delete the default rule, and the refusal is shown as a note rather
    // than as an error.
    if (result == RuleDeletion::DefaultRuleProtected) {
        showNote(this, u("系统缺省规则,不能删除!"));
        return;
    }
    reopenRules();
}

void TFrmTel_FeiLv::BtnSaveClick()
{
    if (!mayChange())
        return;
    // Save acts only on the carriers tab; rules and discounts are saved inside their dialogs.
    if (pgc()->currentIndex() == CarriersPage)
        saveCarrier();
}

void TFrmTel_FeiLv::saveCarrier()
{
    // Commits the open cell editor so that pendingRecord holds what was typed.
    commitCarrierEditor();
    const TRecordModel::Pending pending = m_qryTelDxGs->pending();
    // With nothing pending, no write is made.
    if (pending == TRecordModel::Pending::None)
        return;
    const QSqlRecord row = m_qryTelDxGs->pendingRecord();
    const QString gsId = FieldText(row, QStringLiteral("GsID"));
    const QString gsNm = FieldText(row, QStringLiteral("GsNm"));
    const bool saved = guarded([&] {
        CarrierRepository carriers(m_dm.db(), m_dm.actor());
        if (pending == TRecordModel::Pending::Insert)
            carriers.insert(gsId, gsNm);
        else
            carriers.update(FieldText(m_qryTelDxGs->originalRecord(), QStringLiteral("GsID")), gsId, gsNm);
    }, {{DbRefusal::Duplicate, u("该编号的电信公司已存在,请换一个编号!")}, {DbRefusal::TooLong, u("编号只能是一个字符,名称不能超过32个字!")}});
    if (!saved)
        return;
    // Close the cell editor before the rows are replaced.
    m_DBGridGs->setFocus();
    // Reloads the carriers with the cursor on the saved id, wherever that row now lands in the
    // list.
    reopenCarriers(gsId);
}
