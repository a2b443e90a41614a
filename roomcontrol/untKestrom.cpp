/*
 * The room-control service's window in the notification area. The constructor builds two buttons,
 * two read-only panes and a status label, and wires the service's commandSent, received and
 * logLine signals to them. FormCreate must follow construction: it adds the tray icon and starts
 * the service. A left click on the icon opens a one-entry menu that brings the window back. Hiding
 * only hides the window, while Stop and closing both end the event loop through
 * QCoreApplication::quit. Received bytes go through a ReceiveLog that says what to append and how
 * much to trim, and the command pane is updated at most once per event-loop turn.
 */
#include "untKestrom.h"

#include "KestromService.h"
#include "Notes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds either pane alike: read-only, wrapped at the widget's width and named. It has no parent
// until a layout of the window takes it.
QPlainTextEdit *memo(const char *name)
{
    auto *m = new QPlainTextEdit;
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return m;
}

} // namespace

TfrmKestrom::TfrmKestrom(KestromService &service, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
{
    setObjectName(QStringLiteral("frmKestrom"));
    setWindowTitle(u("PMS服务"));
    setFixedSize(475, 407);

    // Despite its caption this button only hides the window (btnExitClick); the service goes on
    // and the tray menu brings the window back.
    m_btnExit = new QPushButton(u("窗体最小化"));
    m_btnExit->setObjectName(QStringLiteral("btnExit"));
    m_btnExit->setFlat(true);
    m_btnStop = new QPushButton(u("停止服务  "));
    m_btnStop->setObjectName(QStringLiteral("btnStop"));
    m_btnStop->setFlat(true);
    m_Memo2 = memo("Memo2");
    m_Memo1 = memo("Memo1");
    m_lblLog = new QLabel;
    m_lblLog->setObjectName(QStringLiteral("lblLog"));
    m_lblLog->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnExit);
    buttons->addWidget(m_btnStop);
    buttons->addStretch();
    auto *memos = new QHBoxLayout;
    memos->addWidget(m_Memo2);
    memos->addWidget(m_Memo1);
    // Giving the layout this window reparents every widget added to it, so the window owns and
    // deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(memos, 1);
    layout->addWidget(m_lblLog);

    // Parented to the window, so the menu and its single action are deleted with it.
    m_ServerPopMenu = new QMenu(this);
    m_ServerPopMenu->setObjectName(QStringLiteral("ServerPopMenu"));
    m_btnLocalConfig = m_ServerPopMenu->addAction(u("PMS服务"));
    m_btnLocalConfig->setObjectName(QStringLiteral("btnLocalConfig"));

    connect(m_btnExit, &QPushButton::clicked, this, &TfrmKestrom::btnExitClick);
    connect(m_btnStop, &QPushButton::clicked, this, &TfrmKestrom::btnStopClick);
    connect(m_btnLocalConfig, &QAction::triggered, this, &TfrmKestrom::btnLocalConfigClick);
    // The service is held by reference and must outlive the window, as it does in main; using this
    // as the context drops these connections when the window is destroyed.
    connect(&m_service, &KestromService::commandSent, this, &TfrmKestrom::showCommand);
    connect(&m_service, &KestromService::received, this, &TfrmKestrom::Comm1ReceiveData);
    connect(&m_service, &KestromService::logLine, this, &TfrmKestrom::showLogLine);
}

TfrmKestrom::~TfrmKestrom()
{
    // FormDestroy: the icon goes with the window.
    if (m_tray)
        m_tray->hide();
}

void TfrmKestrom::FormCreate()
{
    // The icon is created here rather than in the constructor, so nothing appears in the
    // notification area before FormCreate runs.
    m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DriveNetIcon), this);
    m_tray->setToolTip(u("话单采集"));
    connect(m_tray, &QSystemTrayIcon::activated, this, &TfrmKestrom::trayActivated);
    m_tray->show();

    // Each start-up failure the service returns gets its own critical box, shown before the event
    // loop starts.
    const QStringList failures = m_service.FormCreate();
    for (const QString &failure : failures)
        showNote(nullptr, failure, QMessageBox::Critical);

    // Without a notification area nothing could bring the window back: show it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        show();
}

void TfrmKestrom::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only the left button opens the menu, a little to the right of the cursor.
    if (reason == QSystemTrayIcon::Trigger)
        m_ServerPopMenu->popup(QCursor::pos() + QPoint(60, 0));
}

void TfrmKestrom::btnLocalConfigClick()
{
    // showNormal restores a hidden or minimised window; raise and activateWindow then bring it in
    // front and give it focus.
    showNormal();
    raise();
    activateWindow();
}

void TfrmKestrom::btnExitClick()
{
    hide();
}

void TfrmKestrom::btnStopClick()
{
    // Ends app->exec in main, which then calls service.stop().
    QCoreApplication::quit();
}

void TfrmKestrom::closeEvent(QCloseEvent *event)
{
    // This is the program's main window: closing it ends the program.
    event->accept();
    // main turns off quit-on-last-window-closed, so without this call closing the window would
    // leave the service running with no window.
    QCoreApplication::quit();
}

// ReceiveLog gives the text to append and how many characters to drop from the front. The text is
// appended first and the trim counted from the start afterwards. For example, a pane holding "abc"
// with text "de" and dropFront 2 ends as "cde". The view then scrolls to the end.
void TfrmKestrom::Comm1ReceiveData(const QByteArray &bytes)
{
    const ReceiveLog::Appended a = m_receiveLog.append(bytes);
    QTextCursor c(m_Memo1->document());
    c.movePosition(QTextCursor::End);
    c.insertText(a.text);
    if (a.dropFront > 0) {
        c.movePosition(QTextCursor::Start);
        // movePosition takes an int count, hence the cast of dropFront.
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, static_cast<int>(a.dropFront));
        c.removeSelectedText();
    }
    m_Memo1->moveCursor(QTextCursor::End);
}

void TfrmKestrom::showCommand(const QString &command)
{
    // Memo2 holds the command being sent. A poll after an outage sends thousands in a row;
    // the window shows the last of them once the poll is done.
    m_command = command;
    if (m_commandPending)
        return;
    m_commandPending = true;
    // A zero timeout runs once control returns to the event loop. For example, commands A, B and C
    // sent in one burst start one timer, and the pane shows C.
    QTimer::singleShot(0, this, [this] {
        m_commandPending = false;
        m_Memo2->setPlainText(m_command);
    });
}

void TfrmKestrom::showLogLine(const QString &line)
{
    // The tooltip keeps the whole line readable when it is wider than the fixed-size window.
    m_lblLog->setText(line);
    m_lblLog->setToolTip(line);
}
