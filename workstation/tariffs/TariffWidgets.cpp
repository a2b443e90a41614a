#include "TariffWidgets.h"

#include "InputMethod.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

TCodeBox::TCodeBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("MemoTelCode"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setProperty(kInputMethodFixed, true);
}

bool TCodeBox::isCodeCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#') || c == QLatin1Char('*');
}

QString TCodeBox::lineText(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    return block.isValid() ? block.text() : QString();
}

int TCodeBox::caretLine() const
{
    return textCursor().blockNumber();
}

void TCodeBox::setLines(const QStringList &lines)
{
    setPlainText(lines.join(QLatin1Char('\n')));
}

void TCodeBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
            event->ignore();
            return;
        }
        if (m_enterCheck && !m_enterCheck()) {
            event->accept();
            return;
        }
        textCursor().insertBlock();
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && isCodeCharacter(text.at(0)) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Keys without text move the caret (arrows, Home, End, Delete, Page Up/Down, Tab to leave).
    const bool navigation = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
        || key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Delete
        || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (navigation && !(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TCodeBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void TCodeBox::insertFromMimeData(const QMimeData *source)
{
    QString kept;
    const QString text = source->text();
    for (const QChar c : text) {
        if (isCodeCharacter(c))
            kept += c;
    }
    textCursor().insertText(kept);
}

namespace {

QDate noDate()
{
    return QDate(1900, 1, 1);
}

} // namespace

TDateField::TDateField(QWidget *parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(noDate());
    setSpecialValueText(QStringLiteral(" "));
    setDate(noDate());
}

bool TDateField::isEmpty() const
{
    return date() == minimumDate();
}

void TDateField::clearDate()
{
    setDate(minimumDate());
}

QString TDateField::dateText() const
{
    return isEmpty() ? QString() : date().toString(QStringLiteral("yyyy-MM-dd"));
}

void TDateField::setDateText(const QString &text)
{
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid() && d > minimumDate())
        setDate(d);
    else
        clearDate();
}

void TDateField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clearDate();
        event->accept();
        return;
    }
    if (isEmpty() && event->text().size() == 1 && event->text().at(0).isDigit())
        setDate(QDate::currentDate());
    QDateEdit::keyPressEvent(event);
}

void TDateField::mousePressEvent(QMouseEvent *event)
{
    if (isEmpty())
        setDate(QDate::currentDate());
    QDateEdit::mousePressEvent(event);
}
