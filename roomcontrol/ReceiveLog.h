#pragma once

#include <QByteArray>
#include <QString>

// What the PBX sends back, as text in arrival order, the way the service window shows it. The
// line delivers its bytes in pieces that may split a two-byte GBK character; the first byte of
// a split character is held back until its second byte arrives. Line ends (CR LF, or CR or LF
// alone) become one line break, also when a CR LF is split between two pieces. The log keeps at most `limit` characters: when a piece takes
// it over, the oldest part is dropped (down to three quarters of the limit, from a line start
// where there is one), so a service running for months does not grow without end.
class ReceiveLog
{
public:
    explicit ReceiveLog(qsizetype limit = 64 * 1024);

    struct Appended
    {
        QString text;           // the decoded piece to add at the end
        qsizetype dropFront = 0; // then this many characters to remove from the front
    };

    // Decodes one received piece and says how the log changes.
    Appended append(const QByteArray &bytes);
    // The decoded piece alone, line ends as received, for a log that is not kept (the
    // service's standard output). Use one ReceiveLog for either purpose, not both.
    QString decode(const QByteArray &bytes);

    const QString &text() const { return m_text; }
    qsizetype limit() const { return m_limit; }

private:
    qsizetype m_limit;
    QByteArray m_heldBack;
    bool m_afterCr = false;
    QString m_text;
};
