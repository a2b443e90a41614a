/*
 * A two-pane dialog for the branch database and the head-office database connections, kept in the
 * connection file. The constructor builds the widgets and shows why the dialog was opened. Each
 * show started by code runs FormShow, which fills the fields from the file. "确定" runs
 * btnapplyClick: it gathers the fields with form(), checks them with validateDbConfigForm, then
 * loads the file, applies the values and saves it before accepting. The failure text lives in
 * m_failure, which both the status line and the "详细信息" button read.
 */
#include "DBconfig.h"

#include "Config.h"
#include "IniFile.h"
#include "Notes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Every literal in this file is UTF-8, so the Chinese captions must go through fromUtf8 and not
// the Latin-1 conversion.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Puts the caption above the field in the group's column and makes the field the caption's buddy.
// The returned edit is owned by the layout's widget once the layout is installed.
QLineEdit *addField(QVBoxLayout *layout, const QString &label, const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    auto *caption = new QLabel(label);
    caption->setBuddy(edit);
    layout->addWidget(caption);
    layout->addWidget(edit);
    return edit;
}

// Speed buttons: they neither take the focus nor answer Enter.
QPushButton *speedButton(const QString &text, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setDefault(false);
    // With no focus, a click does not pull the focus away from the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TFrmPub_UntDBconfig::TFrmPub_UntDBconfig(const QString &failure, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPub_UntDBconfig"));
    setWindowTitle(u("建议数据库安装SQL SERVER 2005 企业版本--->连接数据库服务器参数配置  "));

    m_GFdBox = new QGroupBox(u("分店数据库"));
    m_GFdBox->setObjectName(QStringLiteral("GFdBox"));
    auto *fd = new QVBoxLayout(m_GFdBox);
    m_EdtSvrName = addField(fd, u("营业数据库服务器IP地址或机器名"), "EdtSvrName");
    m_EdtDBName = addField(fd, u("数据库名称:"), "EdtDBName");
    // Despite its name, this member is a group box. Both radio buttons end up children of it, so
    // Qt's auto-exclusivity lets only one of them be checked.
    m_EdtLinkMode = new QGroupBox(u("数据库的认证模式:"));
    m_EdtLinkMode->setObjectName(QStringLiteral("EdtLinkMode"));
    m_windowsAuth = new QRadioButton(u("Windows 认证 "));
    m_sqlAuth = new QRadioButton(u("帐号密码认证"));
    auto *modes = new QVBoxLayout(m_EdtLinkMode);
    modes->addWidget(m_windowsAuth);
    modes->addWidget(m_sqlAuth);
    fd->addWidget(m_EdtLinkMode);
    m_EdtUserName = addField(fd, u("数据库的帐号:"), "EdtUserName");
    m_EdtPassWord = addField(fd, u("数据库的密码:"), "EdtPassWord");
    makeMaskedField(m_EdtPassWord);
    fd->addStretch();

    // The head-office pane is shown only while the link box is ticked; FormShow and
    // EdtLinkToZDClick keep its visibility in step.
    m_GZdBox = new QGroupBox(u("总店数据库"));
    m_GZdBox->setObjectName(QStringLiteral("GZdBox"));
    auto *zd = new QVBoxLayout(m_GZdBox);
    m_EdtZdSvrName = addField(zd, u("总店数据库服务器IP地址或域名:"), "EdtZdSvrName");
    m_EdtZdDBName = addField(zd, u("数据库名称:"), "EdtZdDBName");
    m_EdtZdUserName = addField(zd, u("数据库的帐号:"), "EdtZdUserName");
    m_EdtZdPassWord = addField(zd, u("数据库的密码:"), "EdtZdPassWord");
    makeMaskedField(m_EdtZdPassWord);
    zd->addStretch();

    m_EdtLinkToZD = new QCheckBox(u("集团连锁，分店远程连接总店数据库"));
    m_EdtLinkToZD->setObjectName(QStringLiteral("EdtLinkToZD"));

    // Why the dialog appears, in Chinese; the driver's own words behind "详细信息".
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("LblStatus"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: red;"));
    m_btnDetails = new QPushButton(u("详细信息"));
    m_btnDetails->setObjectName(QStringLiteral("btnDetails"));
    m_btnDetails->setAutoDefault(false);
    // This must come after m_status and m_btnDetails exist, since showFailureText touches both.
    showFailureText(failure);

    m_SpeedButton2 = speedButton(u("确定"), "SpeedButton2");
    m_SpeedButton1 = speedButton(u("关闭"), "SpeedButton1");

    auto *boxes = new QHBoxLayout;
    boxes->addWidget(m_GFdBox);
    boxes->addWidget(m_GZdBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_SpeedButton2);
    buttons->addWidget(m_SpeedButton1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(m_EdtLinkToZD);
    auto *status = new QHBoxLayout;
    // Stretch factor 1 gives the wrapping label all spare width, so the details button keeps its
    // natural size.
    status->addWidget(m_status, 1);
    status->addWidget(m_btnDetails);
    layout->addLayout(status);
    layout->addLayout(buttons);

    // toggled fires only when the state changes, so FormShow sets the pane's visibility itself as
    // well.
    connect(m_EdtLinkToZD, &QCheckBox::toggled, this, &TFrmPub_UntDBconfig::EdtLinkToZDClick);
    connect(m_SpeedButton2, &QPushButton::clicked, this, &TFrmPub_UntDBconfig::btnapplyClick);
    connect(m_SpeedButton1, &QPushButton::clicked, this, &TFrmPub_UntDBconfig::btnCancelClick);
    // The lambda reads m_failure when clicked, so it shows the latest text, including a file error
    // set later by FormShow.
    connect(m_btnDetails, &QPushButton::clicked, this, [this] { showNote(this, m_failure); });
}

void TFrmPub_UntDBconfig::showFailureText(const QString &failure)
{
    m_failure = failure;
    // An empty failure hides both the line and the button. Otherwise the fixed Chinese line is
    // shown, and the full text goes into the tooltip.
    m_status->setText(failure.isEmpty() ? QString() : u("连接数据库失败,请检查下面的设置后按\"确定\"!"));
    m_status->setToolTip(failure);
    m_status->setVisible(!failure.isEmpty());
    m_btnDetails->setVisible(!failure.isEmpty());
}

void TFrmPub_UntDBconfig::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when restoring from
    // minimised. Skipping them keeps the operator's unsaved edits from being overwritten by a
    // reload.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFrmPub_UntDBconfig::keyPressEvent(QKeyEvent *event)
{
    // Only "关闭" cancels: a stray Esc must not end the program.
    if (event->key() == Qt::Key_Escape) {
        // Accepting and returning keeps QDialog's own Esc handling, which would call reject, from
        // running.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmPub_UntDBconfig::FormShow()
{
    DbConfigForm f;
    try {
        // If loading throws, f keeps DbConfigForm's default values. The read error then replaces
        // the failure text the dialog was opened with.
        f = loadDbConfigForm(IniFile::load(Config::connectionFilePath()));
    } catch (const std::exception &e) {
        // An unreadable file shows as empty fields; saving replaces it.
        showFailureText(QString::fromStdString(e.what()));
    }
    m_EdtSvrName->setText(f.server);
    m_EdtDBName->setText(f.name);
    m_EdtUserName->setText(f.userId);
    m_EdtPassWord->setText(f.password);
    (f.windowsAuth ? m_windowsAuth : m_sqlAuth)->setChecked(true);
    m_EdtLinkToZD->setChecked(f.linkToZD);
    m_GZdBox->setVisible(f.linkToZD);
    m_EdtZdSvrName->setText(f.zdServer);
    m_EdtZdDBName->setText(f.zdName);
    m_EdtZdUserName->setText(f.zdUserId);
    m_EdtZdPassWord->setText(f.zdPassword);
}

// The head-office values are read even while their pane is hidden; the link flag travels with
// them.
DbConfigForm TFrmPub_UntDBconfig::form() const
{
    DbConfigForm f;
    f.server = m_EdtSvrName->text();
    f.name = m_EdtDBName->text();
    f.userId = m_EdtUserName->text();
    f.password = m_EdtPassWord->text();
    f.windowsAuth = m_windowsAuth->isChecked();
    f.linkToZD = m_EdtLinkToZD->isChecked();
    f.zdServer = m_EdtZdSvrName->text();
    f.zdName = m_EdtZdDBName->text();
    f.zdUserId = m_EdtZdUserName->text();
    f.zdPassword = m_EdtZdPassWord->text();
    return f;
}

void TFrmPub_UntDBconfig::EdtLinkToZDClick()
{
    m_GZdBox->setVisible(m_EdtLinkToZD->isChecked());
}

void TFrmPub_UntDBconfig::btnapplyClick()
{
    const DbConfigForm f = form();
    // An empty string means the form passed; any other text is shown as a note, and the dialog
    // stays open.
    const QString refusal = validateDbConfigForm(f);
    if (!refusal.isEmpty()) {
        showNote(this, refusal, QMessageBox::Information);
        return;
    }
    try {
        // The file as it is now: keys this dialog does not show ([Report], dbtype) stay.
        const QString path = Config::connectionFilePath();
        // The file is reloaded at save time rather than reusing what FormShow read, so the save
        // merges into the file's current contents.
        IniFile ini = IniFile::load(path);
        applyDbConfigForm(ini, f);
        ini.save(path);
    } catch (const std::exception &e) {
        // On a read or write error the dialog stays open, so the operator can retry or cancel.
        showFailure(this, QString::fromUtf8("配置文件保存失败!"), QString::fromStdString(e.what()));
        return;
    }
    accept();
}

void TFrmPub_UntDBconfig::btnCancelClick()
{
    reject();
}

bool runConnectionDialog(const QString &failure)
{
    // The dialog has no parent and lives on the stack; exec blocks until accept or reject.
    TFrmPub_UntDBconfig dialog(failure);
    return dialog.exec() == QDialog::Accepted;
}
