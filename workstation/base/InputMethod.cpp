/*
 * Sets the input method of every control in a window from the operator's preference. It switches
 * it on for free-text fields and off for item views, combo boxes, radio buttons and number fields.
 * It records the preferred method's name only on the controls it switches on. Any control with an
 * ancestor carrying kInputMethodFixed, up to and including its window, is skipped.
 */
#include "InputMethod.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace {

void setInputMethod(QWidget *w, bool on, const QString &name)
{
    w->setAttribute(Qt::WA_InputMethodEnabled, on);
    // Switching off also clears the stored name, so a control that was turned on earlier keeps no
    // stale method name.
    w->setProperty(kInputMethodName, on ? name : QString());
}

bool isFixed(const QWidget *w)
{
    // The walk starts at the control itself and stops at its own window, so a flag on the window
    // that opened a dialog does not reach the dialog's controls.
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (p->property(kInputMethodFixed).toBool())
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

// The line edit inside a combo box or a spin box belongs to it.
bool isPartOfCompound(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    return p && (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p));
}

} // namespace

bool IsNumberField(const QWidget *widget)
{
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const auto *edit = qobject_cast<const QLineEdit *>(widget);
    // A line edit with a validator counts as a number field, unless it belongs to a combo box or
    // spin box.
    return edit && edit->validator() && !isPartOfCompound(edit);
}

void ApplyInputMethod(QWidget *window, const QString &shuRuFa)
{
    const QString name = shuRuFa.trimmed();
    // An empty or whitespace-only preference leaves every control as designed.
    if (!window || name.isEmpty())
        return;
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if (isFixed(w))
            continue;
        // This branch is tested first, so a line edit with a validator never reaches the enabling
        // branch below.
        if (qobject_cast<QAbstractItemView *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QRadioButton *>(w)
            || IsNumberField(w)) {
            setInputMethod(w, false, name);
            // The inner line edit is switched off here, because its own turn in the loop skips it
            // as part of a compound.
            if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
                setInputMethod(combo->lineEdit(), false, name);
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
                for (QLineEdit *inner : spin->findChildren<QLineEdit *>())
                    setInputMethod(inner, false, name);
            }
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // Line edits with any echo mode other than Normal, such as password fields, are never
            // switched on.
            if (!isPartOfCompound(edit) && edit->echoMode() == QLineEdit::Normal)
                setInputMethod(edit, true, name);
        } else if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) {
            setInputMethod(w, true, name);
        }
    }
}
