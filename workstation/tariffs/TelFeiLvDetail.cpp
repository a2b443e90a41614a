/*
 * Builds and runs the tariff rule dialog. The constructor lays out one tab with the rule fields
 * beside a code box, fills the carrier list from the database, then loads either the list's
 * current row or the new-rule defaults. Each load ends by storing a string snapshot of the fields
 * in m_loaded, and changed() compares a fresh snapshot with it, so hasUnsavedChanges and the Prior
 * and Next moves (through mayDropChanges) see only edits made since the last load or save. Save
 * converts form() into a TariffRule with BuildRuleRow, inserts it or updates the row keyed by the
 * grid row's carrier id and rule name, reopens the list on the saved key and closes. Prior and
 * Next move the list's grid cursor and reload from it.
 */
#include "TelFeiLvDetail.h"

#include "CY_Dm.h"
#include "DataGrid.h"
#include "Notes.h"
#include "RecordModel.h"
#include "TariffTables.h"
#include "TariffWidgets.h"
#include "Tel_FeiLv.h"
#include "db/DbError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Decodes the UTF-8 literals used for every label, note and tab title on the page.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QLabel *redNote(const QString &text, QWidget *parent)
{
    // The label gets a parent, so the page owns it and deletes it.
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

} // namespace

QString DialogModeText(DialogMode mode)
{
    // Every mode other than Insert gives "Edit"; with two enumerators, that is only Edit.
    return mode == DialogMode::Insert ? QStringLiteral("Insert") : QStringLiteral("Edit");
}

// A number edit: seconds take whole numbers, amounts up to two decimals.
static QLineEdit *numberEdit(const QString &name, bool amount, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(80);
    if (amount) {
        // The upper bound allows thirteen integer digits. The C locale and standard notation make
        // the edit accept "12.50" with a dot and refuse exponent forms such as "1e3", whatever the
        // system locale uses as its separator.
        auto *v = new QDoubleValidator(0, 9999999999999.0, 2, edit);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        edit->setValidator(v);
    } else {
        // Seconds take any non-negative int, so a minus sign or a decimal point is refused while
        // typing.
        edit->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), edit));
    }
    return edit;
}

TFrmTelFeiLvDetail::TFrmTelFeiLvDetail(TCY_Dm &dm, TFrmTel_FeiLv *list, DialogMode mode, QWidget *parent)
    : TFrmPub_UntPopWin(dm, parent)
    , m_list(list)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("FrmTelFeiLvDetail"));
    setWindowTitle(u("费率"));
    // The rule dialog deletes nothing; only Prior and Next are added to the toolbar.
    btnDel()->hide();
    m_btnPrior = addToolButton(u("前项"), QStringLiteral("btnPrior"));
    m_btnNext = addToolButton(u("后项"), QStringLiteral("btnNext"));
    buildPage();

    connect(BtnSave(), &QToolButton::clicked, this, &TFrmTelFeiLvDetail::BtnSaveClick);
    connect(m_btnPrior, &QToolButton::clicked, this, &TFrmTelFeiLvDetail::btnPriorClick);
    connect(m_btnNext, &QToolButton::clicked, this, &TFrmTelFeiLvDetail::btnNextClick);
    connect(m_EdtisYouF, &QCheckBox::toggled, this, &TFrmTelFeiLvDetail::EdtisYouFClick);
    // The code box asks MemoTelCodeEnter before every Enter, so prefix matching can block a new
    // line before it is typed.
    m_MemoTelCode->setEnterCheck([this] { return MemoTelCodeEnter(); });

    // Opening: the carrier list, then the row.
    try {
        // A failure to read the carriers is shown but does not stop the dialog. It opens with an
        // empty carrier list, and the loads then set its index to -1.
        m_CmbGsNm->addItems(CarrierRepository(m_dm.db()).names());
    } catch (const DbError &e) {
        showDbError(this, e);
    }
    // Edit mode still falls back to a new rule inside loadRow when the grid has no current row.
    if (m_mode == DialogMode::Insert)
        loadNewRule();
    else
        loadRow();
}

