#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>

class QLineEdit;

// The one way the windows tell the operator something: a modal message box with the suite's
// caption "提示".
void showNote(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::Information);

// A colour as the hotel's designers gave it: a number 0x00BBGGRR.
QColor colorFromTColor(quint32 value);

// A password field that shows "*" for every character and takes no input method, so that a
// composition window never shows what is typed.
void makeMaskedField(QLineEdit *edit);
