#pragma once

#include "LogoForm.h"

#include <QKeySequence>

#include <optional>

class QAbstractButton;
class QFrame;
class QHBoxLayout;
class QTabWidget;
class QToolButton;
class TCY_Dm;
class TDataGrid;

// The base of the function windows opened from the main window: the panes that open inside its
// frame and the report windows that open as windows of their own. A tool panel on top (add,
// delete, save and exit; the derived window attaches its own handlers to the first three),
// below it the page control. The window is freed when it closes.
//
// For the keyboard: every tool-panel button has the key of its caption (PanelShortcut), Esc
// is 退出; Tab goes from the tab bar through the controls of the page in front (a grid hands
// Tab on instead of moving from cell to cell); when shown, the first control of the first
// page has the focus. A window with unsaved changes says so in hasUnsavedChanges and is asked
// about before it closes (see TFrmPub_UntLogoForm).
class TFrmPub_UntRightMain : public TFrmPub_UntLogoForm
{
    Q_OBJECT

public:
    explicit TFrmPub_UntRightMain(TCY_Dm &dm, QWidget *parent = nullptr);

    // Panes open inside the main window's frame; report windows override this and open as
    // borderless windows of their own over it.
    virtual bool opensInFrame() const { return true; }

    QToolButton *btnAdd() const { return m_btnAdd; }
    QToolButton *btnDel() const { return m_btnDel; }
    QToolButton *BtnSave() const { return m_BtnSave; }
    QToolButton *BtnExit() const { return m_BtnExit; }
    QFrame *Panel1() const { return m_Panel1; }
    QTabWidget *pgc() const { return m_pgc; }

    // Asks for a file name and type and writes all rows of the grid there.
    void ExportGrid(TDataGrid *grid);

protected:
    // Adds a flat button to the tool panel before `before` (at the end when null).
    QToolButton *addToolButton(const QString &caption, const QString &name, QToolButton *before = nullptr);

    // Runs when the window is shown: the input methods follow the operator, the first page
    // comes to the front. Derived windows call the base first.
    virtual void FormShow();
    void BtnExitClick();

    bool FormKeyPress(QWidget *target, QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // Buttons that change calls, money or settings: disabled for an operator without the right
    // to change (ChangeRefusal), with the reason in their tool tip.
    void requireChangeRight(const QList<QAbstractButton *> &buttons);
    // What a handler that changes something asks first: false, after telling the operator why,
    // when the operator may not.
    bool mayChange();

    TCY_Dm &m_dm;

private:
    QFrame *m_Panel1 = nullptr;
    QHBoxLayout *m_toolLayout = nullptr;
    QToolButton *m_btnAdd = nullptr;
    QToolButton *m_btnDel = nullptr;
    QToolButton *m_BtnSave = nullptr;
    QToolButton *m_BtnExit = nullptr;
    QTabWidget *m_pgc = nullptr;
    std::optional<QString> m_changeRefusal; // read once per window
    QString changeRefusal();
};

// The tool-panel keys, the same on every screen: 新增 Ctrl+N, 编辑 F2, 删除 Del, 保存 Ctrl+S,
// 退出 Esc, 前项 Ctrl+PgUp, 后项 Ctrl+PgDown, 查询 Ctrl+F, 导出 Ctrl+Shift+S, 打印 Ctrl+P,
// 测试 Ctrl+T, 设计 Ctrl+D; no key for any other caption. Keys that an edit field uses itself
// (Del in a text) stay with the field while it has the focus.
QKeySequence PanelShortcut(const QString &caption);

// Gives a tool-panel button the key of its caption and a tool tip that shows it ("保存 (Ctrl+S)").
// MakePanelButton and the base windows' addToolButton do this already; a screen that builds
// its own buttons (a QPushButton in a button panel) calls it for them.
void ApplyPanelShortcut(QAbstractButton *button);

// Sets the Tab order of controls to the order given: the first to the second, and so on.
void SetTabOrderChain(const QList<QWidget *> &chain);

// Puts the focus on the first control of page that takes it from the keyboard, unless the
// focus is inside page already.
void FocusFirstControl(QWidget *page);

// Whether Enter belongs to the control itself rather than moving the focus on: a multi-line
// text, or a grid and its cell editors.
bool TakesEnterItself(const QWidget *target);

// A flat tool-panel button with a bold caption, as on every tool panel of the workstation, with
// the key of its caption (PanelShortcut). It takes no focus: Tab goes from field to field and
// the keys reach the buttons.
QToolButton *MakePanelButton(const QString &caption, const QString &name, QWidget *parent);
