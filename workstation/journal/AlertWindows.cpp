/*
 * Builds two alert screens over the database: a rules page that turns a kind, a value, hours and a
 * bar flag into a new alert rule or removes the selected one, and a window that lists raised
 * alerts and lets the operator acknowledge one. Each screen keeps the list it last read (m_rules,
 * m_alerts) in the same order as its grid rows, so the grid's current row indexes that list. After
 * every add, remove or acknowledge, reload reads the list again and rebuilds the grid through
 * textTable. A database error is shown and leaves the list and grid empty.
 */
#include "AlertWindows.h"

#include "CY_Dm.h"
#include "DataGrid.h"
#include "Notes.h"
#include "ReportWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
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

// The kind list's item data is each kind's code, which addClick turns back into a kind, so a kind
// left out of this table cannot be chosen.
const struct
{
    AlertKind kind;
    const char *caption;
} kKindCaptions[] = {
    {AlertKind::AmountOver, "话费超过(元)"},
    {AlertKind::LongerThan, "通话超过(分钟)"},
    {AlertKind::Prefix, "号码前缀(逗号分隔)"},
    {AlertKind::Vacant, "空房拨打"},
    {AlertKind::Burst, "频繁拨打(次/分钟)"},
};

// Whole-row selection means currentIndex().row() in the click handlers names a row of the last
// read list.
TDataGrid *makeGrid(QWidget *parent, TReportTableModel *model)
{
    auto *grid = new TDataGrid(parent);
    grid->setModel(model);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    return grid;
}

// Each column's key is its index as text, and its width is 80 where widths is short: titles {A, B}
// with widths {60} give widths 60 and 80. Every cell is plain text, and each row gets an unmarked
// flag so that rows and marked stay the same length.
ReportTable textTable(const QStringList &titles, const QList<int> &widths, const QList<QStringList> &rows)
{
    ReportTable table;
    for (int i = 0; i < titles.size(); ++i)
        table.columns.append({QString::number(i), titles[i], widths.value(i, 80), -1});
    for (const QStringList &r : rows) {
        QList<QVariant> row;
        for (const QString &t : r)
            row << t;
        table.rows.append(row);
        table.marked.append(false);
    }
    return table;
}

} // namespace

TAlertRulesPage::TAlertRulesPage(TCY_Dm &dm, QWidget *parent)
    : QWidget(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("TabAlertRules"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cmbAlertKind"));
    for (const auto &k : kKindCaptions)
        m_kind->addItem(u(k.caption), AlertKindCode(k.kind));
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("edtAlertValue"));
    m_hours = new QLineEdit(this);
    m_hours->setObjectName(QStringLiteral("edtAlertHours"));
    m_hours->setPlaceholderText(QStringLiteral("22:00-06:00"));
    m_bar = new QCheckBox(u("同时关闭房间长途"), this);
    m_bar->setObjectName(QStringLiteral("chkBarLongDistance"));
    auto *add = MakePanelButton(u("新增"), QStringLiteral("btnAddAlertRule"), this);
    auto *remove = MakePanelButton(u("删除"), QStringLiteral("btnRemoveAlertRule"), this);
    m_model = new TReportTableModel(this);
    m_grid = makeGrid(this, m_model);
    m_grid->setObjectName(QStringLiteral("AlertRuleGrid"));

    auto *fields = new QHBoxLayout;
    fields->addWidget(new QLabel(u("类别"), this));
    fields->addWidget(m_kind);
    fields->addWidget(new QLabel(u("数值"), this));
    fields->addWidget(m_value);
    fields->addWidget(new QLabel(u("时段"), this));
    fields->addWidget(m_hours);
    fields->addWidget(m_bar);
    fields->addWidget(add);
    fields->addWidget(remove);
    fields->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addLayout(fields);
    layout->addWidget(m_grid, 1);
    connect(add, &QToolButton::clicked, this, &TAlertRulesPage::addClick);
    connect(remove, &QToolButton::clicked, this, &TAlertRulesPage::removeClick);
    // Fills the grid as soon as the page is built.
    reload();
}

void TAlertRulesPage::reload()
{
    try {
        m_rules = ReadAlertRules(m_dm.db());
    } catch (const DbError &e) {
        m_rules.clear();
        showDbError(this, e);
    }
    QList<QStringList> rows;
    for (const AlertRule &r : std::as_const(m_rules))
        rows << QStringList{QString::number(r.id), r.describe()};
    m_model->setTable(textTable({u("序号"), u("警报规则")}, {60, 400}, rows));
}

