/*
 * Builds and runs the discount dialog: one tab with a weekday list, a date, a carrier list and
 * four time windows, each with a start, an end and a rate. The row on show is tracked by m_mode
 * and m_id. startNewRow sets Insert and id -1; loadRow sets Edit and the id from ZkFeiLvID.
 * m_loaded holds a string snapshot, so hasUnsavedChanges sees only edits since the last load or
 * save. Unlike the rule dialog it can add and delete rows, and it stays open after Save, switching
 * to Edit on the saved id. Prior, Next and Delete reload from the list's discount grid; Add starts
 * a blank row.
 */
#include "TelZkFeiLvDetail.h"

#include "CY_Dm.h"
#include "DataGrid.h"
#include "Notes.h"
#include "RecordModel.h"
#include "TariffTables.h"
#include "TariffWidgets.h"
#include "Tel_FeiLv.h"
#include "db/DbError.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An editable list: the operator may also clear it.
QComboBox *clearableList(const QString &name, QWidget *parent)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(name);
    // Editable so the operator can erase the text. NoInsert keeps typed text out of the entries,
    // so currentText may hold text that matches no entry.
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setMinimumWidth(120);
    return list;
}

} // namespace

TFrmTelZkFeiLvDetail::TFrmTelZkFeiLvDetail(TCY_Dm &dm, TFrmTel_FeiLv *list, DialogMode mode, QWidget *parent)
    : TFrmPub_UntPopWin(dm, parent)
    , m_list(list)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("FrmTelZkFeiLvDetail"));
    setWindowTitle(u("折扣"));
    m_btnAdd = addToolButton(u("新增"), QStringLiteral("btnAdd"), btnDel());
    m_btnPrior = addToolButton(u("前项"), QStringLiteral("btnPrior"));
    m_btnNext = addToolButton(u("后项"), QStringLiteral("btnNext"));
    buildPage();

    connect(m_btnAdd, &QToolButton::clicked, this, &TFrmTelZkFeiLvDetail::btnAddClick);
    connect(btnDel(), &QToolButton::clicked, this, &TFrmTelZkFeiLvDetail::btnDelClick);
    connect(BtnSave(), &QToolButton::clicked, this, &TFrmTelZkFeiLvDetail::BtnSaveClick);
    connect(m_btnPrior, &QToolButton::clicked, this, &TFrmTelZkFeiLvDetail::btnPriorClick);
    connect(m_btnNext, &QToolButton::clicked, this, &TFrmTelZkFeiLvDetail::btnNextClick);

    // A carrier read failure is shown, and the dialog still opens with an empty carrier list.
    try {
        m_CmbGsNm->addItems(CarrierRepository(m_dm.db()).names());
    } catch (const DbError &e) {
        showDbError(this, e);
    }
    if (m_mode == DialogMode::Insert)
        startNewRow();
    else
        loadCurrentOrNew();
}

