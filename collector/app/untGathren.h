#pragma once

#include "GathrenService.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TPubDM;

// Gathren's service window "话单采集服务", hidden at start and reached from the notification
// icon's menu: the test line, the log list, and the buttons that hide the window or stop the
// service. The service stops only after an operator with the right to stop it signs in.
class TfrmGathren : public QWidget
{
    Q_OBJECT

public:
    // How the window asks for the operator who may stop the service; true when one signed
    // in. The program passes the sign-in dialog; title is the dialog's caption.
    using SignIn = std::function<bool(QWidget *parent, const QString &title)>;

    TfrmGathren(GathrenService &service, TPubDM &dm, QWidget *parent = nullptr);
    ~TfrmGathren() override;

    // Runs the service's start-up. When no notification icon could be added (the desktop has
    // no notification area, or a start-up step failed before it), the window is shown instead,
    // so that the operator can always reach it.
    GathrenService::Start FormCreate();

    void setSignIn(SignIn signIn) { m_signIn = std::move(signIn); }
    // Whether the service was stopped through a sign-in (or a stop signal).
    bool serviceStopped() const { return m_stopped; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QMenu *popupMenu() const { return m_ServerPopMenu; }

    // Stops without asking (a stop signal from the system).
    void stopService();

    // The icon's menu pops up this far to the right of the cursor.
    static constexpr int kMenuOffset = 60;

signals:
    void programEndRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnStopClick();
    void btnExitClick();
    void btnLocalConfigClick();
    void SpeedButton1Click();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void addTrayIcon();
    void showMessage(GathrenService::NoteKind kind, const QString &text);
    bool signIn(const QString &title);

    GathrenService &m_service;
    TPubDM &m_dm;
    SignIn m_signIn;
    QLineEdit *m_RzEdit1 = nullptr;
    QPushButton *m_SpeedButton1 = nullptr;
    QPushButton *m_btnExit = nullptr;
    QPushButton *m_btnStop = nullptr;
    QListWidget *m_ListBox1 = nullptr;
    QMenu *m_ServerPopMenu = nullptr;
    QAction *m_btnLocalConfig = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_stopped = false;
};
