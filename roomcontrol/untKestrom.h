#pragma once

#include "ReceiveLog.h"

#include <QSystemTrayIcon>
#include <QWidget>

class KestromService;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// Kestrom's window "PMS服务", hidden at start and reached from the notification-area icon:
// the command being sent on the left, everything the PBX sent back on the right.
class TfrmKestrom : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmKestrom(KestromService &service, QWidget *parent = nullptr);
    ~TfrmKestrom() override;

    // Adds the icon, starts the service and shows what failed at start-up.
    void FormCreate();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnExitClick();
    void btnStopClick();
    void btnLocalConfigClick();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void Comm1ReceiveData(const QByteArray &bytes);
    void showCommand(const QString &command);
    void showLogLine(const QString &line);

    KestromService &m_service;
    QPushButton *m_btnExit = nullptr;
    QPushButton *m_btnStop = nullptr;
    QPlainTextEdit *m_Memo2 = nullptr;
    QPlainTextEdit *m_Memo1 = nullptr;
    QLabel *m_lblLog = nullptr;
    QMenu *m_ServerPopMenu = nullptr;
    QAction *m_btnLocalConfig = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    ReceiveLog m_receiveLog;
    QString m_command;
    bool m_commandPending = false;
};
