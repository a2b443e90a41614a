/*
 * Opens a serial line named on the command line and copies whatever arrives to standard output as
 * it comes. It ends on a read or resource error, on reaching a byte limit, or when the event loop
 * quits. runListen parses the options, opens and sets up the port, then hands control to the
 * application's event loop. The readyRead handler does all the output, and the errorOccurred
 * handler sets the exit code. Argument and open failures go through fail and exit with 2; a lost
 * line exits with 1.
 */
#include "Modes.h"

#include "Config.h"
#include "Gbk.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>

const char *const kListenHelp = R"(  listen --device DEV [--baud N] [--visible] [--max-bytes N]
                 open the serial device DEV (a path such as /dev/pts/3, or a port name such
                 as COM2 looked up in [Ports] of Morvath.ini) at N baud (default 9600, 8 data
                 bits, no parity, 1 stop bit, no flow control) and print every byte that
                 arrives, as it arrives. --visible shows the text with CR and LF as \r and \n
                 (each line on its own output line) and other control bytes as \xHH;
                 --max-bytes ends the mode after N bytes
)";

namespace {

// Makes received text readable on a terminal. CR becomes \r, and LF becomes \n followed by a real
// line break. A backslash is doubled so escapes stay unambiguous. Other control bytes and DEL
// become \xHH, so ESC (0x1b) prints as \x1b. Bytes from 0x80 up pass through unchanged, so UTF-8
// text stays intact.
QByteArray visibleBytes(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7f)
            out += QByteArray("\\x") + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            out += ch;
    }
    return out;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "pbxsim listen: %s\n", text.toLocal8Bit().constData());
    return 2;
}

} // namespace

int runListen(const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString device;
    qint32 baud = 9600;
    bool visible = false;
    qint64 maxBytes = -1;
    while (!args.isEmpty()) {
        // Options may come in any order, and a repeated option keeps its last value. A
        // value-taking option at the very end, with nothing after it, falls to the
        // unknown-argument branch.
        const QString a = args.takeFirst();
        if (a == QStringLiteral("--visible")) {
            visible = true;
        } else if ((a == QStringLiteral("--device") || a == QStringLiteral("--baud") || a == QStringLiteral("--max-bytes")) && !args.isEmpty()) {
            const QString v = args.takeFirst();
            bool ok = true;
            if (a == QStringLiteral("--device"))
                device = v;
            else if (a == QStringLiteral("--baud"))
                baud = v.toInt(&ok);
            else
                maxBytes = v.toLongLong(&ok);
            if (!ok)
                return fail(a + QStringLiteral(" needs a number"));
        } else {
            return fail(QStringLiteral("unknown or incomplete argument ") + a);
        }
    }
    if (device.isEmpty())
        return fail(QStringLiteral("--device is required"));

    QSerialPort port;
    port.setPortName(serialDevice(device));
    // The port is opened before the line settings are applied, so the settings below act on the
    // open port.
    if (!port.open(QIODevice::ReadWrite))
        return fail(QStringLiteral("cannot open %1: %2").arg(port.portName(), port.errorString()));
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    std::fprintf(stderr, "pbxsim: listening on %s at %d baud\n", port.portName().toLocal8Bit().constData(), baud);

    qint64 total = 0;
    int exitCode = 0;
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        QByteArray bytes = port.readAll();
        // Cuts the last chunk so that no more than maxBytes are ever printed. With a limit of 10,
        // 8 already shown and 5 arriving, only 2 are kept.
        if (maxBytes >= 0 && total + bytes.size() > maxBytes)
            bytes.truncate(maxBytes - total);
        total += bytes.size();
        // The PBX's commands are GBK; a terminal wants UTF-8 when it is to read them.
        const QByteArray shown = visible ? visibleBytes(fromGbk(bytes).toUtf8()) : bytes;
        std::fwrite(shown.constData(), 1, static_cast<size_t>(shown.size()), stdout);
        std::fflush(stdout);
        if (maxBytes >= 0 && total >= maxBytes)
            QCoreApplication::quit();
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError) {
            std::fprintf(stderr, "pbxsim: the line went away: %s\n", port.errorString().toLocal8Bit().constData());
            exitCode = 1;
            QCoreApplication::quit();
        }
    });
    // A zero limit ends at once after opening, without entering the event loop. A negative limit,
    // the default, means no limit.
    if (maxBytes == 0)
        return 0;
    QCoreApplication::exec();
    return exitCode;
}
