#pragma once

#include <QDialog>

class QKeyEvent;

// The base of the workstation's windows and of the collection service's sign-in dialog. With
// key preview on (the default) the window sees every key pressed in it before the control that
// has the focus; Enter then moves the focus on to the next control, as Tab does.
class TFrmPub_UntLogoForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPub_UntLogoForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }

    // Whether the window holds changes the operator has not saved. Windows with an edit form
    // override it (it may first take what a cell editor still holds). Closing the window in any
    // way (退出, Esc, the close box, the main window replacing a pane or ending) asks with
    // ConfirmDropChanges before such changes are dropped; a window that drops changes for
    // another reason (moving to another row, switching tabs) calls mayDropChanges first.
    virtual bool hasUnsavedChanges() { return false; }
    // True when nothing unsaved would be lost, or the operator agreed to drop it.
    bool mayDropChanges();

    // Closes only when mayDropChanges agrees (close() and Esc come here too).
    void reject() override;

protected:
    // A key pressed in target, a control of this window, before target sees it. Returns true
    // when the key is swallowed. Windows that handle Enter themselves override this and call
    // the base for the keys they leave alone.
    virtual bool FormKeyPress(QWidget *target, QKeyEvent *event);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_keyPreview = true;
};
