#include "TelJIFeiMain.h"

#include "AlertWindows.h"
#include "CY_Dm.h"
#include "MainImages.h"
#include "Notes.h"
#include "RightMain.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QFrame *panel(QWidget *parent, const QString &name, quint32 colour)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colorFromTColor(colour));
    p->setPalette(pal);
    return p;
}

} // namespace

std::optional<QPixmap> PictureFromBytes(const QByteArray &bytes)
{
    QPixmap pixmap;
    if (bytes.isEmpty() || !pixmap.loadFromData(bytes))
        return std::nullopt;
    return pixmap;
}

TCoverArea::TCoverArea(QWidget *parent)
    : QMdiArea(parent)
{
    setObjectName(QStringLiteral("SoftCoverImg"));
    setBackground(QColor(0, 128, 128)); // teal
}

void TCoverArea::setCover(const QPixmap &cover)
{
    m_cover = cover;
    viewport()->update();
}

void TCoverArea::paintEvent(QPaintEvent *event)
{
    if (m_cover.isNull()) {
        QMdiArea::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(viewport()->rect(), m_cover);
}

TFrmTelJIFeiMain::TFrmTelJIFeiMain(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntLogoForm(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmTelJIFeiMain"));
    setWindowTitle(u("酒店程控电话计费"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1024, 741);

    QFrame *top = panel(this, QStringLiteral("TopPanel"), 15449212);
    top->setFixedHeight(44);
    QFrame *logo = panel(top, QStringLiteral("LogoPanel"), 12312239);
    logo->setFixedWidth(101);
    m_SoftLogoImg = new QLabel(logo);
    m_SoftLogoImg->setObjectName(QStringLiteral("SoftLogoImg"));
    m_SoftLogoImg->setScaledContents(true);
    auto *logoLayout = new QHBoxLayout(logo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->addWidget(m_SoftLogoImg);

    m_TopToolBar = new QToolBar(top);
    m_TopToolBar->setObjectName(QStringLiteral("TopToolBar"));
    m_TopToolBar->setIconSize(QSize(32, 32));
    m_TopToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_TopToolBar->setMovable(false);
    // The captions are bold, 12 pixels high. A style sheet decides the fonts of the widgets it
    // covers, so the font is said there rather than set on the bar.
    m_TopToolBar->setStyleSheet(QStringLiteral("QToolBar { border: none; background: transparent; spacing: 2px; }"
                                               "QToolButton { font-weight: bold; font-size: 12px; }"));

    // The keyboard reaches every tool: Alt and the tool's place, Esc for 退出.
    QAction *btnYXFX = addTool(u("计费规则"), QStringLiteral("btnYXFX"), MainImg(MainImage::Tariff), QKeySequence(Qt::ALT | Qt::Key_1));
    m_TopToolBar->addSeparator();
    QAction *btnChaXun = addTool(u("话单管理"), QStringLiteral("btnChaXun"), MainImg(MainImage::Journal), QKeySequence(Qt::ALT | Qt::Key_2));
    m_TopToolBar->addSeparator();
    QAction *btnChaXunGL = addTool(u("查询报表"), QStringLiteral("btnChaXunGL"), MainImg(MainImage::Reports), QKeySequence(Qt::ALT | Qt::Key_3));
    m_TopToolBar->addSeparator();
    QAction *btnMainHlp = addTool(u("系统设置"), QStringLiteral("btnMainHlp"), MainImg(MainImage::Settings), QKeySequence(Qt::ALT | Qt::Key_4));
    m_TopToolBar->addSeparator();
    // Esc itself is handled by the window (keyPressEvent), after any pane's own Esc.
    QAction *btnExit = addTool(u("退出"), QStringLiteral("btnExit"), MainImg(MainImage::Exit), QKeySequence());
    btnExit->setToolTip(u("退出 (Esc)"));

    QFrame *right = panel(top, QStringLiteral("RightPanel"), 15449212);
    right->setFixedWidth(200);
    m_LabelHotelName = new QLabel(right);
    m_LabelHotelName->setObjectName(QStringLiteral("LabelHotelName"));
    m_LabelOperator = new QLabel(right);
    m_LabelOperator->setObjectName(QStringLiteral("LabelOperator"));
    for (QLabel *l : {m_LabelHotelName, m_LabelOperator}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    }
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(m_LabelHotelName);
    rightLayout->addWidget(m_LabelOperator);

    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(logo);
    topLayout->addWidget(m_TopToolBar, 1);
    topLayout->addWidget(right);

    m_mdi = new TCoverArea(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(m_mdi, 1);

    m_KqPopMenu = new QMenu(this);
    m_KqPopMenu->setObjectName(QStringLiteral("KqPopMenu"));
    const struct
    {
        const char *name;
        const char *caption;
        PaneId pane;
    } items[] = {
        {"HuaFeiQingDan", "话费清单", PaneId::HuaFeiQingDan},
        {"AnRiFeiZongBaoBiao", "按日汇总", PaneId::AnRiFeiZong},
        {"btnYSHD", "原始话单", PaneId::YSHD},
        {"FenJiRIBao", "分机汇总", PaneId::FenJiRiBao},
        {"AuditLog", "审计记录", PaneId::AuditLog},
        {"Alerts", "话费警报", PaneId::Alerts},
    };
    for (const auto &item : items) {
        QAction *action = m_KqPopMenu->addAction(u(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        const PaneId pane = item.pane;
        connect(action, &QAction::triggered, this, [this, pane] { OpenPane(pane); });
    }

    connect(btnYXFX, &QAction::triggered, this, [this] { OpenPane(PaneId::FeiLv); });
    connect(btnChaXun, &QAction::triggered, this, [this] { OpenPane(PaneId::LiuShuiHuaDan); });
    connect(btnChaXunGL, &QAction::triggered, this, &TFrmTelJIFeiMain::popUpReportMenu);
    connect(btnMainHlp, &QAction::triggered, this, [this] { OpenPane(PaneId::SysConfig); });
    connect(btnExit, &QAction::triggered, this, &QWidget::close);
}

QAction *TFrmTelJIFeiMain::addTool(const QString &caption, const QString &name, const QIcon &icon, const QKeySequence &key)
{
    QAction *action = m_TopToolBar->addAction(icon, caption);
    action->setObjectName(name + QStringLiteral("Action"));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(caption, key.toString(QKeySequence::PortableText)));
    }
    auto *button = qobject_cast<QToolButton *>(m_TopToolBar->widgetForAction(action));
    button->setObjectName(name);
    button->setAutoRaise(true);
    return action;
}

void TFrmTelJIFeiMain::popUpReportMenu()
{
    // At the mouse when the button was clicked; under the button when its key was pressed.
    QWidget *button = m_TopToolBar->findChild<QToolButton *>(QStringLiteral("btnChaXunGL"));
    if (button && !button->underMouse()) {
        m_KqPopMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
        if (!m_KqPopMenu->actions().isEmpty())
            m_KqPopMenu->setActiveAction(m_KqPopMenu->actions().constFirst());
        return;
    }
    m_KqPopMenu->popup(QCursor::pos());
}

void TFrmTelJIFeiMain::showEvent(QShowEvent *event)
{
    TFrmPub_UntLogoForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmTelJIFeiMain::FormShow()
{
    // A picture that does not decode leaves the one shown as it was.
    if (const std::optional<QByteArray> logo = m_dm.softLogoImg()) {
        if (const std::optional<QPixmap> p = PictureFromBytes(*logo))
            m_SoftLogoImg->setPixmap(*p);
    } else {
        m_SoftLogoImg->clear();
    }
    if (const std::optional<QByteArray> cover = m_dm.softCoverImg()) {
        if (const std::optional<QPixmap> p = PictureFromBytes(*cover))
            m_mdi->setCover(*p);
    } else {
        m_mdi->setCover(QPixmap());
    }
    m_paneReady = true;
    m_LabelHotelName->setText(u(" ★ ") + m_dm.hotelName() + u(" ★ "));
    m_LabelOperator->setText(m_dm.operatorName());
    // Alerts raised while nobody watched are told once the window stands.
    QTimer::singleShot(0, this, [this] {
        QString note;
        try {
            note = OpenAlertsNote(m_dm.db());
        } catch (const DbError &) {
            // A database without the alert tables has no alerts to tell.
        }
        if (!note.isEmpty())
            showNote(this, note);
    });
}

bool TFrmTelJIFeiMain::FormKeyPress(QWidget *, QKeyEvent *)
{
    // Enter in the main window moves nothing.
    return false;
}

void TFrmTelJIFeiMain::reject()
{
    // The panes go first: one with unsaved changes may keep the program open.
    if (!CloseAllPanes())
        return;
    TFrmPub_UntLogoForm::reject();
}

void TFrmTelJIFeiMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Not a dialog: Enter presses no default button.
    event->ignore();
}

void TFrmTelJIFeiMain::OpenPane(PaneId id)
{
    OpenPane(PaneFactoryFor(id));
}

void TFrmTelJIFeiMain::OpenPane(const PaneFactory &factory)
{
    if (!m_paneReady)
        return;
    m_paneReady = false;
    // A pane whose unsaved changes the operator keeps stays open, and nothing else opens.
    if (!CloseAllPanes()) {
        m_paneReady = true;
        return;
    }
    setUpdatesEnabled(false);
    try {
        TFrmPub_UntRightMain *pane = factory(m_dm);
        if (pane->opensInFrame()) {
            auto *sub = new QMdiSubWindow(m_mdi, Qt::FramelessWindowHint);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->setWidget(pane);
            m_mdi->addSubWindow(sub);
            // A pane that closes itself takes its frame with it.
            connect(pane, &QObject::destroyed, sub, &QWidget::close, Qt::QueuedConnection);
            sub->showMaximized();
        } else {
            // Report windows are windows of their own over the frame, and outlive its panes.
            pane->setParent(this, Qt::Window | Qt::FramelessWindowHint);
            pane->setAttribute(Qt::WA_DeleteOnClose);
            // Borderless windows are not maximised by every window manager: cover the screen.
            pane->setGeometry(screen()->availableGeometry());
            pane->showMaximized();
        }
    } catch (const std::exception &) {
        // A window that cannot be created leaves the main window as it was.
    }
    setUpdatesEnabled(true);
    m_paneReady = true;
}

bool TFrmTelJIFeiMain::CloseAllPanes()
{
    const QList<QMdiSubWindow *> panes = m_mdi->subWindowList();
    for (QMdiSubWindow *sub : panes) {
        QPointer<QMdiSubWindow> guard(sub);
        QWidget *pane = sub->widget();
        // The pane asks about its unsaved changes; the operator may keep it.
        if (pane && !pane->close())
            return false;
        if (guard) {
            sub->close();
            if (guard)
                delete sub;
        }
    }
    return true;
}
