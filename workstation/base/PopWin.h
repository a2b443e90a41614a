#pragma once

#include "LogoForm.h"

#include <QPoint>

class QFrame;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QToolButton;
class TCY_Dm;

// The path of a pop-up skin: the file in "SkinEngine/" beside the program.
QString SkinFilePath(const TCY_Dm &dm, const QString &fileName);

// The base of the pop-up edit dialogs: centred on the desktop, a tool panel (delete, save,
// exit) on top and the page control below. The operator's skin (PopWinStyle) dresses the
// dialog: its style sheet and a skinned title bar instead of the system frame; without a skin,
// or when the skin file cannot be read, the dialog has the plain system frame. The dialog is
// freed when it closes. The keyboard works as in the panes (see TFrmPub_UntRightMain): the
// tool-panel keys, Esc for 退出, unsaved changes asked about before the dialog closes.
class TFrmPub_UntPopWin : public TFrmPub_UntLogoForm
{
    Q_OBJECT

public:
    explicit TFrmPub_UntPopWin(TCY_Dm &dm, QWidget *parent = nullptr);

    QToolButton *btnDel() const { return m_btnDel; }
    QToolButton *BtnSave() const { return m_BtnSave; }
    QToolButton *BtnExit() const { return m_BtnExit; }
    QTabWidget *pgc() const { return m_pgc; }
    // Whether the operator's skin is on (the skinned title bar replaces the system frame).
    bool skinned() const { return m_skinned; }

protected:
    QToolButton *addToolButton(const QString &caption, const QString &name, QToolButton *before = nullptr);

    virtual void FormShow();
    void BtnExitClick();

    bool FormKeyPress(QWidget *target, QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

    TCY_Dm &m_dm;

private:
    void FormCreate();

    QWidget *m_SeSkinFrm = nullptr;
    QLabel *m_skinCaption = nullptr;
    QFrame *m_Panel1 = nullptr;
    QHBoxLayout *m_toolLayout = nullptr;
    QToolButton *m_btnDel = nullptr;
    QToolButton *m_BtnSave = nullptr;
    QToolButton *m_BtnExit = nullptr;
    QTabWidget *m_pgc = nullptr;
    bool m_skinned = false;
    bool m_centred = false;
    QPoint m_dragFrom;
};
