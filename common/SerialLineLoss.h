#pragma once

#include <QString>

#include <functional>

class QObject;
class QSerialPort;

// Calls lose(reason) once, from the event loop, when the open port reports that its device went
// away (adapter unplugged, the other end closed): the port repeats that failure on every
// notification until it is closed, and it must not be closed inside its own notification.
// Open failures and modem-signal requests a line cannot honour are left to the caller.
void WatchForLostDevice(QSerialPort &port, QObject *context, std::function<void(const QString &reason)> lose);
