/*
 * Builds and runs the system settings screen. The first page holds the record port, the control
 * port, the position or separator rule group and a test line with a ruler; the second holds the
 * optional record formats and presets; the third holds alert rules. The settings row is read once,
 * on the first successful show. The rule of the chosen model is read into m_rule, which every rule
 * edit, check box and format list writes into directly, so the preset list, the ruler, the test
 * and the save all see the same map. Saving checks and writes the row and the rule, closing posts
 * only the bound fields, and neither writes before FormShow has set m_opened.
 */
#include "Tel_SysConfig.h"

#include "AlertWindows.h"

#include "CY_Dm.h"
#include "Config.h"
#include "Notes.h"
#include "Posting.h"
#include "RecordText.h"
#include "RulePresets.h"
#include "RuleRuler.h"
#include "db/DbError.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Captions are UTF-8 literals in the source, so each passes through fromUtf8 before reaching a
// widget.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Creates a parented list with its entries already added; an editable one also takes typed text,
// which its currentText then returns.
QComboBox *combo(QWidget *parent, const char *name, const QStringList &entries, bool editable = false)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(entries);
    c->setEditable(editable);
    return c;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// A combo's text, or the entry at its index for a list that takes no typing.
void setComboText(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    // On an editable list the index is set first (-1 when the text is no entry) and the text
    // written after, so a stored value the list lacks still shows as it was stored.
    if (c->isEditable()) {
        c->setCurrentIndex(i);
        c->setEditText(text);
    } else {
        // On a fixed list an unknown non-empty text is appended and selected; an empty text finds
        // no entry and leaves the list blank.
        if (i < 0 && !text.isEmpty()) {
            // A model this screen does not list stays what it is.
            c->addItem(text);
            c->setCurrentIndex(c->count() - 1);
        } else {
            c->setCurrentIndex(i);
        }
    }
}

// An index the list has, or none (-1) for one it lacks.
void setComboIndex(QComboBox *c, int index)
{
    // A stored 7 in a list of five entries, or a negative value, shows no selection rather than
    // some other entry.
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

// Style sheet shared by the red notes of the rule and format groups.
const QString kRed = QStringLiteral("color: red;");

} // namespace

