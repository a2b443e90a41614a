/*
 * Plays the PBX side towards the collector. It builds a list of records, either the raw GBK lines
 * of a file or generated ones, and writes them one at a time to a TCP connection or a serial line.
 * Generated records come from RecordLayout::record, which fills the layout's placeholders from the
 * record number i; runGenerate prints the same records instead of sending them. Both modes first
 * strip the layout options with takeLayoutOptions and then parse what remains. On TCP each answer
 * is compared with ExpectedTcpAcknowledgement, and the counts of right, wrong and missing answers
 * decide the exit code.
 */
#include "SendMode.h"

#include "Config.h"
#include "Gbk.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

const char *const kSendHelp = R"(  send (--tcp HOST:PORT | --device DEV [--baud N]) (--file FILE | --generate N [LAYOUT])
       [--pace MS] [--timeout MS] [--no-ack] [--line-end crlf|lf|cr|none] [--split] [--quiet]
                 send call records as the PBX does: the lines of FILE (GBK, one record a
                 line) or N generated records. On TCP every record goes out as one write and
                 its acknowledgement "R1010013" + sequence + "01" is awaited (at most
                 --timeout MS, default 5000) and checked before the next record; --no-ack
                 sends without waiting. On a serial device (a path, or COMn through [Ports]
                 of Morvath.ini; 8 data bits, no parity, 1 stop bit) each record and its line
                 end go out as one burst (--split: the line end as a burst of its own). The
                 line end defaults to none on TCP and CR LF on serial. --pace MS waits between
                 records (default 0 on TCP, 300 on serial, so that the collector's line
                 driver sees one burst per record). Exit status 0 when every record was sent
                 and every acknowledgement was right.
  generate N [LAYOUT]
                 print N generated records, one per line (UTF-8). LAYOUT options:
                 --layout TEXT      placeholders {ext} {number} {start:FORMAT} {end:FORMAT}
                                    {duration} (hh:mm:ss) {seconds} {seq}; {name,W} pads to
                                    width W (negative: text on the left). Default:
                                    "{ext} {number,-14}{start:yyyy/MM/dd HH:mm:ss} {duration}"
                                    (the demo PBX, e.g. "8201 02087654321   2024/05/14
                                    09:30:05 00:02:41")
                 --extensions LIST  e.g. 8201-8210,8301 (default 8201)
                 --numbers LIST     dialled numbers, comma-separated (default 02087654321)
                 --start DATETIME   first start, "yyyy-MM-dd HH:mm:ss" (default 2024-05-14 09:30:05)
                 --step SECONDS     between starts (default 97)
)";

namespace {

// Every argument or setup error goes to stderr and ends the mode with exit code 2. This keeps such
// errors apart from 1, which means records were not all sent or answered right.
int fail(const QString &text)
{
    std::fprintf(stderr, "pbxsim: %s\n", text.toLocal8Bit().constData());
    return 2;
}

// Strips every character up to space (code 32) from both ends, so tabs, CR and other control
// characters go as well as spaces.
QString trimmedRecord(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

// Duration of record i: between half a minute and ten minutes, spread deterministically.
int durationOf(int i)
{
    // Yields 30 to 600 seconds. Record 0 lasts 30, record 1 lasts 67, and record 20 lasts 30 + 740
    // % 571 = 199.
    return 30 + (i * 37) % 571;
}

// Hours are not wrapped at 24. For example, 161 seconds gives "00:02:41" and 600 gives "00:10:00".
QString durationText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Reads the layout options out of args; the rest stays.
bool takeLayoutOptions(QStringList &args, RecordLayout &layout, QString *error)
{
    // Removes each known option together with its value and leaves the index where it is, so the
    // argument that moved up is examined next. A value is taken as it stands, even one starting
    // with "--".
    for (qsizetype i = 0; i < args.size();) {
        const QString a = args[i];
        const bool known = a == QStringLiteral("--layout") || a == QStringLiteral("--extensions") || a == QStringLiteral("--numbers")
                           || a == QStringLiteral("--start") || a == QStringLiteral("--step");
        if (!known) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = a + QStringLiteral(" needs a value");
            return false;
        }
        const QString v = args[i + 1];
        args.remove(i, 2);
        if (a == QStringLiteral("--layout")) {
            layout.layout = v;
        } else if (a == QStringLiteral("--extensions")) {
            // ExpandList writes the error text itself when it returns an empty list.
            layout.extensions = ExpandList(v, error);
            if (layout.extensions.isEmpty())
                return false;
        } else if (a == QStringLiteral("--numbers")) {
            // Both lists must hold at least one entry, because RecordLayout::record picks entries
            // by i modulo the list size.
            layout.numbers = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (layout.numbers.isEmpty()) {
                *error = QStringLiteral("--numbers needs at least one number");
                return false;
            }
        } else if (a == QStringLiteral("--start")) {
            layout.start = QDateTime::fromString(v, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!layout.start.isValid()) {
                *error = QStringLiteral("--start needs yyyy-MM-dd HH:mm:ss");
                return false;
            }
        } else {
            bool ok = false;
            layout.stepSeconds = v.toInt(&ok);
            if (!ok || layout.stepSeconds < 0) {
                *error = QStringLiteral("--step needs a number of seconds");
                return false;
            }
        }
    }
    return true;
}

struct Line
{
    virtual ~Line() = default;
    virtual bool send(const QByteArray &bytes) = 0;
};

} // namespace

