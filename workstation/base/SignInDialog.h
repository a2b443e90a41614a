#pragma once

#include "LogoForm.h"

#include <QSqlDatabase>
#include <QSqlRecord>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asked at start-up when the account configured for the automatic sign-in matches no active
// operator: identifier and password, checked exactly as the automatic sign-in checks them. OK
// only with an operator found; closing it ends the program. It says why it appears
// (SignInReason of the configured identifier).
class TFrmTollvaneSignIn : public TFrmPub_UntLogoForm
{
    Q_OBJECT

public:
    explicit TFrmTollvaneSignIn(const QSqlDatabase &db, const QString &identifier = {}, QWidget *parent = nullptr);

    // The operator found (after OK).
    const QSqlRecord &qryLogin() const { return m_qryLogin; }

    void btnOkClick();

protected:
    bool FormKeyPress(QWidget *target, QKeyEvent *event) override;

private:
    QSqlDatabase m_db;
    QSqlRecord m_qryLogin;
    QLabel *m_LabReason = nullptr;
    QLineEdit *m_EdtCardNo = nullptr;
    QLineEdit *m_EdtPassWord = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_BtnExit = nullptr;
};

// Why the sign-in dialog appears: no account configured for the automatic sign-in, or the
// configured one not accepted.
QString SignInReason(const QString &identifier);

// Shows the sign-in dialog; the operator's row, or nothing when it was closed.
std::optional<QSqlRecord> AskSignIn(const QSqlDatabase &db, const QString &identifier);
