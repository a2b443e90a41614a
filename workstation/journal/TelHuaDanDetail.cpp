/*
 * Is the call record window: it lays out one edit per THuaDanForm field, passes the operator's
 * typing to the form and redraws every control from the form after each action. All decisions
 * about saving, deleting and moving between rows belong to the form. The window only asks before
 * changes are dropped, shows the outcome's message and focuses the field it names. m_showing
 * separates the window's own redraws from the operator's edits, so that showing a row never counts
 * as changing it.
 */
#include "TelHuaDanDetail.h"

#include "CY_Dm.h"
#include "JournalModel.h"
#include "Notes.h"
#include "RightMain.h"
#include "TelFeiLvDetail.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Places one dialog field: its label text, the control's object name and its grid column.
struct FieldLayout
{
    THuaDanForm::Field field;
    const char *label;
    const char *name;
    int column; // 0 left, 1 right
};

// Listed top to bottom within each column: seven fields on the left and six on the right.
const FieldLayout kFields[] = {
    {THuaDanForm::HuaDId, "话单号", "RzDBEdit1", 0},
    {THuaDanForm::FenJHaoM, "分机号", "RzDBEdit10", 0},
    {THuaDanForm::DianHHaoM, "电话号码", "RzDBEdit2", 0},
    {THuaDanForm::TongHLeiXing, "电话类型", "RzDBEdit3", 0},
    {THuaDanForm::TongHDate, "通话日期", "RzDBDateTimeEdit1", 0},
    {THuaDanForm::TongHTime, "通话时间", "RzDBEdit4", 0},
    {THuaDanForm::TongHTimeS, "通话时长", "RzDBEdit5", 0},
    {THuaDanForm::HuaFei, "话费", "RzDBEdit6", 1},
    {THuaDanForm::YouFDHuaFei, "优惠段话费", "RzDBEdit11", 1},
    {THuaDanForm::FuWuFei, "服务费", "RzDBEdit12", 1},
    {THuaDanForm::FuJiaFei, "额外附加费", "RzDBEdit7", 1},
    {THuaDanForm::ZheKou, "折扣(减)", "RzDBEdit8", 1},
    {THuaDanForm::ZongJinE, "总话费", "RzDBEdit9", 1},
};

// The workstation's money green (0xC0DCC0) behind the amounts the operator cannot type.
const quint32 kMoneyGreen = 0xC0DCC0;

} // namespace

TFrmTelHuaDanDetail::TFrmTelHuaDanDetail(TCY_Dm &dm, TJournalModel *journal, int row, const QString &mode, QWidget *parent)
    : TFrmPub_UntPopWin(dm, parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("FrmTelHuaDanDetail"));
    setWindowTitle(u("话单"));
    // Warnings raised while reading the manual-entry stamp are shown as notes over this window.
    m_form = std::make_unique<THuaDanForm>(dm.db(), *journal, ManualContextFor(dm, [this](const QString &w) {
                                               showNote(this, w, QMessageBox::Warning);
                                           }));
    // The form shows the row chosen on the journal screen until FormShow applies the mode.
    m_form->setRow(row);

    QToolButton *add = addToolButton(u("新增"), QStringLiteral("SpeedButton2"), btnDel());
    // The navigation buttons stand apart at the right-hand end of the panel.
    auto *panel = qobject_cast<QHBoxLayout *>(btnDel()->parentWidget()->layout());
    auto *prior = MakePanelButton(u("前项"), QStringLiteral("SpeedButton4"), btnDel()->parentWidget());
    auto *next = MakePanelButton(u("后项"), QStringLiteral("SpeedButton5"), btnDel()->parentWidget());
    panel->addWidget(prior);
    panel->addWidget(next);
    buildPage();
    setMinimumWidth(600);

    connect(add, &QToolButton::clicked, this, &TFrmTelHuaDanDetail::SpeedButton2Click);
    connect(btnDel(), &QToolButton::clicked, this, &TFrmTelHuaDanDetail::btnDelClick);
    connect(BtnSave(), &QToolButton::clicked, this, &TFrmTelHuaDanDetail::BtnSaveClick);
    connect(prior, &QToolButton::clicked, this, &TFrmTelHuaDanDetail::SpeedButton4Click);
    connect(next, &QToolButton::clicked, this, &TFrmTelHuaDanDetail::SpeedButton5Click);
}

TFrmTelHuaDanDetail::~TFrmTelHuaDanDetail() = default;