void TFrmTelFeiLvDetail::buildPage()
{
    // The page starts without a parent; addTab at the end of this method hands it to the tab
    // widget.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabFeiLv"));

    // Left: the rule's fields; right: the code box and its notes.
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    m_EdtRuleName = new QLineEdit(page);
    m_EdtRuleName->setObjectName(QStringLiteral("EdtRuleName"));
    m_EdtRuleName->setMaxLength(32);
    m_EdtTelTouC = new QLineEdit(page);
    m_EdtTelTouC->setObjectName(QStringLiteral("EdtTelTouC"));
    // The prefix length is display only. loadRow fills it from TelTouC and loadNewRule sets it to
    // 0, but form() never reads it, so it plays no part in saving or in the change snapshot.
    m_EdtTelTouC->setReadOnly(true);
    m_EdtTelTouC->setFocusPolicy(Qt::ClickFocus);
    m_EdtTelTouC->setMaximumWidth(60);
    m_CmbGsNm = new QComboBox(page);
    m_CmbGsNm->setObjectName(QStringLiteral("CmbGsNm"));
    m_CmbTelManner = new QComboBox(page);
    m_CmbTelManner->setObjectName(QStringLiteral("CmbTelManner"));
    m_CmbTelManner->addItems(MatchingEntries());
    fields->addWidget(new QLabel(u("规则名"), page), 0, 0);
    fields->addWidget(m_EdtRuleName, 0, 1);
    fields->addWidget(new QLabel(u("字头长"), page), 0, 2);
    fields->addWidget(m_EdtTelTouC, 0, 3);
    fields->addWidget(new QLabel(u("电信公司"), page), 1, 0);
    fields->addWidget(m_CmbGsNm, 1, 1);
    fields->addWidget(new QLabel(u("号码匹配方式"), page), 1, 2);
    fields->addWidget(m_CmbTelManner, 1, 3);

    // Builds one charging row: seconds and amount for the first period, then seconds and amount
    // for each later period. When labels is given, every label the row creates is collected there,
    // so the off-peak labels can be greyed out together with their edits.
    const auto periodRow = [page](QLineEdit *times1, QLineEdit *feil1, QLineEdit *times2, QLineEdit *feil2, QList<QWidget *> *labels) {
        auto *row = new QHBoxLayout;
        const auto label = [&](const char *text) {
            auto *l = new QLabel(u(text), page);
            if (labels)
                labels->append(l);
            return l;
        };
        row->addWidget(label("前"));
        row->addWidget(times1);
        row->addWidget(label("秒"));
        row->addWidget(feil1);
        row->addWidget(label("元"));
        row->addSpacing(16);
        row->addWidget(label("后每"));
        row->addWidget(times2);
        row->addWidget(label("秒"));
        row->addWidget(feil2);
        row->addWidget(label("元"));
        row->addStretch(1);
        return row;
    };

    auto *normal = new QGroupBox(u("普通时段计费方法"), page);
    normal->setObjectName(QStringLiteral("GrpPuTong"));
    m_EdtTimes1 = numberEdit(QStringLiteral("EdtTimes1"), false, normal);
    m_EdtFeil1 = numberEdit(QStringLiteral("EdtFeil1"), true, normal);
    m_EdtTimes2 = numberEdit(QStringLiteral("EdtTimes2"), false, normal);
    m_EdtFeil2 = numberEdit(QStringLiteral("EdtFeil2"), true, normal);
    auto *normalLayout = new QVBoxLayout(normal);
    normalLayout->addLayout(periodRow(m_EdtTimes1, m_EdtFeil1, m_EdtTimes2, m_EdtFeil2, nullptr));

    auto *offPeak = new QGroupBox(u("优惠时段计费方法"), page);
    offPeak->setObjectName(QStringLiteral("GrpYouHui"));
    m_EdtisYouF = new QCheckBox(u("优惠时段为"), offPeak);
    m_EdtisYouF->setObjectName(QStringLiteral("EdtisYouF"));
    m_EdtYouFBegTime = new QLineEdit(offPeak);
    m_EdtYouFBegTime->setObjectName(QStringLiteral("EdtYouFBegTime"));
    m_EdtYouFBegTime->setMaxLength(8);
    m_EdtYouFBegTime->setMaximumWidth(80);
    m_CmbYouFType = new QComboBox(offPeak);
    m_CmbYouFType->setObjectName(QStringLiteral("CmbYouFType"));
    m_CmbYouFType->addItems(DayEntries());
    m_EdtYouFEndTime = new QLineEdit(offPeak);
    m_EdtYouFEndTime->setObjectName(QStringLiteral("EdtYouFEndTime"));
    m_EdtYouFEndTime->setMaxLength(8);
    m_EdtYouFEndTime->setMaximumWidth(80);
    auto *to = new QLabel(u("至"), offPeak);
    auto *window = new QHBoxLayout;
    window->addWidget(m_EdtisYouF);
    window->addWidget(m_EdtYouFBegTime);
    window->addWidget(to);
    window->addWidget(m_CmbYouFType);
    window->addWidget(m_EdtYouFEndTime);
    window->addStretch(1);
    m_EdtTimes3 = numberEdit(QStringLiteral("EdtTimes3"), false, offPeak);
    m_EdtFeil3 = numberEdit(QStringLiteral("EdtFeil3"), true, offPeak);
    m_EdtTimes4 = numberEdit(QStringLiteral("EdtTimes4"), false, offPeak);
    m_EdtFeil4 = numberEdit(QStringLiteral("EdtFeil4"), true, offPeak);
    auto *offPeakLayout = new QVBoxLayout(offPeak);
    offPeakLayout->addLayout(window);
    QList<QWidget *> offPeakLabels;
    offPeakLayout->addLayout(periodRow(m_EdtTimes3, m_EdtFeil3, m_EdtTimes4, m_EdtFeil4, &offPeakLabels));
    // These are the controls EdtisYouFClick enables or disables. The checkbox itself is not in the
    // list, so it stays usable to switch the window back on.
    m_offPeakControls = {m_EdtYouFBegTime, to, m_CmbYouFType, m_EdtYouFEndTime, m_EdtTimes3, m_EdtFeil3, m_EdtTimes4, m_EdtFeil4};
    m_offPeakControls += offPeakLabels;

    m_EdtFuWuFeil = numberEdit(QStringLiteral("EdtFuWuFeil"), true, page);
    m_EdtFuWuFeiZuiD = numberEdit(QStringLiteral("EdtFuWuFeiZuiD"), true, page);
    auto *service = new QHBoxLayout;
    service->addWidget(new QLabel(u("服务费率"), page));
    service->addWidget(m_EdtFuWuFeil);
    service->addWidget(new QLabel(u("%(0%表示免收).最低"), page));
    service->addWidget(m_EdtFuWuFeiZuiD);
    service->addWidget(new QLabel(u("元/次,不足补足!"), page));
    service->addStretch(1);
    m_EdtFuJiaFei = numberEdit(QStringLiteral("EdtFuJiaFei"), true, page);
    auto *surcharge = new QHBoxLayout;
    surcharge->addWidget(new QLabel(u("额外加收"), page));
    surcharge->addWidget(m_EdtFuJiaFei);
    surcharge->addWidget(new QLabel(u("元/次的附加费"), page));
    surcharge->addStretch(1);

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(normal);
    left->addWidget(offPeak);
    left->addLayout(service);
    left->addLayout(surcharge);
    left->addWidget(redNote(u("注:1分钟换算成60秒,不足1个计时段的余时部分按1个计时段计算."), page));
    left->addWidget(redNote(u("    如:\"每3分种0.5元\"应设为\"前180秒0.5元,后每180秒0.5元\""), page));
    for (const char *line : {"计费方法:首先按时段计算出话费金额,然后收取服务费用,", "再加上本次通话的计次附加费,最后计算总折扣.",
                             "注意在一次通话时,如因启用了优惠时段计费而跨段的话,", "则本次通话会分二条记录分别计费.",
                             "其中服务费和计次附加费均只加收在第一条记录上!"})
        left->addWidget(redNote(u(line), page));
    left->addStretch(1);

    m_MemoTelCode = new TCodeBox(page);
    m_MemoTelCode->setMinimumWidth(130);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(u("号码/前缀"), page));
    right->addWidget(m_MemoTelCode, 1);
    for (const char *line : {"注:", "1.每个号码/前缀(字头)请列一新行!", "2.请勿输入空行或错误字符!", "3.若为前缀匹配方式,",
                             "  则一条规则中的所有字头必须相同长度!", "4.不等长的请分开设置为二条或更多条规则!"})
        right->addWidget(redNote(u(line), page));

    auto *layout = new QHBoxLayout(page);
    // The 3:1 stretch factors give the fields three quarters of the page width and the code box
    // one quarter.
    layout->addLayout(left, 3);
    layout->addLayout(right, 1);
    pgc()->addTab(page, u("费率"));
}

