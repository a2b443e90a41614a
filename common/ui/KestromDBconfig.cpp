/*
 * A single-pane dialog for four connection values kept in the main file. FormShow fills the fields
 * on each show started by code. "确定" writes the fields as they stand and accepts. When the main
 * file does not exist yet, the save first copies dbtype from the connection file, so that the new
 * file names the same kind of database. Read and write errors are shown as text or in a failure
 * box, and the dialog stays open after a write error.
 */
#include "KestromDBconfig.h"

#include "Config.h"
#include "DbConfigForm.h"
#include "IniFile.h"
#include "Notes.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The label forms the left column of a form row; the hint appears only as the field's tooltip.
QLineEdit *addField(QFormLayout *form, const char *label, const char *hint, const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(u(hint));
    form->addRow(u(label), edit);
    return edit;
}

// Without default or auto-default, no button answers Enter, so Enter cannot trigger "确定" by
// accident.
QPushButton *button(const char *text, const char *name)
{
    auto *b = new QPushButton(u(text));
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

TFrmKestromDBconfig::TFrmKestromDBconfig(const QString &failure, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmKestromDBconfig"));
    setWindowTitle(u("连接数据库服务器参数配置"));
    setMinimumWidth(380);

    // This status line is shown every time, whether or not a failure text was passed in.
    auto *status = new QLabel(u(" 数据库配置不正确，请重新配置"));
    status->setObjectName(QStringLiteral("LblStatus"));
    auto *explanation = new QLabel(u("\n   1、数据库服务器先安装好SQLServer 2000\n\n   2、在数据库服务器上附加了该软件的数据库"));
    explanation->setObjectName(QStringLiteral("LblExplain"));
    // The failure text is selectable, so the operator can copy the driver's words.
    m_failure = new QLabel(failure);
    m_failure->setObjectName(QStringLiteral("LblFailure"));
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->setVisible(!failure.isEmpty());

    auto *group = new QGroupBox;
    auto *form = new QFormLayout(group);
    m_edtsvrName = addField(form, "服务器名称:", "*安装Sql Server 2000所在计算机的名字或IP地址", "edtsvrName");
    m_edtDBName = addField(form, "数据库名称:", "*数据库的名称", "edtDBName");
    m_edtUserName = addField(form, "数据库的帐号:", "*数据库的帐号", "edtUserName");
    m_edtpass = addField(form, "数据库的密码:", "*数据库的密码", "edtpass");
    makeMaskedField(m_edtpass);

    QPushButton *ok = button("确定", "btnOk");
    QPushButton *close = button("关闭", "btnClose");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addWidget(explanation);
    layout->addWidget(group);
    layout->addWidget(m_failure);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TFrmKestromDBconfig::btnapplyClick);
    connect(close, &QPushButton::clicked, this, &TFrmKestromDBconfig::btnCancelClick);
}

void TFrmKestromDBconfig::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFrmKestromDBconfig::keyPressEvent(QKeyEvent *event)
{
    // Only "关闭" cancels.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmKestromDBconfig::FormShow()
{
    DbConfigForm f;
    try {
        // If loading throws, the fields get DbConfigForm's default values, and the read error
        // replaces the failure text passed in.
        f = loadKestromDbConfigForm(IniFile::load(Config::mainFilePath()));
    } catch (const std::exception &e) {
        // An unreadable file shows as empty fields; saving replaces it.
        m_failure->setText(QString::fromStdString(e.what()));
        m_failure->setVisible(true);
    }
    m_edtsvrName->setText(f.server);
    m_edtDBName->setText(f.name);
    m_edtUserName->setText(f.userId);
    m_edtpass->setText(f.password);
}

void TFrmKestromDBconfig::btnapplyClick()
{
    DbConfigForm f;
    f.server = m_edtsvrName->text();
    f.name = m_edtDBName->text();
    f.userId = m_edtUserName->text();
    f.password = m_edtpass->text();
    try {
        const QString path = Config::mainFilePath();
        IniFile ini = IniFile::load(path);
        // This is true only when the main file was absent when loaded. An existing file keeps
        // whatever dbtype it has.
        if (!ini.existed()) {
            // The settings came from DbConfig.ini so far: the new file is for the same kind of
            // database.
            const IniFile fallback = IniFile::load(Config::connectionFilePath());
            // The key is copied only if the connection file holds it; otherwise the new file gets
            // no dbtype from here.
            if (fallback.contains("Morvath", "dbtype"))
                ini.setValue("Morvath", "dbtype", fallback.value("Morvath", "dbtype"));
        }
        // Only the four fields are applied; other keys already loaded from the file stay as they
        // were when saved.
        applyKestromDbConfigForm(ini, f);
        ini.save(path);
    } catch (const std::exception &e) {
        showFailure(this, QString::fromUtf8("配置文件保存失败!"), QString::fromStdString(e.what()));
        return;
    }
    accept();
}

void TFrmKestromDBconfig::btnCancelClick()
{
    reject();
}

bool runKestromConnectionDialog(const QString &failure)
{
    // The dialog is modal and parentless; true only when btnapplyClick saved and accepted.
    TFrmKestromDBconfig dialog(failure);
    return dialog.exec() == QDialog::Accepted;
}
