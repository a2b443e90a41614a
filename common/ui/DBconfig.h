#pragma once

#include "DbConfigForm.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Tollvane's and Gathren's connection dialog: the branch database, and the head office of a
// hotel group. It reads and writes the connection file (Morvath.ini, else DbConfig.ini); it ends
// with OK once the settings are written, with Cancel when the operator closes it.
class TFrmPub_UntDBconfig : public QDialog
{
    Q_OBJECT

public:
    // failure: why the last attempt to connect failed, shown in the status line.
    explicit TFrmPub_UntDBconfig(const QString &failure = {}, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    // Why the dialog is shown: a Chinese line, the failure itself behind "详细信息".
    void showFailureText(const QString &failure);
    void btnapplyClick();
    void btnCancelClick();
    void EdtLinkToZDClick();

    DbConfigForm form() const;

    QGroupBox *m_GFdBox = nullptr;
    QLineEdit *m_EdtSvrName = nullptr;
    QLineEdit *m_EdtDBName = nullptr;
    QGroupBox *m_EdtLinkMode = nullptr;
    QRadioButton *m_windowsAuth = nullptr;
    QRadioButton *m_sqlAuth = nullptr;
    QLineEdit *m_EdtUserName = nullptr;
    QLineEdit *m_EdtPassWord = nullptr;
    QCheckBox *m_EdtLinkToZD = nullptr;
    QGroupBox *m_GZdBox = nullptr;
    QLineEdit *m_EdtZdSvrName = nullptr;
    QLineEdit *m_EdtZdDBName = nullptr;
    QLineEdit *m_EdtZdUserName = nullptr;
    QLineEdit *m_EdtZdPassWord = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_btnDetails = nullptr;
    QString m_failure;
    QPushButton *m_SpeedButton2 = nullptr;
    QPushButton *m_SpeedButton1 = nullptr;
};

// The connection procedure's dialog for Tollvane and Gathren (TPubDM::ConnectionDialog): shows
// the dialog with the failure and returns true when it ended with OK.
bool runConnectionDialog(const QString &failure);
