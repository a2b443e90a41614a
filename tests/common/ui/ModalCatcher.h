#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

// Waits, inside whatever event loop is running, for a modal window to open (a message box, a
// dialog run with exec()) and hands it to a handler once. The handler must close the window.
class ModalCatcher : public QObject
{
public:
    using Handler = std::function<void(QWidget *modal)>;

    explicit ModalCatcher(Handler handler);

    bool caught() const { return m_caught; }

private:
    void poll();

    Handler m_handler;
    QTimer m_timer;
    bool m_caught = false;
};

// What a message box said.
struct Note
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString detail; // behind "详细信息", when the box has one
};

// Catches the next message box, records it and presses OK.
class NoteCatcher
{
public:
    NoteCatcher();

    bool caught() const { return m_catcher.caught(); }
    const Note &note() const { return m_note; }

private:
    Note m_note;
    ModalCatcher m_catcher;
};

// Answers the next question box with the button given and keeps what it asked.
class QuestionAnswer
{
public:
    explicit QuestionAnswer(QMessageBox::StandardButton answer);

    bool asked() const { return m_catcher.caught(); }
    QString text() const { return m_text; }

private:
    QString m_text;
    ModalCatcher m_catcher;
};
