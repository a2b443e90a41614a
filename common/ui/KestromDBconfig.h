#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Kestrom's connection dialog: the four values of [Morvath] (server, database, account,
// password), always read from and written to Morvath.ini. "确定" writes them without any
// check and ends with OK; "关闭" ends with Cancel and writes nothing.
class TFrmKestromDBconfig : public QDialog
{
    Q_OBJECT

public:
    // failure: why the last attempt to connect failed, shown below the fixed status line.
    explicit TFrmKestromDBconfig(const QString &failure = {}, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void btnapplyClick();
    void btnCancelClick();

    QLineEdit *m_edtsvrName = nullptr;
    QLineEdit *m_edtDBName = nullptr;
    QLineEdit *m_edtUserName = nullptr;
    QLineEdit *m_edtpass = nullptr;
    QLabel *m_failure = nullptr;
};

// Kestrom's TPubDM::ConnectionDialog: shows the dialog and returns true when it ended with OK.
bool runKestromConnectionDialog(const QString &failure);
