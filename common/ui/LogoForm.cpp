#include "LogoForm.h"

#include "Notes.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// The innermost window of this kind that holds widget: a pane inside the main window previews
// its own keys.
TFrmPub_UntLogoForm *owningForm(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *form = qobject_cast<TFrmPub_UntLogoForm *>(w))
            return form;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

TFrmPub_UntLogoForm::TFrmPub_UntLogoForm(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Keys go to the focused control first; only an application-wide filter sees them before.
    qApp->installEventFilter(this);
}

bool TFrmPub_UntLogoForm::mayDropChanges()
{
    return !hasUnsavedChanges() || ConfirmDropChanges(this);
}

void TFrmPub_UntLogoForm::reject()
{
    if (mayDropChanges())
        QDialog::reject();
}

bool TFrmPub_UntLogoForm::FormKeyPress(QWidget *, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    focusNextChild();
    return true;
}

bool TFrmPub_UntLogoForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_keyPreview || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto *target = static_cast<QWidget *>(watched);
    // Only keys of this window itself: a message box or a drop-down list opened from it has
    // keys of its own.
    QWidget *top = target->window();
    if (top != window() || owningForm(target) != this)
        return false;
    // An unhandled key travels on from the focused control to its parents; the window previews
    // it once, where it starts.
    QWidget *origin = top->focusWidget() ? top->focusWidget() : top;
    if (target != origin)
        return false;
    return FormKeyPress(target, static_cast<QKeyEvent *>(event));
}