TFrmTel_SysConfig::TFrmTel_SysConfig(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntRightMain(dm, parent)
{
    setObjectName(QStringLiteral("FrmTel_SysConfig"));
    setWindowTitle(u("系统设置"));
    // The inherited add, delete and save buttons are hidden; the screen's own save button,
    // connected to SpeedButton1Click below, takes their place.
    btnAdd()->hide();
    btnDel()->hide();
    BtnSave()->hide();
    m_SpeedButton1 = addToolButton(u("保存"), QStringLiteral("SpeedButton1"), BtnExit());

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSysConfig"));
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(buildPortGroup());
    left->addWidget(buildControlGroup());
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(buildPositionGroup());
    right->addWidget(buildSeparatorGroup());
    right->addStretch(1);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addLayout(left);
    // The left column holds the two fixed-width port groups and the right column gets the stretch,
    // so the rule groups take any extra width.
    top->addLayout(right, 1);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(buildTestGroup());
    layout->addStretch(1);
    pgc()->addTab(page, u("系统设置"));
    // The optional formats and the presets on a page of their own: the first page fills the
    // smallest screen. Both edit the same rule, and "保存" saves both.
    auto *formats = new QWidget;
    formats->setObjectName(QStringLiteral("TabFormats"));
    auto *formatsLayout = new QVBoxLayout(formats);
    formatsLayout->setContentsMargins(6, 4, 6, 4);
    formatsLayout->addWidget(buildFormatGroup());
    formatsLayout->addStretch(1);
    pgc()->addTab(formats, u("话单格式与预设"));
    // The alert rules are rows of their own, saved as they are added: "保存" is not theirs.
    pgc()->addTab(new TAlertRulesPage(m_dm), u("话费警报规则"));
    // One rule group at a time: the frame sizes the screen before it opens.
    m_grpSeparator->hide();

    connect(m_SpeedButton1, &QToolButton::clicked, this, &TFrmTel_SysConfig::SpeedButton1Click);
    // activated fires only on the operator's pick, not on setComboText. That is why FormShow calls
    // RzComboBox6Change itself, and why applyPreset can set the model without the stored rule
    // being read back over the preset.
    connect(m_RzComboBox6, &QComboBox::activated, this, &TFrmTel_SysConfig::RzComboBox6Change);
    // currentTextChanged also fires while a port is typed into the editable list, so the serial
    // rows hide and show as the text matches the TCP entry or not.
    connect(m_RzComboBox1, &QComboBox::currentTextChanged, this, &TFrmTel_SysConfig::RzComboBox1Change);
    // Fires on any index change, programmatic ones included; callers that may leave the index as
    // it was call cmbxQWFSChange themselves.
    connect(m_cmbxQWFS, &QComboBox::currentIndexChanged, this, &TFrmTel_SysConfig::cmbxQWFSChange);
    connect(m_sbFile, &QToolButton::clicked, this, &TFrmTel_SysConfig::sbFileClick);
    connect(m_RzBitBtn1, &QPushButton::clicked, this, &TFrmTel_SysConfig::RzBitBtn1Click);
    // Typing a sample or changing either duration list redraws the ruler, since the spans depend
    // on the method shown.
    connect(m_RzEdit1, &QLineEdit::textChanged, this, &TFrmTel_SysConfig::redrawRuler);
    connect(m_cb_SCForm, &QComboBox::currentIndexChanged, this, &TFrmTel_SysConfig::redrawRuler);
    connect(m_cb_SCForm1, &QComboBox::currentIndexChanged, this, &TFrmTel_SysConfig::redrawRuler);
    requireChangeRight({m_SpeedButton1});
}

QWidget *TFrmTel_SysConfig::buildPortGroup()
{
    auto *g = new QGroupBox(u("接收话单的串口参数"));
    g->setObjectName(QStringLiteral("grpPort"));
    auto *grid = new QGridLayout(g);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    int row = 0;
    // Each row is a caption in column 0 and its field in column 1; the caption is returned so rows
    // meant only for serial ports can be hidden together with their captions.
    const auto add = [&](const QString &caption, QWidget *field) {
        QLabel *l = label(caption, g);
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row++, 1);
        return l;
    };
    m_RzDBEdit1 = edit(g, "RzDBEdit1");
    add(u("酒店名称"), m_RzDBEdit1);
    m_RzComboBox6 = combo(g, "RzComboBox6", PbxModelEntries());
    add(u("程控机型"), m_RzComboBox6);

    auto *path = new QWidget(g);
    auto *pathLayout = new QHBoxLayout(path);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(2);
    m_edtpath = edit(path, "edtpath");
    m_sbFile = new QToolButton(path);
    m_sbFile->setObjectName(QStringLiteral("sbFile"));
    m_sbFile->setText(QStringLiteral("..."));
    pathLayout->addWidget(m_edtpath, 1);
    pathLayout->addWidget(m_sbFile);
    add(u("话单路径"), path);

    // "COM口接收       次为一条话单": the edit stands in the gap.
    auto *events = new QWidget(g);
    auto *eventsLayout = new QHBoxLayout(events);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    eventsLayout->setSpacing(4);
    m_DBEdit1 = edit(events, "DBEdit1");
    m_DBEdit1->setFixedWidth(40);
    eventsLayout->addWidget(label(u("COM口接收"), events));
    eventsLayout->addWidget(m_DBEdit1);
    eventsLayout->addWidget(label(u("次为一条话单"), events));
    eventsLayout->addStretch(1);
    // This line spans both columns because its captions stand on both sides of the edit.
    grid->addWidget(events, row++, 0, 1, 2);

    m_cmbxQWFS = combo(g, "cmbxQWFS", ParseModeEntries());
    add(u("取位方式"), m_cmbxQWFS);
    m_RzComboBox1 = combo(g, "RzComboBox1", RecordPortEntries(), true);
    add(u("通讯端口"), m_RzComboBox1);
    m_RzDBEdit4 = edit(g, "RzDBEdit4");
    // The port number row is kept apart: RzComboBox1Change shows it only for the TCP entry, the
    // opposite of the serial rows.
    m_lblListenPort = add(u("端口号"), m_RzDBEdit4);
    // Without allowed peers in the collector's [Gathren], any host that reaches the port can
    // post charges: said where the port is chosen.
    m_lblAnyPeer = label(u("警告: 未设置[Gathren] AllowedPeers,网络上的任何主机都可以连接并提交话费"), g);
    m_lblAnyPeer->setObjectName(QStringLiteral("lblAnyPeer"));
    m_lblAnyPeer->setWordWrap(true);
    m_lblAnyPeer->setStyleSheet(QStringLiteral("color: red"));
    grid->addWidget(m_lblAnyPeer, row++, 0, 1, 2);
    m_RzComboBox2 = combo(g, "RzComboBox2", BaudRateEntries(), true);
    // A typed baud rate must be a whole number from 1 to 99999999; the validator is parented to
    // the list, which deletes it.
    m_RzComboBox2->setValidator(new QIntValidator(1, 99999999, m_RzComboBox2));
    // Caption and list both go into m_serialOnly, which RzComboBox1Change hides together when the
    // port is TCP.
    m_serialOnly << add(u("波特率"), m_RzComboBox2) << m_RzComboBox2;
    m_RzComboBox3 = combo(g, "RzComboBox3", ParityEntries());
    m_serialOnly << add(u("校验位"), m_RzComboBox3) << m_RzComboBox3;
    m_RzComboBox4 = combo(g, "RzComboBox4", DataBitsEntries());
    m_serialOnly << add(u("数据位"), m_RzComboBox4) << m_RzComboBox4;
    m_RzComboBox5 = combo(g, "RzComboBox5", StopBitsEntries());
    m_serialOnly << add(u("停止位"), m_RzComboBox5) << m_RzComboBox5;
    grid->setColumnStretch(1, 1);
    // Both left groups are 270 pixels wide so their columns line up.
    g->setFixedWidth(270);
    return g;
}