QByteArray ExpectedTcpAcknowledgement(const QByteArray &record)
{
    // Characters 9 to 11 are counted after leading blanks and control characters have been
    // trimmed, so such a prefix shifts which characters are taken.
    const QString text = trimmedRecord(fromGbk(record));
    const QString taken = trimmedRecord(text.mid(8, 3));
    QString sequence = taken;
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    // A number is incremented and padded to three digits. "005" becomes "006", giving
    // "R101001300601"; "999" becomes the four-digit "1000". Text that is no number, such as "A1B",
    // is echoed as it stands.
    if (number.match(taken).hasMatch()) {
        sequence = QString::number(taken.toLongLong() + 1);
        if (sequence.size() < 3)
            sequence = sequence.rightJustified(3, QLatin1Char('0'));
    }
    return toGbk(QStringLiteral("R1010013") + sequence + QStringLiteral("01"));
}

QStringList ExpandList(const QString &text, QString *error)
{
    QStringList out;
    // Each comma-separated part is either a single entry, kept trimmed, or a range "A-B" expanded
    // to every number from A to B. For example, "8201-8203,8301" gives 8201, 8202, 8203 and 8301.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        bool okA = false;
        bool okB = false;
        // A part with exactly one dash must be two integers, with A not above B and at most 100001
        // numbers; anything else aborts the whole list. A part with two or more dashes is kept as
        // one entry.
        if (range.size() == 2) {
            const qint64 a = range[0].toLongLong(&okA);
            const qint64 b = range[1].toLongLong(&okB);
            if (!okA || !okB || b < a || b - a > 100000) {
                *error = QStringLiteral("not a range: ") + part;
                return {};
            }
            for (qint64 n = a; n <= b; ++n)
                out.append(QString::number(n));
        } else {
            out.append(part.trimmed());
        }
    }
    // Callers tell failure by the empty result. An input of nothing but commas ends here with an
    // error too.
    if (out.isEmpty())
        *error = QStringLiteral("an empty list");
    return out;
}

QString RecordLayout::record(int i) const
{
    // Start times advance by stepSeconds per record. With the defaults, record 1 starts at
    // 09:31:42, which is 97 seconds after record 0.
    const QDateTime begin = start.addSecs(qint64(i) * stepSeconds);
    const int seconds = durationOf(i);
    // Matches {name}, {name,W}, {name:FORMAT} and {name,W:FORMAT}. The three captures are the
    // name, the width and the format.
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)(?:,(-?\\d+))?(?::([^}]*))?\\}"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(layout);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text between placeholders is copied through unchanged, and the tail after the last match
        // is appended after the loop.
        out += layout.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        const QString format = m.captured(3);
        QString value;
        // Lists are used cyclically: with extensions 8201-8203, record 4 gets 8202. An unknown
        // name keeps the placeholder text, braces included, and a start or end without a format
        // uses yyyy-MM-dd HH:mm:ss.
        if (name == QStringLiteral("ext"))
            value = extensions[i % extensions.size()];
        else if (name == QStringLiteral("number"))
            value = numbers[i % numbers.size()];
        else if (name == QStringLiteral("start"))
            value = begin.toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : format);
        else if (name == QStringLiteral("end"))
            value = begin.addSecs(seconds).toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : format);
        else if (name == QStringLiteral("duration"))
            value = durationText(seconds);
        else if (name == QStringLiteral("seconds"))
            value = QString::number(seconds);
        else if (name == QStringLiteral("seq"))
            value = QString::number(i);
        else
            value = m.captured(0);
        // Width pads with spaces but never cuts a longer value. For example, "{number,-14}" turns
        // 02087654321 (11 characters) into that number followed by three spaces.
        if (!m.captured(2).isEmpty()) {
            const int width = m.captured(2).toInt();
            value = width < 0 ? value.leftJustified(-width, QLatin1Char(' ')) : value.rightJustified(width, QLatin1Char(' '));
        }
        out += value;
    }
    out += layout.mid(last);
    return out;
}

