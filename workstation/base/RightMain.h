#pragma once

#include "LogoForm.h"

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

    TCY_Dm &m_dm;

private:
    QFrame *m_Panel1 = nullptr;
    QHBoxLayout *m_toolLayout = nullptr;
    QToolButton *m_btnAdd = nullptr;
    QToolButton *m_btnDel = nullptr;
    QToolButton *m_BtnSave = nullptr;
    QToolButton *m_BtnExit = nullptr;
    QTabWidget *m_pgc = nullptr;
};

// Whether Enter belongs to the control itself rather than moving the focus on: a multi-line
// text, or a grid and its cell editors.
bool TakesEnterItself(const QWidget *target);

// A flat tool-panel button with a bold caption, as on every tool panel of the workstation.
QToolButton *MakePanelButton(const QString &caption, const QString &name, QWidget *parent);