QWidget *TFrmTel_SysConfig::buildControlGroup()
{
    auto *g = new QGroupBox(u("PMS 功能端口"));
    g->setObjectName(QStringLiteral("grpControl"));
    auto *grid = new QGridLayout(g);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    m_RzComboBox7 = combo(g, "RzComboBox7", ControlPortEntries(), true);
    m_RzComboBox8 = combo(g, "RzComboBox8", BaudRateEntries(), true);
    m_RzComboBox8->setValidator(new QIntValidator(1, 99999999, m_RzComboBox8));
    m_RzComboBox9 = combo(g, "RzComboBox9", ParityEntries());
    m_RzComboBox10 = combo(g, "RzComboBox10", DataBitsEntries());
    m_RzComboBox11 = combo(g, "RzComboBox11", StopBitsEntries());
    // Captions stay UTF-8 pointers here and pass through u as the rows are added.
    const QList<std::pair<const char *, QComboBox *>> rows = {
        {"通讯端口", m_RzComboBox7}, {"波特率", m_RzComboBox8}, {"校验位", m_RzComboBox9}, {"数据位", m_RzComboBox10}, {"停止位", m_RzComboBox11}};
    int row = 0;
    for (const auto &[caption, c] : rows) {
        grid->addWidget(label(u(caption), g), row, 0);
        grid->addWidget(c, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    g->setFixedWidth(270);
    return g;
}

QLineEdit *TFrmTel_SysConfig::ruleEdit(const char *column, QWidget *parent, int width)
{
    const QString name = QString::fromLatin1(column);
    QLineEdit *e = edit(parent, "");
    // A column can have two edits, one in each rule group: the first is named "edt" plus the
    // column, the second gets "_1" after it.
    e->setObjectName(QStringLiteral("edt") + name + (m_ruleEdits.contains(name) ? QStringLiteral("_1") : QString()));
    e->setFixedWidth(width);
    m_ruleEdits[name].append(e);
    // textEdited fires only on typing, not on setText, so neither mirroring into the other edit
    // nor fillRuleEdits writes anything back into m_rule, and neither loops.
    connect(e, &QLineEdit::textEdited, this, [this, name, e](const QString &text) {
        // The text is stored exactly as typed; checks happen only in the test and the save.
        m_rule[name] = text;
        // ZjhmLen and its like stand in both groups: the other edit follows.
        for (QLineEdit *other : m_ruleEdits.value(name)) {
            if (other != e)
                other->setText(text);
        }
        ruleEdited();
    });
    return e;
}

QGroupBox *TFrmTel_SysConfig::buildPositionGroup()
{
    auto *g = new QGroupBox(u("话单取位设置"));
    g->setObjectName(QStringLiteral("grpPosition"));
    m_grpPosition = g;
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    // Two grids side by side, each with its own row counter, so lines can be added to either side
    // in any order.
    QGridLayout *grids[2] = {new QGridLayout, new QGridLayout};
    int rows[2] = {0, 0};
    for (QGridLayout *grid : grids) {
        grid->setVerticalSpacing(2);
        grid->setHorizontalSpacing(3);
        columns->addLayout(grid);
    }
    const auto addLine = [&](int side, const PositionItem &item) {
        QGridLayout *grid = grids[side];
        int &row = rows[side];
        grid->addWidget(label(u(item.label), g), row, 0);
        grid->addWidget(label(u("从"), g), row, 1);
        grid->addWidget(ruleEdit(item.first, g), row, 2);
        grid->addWidget(label(u("位起"), g), row, 3);
        grid->addWidget(label(u("长度"), g), row, 4);
        grid->addWidget(ruleEdit(item.length, g), row, 5);
        ++row;
    };
    // Left: the numbers and the start; right: the end and the duration.
    for (const PositionItem &item : kPositionItems) {
        const QString first = QString::fromLatin1(item.first);
        // The "SC" prefix keeps out both the SC item and every SC_ item, which the right side adds
        // after the duration list.
        if (first.startsWith(QStringLiteral("ED_")) || first.startsWith(QStringLiteral("SC")))
            continue;
        addLine(0, item);
    }
    for (const PositionItem &item : kPositionItems) {
        if (QString::fromLatin1(item.first).startsWith(QStringLiteral("ED_")))
            addLine(1, item);
    }
    m_cb_SCForm = combo(g, "cb_SCForm", DurationMethodEntries());
    grids[1]->addWidget(label(u("时长计算方式:"), g), rows[1], 0);
    // The duration list spans the five columns after its caption.
    grids[1]->addWidget(m_cb_SCForm, rows[1]++, 1, 1, 5);
    for (const PositionItem &item : kPositionItems) {
        // An exact match, so the SC_ items are left for the loop under the method-two caption.
        if (QString::fromLatin1(item.first) == QStringLiteral("SC"))
            addLine(1, item);
    }
    grids[1]->addWidget(label(u("方式二:   按通话时长的时分秒计算"), g), rows[1]++, 0, 1, 6);
    for (const PositionItem &item : kPositionItems) {
        if (QString::fromLatin1(item.first).startsWith(QStringLiteral("SC_")))
            addLine(1, item);
    }
    // Both grids stretch the row after the taller side's last line, so the lines of both sides
    // stay packed at the top and aligned.
    for (QGridLayout *grid : grids)
        grid->setRowStretch(std::max(rows[0], rows[1]), 1);

    auto *notes = new QVBoxLayout;
    notes->setSpacing(0);
    const char *const lines[] = {
        "注: 如话单没有年位,用99代替!",
        "通话时长计算方式说明:",
        "    方式一: 话单中记录的是通话时长, 直接取通话时长;",
        "    方式二: 话单中记录的是通话时间(如 HH:MM:SS), 取其时、分、秒计算出通话时长;",
        "    方式三: 话单中记录的是挂机时间, 通话时长 = 挂机时间 - 摘机时间。",
    };
    for (const char *line : lines) {
        QLabel *l = label(u(line), g);
        l->setStyleSheet(kRed);
        notes->addWidget(l);
    }
    auto *layout = new QVBoxLayout(g);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    layout->addLayout(columns);
    layout->addLayout(notes);
    return g;
}

QGroupBox *TFrmTel_SysConfig::buildSeparatorGroup()
{
    auto *g = new QGroupBox(u("话单取位设置"));
    g->setObjectName(QStringLiteral("grpSeparator"));
    m_grpSeparator = g;
    auto *grid = new QGridLayout(g);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(4);
    int row = 0;
    // The separator goes through ruleEdit like the other rule columns, so it is stored in m_rule
    // as typed and refilled by fillRuleEdits; only one character is allowed.
    m_edtFenGeFu = ruleEdit("FenGeFu", g);
    m_edtFenGeFu->setObjectName(QStringLiteral("edtFenGeFu"));
    m_edtFenGeFu->setMaxLength(1);
    grid->addWidget(label(u("分隔符:"), g), row, 0);
    grid->addWidget(m_edtFenGeFu, row++, 1, Qt::AlignLeft);
    m_cb_SCForm1 = combo(g, "cb_SCForm1", DurationMethodEntries());
    grid->addWidget(label(u("时长计算方式:"), g), row, 0);
    grid->addWidget(m_cb_SCForm1, row++, 1, 1, 2, Qt::AlignLeft);
    m_DBCheckBox1 = new QCheckBox(u("是否需二次取值"), g);
    m_DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    // Writes "y" or "n" straight into m_rule; clicked fires only on the operator's click, so
    // fillRuleEdits setting the box writes nothing.
    connect(m_DBCheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        m_rule[QStringLiteral("isFenGeFu")] = on ? QStringLiteral("y") : QStringLiteral("n");
    });
    grid->addWidget(m_DBCheckBox1, row++, 0, 1, 3);
    // One object name per separator item, taken in order; kSeparatorItems must have no more
    // entries than this array.
    static const char *const names[] = {"DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5", "DBEdit6"};
    int n = 0;
    for (const SeparatorItem &item : kSeparatorItems) {
        // "主叫号码： 第           个分隔符前": the edit stands in the gap.
        grid->addWidget(label(u(item.label), g), row, 0, Qt::AlignRight);
        QLineEdit *e = ruleEdit(item.column, g);
        e->setObjectName(QString::fromLatin1(names[n++]));
        grid->addWidget(e, row, 1);
        grid->addWidget(label(u("个分隔符前"), g), row++, 2, Qt::AlignLeft);
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    return g;
}

QGroupBox *TFrmTel_SysConfig::buildFormatGroup()
{
    auto *g = new QGroupBox(u("话单格式与过滤(可选)"));
    g->setObjectName(QStringLiteral("grpFormats"));
    auto *grid = new QGridLayout(g);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    int row = 0;
    m_cmbPreset = combo(g, "cmbPreset", {});
    for (const RulePreset &p : RulePresets())
        m_cmbPreset->addItem(p.name + u("  ") + p.summary, p.name);
    m_btnPreset = new QPushButton(u("套用预设"), g);
    m_btnPreset->setObjectName(QStringLiteral("btnPreset"));
    m_btnPreset->setAutoDefault(false);
    connect(m_btnPreset, &QPushButton::clicked, this, [this] { applyPreset(m_cmbPreset->currentData().toString()); });
    grid->addWidget(label(u("预设:"), g), row, 0);
    grid->addWidget(m_cmbPreset, row, 1, 1, 2);
    grid->addWidget(m_btnPreset, row++, 3);
    // One control per format column, two to a line: y/n settings as check boxes, the filter
    // operator and the duration format as lists, the time format as a list that takes a typed
    // pattern, the rest as edits wide enough for their values.
    const QStringList columns = RuleFormatColumns();
    for (int i = 0; i < columns.size(); ++i) {
        const QString column = columns[i];
        // Even-numbered columns take grid columns 0 and 1, odd ones 2 and 3, and the row advances
        // after each odd one: the fourth format column (i = 3) sits at grid columns 2 and 3 of the
        // second line. A check box has no separate caption and stands in the control column.
        const int at = (i % 2) * 2;
        QWidget *control = formatControl(column, g);
        if (qobject_cast<QCheckBox *>(control)) {
            grid->addWidget(control, row, at + 1, Qt::AlignLeft);
        } else {
            grid->addWidget(label(RuleColumnCaption(column) + u(":"), g), row, at, Qt::AlignRight);
            grid->addWidget(control, row, at + 1, Qt::AlignLeft);
        }
        if (i % 2 == 1)
            ++row;
    }
    // One row is left empty before the note.
    ++row;
    QLabel *note = label(u("时间格式: yyyy/yy 年 MM 月 dd 日 HH/hh 时 mm 分 ss 秒 A 上下午, 或 epoch; 过滤条件: = 等于, != 不等于, "
                           "~ 符合模式, !~ 不符合模式; 内部通话标记: 该字段等于标记值的通话不计费"),
                         g);
    note->setWordWrap(true);
    note->setStyleSheet(kRed);
    grid->addWidget(note, row, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return g;
}

QWidget *TFrmTel_SysConfig::formatControl(const QString &column, QWidget *parent)
{
    // These three columns are y/n settings: checking writes "y", and unchecking writes an empty
    // value rather than "n".
    static const QStringList flags{QStringLiteral("TimeIsEnd"), QStringLiteral("CsvQuoted"), QStringLiteral("SkipExtensions")};
    if (flags.contains(column)) {
        auto *box = new QCheckBox(RuleColumnCaption(column), parent);
        box->setObjectName(QStringLiteral("chk") + column);
        connect(box, &QCheckBox::clicked, this, [this, column](bool on) {
            m_rule[column] = on ? QStringLiteral("y") : QString();
            ruleEdited();
        });
        m_formatControls.insert(column, box);
        return box;
    }
    QStringList entries;
    bool editable = false;
    // The list starts with an empty entry, so no format can be chosen.
    if (column == QStringLiteral("TimeFormat")) {
        // The patterns of the families the presets know; any other is typed.
        entries = QStringList{QString(),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                              QStringLiteral("yyyy/MM/dd HH:mm:ss"),
                              QStringLiteral("MM/dd/yy hh:mmA"),
                              QStringLiteral("dd.MM.yyHH:mm:ss"),
                              QStringLiteral("HH:mm MM/dd"),
                              QStringLiteral("HH:mm"),
                              QStringLiteral("HHmm"),
                              QStringLiteral("epoch")};
        editable = true;
    } else if (column == QStringLiteral("DurationFormat")) {
        // These fixed lists also start with an empty entry for an unset value.
        entries = QStringList{QString()} + DurationFormats();
    } else if (column == QStringLiteral("FilterOp")) {
        entries = QStringList{QString()} + FilterOperators();
    }
    if (!entries.isEmpty()) {
        QComboBox *c = combo(parent, "", entries, editable);
        c->setObjectName(QStringLiteral("cmb") + column);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (editable) {
            // Wide enough for the longest listed pattern, plus room for the arrow.
            c->setMinimumWidth(c->fontMetrics().horizontalAdvance(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + 40);
            connect(c, &QComboBox::editTextChanged, this, [this, column](const QString &text) {
                // m_filling is set while fillFormatControls loads the rule, so the signals caused
                // by its own setCurrentIndex and setEditText do not write trimmed or intermediate
                // texts back into m_rule.
                if (m_filling)
                    return;
                m_rule[column] = text;
                ruleEdited();
            });
        } else {
            connect(c, &QComboBox::currentTextChanged, this, [this, column](const QString &text) {
                if (m_filling)
                    return;
                m_rule[column] = text;
                ruleEdited();
            });
        }
        m_formatControls.insert(column, c);
        return c;
    }
    // Any other format column is a plain edit made by ruleEdit, so it joins m_ruleEdits and is
    // filled by fillRuleEdits rather than here.
    QLineEdit *e = ruleEdit(column.toLatin1().constData(), parent, 60);
    // A pattern or a mark is as wide as the longest a preset writes; a number needs a few digits.
    if (column == QStringLiteral("FilterValue"))
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000|LOC|TLC|TLD|O/I|OP|INT")) + 24);
    else if (column == QStringLiteral("InternalValue"))
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("NNNNNNNNNNNN")) + 16);
    return e;
}

void TFrmTel_SysConfig::fillFormatControls()
{
    // While this is set, the two format-list handlers ignore their signals.
    m_filling = true;
    for (auto it = m_formatControls.cbegin(); it != m_formatControls.cend(); ++it) {
        const QString value = m_rule.value(it.key());
        if (auto *box = qobject_cast<QCheckBox *>(it.value())) {
            // Only "y", after trimming, checks a box; "n", empty or any other value leaves it
            // clear. setChecked does not emit clicked, so boxes need no guard.
            box->setChecked(value.trimmed() == QStringLiteral("y"));
        } else if (auto *c = qobject_cast<QComboBox *>(it.value())) {
            // Matching uses the trimmed value, while an editable list still shows the value
            // untrimmed.
            const int i = c->findText(value.trimmed());
            if (c->isEditable()) {
                c->setCurrentIndex(i);
                c->setEditText(value);
            } else {
                // A value no entry has (typed elsewhere) is shown as it stands, to be seen.
                if (i < 0)
                    c->addItem(value.trimmed());
                // After an append, findText finds the new entry; an empty value selects the
                // leading empty entry.
                c->setCurrentIndex(c->findText(value.trimmed()));
            }
        }
    }
    m_filling = false;
    // Runs after the guard is cleared; the preset list is worked out again from the rule just
    // shown.
    showPresetOfRule();
}

void TFrmTel_SysConfig::showPresetOfRule()
{
    // The list names a preset only while the rule shown is that preset's rule.
    const ColumnRule shown = ColumnRuleOf(m_rule);
    const QString model = TrimRecord(m_RzComboBox6->currentText());
    int index = -1;
    for (const RulePreset &p : RulePresets()) {
        if (p.model == model && RuleTextsOf(ColumnRuleOf(p.rule)) == RuleTextsOf(shown)) {
            // The first matching preset wins; with no match the index stays -1 and the list shows
            // blank.
            index = m_cmbPreset->findData(p.name);
            break;
        }
    }
    m_cmbPreset->setCurrentIndex(index);
}

void TFrmTel_SysConfig::ruleEdited()
{
    // Every rule edit ends here: the preset list may start or stop naming a preset, and the ruler
    // follows the new spans.
    showPresetOfRule();
    redrawRuler();
}

void TFrmTel_SysConfig::applyPreset(const QString &name)
{
    const RulePreset *p = FindRulePreset(name);
    if (!p)
        return;
    // The preset is shown, not saved: "保存" writes it with the checks of any rule.
    setComboText(m_RzComboBox6, p->model);
    m_rule = p->rule;
    // A preset mode of "1" selects separator mode (index 1); anything else selects position mode.
    m_cmbxQWFS->setCurrentIndex(p->mode == QStringLiteral("1") ? 1 : 0);
    fillRuleEdits();
    setDurationCombos();
    // Called directly because the mode index may not have changed; it shows the matching rule
    // group and redraws the ruler, while fillRuleEdits has already set the preset list through
    // fillFormatControls.
    cmbxQWFSChange();
}

QWidget *TFrmTel_SysConfig::buildTestGroup()
{
    auto *g = new QGroupBox(u("话单取位测试"));
    g->setObjectName(QStringLiteral("grpTest"));
    auto *line = new QHBoxLayout;
    line->addWidget(label(u("单笔话单"), g));
    m_RzEdit1 = edit(g, "RzEdit1");
    QFont mono = m_RzEdit1->font();
    // The sample edit uses a fixed-pitch font, like the ruler below it.
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_RzEdit1->setFont(mono);
    line->addWidget(m_RzEdit1, 1);
    m_RzBitBtn1 = new QPushButton(u("测试"), g);
    m_RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    m_RzBitBtn1->setAutoDefault(false);
    line->addWidget(m_RzBitBtn1);
    // Created after the rule groups, which is why redrawRuler checks for it.
    m_ruler = new TRuleRuler(g);
    auto *layout = new QVBoxLayout(g);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
    layout->addLayout(line);
    layout->addWidget(m_ruler);
    return g;
}

void TFrmTel_SysConfig::FormShow()
{
    TFrmPub_UntRightMain::FormShow();
    // Only the first successful show loads the row; later shows keep what is on screen.
    if (m_opened)
        return;
    try {
        m_config = OpenPbxConfig(m_dm.db(), m_dm.hotelName());
    } catch (const DbError &e) {
        // m_opened stays false, so the next show tries again, and until then neither the save, the
        // test nor closing writes the row.
        showNote(this, e.message(), QMessageBox::Warning);
        return;
    }
    m_opened = true;
    m_RzDBEdit1->setText(m_config.hotelNm);
    m_edtpath->setText(m_config.huaDanPath);
    m_DBEdit1->setText(m_config.comReceiveCs);
    setComboText(m_RzComboBox1, m_config.comNumber);
    m_RzDBEdit4->setText(m_config.listenPort);
    setComboText(m_RzComboBox2, m_config.baudRate);
    // Fields held as list positions go through setComboIndex, and text-valued ones through
    // setComboText.
    setComboIndex(m_RzComboBox3, m_config.jianYWei);
    setComboIndex(m_RzComboBox4, m_config.shuJWei);
    setComboIndex(m_RzComboBox5, m_config.tingZWei);
    setComboText(m_RzComboBox6, m_config.pbxFst);
    setComboText(m_RzComboBox7, m_config.conComNumber);
    setComboText(m_RzComboBox8, m_config.conBaudRate);
    setComboIndex(m_RzComboBox9, m_config.conJianYWei);
    setComboIndex(m_RzComboBox10, m_config.conShuJWei);
    setComboIndex(m_RzComboBox11, m_config.conTingZWei);
    m_cmbxQWFS->setCurrentIndex(m_config.modeIndex());
    // After all lists are set, the three handlers run in order: the mode group, then the port
    // rows, then the rule of the model just set, which RzComboBox6Change reads from the model
    // list's text.
    cmbxQWFSChange();
    RzComboBox1Change();
    RzComboBox6Change();
}

void TFrmTel_SysConfig::loadRule()
{
    const QString model = TrimRecord(m_RzComboBox6->currentText());
    std::optional<RuleTexts> stored = ReadRuleTexts(m_dm.db(), model);
    // Records whether the model has a rule row of its own.
    m_ruleStored = stored.has_value();
    // A model without a rule shows a new rule's values; nothing is written until "保存".
    m_rule = stored.value_or(RuleCreationValues());
}

void TFrmTel_SysConfig::RzComboBox6Change()
{
    try {
        // If reading fails, the previous model's rule stays in m_rule and on screen.
        loadRule();
    } catch (const DbError &e) {
        showNote(this, e.message(), QMessageBox::Warning);
        return;
    }
    fillRuleEdits();
    // The duration lists show the method of the rule just loaded, which "保存" writes back.
    setDurationCombos();
    redrawRuler();
}

void TFrmTel_SysConfig::fillRuleEdits()
{
    // Every edit of a column gets the same value, so the two edits of a shared column agree; a
    // column absent from m_rule shows empty.
    for (auto it = m_ruleEdits.cbegin(); it != m_ruleEdits.cend(); ++it) {
        for (QLineEdit *e : it.value())
            e->setText(m_rule.value(it.key()));
    }
    m_DBCheckBox1->setChecked(m_rule.value(QStringLiteral("isFenGeFu")) == QStringLiteral("y"));
    fillFormatControls();
}

void TFrmTel_SysConfig::setDurationCombos()
{
    bool ok = false;
    const int method = m_rule.value(QStringLiteral("SCFrom")).toInt(&ok);
    // SCFrom "1" to "3" selects entry 0 to 2 in both lists, so "3" selects the third; anything
    // else, empty or not a number, leaves both blank.
    const int index = ok && method >= 1 && method <= 3 ? method - 1 : -1;
    m_cb_SCForm->setCurrentIndex(index);
    m_cb_SCForm1->setCurrentIndex(index);
}

void TFrmTel_SysConfig::RzComboBox1Change()
{
    // The port counts as TCP only when its text equals TcpPortEntry exactly; any other typed text
    // counts as serial.
    const bool tcp = m_RzComboBox1->currentText() == TcpPortEntry();
    for (QWidget *w : m_serialOnly)
        w->setVisible(!tcp);
    m_lblListenPort->setVisible(tcp);
    m_RzDBEdit4->setVisible(tcp);
    // The ini value is read on every port change, and the warning shows only for TCP when
    // AllowedPeers is empty or missing.
    m_lblAnyPeer->setVisible(tcp && ReadIniValue(QStringLiteral("Gathren"), QStringLiteral("AllowedPeers"), IniMissing::Empty).trimmed().isEmpty());
}

void TFrmTel_SysConfig::cmbxQWFSChange()
{
    const bool separator = m_cmbxQWFS->currentIndex() == 1;
    m_grpSeparator->setVisible(separator);
    m_grpPosition->setVisible(!separator);
    redrawRuler();
}

bool TFrmTel_SysConfig::positionModeShown() const
{
    // Any index but 1, including -1 for no selection, counts as position mode.
    return m_cmbxQWFS->currentIndex() != 1;
}

int TFrmTel_SysConfig::durationMethodShown() const
{
    // Indices -1 to 2 give 0 to 3, so a blank duration list yields method 0, which then reaches
    // CheckRule and the test.
    return 1 + (positionModeShown() ? m_cb_SCForm->currentIndex() : m_cb_SCForm1->currentIndex());
}

void TFrmTel_SysConfig::redrawRuler()
{
    // Calls during construction, before buildTestGroup has made the ruler, draw nothing.
    if (!m_ruler)
        return;
    const QString sample = TrimRecord(m_RzEdit1->text());
    const bool positions = positionModeShown();
    // The separator is the FenGeFu value as held in m_rule; the spans come from the rule, the
    // mode, the duration method shown and the trimmed sample.
    m_ruler->show(sample, positions, m_rule.value(QStringLiteral("FenGeFu")), RulerSpans(m_rule, positions, durationMethodShown(), sample));
}

void TFrmTel_SysConfig::sbFileClick()
{
    QFileDialog dialog(this, u("话单路径"), m_edtpath->text());
    dialog.setFileMode(QFileDialog::Directory);
    // The files are listed too, so that the operator sees where the PBX's records lie.
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    // On Windows the chosen folder is written with backslashes.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_edtpath->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

PbxConfig TFrmTel_SysConfig::configFromControls() const
{
    // Starts from the loaded row, so any field this screen has no control for keeps its loaded
    // value.
    PbxConfig c = m_config;
    c.hotelNm = m_RzDBEdit1->text();
    c.huaDanPath = m_edtpath->text();
    c.comReceiveCs = m_DBEdit1->text();
    c.comNumber = m_RzComboBox1->currentText();
    c.listenPort = m_RzDBEdit4->text();
    c.baudRate = m_RzComboBox2->currentText();
    c.jianYWei = m_RzComboBox3->currentIndex();
    c.shuJWei = m_RzComboBox4->currentIndex();
    c.tingZWei = m_RzComboBox5->currentIndex();
    c.pbxFst = m_RzComboBox6->currentText();
    // The mode is stored as the list index in text: "0" for position, "1" for separator.
    c.quWeiFs = QString::number(m_cmbxQWFS->currentIndex());
    c.conComNumber = m_RzComboBox7->currentText();
    c.conBaudRate = m_RzComboBox8->currentText();
    c.conJianYWei = m_RzComboBox9->currentIndex();
    c.conShuJWei = m_RzComboBox10->currentIndex();
    c.conTingZWei = m_RzComboBox11->currentIndex();
    return c;
}

void TFrmTel_SysConfig::SpeedButton1Click()
{
    // Rights come first, then m_opened, so nothing is checked or written before the row has been
    // loaded.
    if (!mayChange())
        return;
    if (!m_opened)
        return;
    const PbxConfig config = configFromControls();
    const int method = durationMethodShown();
    std::optional<QString> fault = CheckPbxConfig(config);
    // The rule is checked only when the settings pass; CheckRule is told position mode when
    // quWeiFs is "0", and gets the duration method shown.
    if (!fault)
        fault = CheckRule(m_rule, config.quWeiFs == QStringLiteral("0"), method);
    if (fault) {
        showNote(this, *fault);
        return;
    }
    try {
        // Writes the settings and the rule together with the method shown.
        SavePbxSettings(m_dm.db(), config, &m_rule, method, m_dm.actor());
    } catch (const std::exception &) {
        // Both rows are written in one transaction: nothing of this save was kept.
        showNote(this, u("保存失败!"));
        return;
    }
    m_config = config;
    // The kept copy holds the model text after TrimRecord.
    m_config.pbxFst = TrimRecord(config.pbxFst);
    // m_rule now carries the method written, so the next test or save starts from what was saved.
    m_rule[QStringLiteral("SCFrom")] = QString::number(method);
    m_ruleStored = true;
    QString note = u("保存成功!");
    // The restart note is added when either named service runs on this machine.
    if (ServiceRunsHere(QStringLiteral("HuanDanCaiJiServer")) || ServiceRunsHere(QStringLiteral("sKestrom")))
        note += QStringLiteral("\r\n") + RestartNote();
    showNote(this, note);
}

void TFrmTel_SysConfig::RzBitBtn1Click()
{
    // A sample that trims to nothing is refused before anything is stored.
    if (TrimRecord(m_RzEdit1->text()).isEmpty()) {
        showNote(this, u("请输入需测试的单笔话单!"));
        return;
    }
    // The fields bound to the row are stored first, as on closing.
    const PbxConfig shown = configFromControls();
    // Bound fields are posted only once the row is loaded and CheckBoundFields reports nothing;
    // otherwise the test runs without storing them.
    if (m_opened && !CheckBoundFields(shown)) {
        try {
            PostBoundFields(m_dm.db(), shown, m_dm.actor());
        } catch (const DbError &e) {
            showNote(this, e.message(), QMessageBox::Warning);
            return;
        }
    }
    // What the screen shows, saved or not: the mode, the model, the rule with its duration method.
    RuleTexts rule = m_rule;
    // The test works on a copy, so the method shown goes into SCFrom without touching m_rule.
    rule[QStringLiteral("SCFrom")] = QString::number(durationMethodShown());
    const QSqlDatabase db = m_dm.db();
    // The raw sample is passed untrimmed, with the mode index and the model text as shown.
    const ScreenTest result = RunScreenTest(rule, QString::number(m_cmbxQWFS->currentIndex()), m_RzComboBox6->currentText(), m_RzEdit1->text(),
                                            [db](const QString &number) { return IsHotelExtension(db, number); });
    // A recognised call or a skipped record is shown as information; anything else is shown as a
    // warning.
    showNote(this, result.message, result.call || result.skipped ? QMessageBox::Information : QMessageBox::Warning);
}

void TFrmTel_SysConfig::closeEvent(QCloseEvent *event)
{
    // Closing stores the fields bound to the row (not the lists, which only "保存" writes); an
    // unsaved rule edit is dropped. Fields that would not pass the save's checks are dropped too.
    if (m_opened) {
        // Taken from the controls as shown, the same way the test does.
        const PbxConfig shown = configFromControls();
        if (!CheckBoundFields(shown)) {
            try {
                PostBoundFields(m_dm.db(), shown, m_dm.actor());
            } catch (const DbError &) {
                // The screen closes all the same; the row keeps what it had.
            }
        }
    }
    TFrmPub_UntRightMain::closeEvent(event);
}
