/*
 * Builds the base of the pop-up dialogs as three widgets stacked vertically: a hidden skinned
 * title bar, a tool panel with 删除, 保存 and 退出, and a tab widget. The constructor then loads the
 * operator's skin sheet from SkinEngine/. When that sheet reads non-empty, the dialog becomes
 * frameless and shows the skinned title bar, whose mouse events the dialog filters to drag itself.
 * On the first show the dialog sizes itself and centres on the primary screen. Each show the
 * program requests applies the input method, selects the first tab and focuses its first control.
 */
#include "PopWin.h"

#include "CY_Dm.h"
#include "InputMethod.h"
#include "RightMain.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

QString SkinFilePath(const TCY_Dm &dm, const QString &fileName)
{
    return QDir(dm.programDir()).filePath(QStringLiteral("SkinEngine/") + fileName);
}

TFrmPub_UntPopWin::TFrmPub_UntPopWin(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntLogoForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                                      | Qt::WindowCloseButtonHint)
    , m_dm(dm)
{
    // Qt deletes the dialog once it closes, so no pointer to it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);

    // The skinned title bar, shown only while the operator's skin is on.
    m_SeSkinFrm = new QWidget(this);
    m_SeSkinFrm->setObjectName(QStringLiteral("SeSkinFrm"));
    m_SeSkinFrm->setAttribute(Qt::WA_StyledBackground);
    // The dialog filters the title bar's mouse events to drag itself (see eventFilter).
    m_SeSkinFrm->installEventFilter(this);
    auto *titleLayout = new QHBoxLayout(m_SeSkinFrm);
    titleLayout->setContentsMargins(8, 2, 2, 2);
    m_skinCaption = new QLabel(m_SeSkinFrm);
    m_skinCaption->setObjectName(QStringLiteral("SeSkinCaption"));
    // The caption passes the mouse through, so a press on the text still reaches the title bar and
    // starts a drag.
    m_skinCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *minimise = new QToolButton(m_SeSkinFrm);
    minimise->setObjectName(QStringLiteral("SeSkinMinimize"));
    minimise->setText(QStringLiteral("_"));
    minimise->setAutoRaise(true);
    // The border buttons take no focus, so clicking them leaves focus in the control being edited.
    minimise->setFocusPolicy(Qt::NoFocus);
    auto *closeBox = new QToolButton(m_SeSkinFrm);
    closeBox->setObjectName(QStringLiteral("SeSkinClose"));
    closeBox->setText(QStringLiteral("X"));
    closeBox->setAutoRaise(true);
    closeBox->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(m_skinCaption, 1);
    titleLayout->addWidget(minimise);
    titleLayout->addWidget(closeBox);
    connect(minimise, &QToolButton::clicked, this, &QWidget::showMinimized);
    // The close box takes the same path as the 退出 button.
    connect(closeBox, &QToolButton::clicked, this, &TFrmPub_UntPopWin::BtnExitClick);
    m_SeSkinFrm->hide();

    m_Panel1 = new QFrame(this);
    m_Panel1->setObjectName(QStringLiteral("Panel1"));
    m_Panel1->setFrameShape(QFrame::StyledPanel);
    m_toolLayout = new QHBoxLayout(m_Panel1);
    m_toolLayout->setContentsMargins(4, 2, 4, 2);
    m_toolLayout->setSpacing(2);
    m_btnDel = MakePanelButton(QString::fromUtf8("删除"), QStringLiteral("btnDel"), m_Panel1);
    m_BtnSave = MakePanelButton(QString::fromUtf8("保存"), QStringLiteral("BtnSave"), m_Panel1);
    m_BtnExit = MakePanelButton(QString::fromUtf8("退出"), QStringLiteral("BtnExit"), m_Panel1);
    for (QToolButton *b : {m_btnDel, m_BtnSave, m_BtnExit})
        m_toolLayout->addWidget(b);
    // The stretch keeps the buttons left-aligned, and addToolButton inserts new buttons before it.
    m_toolLayout->addStretch(1);

    m_pgc = new QTabWidget(this);
    m_pgc->setObjectName(QStringLiteral("pgc"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_SeSkinFrm);
    layout->addWidget(m_Panel1);
    layout->addWidget(m_pgc, 1);

    connect(m_BtnExit, &QToolButton::clicked, this, &TFrmPub_UntPopWin::BtnExitClick);
    // FormCreate runs last because it shows the title bar and changes the window flags, which need
    // the widgets built above.
    FormCreate();
}

void TFrmPub_UntPopWin::FormCreate()
{
    const QString style = m_dm.popWinStyle().trimmed();
    QString sheet;
    if (!style.isEmpty()) {
        QFile file(SkinFilePath(m_dm, style));
        if (file.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(file.readAll());
    }
    // A skin file that cannot be opened, or that is empty, counts as no skin, and the system frame
    // stays.
    m_skinned = !sheet.isEmpty();
    if (m_skinned) {
        setStyleSheet(sheet);
        // The skinned title bar has the border buttons; the system draws none.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        m_SeSkinFrm->show();
    }
}

QToolButton *TFrmPub_UntPopWin::addToolButton(const QString &caption, const QString &name, QToolButton *before)
{
    QToolButton *button = MakePanelButton(caption, name, m_Panel1);
    // count() - 1 is the stretch, so by default a button lands just before it. With three buttons
    // and the stretch, count() is 4 and the new button goes in at 3, after 退出. If before is not in
    // the layout, indexOf gives -1 and Qt appends the button after the stretch.
    const int at = before ? m_toolLayout->indexOf(before) : m_toolLayout->count() - 1;
    m_toolLayout->insertWidget(at, button);
    return button;
}

void TFrmPub_UntPopWin::FormShow()
{
    ApplyInputMethod(this, m_dm.shuRuFa());
    // Without pages nothing is selected, and currentWidget() is null.
    if (m_pgc->count() > 0)
        m_pgc->setCurrentIndex(0);
    FocusFirstControl(m_pgc->currentWidget());
}

void TFrmPub_UntPopWin::BtnExitClick()
{
    close();
}

bool TFrmPub_UntPopWin::FormKeyPress(QWidget *target, QKeyEvent *event)
{
    // Controls that handle Enter themselves get the key without the form's keyboard handling.
    if (TakesEnterItself(target))
        return false;
    return TFrmPub_UntLogoForm::FormKeyPress(target, event);
}

void TFrmPub_UntPopWin::showEvent(QShowEvent *event)
{
    // Centring happens only once, so a later show keeps the position the operator dragged the
    // dialog to.
    if (!m_centred) {
        // Centred on the desktop, not on the window that opened it.
        m_centred = true;
        // The size is settled before frameGeometry() is read, so the centring uses the final size.
        adjustSize();
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    TFrmPub_UntLogoForm::showEvent(event);
    // Spontaneous shows come from the window system, for example a restore from minimised, so they
    // do not reset the tab or the focus.
    if (!event->spontaneous())
        FormShow();
}

void TFrmPub_UntPopWin::changeEvent(QEvent *event)
{
    // The skinned caption mirrors every change of the window title.
    if (event->type() == QEvent::WindowTitleChange)
        m_skinCaption->setText(windowTitle());
    TFrmPub_UntLogoForm::changeEvent(event);
}

bool TFrmPub_UntPopWin::eventFilter(QObject *watched, QEvent *event)
{
    // The skinned title bar moves the dialog as the system's would.
    if (watched == m_SeSkinFrm) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton)
                m_dragFrom = e->globalPosition().toPoint() - frameGeometry().topLeft();
            // Presses of any button on the title bar are consumed, not only the left one.
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            const auto *e = static_cast<QMouseEvent *>(event);
            // The dialog moves only while the left button is held.
            if (e->buttons() & Qt::LeftButton)
                move(e->globalPosition().toPoint() - m_dragFrom);
            return true;
        }
    }
    return TFrmPub_UntLogoForm::eventFilter(watched, event);
}