void TFrmTelHuaDanDetail::buildPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabHuaDan"));
    auto *grid = new QGridLayout(page);
    grid->setHorizontalSpacing(8);
    // Each column keeps its own row counter, and the labels and controls sit in grid columns 2c
    // and 2c+1. HuaDId lands at row 0 in columns 0 and 1, and HuaFei at row 0 in columns 2 and 3.
    int rows[2] = {0, 0};
    const QString readOnlyLook = QStringLiteral("QLineEdit { background: %1; }").arg(colorFromTColor(kMoneyGreen).name());
    for (const FieldLayout &l : kFields) {
        QWidget *control = nullptr;
        // The date gets a date picker and no entry in m_edits, which is why later loops check
        // m_edits for null.
        if (l.field == THuaDanForm::TongHDate) {
            m_RzDBDateTimeEdit1 = new QDateEdit(page);
            m_RzDBDateTimeEdit1->setObjectName(QString::fromLatin1(l.name));
            m_RzDBDateTimeEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            m_RzDBDateTimeEdit1->setCalendarPopup(true);
            // Without this guard, setDate in showFields would reach setText and turn merely
            // browsing a row into a correction.
            connect(m_RzDBDateTimeEdit1, &QDateEdit::dateChanged, this, [this](const QDate &d) {
                if (!m_showing)
                    m_form->setText(THuaDanForm::TongHDate, d.toString(QStringLiteral("yyyy-MM-dd")));
            });
            control = m_RzDBDateTimeEdit1;
        } else {
            auto *edit = new QLineEdit(page);
            edit->setObjectName(QString::fromLatin1(l.name));
            const THuaDanForm::Field f = l.field;
            if (THuaDanForm::editable(f)) {
                // textEdited fires only on the operator's typing, not on setText, so redrawing the
                // fields does not feed back into the form.
                connect(edit, &QLineEdit::textEdited, this, [this, f](const QString &text) { m_form->setText(f, text); });
                if (f == THuaDanForm::TongHTimeS)
                    edit->setAlignment(Qt::AlignRight);
            } else {
                // Click focus only, so Tab skips these computed amounts.
                edit->setReadOnly(true);
                edit->setFocusPolicy(Qt::ClickFocus);
                edit->setAlignment(Qt::AlignRight);
                edit->setStyleSheet(readOnlyLook);
            }
            m_edits[f] = edit;
            control = edit;
        }
        int &r = rows[l.column];
        grid->addWidget(new QLabel(u(l.label), page), r, l.column * 2);
        grid->addWidget(control, r, l.column * 2 + 1);
        ++r;
    }
    auto *note = new QLabel(u("总话费 =话费+优惠段话费+服务费+额外附加费-折扣"), page);
    note->setObjectName(QStringLiteral("LabNote"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    // The note goes under the right column at row 6, spanning its label and edit.
    grid->addWidget(note, rows[1], 2, 1, 2);
    // The left column ends at row 7, so the stretch row 8 pushes every field to the top.
    grid->setRowStretch(std::max(rows[0], rows[1]) + 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    pgc()->addTab(page, u("话单"));
}

void TFrmTelHuaDanDetail::FormShow()
{
    TFrmPub_UntPopWin::FormShow();
    // The base class is set up first, then the form takes the mode, then the controls show the
    // result.
    m_form->FormShow(m_mode);
    showFields();
    m_edits[THuaDanForm::HuaDId]->setFocus();
}

void TFrmTelHuaDanDetail::showFields()
{
    m_showing = true;
    for (int f = 0; f < THuaDanForm::FieldCount; ++f) {
        if (m_edits[f]) {
            m_edits[f]->setText(m_form->text(THuaDanForm::Field(f)));
            // The cursor is set to 0 so a long text shows from its start.
            m_edits[f]->setCursorPosition(0);
        }
    }
    const QDate date = QDate::fromString(m_form->text(THuaDanForm::TongHDate), QStringLiteral("yyyy-MM-dd"));
    // An empty or unreadable date shows today in the picker, while the form's text stays as it
    // was, because m_showing is set.
    m_RzDBDateTimeEdit1->setDate(date.isValid() ? date : QDate::currentDate());
    m_showing = false;
}

bool TFrmTelHuaDanDetail::mayLeaveRow()
{
    // Returns false only when the operator chooses to keep unsaved changes, and the caller then
    // stays where it is.
    if (!m_form->modified())
        return true;
    if (!ConfirmDropChanges(this))
        return false;
    m_form->discard();
    showFields();
    return true;
}

void TFrmTelHuaDanDetail::answer(const THuaDanForm::Outcome &outcome)
{
    // Redrawn even without a message, because a save or deletion may have moved the form to
    // another row or state.
    showFields();
    if (outcome.message.isEmpty())
        return;
    showNote(this, outcome.message, outcome.kind == THuaDanForm::Outcome::Failed ? QMessageBox::Warning : QMessageBox::Information);
    // The date has no line edit, so its picker takes the focus instead.
    if (outcome.field == THuaDanForm::TongHDate)
        m_RzDBDateTimeEdit1->setFocus();
    else if (outcome.field != THuaDanForm::FieldCount && m_edits[outcome.field])
        m_edits[outcome.field]->setFocus();
}

void TFrmTelHuaDanDetail::NewHuaDan()
{
    // Asks nothing itself; SpeedButton2Click asks about unsaved changes first.
    m_form->NewHuaDan();
    showFields();
    m_edits[THuaDanForm::HuaDId]->setFocus();
}

void TFrmTelHuaDanDetail::SpeedButton2Click()
{
    if (mayLeaveRow())
        NewHuaDan();
}

void TFrmTelHuaDanDetail::btnDelClick()
{
    answer(m_form->remove());
}

void TFrmTelHuaDanDetail::BtnSaveClick()
{
    answer(m_form->save());
}

void TFrmTelHuaDanDetail::SpeedButton4Click()
{
    // At the first row of the list nothing happens and no drop-changes question is asked. A new
    // call passes this check whatever its row.
    if (m_form->state() != THuaDanForm::State::Insert && m_form->row() <= 0)
        return;
    if (mayLeaveRow()) {
        m_form->prior();
        showFields();
    }
}

void TFrmTelHuaDanDetail::SpeedButton5Click()
{
    if (mayLeaveRow()) {
        m_form->next();
        showFields();
    }
}

void TFrmTelHuaDanDetail::done(int result)
{
    // Every closing that goes through done asks about unsaved changes first, and declining keeps
    // the dialog open.
    if (!mayLeaveRow())
        return;
    TFrmPub_UntPopWin::done(result);
}
