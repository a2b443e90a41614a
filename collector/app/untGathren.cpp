/*
 * Builds the service window and wires it to a GathrenService. The constructor lays out the test
 * line, the buttons and the log list, copies the log's existing lines into the list and then
 * follows its appends and clears, and routes the service's messages, tray request and end request.
 * FormCreate runs the service's start-up, during which the service may ask for the tray icon, and
 * shows the window only when no visible icon resulted. Stopping always goes through stopService:
 * from the stop button or a close after a sign-in, or directly from a stop signal; m_stopped makes
 * it run once and lets later closes through.
 */
#include "untGathren.h"

#include "CardLogo.h"
#include "Notes.h"
#include "RecordText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr quint32 kBackground = 14604470; // red 182, green 216, blue 222

// The icon of the notification area and of the menu item: a telephone receiver's initial.
QIcon serviceIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(32, 120, 200));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, u("话"));
    return QIcon(pixmap);
}

} // namespace

TfrmGathren::TfrmGathren(GathrenService &service, TPubDM &dm, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_service(service)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("frmGathren"));
    setWindowTitle(u("话单采集服务"));
    setFixedSize(483, 571);
    setFont(QFont(u("宋体"), 9));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colorFromTColor(kBackground));
    setPalette(pal);
    setAutoFillBackground(true);
    setWindowIcon(serviceIcon());

    auto *RzLabel3 = new QLabel(u("单笔话单"));
    RzLabel3->setObjectName(QStringLiteral("RzLabel3"));
    m_RzEdit1 = new QLineEdit;
    m_RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzLabel3->setBuddy(m_RzEdit1);
    m_SpeedButton1 = new QPushButton(u("测试"));
    m_SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    m_btnExit = new QPushButton(u("窗体最小化"));
    m_btnExit->setObjectName(QStringLiteral("btnExit"));
    m_btnStop = new QPushButton(u("停止服务  "));
    m_btnStop->setObjectName(QStringLiteral("btnStop"));
    m_ListBox1 = new QListWidget;
    m_ListBox1->setObjectName(QStringLiteral("ListBox1"));
    QPalette listPal = m_ListBox1->palette();
    listPal.setColor(QPalette::Base, listPal.color(QPalette::ToolTipBase));
    m_ListBox1->setPalette(listPal);
    m_ListBox1->setUniformItemSizes(true);
    // With uniform item sizes the list measures one row for all of them, and the style sheet fixes
    // that row at 12 pixels.
    m_ListBox1->setStyleSheet(QStringLiteral("QListWidget::item { height: 12px; }"));

    auto *testLine = new QHBoxLayout;
    testLine->addWidget(RzLabel3);
    testLine->addWidget(m_RzEdit1, 1);
    testLine->addWidget(m_SpeedButton1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnExit);
    buttons->addWidget(m_btnStop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(testLine);
    layout->addLayout(buttons);
    layout->addWidget(m_ListBox1, 1);

    m_ServerPopMenu = new QMenu(this);
    m_ServerPopMenu->setObjectName(QStringLiteral("ServerPopMenu"));
    m_btnLocalConfig = m_ServerPopMenu->addAction(serviceIcon(), u("话单采集"));
    m_btnLocalConfig->setObjectName(QStringLiteral("btnLocalConfig"));

    connect(m_SpeedButton1, &QPushButton::clicked, this, &TfrmGathren::SpeedButton1Click);
    connect(m_btnExit, &QPushButton::clicked, this, &TfrmGathren::btnExitClick);
    connect(m_btnStop, &QPushButton::clicked, this, &TfrmGathren::btnStopClick);
    connect(m_btnLocalConfig, &QAction::triggered, this, &TfrmGathren::btnLocalConfigClick);

    ServiceLog &log = m_service.log();
    // Lines logged before the window existed are copied first; the connection below then adds only
    // later ones, so together the list shows the whole log.
    for (const QString &line : log.lines())
        m_ListBox1->addItem(line);
    connect(&log, &ServiceLog::lineAppended, this, [this](const QString &line) {
        m_ListBox1->addItem(line);
        m_ListBox1->scrollToBottom();
    });
    // When the log empties itself, the list empties too, so the list never holds lines the log no
    // longer has.
    connect(&log, &ServiceLog::cleared, m_ListBox1, &QListWidget::clear);
    connect(&m_service, &GathrenService::message, this, &TfrmGathren::showMessage);
    connect(&m_service, &GathrenService::trayIconWanted, this, &TfrmGathren::addTrayIcon);
    // Forwarded as the window's own signal; main connects it to a queued quit of the application.
    connect(&m_service, &GathrenService::endRequested, this, &TfrmGathren::programEndRequested);
}