void TAlertRulesPage::addClick()
{
    // A code that matches no kind gives an empty optional, and the click then does nothing.
    const auto kind = AlertKindFromCode(m_kind->currentData().toString());
    if (!kind)
        return;
    try {
        // A refusal of the texts is warned about and focus goes back to the value; the fields are
        // kept so the entry can be corrected.
        AddAlertRule(m_dm.db(), AlertRuleFromTexts(*kind, m_value->text(), m_hours->text(), m_bar->isChecked()));
    } catch (const AlertRuleRefused &r) {
        showNote(this, r.message(), QMessageBox::Warning);
        m_value->setFocus();
        return;
    } catch (const DbError &e) {
        showDbError(this, e);
        return;
    }
    // The fields are cleared only after the rule was written.
    m_value->clear();
    m_hours->clear();
    m_bar->setChecked(false);
    reload();
}

void TAlertRulesPage::removeClick()
{
    const int row = m_grid->currentIndex().row();
    // Row -1 (no current row) or a row past the list does nothing.
    if (row < 0 || row >= m_rules.size())
        return;
    try {
        RemoveAlertRule(m_dm.db(), m_rules.at(row).id);
    } catch (const DbError &e) {
        showDbError(this, e);
    }
    // Reloads after a failure as well, so the grid shows what the database holds.
    reload();
}

TFrmAlerts::TFrmAlerts(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntRightMain(dm, parent)
{
    setObjectName(QStringLiteral("FrmAlerts"));
    setWindowTitle(u("话费警报"));
    // The window only reads and acknowledges, so the base's add, delete and save buttons are
    // hidden.
    btnAdd()->hide();
    btnDel()->hide();
    BtnSave()->hide();
    m_ack = addToolButton(u("确认"), QStringLiteral("btnAckAlert"), BtnExit());
    m_openOnly = new QCheckBox(u("只显示未确认的警报"), Panel1());
    m_openOnly->setObjectName(QStringLiteral("chkOpenOnly"));
    // Starts on open alerts only; toggling the box reloads (see the connect below).
    m_openOnly->setChecked(true);
    qobject_cast<QHBoxLayout *>(Panel1()->layout())->addWidget(m_openOnly);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new TReportTableModel(this);
    m_grid = makeGrid(page, m_model);
    m_grid->setObjectName(QStringLiteral("AlertGrid"));
    layout->addWidget(m_grid);
    pgc()->addTab(page, u("话费警报"));
    connect(m_ack, &QToolButton::clicked, this, &TFrmAlerts::acknowledgeClick);
    connect(m_openOnly, &QCheckBox::toggled, this, &TFrmAlerts::reload);
}

void TFrmAlerts::FormShow()
{
    TFrmPub_UntRightMain::FormShow();
    // Reads again on each showing, so alerts raised since the last showing appear.
    reload();
}

void TFrmAlerts::reload()
{
    try {
        m_alerts = ReadAlerts(m_dm.db(), m_openOnly->isChecked());
    } catch (const DbError &e) {
        m_alerts.clear();
        showDbError(this, e);
    }
    QList<QStringList> rows;
    for (const AlertRow &a : std::as_const(m_alerts)) {
        rows << QStringList{a.raisedAt,
                            a.extension,
                            a.number,
                            a.callStart,
                            QString::number(a.amount, 'f', 2),
                            a.ruleText,
                            a.barred ? u("已关闭长途") : QString(),
                            a.open ? u("未确认") : u("已确认 ") + a.ackedBy};
    }
    m_model->setTable(textTable({u("时间"), u("分机"), u("电话号码"), u("通话时间"), u("话费"), u("警报规则"), u("处理"), u("状态")},
                                {130, 60, 110, 130, 60, 200, 80, 110}, rows));
}

void TFrmAlerts::acknowledgeClick()
{
    const int row = m_grid->currentIndex().row();
    // Refuses when there is no row, when the row is past the list, or when the alert is already
    // acknowledged.
    if (row < 0 || row >= m_alerts.size() || !m_alerts.at(row).open) {
        showNote(this, u("请选择一条未确认的警报!"));
        return;
    }
    try {
        // The acknowledgement is recorded under the operator's name.
        AcknowledgeAlert(m_dm.db(), m_alerts.at(row).id, m_dm.operatorName());
    } catch (const DbError &e) {
        showDbError(this, e);
    }
    reload();
}

QString OpenAlertsNote(const QSqlDatabase &db)
{
    // Reads the open alerts only to count them; a DbError is not caught here and reaches the
    // caller.
    const qsizetype open = ReadAlerts(db, true).size();
    // No open alerts gives an empty string, so the caller can skip the note.
    if (open == 0)
        return {};
    return u("有 %1 条话费警报尚未确认,请在\"查询报表\"的\"话费警报\"中查看。").arg(open);
}
