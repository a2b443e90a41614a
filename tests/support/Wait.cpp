/*
 * Makes the one QCoreApplication the tests need, and polls a condition while running its event
 * loop until the condition holds or time runs out.
 */
#include "Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

void ensureApp()
{
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "morvath-tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

bool waitUntil(const std::function<bool()> &condition, int msecs)
{
    ensureApp();
    const QDeadlineTimer deadline(msecs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}