TfrmGathren::~TfrmGathren()
{
    // FormDestroy: the link closes and the icon goes.
    m_service.stop();
    if (m_tray)
        m_tray->hide();
}

GathrenService::Start TfrmGathren::FormCreate()
{
    const GathrenService::Start result = m_service.FormCreate();
    // Checked after start-up because the service asks for the icon partway through it; with no
    // system tray, or a step failing before that request, no icon exists and the window is shown.
    if (!m_tray || !m_tray->isVisible())
        show();
    return result;
}

void TfrmGathren::addTrayIcon()
{
    // A second request adds nothing; without a system tray no icon is made, and FormCreate then
    // shows the window instead.
    if (m_tray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(serviceIcon(), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    m_tray->setToolTip(u("话单采集"));
    // Only a left click opens the menu; other mouse actions on the icon do nothing.
    connect(m_tray, &QSystemTrayIcon::activated, this, &TfrmGathren::trayActivated);
    m_tray->show();
}

void TfrmGathren::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    m_ServerPopMenu->popup(QCursor::pos() + QPoint(kMenuOffset, 0));
}

void TfrmGathren::btnLocalConfigClick()
{
    // showNormal brings the window back from both hidden and minimized states; raise and
    // activateWindow put it in front with focus.
    showNormal();
    raise();
    activateWindow();
}

void TfrmGathren::btnExitClick()
{
    // Only hides the window: the service keeps running, and the icon's menu brings the window
    // back.
    hide();
}

void TfrmGathren::SpeedButton1Click()
{
    // The field is rewritten before the sign-in, so the operator sees the line that would be sent
    // even when the sign-in is refused.
    const QString line = TestLineText(m_RzEdit1->text());
    m_RzEdit1->setText(line);
    // The test record is posted as a real call, to a guest's folio: only an operator who may
    // stop the service sends one.
    if (!signIn(u("测试话单认证")))
        return;
    // The service hands the line to the posting worker's thread, and does nothing when no worker
    // exists.
    m_service.SpeedButton1Click(line);
}

void TfrmGathren::showMessage(GathrenService::NoteKind kind, const QString &text)
{
    const QMessageBox::Icon icon = kind == GathrenService::NoteKind::Error     ? QMessageBox::Critical
                                   : kind == GathrenService::NoteKind::Warning ? QMessageBox::Warning
                                                                               : QMessageBox::Information;
    // With the window hidden the box gets no parent, so it still appears on its own.
    showNote(isVisible() ? this : nullptr, text, icon);
}

bool TfrmGathren::signIn(const QString &title)
{
    // A sign-in set through setSignIn replaces the dialog entirely.
    if (m_signIn)
        return m_signIn(this, title);
    TFrmCardLogo dlg(m_dm, this);
    dlg.setWindowTitle(title);
    // Only the test-line caption changes the dialog's purpose and refusal text; the stop caption
    // leaves the dialog's defaults.
    if (title == u("测试话单认证"))
        dlg.setPurpose(u("发送测试话单"), u("您没有发送测试话单的权限,请联系管理员!"));
    return dlg.exec() == QDialog::Accepted;
}

void TfrmGathren::stopService()
{
    if (m_stopped)
        return;
    // Set before stopping, so a close event during or after the stop is accepted without another
    // sign-in, and a repeated stop signal does nothing.
    m_stopped = true;
    m_service.stop();
    if (m_tray)
        m_tray->hide();
    emit programEndRequested();
}

void TfrmGathren::btnStopClick()
{
    if (m_stopped || !signIn(u("退出审核认证")))
        return;
    stopService();
}

void TfrmGathren::closeEvent(QCloseEvent *event)
{
    if (m_stopped) {
        event->accept();
        return;
    }
    // Closing the window counts as a request to stop: a refused sign-in keeps the window open and
    // the service running.
    if (!signIn(u("退出审核认证"))) {
        event->ignore();
        return;
    }
    stopService();
    event->accept();
}
