/*
 * A sign-in dialog that takes an identifier and a password and checks them with AutoSignIn against
 * the given database. On a match it stores the operator's record and accepts. AskSignIn runs it
 * modally and returns that record, or nothing when it was rejected. Enter in the password field
 * runs the same check as the OK button.
 */
#include "SignInDialog.h"

#include "Notes.h"
#include "SignIn.h"
#include "db/DbError.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// With an identifier given, the card field is prefilled and focus starts in the password field;
// otherwise it starts in the card field.
TFrmTollvaneSignIn::TFrmTollvaneSignIn(const QSqlDatabase &db, const QString &identifier, QWidget *parent)
    : TFrmPub_UntLogoForm(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("FrmTollvaneSignIn"));
    setWindowTitle(QString::fromUtf8("登录"));

    auto *title = new QLabel(QString::fromUtf8("酒店程控电话计费"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);

    m_EdtCardNo = new QLineEdit(identifier, this);
    m_EdtCardNo->setObjectName(QStringLiteral("EdtCardNo"));
    // Input methods are disabled here so characters typed go straight into the field.
    m_EdtCardNo->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_EdtPassWord = new QLineEdit(this);
    m_EdtPassWord->setObjectName(QStringLiteral("EdtPassWord"));
    makeMaskedField(m_EdtPassWord);
    // Why the dialog appears at all: the workstation normally signs in by itself.
    m_LabReason = new QLabel(SignInReason(identifier), this);
    m_LabReason->setObjectName(QStringLiteral("LabReason"));
    m_LabReason->setWordWrap(true);
    m_LabReason->setStyleSheet(QStringLiteral("color: red;"));

    auto *form = new QFormLayout;
    form->addRow(QString::fromUtf8("工号卡号"), m_EdtCardNo);
    form->addRow(QString::fromUtf8("密码"), m_EdtPassWord);

    m_btnOk = new QPushButton(QString::fromUtf8("确定"), this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    // Neither button is auto-default, so Enter presses no button. Enter is handled only in
    // FormKeyPress.
    m_btnOk->setAutoDefault(false);
    m_BtnExit = new QPushButton(QString::fromUtf8("退出"), this);
    m_BtnExit->setObjectName(QStringLiteral("BtnExit"));
    m_BtnExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_BtnExit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_LabReason);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    connect(m_btnOk, &QPushButton::clicked, this, &TFrmTollvaneSignIn::btnOkClick);
    connect(m_BtnExit, &QPushButton::clicked, this, &QDialog::reject);
    (identifier.isEmpty() ? m_EdtCardNo : m_EdtPassWord)->setFocus();
}

// A DbError is shown and the dialog stays open. No match leaves the password selected for
// retyping. The record is stored before accept(), so qryLogin() is valid once exec() returns.
void TFrmTollvaneSignIn::btnOkClick()
{
    std::optional<QSqlRecord> found;
    try {
        found = AutoSignIn(m_db, m_EdtCardNo->text(), m_EdtPassWord->text());
    } catch (const DbError &e) {
        showDbError(this, e);
        return;
    }
    if (!found) {
        showNote(this, QString::fromUtf8("工号卡号或密码不正确,请重新输入!"));
        m_EdtPassWord->setFocus();
        m_EdtPassWord->selectAll();
        return;
    }
    m_qryLogin = *found;
    accept();
}

bool TFrmTollvaneSignIn::FormKeyPress(QWidget *target, QKeyEvent *event)
{
    // Only Return or Enter in the password field submits. Every other key, including Enter in the
    // card field, goes to the base handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && target == m_EdtPassWord) {
        btnOkClick();
        return true;
    }
    return TFrmPub_UntLogoForm::FormKeyPress(target, event);
}

QString SignInReason(const QString &identifier)
{
    // An identifier of blanks only counts as none configured.
    if (identifier.trimmed().isEmpty())
        return QString::fromUtf8("本工作站没有配置自动登录的帐号,请输入操作员的工号卡号和密码。");
    return QString::fromUtf8("本工作站配置的自动登录帐号未被接受(工号卡号或密码不正确,或帐号已停用),请输入操作员的工号卡号和密码。");
}

std::optional<QSqlRecord> AskSignIn(const QSqlDatabase &db, const QString &identifier)
{
    // The dialog lives on the stack, so the returned optional holds a copy of the record taken
    // before the dialog is destroyed.
    TFrmTollvaneSignIn dialog(db, identifier);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.qryLogin();
}
