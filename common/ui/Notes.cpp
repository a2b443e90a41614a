#include "Notes.h"

#include <QLineEdit>

void showNote(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, QString::fromUtf8("提示"), text, QMessageBox::Ok, parent);
    box.exec();
}

QColor colorFromTColor(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void makeMaskedField(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}