void TFrmTelZkFeiLvDetail::buildPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabZk"));
    auto *grid = new QGridLayout(page);
    grid->setHorizontalSpacing(8);
    m_CmbZkWeek = clearableList(QStringLiteral("CmbZkWeek"), page);
    m_CmbZkWeek->addItems(WeekdayEntries());
    m_EdtZkDate = new TDateField(page);
    m_EdtZkDate->setObjectName(QStringLiteral("EdtZkDate"));
    m_CmbGsNm = clearableList(QStringLiteral("CmbGsNm"), page);
    grid->addWidget(new QLabel(u("折扣星期"), page), 0, 0);
    grid->addWidget(m_CmbZkWeek, 0, 1);
    grid->addWidget(new QLabel(u("折扣日期"), page), 0, 2);
    grid->addWidget(m_EdtZkDate, 0, 3);
    grid->addWidget(new QLabel(u("电信公司"), page), 0, 4);
    grid->addWidget(m_CmbGsNm, 0, 5);

    const char *const numbers[] = {"一", "二", "三", "四"};
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        m_EdtBegTime[i] = new QLineEdit(page);
        m_EdtBegTime[i]->setObjectName(QStringLiteral("EdtBegTime") + n);
        m_EdtBegTime[i]->setMaxLength(8);
        m_EdtEndTime[i] = new QLineEdit(page);
        m_EdtEndTime[i]->setObjectName(QStringLiteral("EdtEndTime") + n);
        m_EdtEndTime[i]->setMaxLength(8);
        m_EdtZkl[i] = new QLineEdit(page);
        m_EdtZkl[i]->setObjectName(QStringLiteral("EdtZkl") + n);
        m_EdtZkl[i]->setAlignment(Qt::AlignRight);
        // Rates take up to two decimals with a dot as the separator, whatever the system locale.
        auto *v = new QDoubleValidator(0, 9999999999999.0, 2, m_EdtZkl[i]);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        m_EdtZkl[i]->setValidator(v);
        grid->addWidget(new QLabel(u("起始时段") + u(numbers[i]), page), i + 1, 0);
        grid->addWidget(m_EdtBegTime[i], i + 1, 1);
        grid->addWidget(new QLabel(u("结束时段") + u(numbers[i]), page), i + 1, 2);
        grid->addWidget(m_EdtEndTime[i], i + 1, 3);
        grid->addWidget(new QLabel(u("折扣率") + u(numbers[i]), page), i + 1, 4);
        grid->addWidget(m_EdtZkl[i], i + 1, 5);
    }
    // The stretch on the row after the four windows takes up the extra height.
    grid->setRowStretch(5, 1);
    pgc()->addTab(page, u("折扣"));
}

void TFrmTelZkFeiLvDetail::FormShow()
{
    TFrmPub_UntPopWin::FormShow();
    m_CmbZkWeek->setFocus();
}

DiscountForm TFrmTelZkFeiLvDetail::form() const
{
    DiscountForm f;
    f.carrierEntry = m_CmbGsNm->currentText();
    f.weekdayEntry = m_CmbZkWeek->currentText();
    // A field with no date gives empty text, so a dateless row snapshots as empty.
    f.zkDate = m_EdtZkDate->dateText();
    for (int i = 0; i < 4; ++i) {
        f.begTime[i] = m_EdtBegTime[i]->text();
        f.endTime[i] = m_EdtEndTime[i]->text();
        f.zkl[i] = m_EdtZkl[i]->text();
    }
    return f;
}

QStringList TFrmTelZkFeiLvDetail::snapshot() const
{
    const DiscountForm f = form();
    // The order is fixed, so two snapshots compare field by field.
    QStringList s{f.carrierEntry, f.weekdayEntry, f.zkDate};
    for (int i = 0; i < 4; ++i)
        s << f.begTime[i] << f.endTime[i] << f.zkl[i];
    return s;
}

void TFrmTelZkFeiLvDetail::startNewRow()
{
    m_mode = DialogMode::Insert;
    // -1 marks a row that was never written. Delete and Save branch on m_mode, not on this value.
    m_id = -1;
    m_CmbGsNm->setCurrentIndex(m_CmbGsNm->count() > 0 ? 0 : -1);
    m_CmbZkWeek->setCurrentIndex(0);
    m_EdtZkDate->clearDate();
    for (int i = 0; i < 4; ++i) {
        m_EdtBegTime[i]->clear();
        m_EdtEndTime[i]->clear();
        m_EdtZkl[i]->clear();
    }
    // The blank fields become the baseline, so a new row reports no changes until something is
    // typed.
    m_loaded = snapshot();
}

void TFrmTelZkFeiLvDetail::loadCurrentOrNew()
{
    // An empty grid, or one without a cursor, gives a blank new row rather than a read of row -1.
    if (CurrentRow(m_list->discountsGrid()) < 0)
        startNewRow();
    else
        loadRow();
}

