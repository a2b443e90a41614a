#include "TariffWidgets.h"

#include "InputMethod.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionComboBox>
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
    // A calendar of our own, connected before the popup connects to it: a choice is known as
    // one before the popup closes. While the operator moves through the calendar the popup
    // shows each date in the field; when it closes without a choice, the value comes back.
    auto *calendar = new QCalendarWidget; // the field takes it over
    calendar->setObjectName(QStringLiteral("DateFieldCalendar"));
    connect(calendar, &QCalendarWidget::clicked, this, [this] { m_chosen = true; });
    connect(calendar, &QCalendarWidget::activated, this, [this] { m_chosen = true; });
    calendar->installEventFilter(this);
    setCalendarWidget(calendar);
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

void TDateField::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    // The popup opens where the mouse presses the drop arrow; the keys press it there.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QDateEdit::mousePressEvent(&press);
}

void TDateField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clearDate();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalendar();
        event->accept();
        return;
    }
    // Typing a date into an empty field starts from today's.
    if (isEmpty() && event->text().size() == 1 && event->text().at(0).isDigit())
        setDate(QDate::currentDate());
    QDateEdit::keyPressEvent(event);
}

bool TDateField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == calendarWidget()) {
        if (event->type() == QEvent::Show) {
            m_beforeCalendar = date();
            m_chosen = false;
            // The calendar opens on the field's date, or on today for an empty field, without
            // telling the field.
            const QSignalBlocker quiet(calendarWidget());
            calendarWidget()->setSelectedDate(isEmpty() ? QDate::currentDate() : date());
        } else if (event->type() == QEvent::Hide && !m_chosen && date() != m_beforeCalendar) {
            setDate(m_beforeCalendar);
        }
    }
    return QDateEdit::eventFilter(watched, event);
}