void TFrmTelFeiLvDetail::FormShow()
{
    TFrmPub_UntPopWin::FormShow();
    // Focus is set after the base class has shown the form.
    m_EdtRuleName->setFocus();
}

RuleForm TFrmTelFeiLvDetail::form() const
{
    RuleForm f;
    f.carrierEntry = m_CmbGsNm->currentText();
    f.ruleName = m_EdtRuleName->text();
    f.matchingEntry = m_CmbTelManner->currentText();
    f.offPeak = m_EdtisYouF->isChecked();
    f.youFBegTime = m_EdtYouFBegTime->text();
    f.dayEntry = m_CmbYouFType->currentText();
    f.youFEndTime = m_EdtYouFEndTime->text();
    f.times1 = m_EdtTimes1->text();
    f.feil1 = m_EdtFeil1->text();
    f.times2 = m_EdtTimes2->text();
    f.feil2 = m_EdtFeil2->text();
    f.times3 = m_EdtTimes3->text();
    f.feil3 = m_EdtFeil3->text();
    f.times4 = m_EdtTimes4->text();
    f.feil4 = m_EdtFeil4->text();
    f.fuWuFeil = m_EdtFuWuFeil->text();
    f.fuWuFeiZuiD = m_EdtFuWuFeiZuiD->text();
    f.fuJiaFei = m_EdtFuJiaFei->text();
    f.codeBox = m_MemoTelCode->toPlainText();
    // The caret line goes into RuleForm for the save checks but not into snapshot(), so moving the
    // caret alone is never a change.
    f.caretLine = m_MemoTelCode->caretLine();
    return f;
}

