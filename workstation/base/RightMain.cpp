/*
 * Builds the base window for function panes: a tool panel of flat bold buttons (add, delete, save,
 * exit) above a tab widget, plus free helpers for panel keys, Tab order, focus and Enter handling.
 * The constructor lays out the panel and tabs and wires only the exit button. addToolButton slips
 * further buttons in before the panel's trailing stretch. A show started by the program runs
 * FormShow, which applies the operator's input method, brings the first page forward and focuses
 * its first control. FormKeyPress leaves keys to text and item views, and keyPressEvent swallows
 * Esc.
 */
#include "RightMain.h"

#include "CY_Dm.h"
#include "ExportGrid.h"
#include "InputMethod.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Walks from the target up through its parents until a window boundary. A cell editor inside a
// grid therefore counts, because its parent chain reaches the view. A view in an outer window does
// not count.
bool TakesEnterItself(const QWidget *target)
{
    for (const QWidget *w = target; w; w = w->parentWidget()) {
        if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// A linear search on the trimmed caption, so " 保存 " still gets Ctrl+S. An unknown caption gets an
// empty sequence. 退出 and 关闭 both map to Esc.
QKeySequence PanelShortcut(const QString &caption)
{
    static const struct
    {
        const char *caption;
        QKeySequence key;
    } keys[] = {
        {"新增", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"编辑", QKeySequence(Qt::Key_F2)},
        {"删除", QKeySequence(Qt::Key_Delete)},
        {"保存", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"退出", QKeySequence(Qt::Key_Escape)},
        {"关闭", QKeySequence(Qt::Key_Escape)},
        {"前项", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {"后项", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"查询", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"导出", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"打印", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"测试", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"设计", QKeySequence(Qt::CTRL | Qt::Key_D)},
    };
    const QString c = caption.trimmed();
    for (const auto &k : keys) {
        if (c == QString::fromUtf8(k.caption))
            return k.key;
    }
    return QKeySequence();
}

// An empty key clears any earlier shortcut, and the tool tip is then just the caption. Otherwise
// the tip reads, for example, "保存 (Ctrl+S)" in portable text.
void ApplyPanelShortcut(QAbstractButton *button)
{
    const QKeySequence key = PanelShortcut(button->text());
    button->setShortcut(key);
    button->setToolTip(key.isEmpty() ? button->text()
                                     : QStringLiteral("%1 (%2)").arg(button->text(), key.toString(QKeySequence::PortableText)));
}

// Links each widget to the next, so n widgets make n-1 links. A list of zero or one widget changes
// nothing.
void SetTabOrderChain(const QList<QWidget *> &chain)
{
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// Walks the focus chain from the widget after page until it wraps back to page. It picks the first
// descendant that takes Tab focus and is enabled and visible relative to page. isVisibleTo works
// even before the page itself is on screen.
void FocusFirstControl(QWidget *page)
{
    if (!page)
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (focus && page->isAncestorOf(focus))
        return;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QToolButton *MakePanelButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumSize(64, 30);
    // Flat panel buttons take no focus: Tab and Enter go from field to field, the keys press
    // the buttons.
    button->setFocusPolicy(Qt::NoFocus);
    QFont f = button->font();
    f.setBold(true);
    button->setFont(f);
    // Called after setText, because the key is looked up from the caption.
    ApplyPanelShortcut(button);
    return button;
}

// The panel sits on top at its natural height and the tab widget takes all remaining space
// (stretch 1). Handlers for add, delete and save are left to derived windows.
TFrmPub_UntRightMain::TFrmPub_UntRightMain(TCY_Dm &dm, QWidget *parent)
    : TFrmPub_UntLogoForm(parent)
    , m_dm(dm)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(false);

    m_Panel1 = new QFrame(this);
    m_Panel1->setObjectName(QStringLiteral("Panel1"));
    m_Panel1->setFrameShape(QFrame::StyledPanel);
    m_Panel1->setAutoFillBackground(true);
    m_toolLayout = new QHBoxLayout(m_Panel1);
    m_toolLayout->setContentsMargins(4, 2, 4, 2);
    m_toolLayout->setSpacing(2);
    m_btnAdd = MakePanelButton(QString::fromUtf8("新增"), QStringLiteral("btnAdd"), m_Panel1);
    m_btnDel = MakePanelButton(QString::fromUtf8("删除"), QStringLiteral("btnDel"), m_Panel1);
    m_BtnSave = MakePanelButton(QString::fromUtf8("保存"), QStringLiteral("BtnSave"), m_Panel1);
    m_BtnExit = MakePanelButton(QString::fromUtf8("退出"), QStringLiteral("BtnExit"), m_Panel1);
    for (QToolButton *b : {m_btnAdd, m_btnDel, m_BtnSave, m_BtnExit})
        m_toolLayout->addWidget(b);
    // The stretch must stay last, because addToolButton inserts at count()-1 to land just before
    // it.
    m_toolLayout->addStretch(1);

    m_pgc = new QTabWidget(this);
    m_pgc->setObjectName(QStringLiteral("pgc"));
    m_pgc->setDocumentMode(true);
    m_pgc->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 14px; border: 1px solid palette(mid); margin-right: 2px; }"
                                        "QTabBar::tab:selected { background: palette(highlight); color: palette(highlighted-text); }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_Panel1);
    layout->addWidget(m_pgc, 1);

    connect(m_BtnExit, &QToolButton::clicked, this, &TFrmPub_UntRightMain::BtnExitClick);
}

QToolButton *TFrmPub_UntRightMain::addToolButton(const QString &caption, const QString &name, QToolButton *before)
{
    QToolButton *button = MakePanelButton(caption, name, m_Panel1);
    // Without before, the position is the stretch's index. With four buttons and the stretch,
    // count() is 5, so the new button goes in at 4: after the buttons, before the stretch.
    const int at = before ? m_toolLayout->indexOf(before) : m_toolLayout->count() - 1;
    m_toolLayout->insertWidget(at, button);
    return button;
}

void TFrmPub_UntRightMain::ExportGrid(TDataGrid *grid)
{
    ::ExportGrid(this, grid);
}

// setCurrentIndex runs only when pages exist. With no pages currentWidget() is null and
// FocusFirstControl returns at once.
void TFrmPub_UntRightMain::FormShow()
{
    ApplyInputMethod(this, m_dm.shuRuFa());
    if (m_pgc->count() > 0)
        m_pgc->setCurrentIndex(0);
    FocusFirstControl(m_pgc->currentWidget());
}

void TFrmPub_UntRightMain::BtnExitClick()
{
    close();
}

bool TFrmPub_UntRightMain::FormKeyPress(QWidget *target, QKeyEvent *event)
{
    // For any key aimed at a multi-line text or an item view (or anything inside one), the base
    // form handling is skipped and false returned.
    if (TakesEnterItself(target))
        return false;
    return TFrmPub_UntLogoForm::FormKeyPress(target, event);
}

void TFrmPub_UntRightMain::showEvent(QShowEvent *event)
{
    TFrmPub_UntLogoForm::showEvent(event);
    // Only shows the program starts run FormShow. A window-system restore, such as un-minimising,
    // keeps the page and focus the operator left.
    if (!event->spontaneous())
        FormShow();
}

void TFrmPub_UntRightMain::keyPressEvent(QKeyEvent *event)
{
    // Esc is the key of 退出 (a shortcut, taken before this); when 退出 is hidden, Esc does
    // nothing rather than reach the main window, where it would end the program.
    if (event->key() == Qt::Key_Escape) {
        // Accepting stops the event from propagating to the parent widget.
        event->accept();
        return;
    }
    TFrmPub_UntLogoForm::keyPressEvent(event);
}
