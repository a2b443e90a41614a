/*
 * Polls every 10 ms for the active modal widget and, the first time a visible one appears, stops
 * polling and hands it to the handler. NoteCatcher and QuestionAnswer wrap this with handlers that
 * record a message box's texts and then dismiss it.
 */
#include "ModalCatcher.h"

#include <QAbstractButton>
#include <QApplication>

ModalCatcher::ModalCatcher(Handler handler)
    : m_handler(std::move(handler))
{
    // The timer runs in whatever event loop is spinning, so it still fires while exec() or a
    // message box's own loop is blocking the test.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
    m_timer.start();
}

void ModalCatcher::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // Stopping before the handler runs means any modal the handler itself opens is never caught.
    m_timer.stop();
    m_caught = true;
    m_handler(modal);
}

NoteCatcher::NoteCatcher()
    : m_catcher([this](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_note = {box->windowTitle(), box->text(), box->icon(), box->detailedText()};
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        } else {
            m_note = {modal->windowTitle(), QStringLiteral("<not a message box>"), QMessageBox::NoIcon, QString()};
            modal->close();
        }
    })
{
}

QuestionAnswer::QuestionAnswer(QMessageBox::StandardButton answer)
    : m_catcher([this, answer](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        m_text = box ? box->text() : QString();
        if (box)
            box->button(answer)->click();
        else
            modal->close();
    })
{
}
