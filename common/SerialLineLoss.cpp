/*
 * Watches a port's error notifications and reports a lost device once per burst, deferred to the
 * context's event loop.
 */
#include "SerialLineLoss.h"

#include <QMetaObject>
#include <QSerialPort>

#include <memory>

void WatchForLostDevice(QSerialPort &port, QObject *context, std::function<void(const QString &reason)> lose)
{
    auto losing = std::make_shared<bool>(false);
    QObject::connect(&port, &QSerialPort::errorOccurred, context, [&port, context, losing, lose = std::move(lose)](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::ReadError && error != QSerialPort::WriteError && error != QSerialPort::ResourceError)
            return;
        // losing stays set until the queued call runs, so repeated errors in between queue nothing
        // more. The call checks isOpen again because the port may have been closed meanwhile.
        if (!port.isOpen() || *losing)
            return;
        *losing = true;
        const QString reason = port.errorString();
        QMetaObject::invokeMethod(
            context,
            [&port, losing, lose, reason] {
                *losing = false;
                if (port.isOpen())
                    lose(reason);
            },
            Qt::QueuedConnection);
    });
}