int runGenerate(const QStringList &argsIn)
{
    QStringList args = argsIn;
    RecordLayout layout;
    QString error;
    if (!takeLayoutOptions(args, layout, &error))
        return fail(QStringLiteral("generate: ") + error);
    bool ok = false;
    // After the layout options exactly the count must remain. args.value(0) gives an empty string
    // when nothing is left, and that fails to parse.
    const int count = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok || count < 0)
        return fail(QStringLiteral("generate needs the number of records (and layout options only)"));
    for (int i = 0; i < count; ++i)
        std::printf("%s\n", layout.record(i).toUtf8().constData());
    return 0;
}

int runSend(const QStringList &argsIn)
{
    QStringList args = argsIn;
    RecordLayout layout;
    QString error;
    if (!takeLayoutOptions(args, layout, &error))
        return fail(QStringLiteral("send: ") + error);

    QString tcp;
    QString device;
    QString file;
    // -1 marks that --generate was not given. pace and lineEnd stay unset unless given, so that
    // the transport-dependent defaults below apply.
    int generate = -1;
    qint32 baud = 9600;
    std::optional<int> pace;
    int timeout = 5000;
    bool waitForAck = true;
    bool split = false;
    bool quiet = false;
    std::optional<QByteArray> lineEnd;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QStringLiteral("--no-ack")) {
            waitForAck = false;
        } else if (a == QStringLiteral("--split")) {
            split = true;
        } else if (a == QStringLiteral("--quiet")) {
            quiet = true;
        } else if (!args.isEmpty()
                   && (a == QStringLiteral("--tcp") || a == QStringLiteral("--device") || a == QStringLiteral("--file")
                       || a == QStringLiteral("--generate") || a == QStringLiteral("--baud") || a == QStringLiteral("--pace")
                       || a == QStringLiteral("--timeout") || a == QStringLiteral("--line-end"))) {
            // The --line-end value is checked by the final branches, since every other value
            // option is matched before them.
            const QString v = args.takeFirst();
            bool ok = true;
            if (a == QStringLiteral("--tcp"))
                tcp = v;
            else if (a == QStringLiteral("--device"))
                device = v;
            else if (a == QStringLiteral("--file"))
                file = v;
            else if (a == QStringLiteral("--generate"))
                generate = v.toInt(&ok);
            else if (a == QStringLiteral("--baud"))
                baud = v.toInt(&ok);
            else if (a == QStringLiteral("--pace"))
                pace = v.toInt(&ok);
            else if (a == QStringLiteral("--timeout"))
                timeout = v.toInt(&ok);
            else if (v == QStringLiteral("crlf"))
                lineEnd = QByteArray("\r\n");
            else if (v == QStringLiteral("lf"))
                lineEnd = QByteArray("\n");
            else if (v == QStringLiteral("cr"))
                lineEnd = QByteArray("\r");
            else if (v == QStringLiteral("none"))
                lineEnd = QByteArray();
            else
                return fail(QStringLiteral("send: --line-end is crlf, lf, cr or none"));
            if (!ok)
                return fail(QStringLiteral("send: ") + a + QStringLiteral(" needs a number"));
        } else {
            return fail(QStringLiteral("send: unknown or incomplete argument ") + a);
        }
    }
    // Exactly one transport and exactly one record source are required; giving both or neither is
    // rejected.
    if (tcp.isEmpty() == device.isEmpty())
        return fail(QStringLiteral("send: give either --tcp HOST:PORT or --device DEV"));
    if (file.isEmpty() == (generate < 0))
        return fail(QStringLiteral("send: give either --file FILE or --generate N"));

    QList<QByteArray> records;
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("send: cannot read %1: %2").arg(file, f.errorString()));
        // File records stay raw GBK bytes. Each line loses its trailing CRs so CR LF files work,
        // and blank or whitespace-only lines are dropped.
        for (QByteArray line : f.readAll().split('\n')) {
            while (line.endsWith('\r'))
                line.chop(1);
            if (!line.trimmed().isEmpty())
                records.append(line);
        }
    } else {
        for (int i = 0; i < generate; ++i)
            records.append(toGbk(layout.record(i)));
    }
    const bool onTcp = !tcp.isEmpty();
    // The line end and pace default by transport: none and 0 ms on TCP, CR LF and 300 ms on
    // serial.
    const QByteArray end = lineEnd.value_or(onTcp ? QByteArray() : QByteArray("\r\n"));
    const int wait = pace.value_or(onTcp ? 0 : 300);

    QTcpSocket socket;
    QSerialPort port;
    if (onTcp) {
        // The port is taken after the last colon. colon > 0 demands a non-empty host, and a port
        // outside 0 to 65535 fails toUShort.
        const qsizetype colon = tcp.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const quint16 portNumber = colon > 0 ? tcp.mid(colon + 1).toUShort(&ok) : 0;
        if (!ok)
            return fail(QStringLiteral("send: --tcp needs HOST:PORT"));
        socket.connectToHost(tcp.left(colon), portNumber);
        if (!socket.waitForConnected(timeout))
            return fail(QStringLiteral("send: cannot connect to %1: %2").arg(tcp, socket.errorString()));
        // Turns off Nagle's algorithm, so each record leaves at once instead of waiting to be
        // merged with later data.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    } else {
        port.setPortName(serialDevice(device));
        if (!port.open(QIODevice::ReadWrite))
            return fail(QStringLiteral("send: cannot open %1: %2").arg(port.portName(), port.errorString()));
        port.setBaudRate(baud);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        port.setFlowControl(QSerialPort::NoFlowControl);
    }

    auto pause = [](int msecs) {
        if (msecs > 0)
            QThread::msleep(static_cast<unsigned long>(msecs));
    };
    // Succeeds when the write completes within 5 s, or when nothing is left queued even though the
    // wait reported false.
    auto serialWrite = [&port](const QByteArray &bytes) {
        port.write(bytes);
        return port.waitForBytesWritten(5000) || port.bytesToWrite() == 0;
    };

    int sent = 0;
    int acknowledged = 0;
    int wrong = 0;
    int missing = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray &record = records[i];
        if (!quiet)
            std::printf("> %s\n", fromGbk(record).toUtf8().constData());
        if (onTcp) {
            socket.write(record + end);
            // A failed wait counts only while bytes remain queued; the whole run then stops with
            // exit code 2.
            if (!socket.waitForBytesWritten(timeout) && socket.bytesToWrite() > 0)
                return fail(QStringLiteral("send: the collector does not take records: ") + socket.errorString());
            ++sent;
            if (waitForAck) {
                const QByteArray expected = ExpectedTcpAcknowledgement(record);
                QByteArray got;
                const QDeadlineTimer deadline(timeout);
                // Reads no more than the expected length, so a following answer stays in the
                // socket. The loop stops at the deadline or when no more data comes, so got may be
                // short.
                while (got.size() < expected.size() && !deadline.hasExpired()) {
                    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
                        break;
                    got += socket.read(expected.size() - got.size());
                }
                // Nothing received counts as missing, and a lost connection stops the loop,
                // leaving later records unsent. A partial or different answer counts as wrong.
                if (got.isEmpty()) {
                    ++missing;
                    std::fprintf(stderr, "pbxsim: no acknowledgement for record %lld (expected %s)\n", static_cast<long long>(i + 1),
                                 expected.constData());
                    if (socket.state() != QAbstractSocket::ConnectedState)
                        break;
                } else if (got != expected) {
                    ++wrong;
                    std::fprintf(stderr, "pbxsim: record %lld acknowledged with %s, expected %s\n", static_cast<long long>(i + 1),
                                 got.constData(), expected.constData());
                } else {
                    ++acknowledged;
                    if (!quiet)
                        std::printf("< %s\n", got.constData());
                }
            }
        } else {
            // With --split the record and the line end are two writes, with half the pace between
            // them. The line end is written only if the record went out. The other half is waited
            // afterwards, so 300 ms gives 150 + 150 and 301 gives 150 + 151.
            const bool ok = split ? serialWrite(record) && (pause(wait / 2), serialWrite(end)) : serialWrite(record + end);
            if (!ok)
                return fail(QStringLiteral("send: the line does not take bytes: ") + port.errorString());
            ++sent;
        }
        std::fflush(stdout);
        // No pause follows the last record.
        if (i + 1 < records.size())
            pause(split && !onTcp ? wait - wait / 2 : wait);
    }
    if (onTcp) {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
    } else {
        port.close();
    }
    // Records left unsent after a lost connection are added to those without acknowledgement.
    if (onTcp && waitForAck)
        std::fprintf(stderr, "pbxsim: sent %d records, %d acknowledged correctly, %d wrong, %d without acknowledgement\n", sent,
                     acknowledged, wrong, missing + static_cast<int>(records.size()) - sent);
    else
        std::fprintf(stderr, "pbxsim: sent %d records\n", sent);
    const bool allSent = sent == records.size();
    // Exit 0 needs every record sent and none answered wrongly or left unanswered. On serial and
    // with --no-ack, wrong and missing stay 0.
    return allSent && wrong == 0 && missing == 0 ? 0 : 1;
}
