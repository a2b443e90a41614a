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

protected:
    // A key pressed in target, a control of this window, before target sees it. Returns true
    // when the key is swallowed. Windows that handle Enter themselves override this and call
    // the base for the keys they leave alone.
    virtual bool FormKeyPress(QWidget *target, QKeyEvent *event);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_keyPreview = true;
};