void TFrmTelZkFeiLvDetail::loadRow()
{
    m_mode = DialogMode::Edit;
    // Callers set a current row first: loadCurrentOrNew after its check, and Prior and Next after
    // moving the cursor.
    const QSqlRecord row = m_list->discountsModel()->record(CurrentRow(m_list->discountsGrid()));
    m_id = row.value(QStringLiteral("ZkFeiLvID")).toLongLong();
    const struct
    {
        QComboBox *list;
        const char *column;
    } lists[] = {{m_CmbGsNm, "GsId"}, {m_CmbZkWeek, "ZkWeek"}};
    for (const auto &l : lists) {
        // A value the list has no entry for shows as an empty list, so that saving keeps it.
        const std::optional<int> at = EntryIndexFor(FieldText(row, QString::fromLatin1(l.column)));
        l.list->setCurrentIndex(at && *at >= 0 && *at < l.list->count() ? *at : -1);
    }
    // A stored date not in the yyyy-mm-dd form shows as no date.
    m_EdtZkDate->setDateText(FieldText(row, QStringLiteral("ZkDate")));
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        m_EdtBegTime[i]->setText(FieldText(row, QStringLiteral("BegTime") + n));
        m_EdtEndTime[i]->setText(FieldText(row, QStringLiteral("EndTime") + n));
        // Times take the raw field text, while rates take the display text.
        m_EdtZkl[i]->setText(FieldDisplayText(row, QStringLiteral("Zkl") + n));
    }
    m_loaded = snapshot();
}

bool TFrmTelZkFeiLvDetail::hasUnsavedChanges()
{
    return snapshot() != m_loaded;
}

void TFrmTelZkFeiLvDetail::btnAddClick()
{
    // Asks before dropping edits; a refusal keeps the current row on show.
    if (!mayDropChanges())
        return;
    startNewRow();
}

void TFrmTelZkFeiLvDetail::btnDelClick()
{
    if (m_mode == DialogMode::Insert) {
        // The new row was never written: deleting it drops it.
        loadCurrentOrNew();
        return;
    }
    try {
        // The row is removed by its id, not by the grid position.
        DiscountRepository(m_dm.db(), m_dm.actor()).remove(m_id);
    } catch (const DbError &e) {
        showDbError(this, e);
        return;
    }
    m_list->reopenDiscounts();
    // After the list reopens, the dialog shows the row the grid now points at, or a blank new row
    // when there is none.
    loadCurrentOrNew();
}

void TFrmTelZkFeiLvDetail::BtnSaveClick()
{
    DiscountForm f = form();
    // The form is checked whole. When no row is built, the message is shown and nothing is
    // written.
    const DiscountSave save = BuildDiscountRow(f);
    if (!save.row) {
        showNote(this, save.message);
        return;
    }
    qint64 id = m_id;
    try {
        DiscountRepository discounts(m_dm.db(), m_dm.actor());
        if (m_mode == DialogMode::Insert)
            id = discounts.insert(*save.row);
        else
            discounts.update(m_id, *save.row);
    } catch (const DbError &e) {
        showDbError(this, e);
        return;
    }
    // Rates left empty show "0" after a successful save. The snapshot is taken after this, so
    // these zeros count as the saved state and not as edits.
    for (QLineEdit *rate : m_EdtZkl) {
        if (rate->text().trimmed().isEmpty())
            rate->setText(QStringLiteral("0"));
    }
    // The list reopens positioned on id: the new id from insert, or the unchanged one on update.
    m_list->reopenDiscounts(id);
    // The dialog now edits the row it just wrote, so a second Save updates that row instead of
    // inserting again.
    m_mode = DialogMode::Edit;
    m_id = id;
    m_loaded = snapshot();
}

void TFrmTelZkFeiLvDetail::btnPriorClick()
{
    const int row = m_mode == DialogMode::Insert ? m_list->discountsModel()->rowCount() : CurrentRow(m_list->discountsGrid());
    // A new row counts as after the last one, so Prior from Insert goes to the last row. Row 0 or
    // an empty list does nothing, with no note.
    if (row <= 0 || !mayDropChanges())
        return;
    SetCurrentRow(m_list->discountsGrid(), row - 1);
    loadRow();
}

void TFrmTelZkFeiLvDetail::btnNextClick()
{
    const int rows = m_list->discountsModel()->rowCount();
    // Nothing follows a new row, so Next does nothing in Insert mode.
    if (m_mode == DialogMode::Insert)
        return;
    const int row = CurrentRow(m_list->discountsGrid());
    // On the last row nothing happens, without a note, and edits are confirmed only once a move is
    // possible.
    if (row + 1 >= rows || !mayDropChanges())
        return;
    SetCurrentRow(m_list->discountsGrid(), row + 1);
    loadRow();
}