QStringList TFrmTelFeiLvDetail::snapshot() const
{
    const RuleForm f = form();
    // Both sides of changed() come from this function, so the fixed field order lines them up
    // position by position. The checkbox becomes "y" or "n", the same letters loadRow reads from
    // isYouF.
    return {f.carrierEntry, f.ruleName, f.matchingEntry, f.offPeak ? QStringLiteral("y") : QStringLiteral("n"), f.youFBegTime, f.dayEntry,
            f.youFEndTime, f.times1, f.feil1, f.times2, f.feil2, f.times3, f.feil3, f.times4, f.feil4, f.fuWuFeil, f.fuWuFeiZuiD,
            f.fuJiaFei, f.codeBox};
}

bool TFrmTelFeiLvDetail::changed() const
{
    return snapshot() != m_loaded;
}

void TFrmTelFeiLvDetail::setListsFrom(const QSqlRecord &rule)
{
    const struct
    {
        QComboBox *list;
        const char *column;
    } lists[] = {{m_CmbGsNm, "GsId"}, {m_CmbYouFType, "YouFType"}, {m_CmbTelManner, "TelManner"}};
    for (const auto &l : lists) {
        // A value the list has no entry for shows as an empty list, so that saving keeps it.
        const std::optional<int> at = EntryIndexFor(FieldText(rule, QString::fromLatin1(l.column)));
        // An index outside the list also gives -1. For example, 5 in a list of 3 entries gives -1,
        // as does an empty optional; the same happens when the carrier list failed to load.
        l.list->setCurrentIndex(at && *at >= 0 && *at < l.list->count() ? *at : -1);
    }
}

