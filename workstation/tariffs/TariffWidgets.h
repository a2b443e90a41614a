#pragma once

#include <QDateEdit>
#include <QPlainTextEdit>

#include <functional>

// The code box of the rule dialog: one number or prefix per line. It takes only the digits,
// "#", "*", Backspace and Enter (and the keys that move the caret); everything else, pasted or
// dropped text included, keeps only those characters. An input method could bypass the key
// filter, so the box takes none.
class TCodeBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TCodeBox(QWidget *parent = nullptr);

    // Asked before Enter starts a new line; returning false drops the Enter.
    void setEnterCheck(std::function<bool()> check) { m_enterCheck = std::move(check); }

    QString lineText(int line) const;
    int caretLine() const;
    void setLines(const QStringList &lines);

    static bool isCodeCharacter(QChar c);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;

private:
    std::function<bool()> m_enterCheck;
};

// A date picker that can also hold no date: cleared with Delete or Backspace, shown blank.
// Its calendar opens with the mouse on the arrow or with F4 or Alt+Down, on the field's date or,
// when empty, on today; opening it never changes the value: only a date clicked or taken with
// Enter does, while Esc or a click elsewhere leaves the value as it was.
class TDateField : public QDateEdit
{
    Q_OBJECT

public:
    explicit TDateField(QWidget *parent = nullptr);

    bool isEmpty() const;
    void clearDate();
    // "yyyy-MM-dd", or the empty text.
    QString dateText() const;
    // Sets the date from "yyyy-mm-dd"; anything else clears it.
    void setDateText(const QString &text);

    void showCalendar();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDate m_beforeCalendar;
    bool m_chosen = false;
};
