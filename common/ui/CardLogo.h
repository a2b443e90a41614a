#pragma once

#include "LogoForm.h"

#include <QSqlDatabase>
#include <QSqlRecord>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TPubDM;

// The collection service's sign-in dialog, made for touch screens: a numeric keypad beside two
// masked fields. It ends with OK only when an operator with the right to stop the service has
// signed in; the operator's row is then in qryLogin.
class TFrmCardLogo : public TFrmPub_UntLogoForm
{
    Q_OBJECT

public:
    TFrmCardLogo(const QSqlDatabase &db, QSqlRecord *qryLogin, QWidget *parent = nullptr);
    explicit TFrmCardLogo(TPubDM &dm, QWidget *parent = nullptr);

    // The account check of the two fields. Throws DbError.
    bool SetUser();
    // What the operator signs in for, shown in the title bar, and the note for one who may not
    // (stopping the service, unless set otherwise).
    void setPurpose(const QString &titleText, const QString &refusal);

protected:
    bool FormKeyPress(QWidget *target, QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Check { SignedIn, Refused, Failed };

    void FormShow();
    void btnOkClick();
    void btnCancelClick();
    void BtnExitClick();
    void digitClick(QChar digit);
    void EdtCardNoKeyPress();
    void EdtPassWordKeyPress();
    // SetUser with a database error shown to the operator.
    Check checkUser();
    // The field of the two that has the focus, if any.
    QLineEdit *focusedField() const;

    QSqlDatabase m_db;
    QSqlRecord *m_qryLogin;
    std::optional<bool> m_encryptPwd;
    QString m_showError;
    QString m_purpose;
    QString m_refusal;

    QWidget *m_SuiTitleBar = nullptr;
    QLabel *m_titleText = nullptr;
    QLineEdit *m_EdtCardNo = nullptr;
    QLineEdit *m_EdtPassWord = nullptr;
    QLabel *m_SoftLogoImg = nullptr;
    QPushButton *m_BtnExit = nullptr;
};