void TFrmTelFeiLvDetail::protectDefaultRule()
{
    // The default rule keeps its name and has no codes: it prices what no other rule covers.
    const bool isDefault = m_EdtRuleName->text() == DefaultRuleName();
    m_EdtRuleName->setEnabled(!isDefault);
    m_MemoTelCode->setEnabled(!isDefault);
}

void TFrmTelFeiLvDetail::loadNewRule()
{
    // Set here as well because loadRow's fallback reaches this method in Edit mode.
    m_mode = DialogMode::Insert;
    // The first carrier is selected when there is one; otherwise nothing is selected.
    m_CmbGsNm->setCurrentIndex(m_CmbGsNm->count() > 0 ? 0 : -1);
    m_EdtRuleName->setText(u("规则名(如本地固话)"));
    m_EdtisYouF->setChecked(false);
    m_EdtYouFBegTime->setText(QStringLiteral("00:00:00"));
    m_EdtYouFEndTime->setText(QStringLiteral("00:00:00"));
    m_CmbYouFType->setCurrentIndex(0);
    // The prefix length and all eleven number edits start at 0.
    for (QLineEdit *e : {m_EdtTelTouC, m_EdtFeil1, m_EdtTimes1, m_EdtFeil2, m_EdtTimes2, m_EdtFeil3, m_EdtTimes3, m_EdtFeil4, m_EdtTimes4,
                         m_EdtFuWuFeil, m_EdtFuWuFeiZuiD, m_EdtFuJiaFei})
        e->setText(QStringLiteral("0"));
    m_MemoTelCode->clear();
    // Called directly because setChecked(false) on a box that is already unchecked emits no
    // toggled signal, and the off-peak controls would keep their old state.
    EdtisYouFClick();
    protectDefaultRule();
    // The defaults become the baseline, so a freshly opened new rule reports no unsaved changes.
    m_loaded = snapshot();
}

void TFrmTelFeiLvDetail::loadRow()
{
    // With no current row, for example in an empty list, the dialog shows a new rule instead.
    const int row = CurrentRow(m_list->rulesGrid());
    if (row < 0) {
        loadNewRule();
        return;
    }
    m_mode = DialogMode::Edit;
    const QSqlRecord rule = m_list->rulesModel()->record(row);
    setListsFrom(rule);
    const auto text = [&rule](const char *column) { return FieldDisplayText(rule, QString::fromLatin1(column)); };
    m_EdtRuleName->setText(text("RuleName"));
    m_EdtTelTouC->setText(text("TelTouC"));
    m_EdtTimes1->setText(text("Times1"));
    m_EdtFeil1->setText(text("Feil1"));
    m_EdtTimes2->setText(text("Times2"));
    m_EdtFeil2->setText(text("Feil2"));
    // Only "y" turns the off-peak window on; any other stored value, empty included, reads as off.
    m_EdtisYouF->setChecked(text("isYouF") == u"y");
    m_EdtYouFBegTime->setText(text("YouFBegTime"));
    m_EdtYouFEndTime->setText(text("YouFEndTime"));
    m_EdtTimes3->setText(text("Times3"));
    m_EdtFeil3->setText(text("Feil3"));
    m_EdtTimes4->setText(text("Times4"));
    m_EdtFeil4->setText(text("Feil4"));
    m_EdtFuWuFeil->setText(text("FuWuFeil"));
    m_EdtFuWuFeiZuiD->setText(text("FuWuFeiZuiD"));
    m_EdtFuJiaFei->setText(text("FuJiaFei"));
    // The stored codes pass through CodeBoxLines and fill the box one entry per line.
    m_MemoTelCode->setLines(CodeBoxLines(text("TelCode")));
    // Called directly for the same reason as in loadNewRule: toggled fires only when the checked
    // state flips.
    EdtisYouFClick();
    protectDefaultRule();
    m_loaded = snapshot();
}

void TFrmTelFeiLvDetail::EdtisYouFClick()
{
    const bool on = m_EdtisYouF->isChecked();
    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (QWidget *w : std::as_const(m_offPeakControls))
        w->setEnabled(on);
}

bool TFrmTelFeiLvDetail::MemoTelCodeEnter()
{
    // Only prefix matching restricts lengths; with every other matching entry, Enter is let
    // through.
    if (m_CmbTelManner->currentText() != MatchPrefixEntry())
        return true;
    // Only the first line and the caret's line are compared, so other lines are not checked at
    // this point.
    if (PrefixLengthsMatch(m_MemoTelCode->lineText(0), m_MemoTelCode->lineText(m_MemoTelCode->caretLine())))
        return true;
    showNote(this, u("前缀匹配方式所有字头长必须相同长度!"));
    // Returning false makes the code box drop this Enter, so no new line starts.
    return false;
}

void TFrmTelFeiLvDetail::BtnSaveClick()
{
    // BuildRuleRow checks and converts the whole form. When it returns no rule, its message is
    // shown and nothing is written.
    const RuleSave save = BuildRuleRow(form());
    if (!save.rule) {
        showNote(this, save.message);
        return;
    }
    const TariffRule &rule = *save.rule;
    try {
        RuleRepository rules(m_dm.db(), m_dm.actor());
        // The row to update is the grid's current row at save time, found by its stored carrier id
        // and rule name. Because the old key is used, changing the name or the carrier updates
        // that row rather than adding one.
        const int row = CurrentRow(m_list->rulesGrid());
        // An Edit dialog whose grid has lost its current row inserts instead.
        if (m_mode == DialogMode::Insert || row < 0) {
            rules.insert(rule);
        } else {
            const QSqlRecord current = m_list->rulesModel()->record(row);
            rules.update({FieldText(current, QStringLiteral("GsId")), FieldText(current, QStringLiteral("RuleName"))}, rule);
        }
    } catch (const DbError &e) {
        // A duplicate refusal gets its own note about a rule of the same name under that carrier;
        // other errors get the generic display. In both cases the dialog stays open with the typed
        // fields.
        showDbError(this, e, {{DbRefusal::Duplicate, u("该电信公司已有同名规则!")}});
        return;
    }
    const RuleKey key{rule.gsId, rule.ruleName};
    // The list reopens on the new key, so its cursor lands on the saved rule even when the name or
    // the carrier changed.
    m_list->reopenRules(&key);
    // Taking the baseline again before closing makes hasUnsavedChanges report false for the saved
    // fields.
    m_loaded = snapshot();
    close();
}

bool TFrmTelFeiLvDetail::hasUnsavedChanges()
{
    return changed();
}

void TFrmTelFeiLvDetail::btnPriorClick()
{
    const int rows = m_list->rulesModel()->rowCount();
    // A new rule stands after the last row.
    const int row = m_mode == DialogMode::Insert ? rows : CurrentRow(m_list->rulesGrid());
    // For example, in Insert mode with 5 rows, row is 5 and Prior goes to row 4, the last one. Row
    // 0, or an empty list, shows the first-record note instead.
    if (row <= 0) {
        showNote(this, u("已是第一条记录!"));
        return;
    }
    // Unsaved edits are confirmed only after the bounds check, so a move that is refused never
    // asks.
    if (!mayDropChanges())
        return;
    SetCurrentRow(m_list->rulesGrid(), row - 1);
    // loadRow switches the mode to Edit, so a new rule left this way is dropped.
    loadRow();
}

void TFrmTelFeiLvDetail::btnNextClick()
{
    const int rows = m_list->rulesModel()->rowCount();
    const int row = m_mode == DialogMode::Insert ? rows : CurrentRow(m_list->rulesGrid());
    // In Insert mode row equals rows, so Next always stops with the last-record note. In Edit
    // mode, row 4 of 5 rows also stops, since 5 >= 5.
    if (row + 1 >= rows) {
        showNote(this, u("已是最后一条记录!"));
        return;
    }
    if (!mayDropChanges())
        return;
    SetCurrentRow(m_list->rulesGrid(), row + 1);
    loadRow();
}
