#include "ReceiveLog.h"

#include "Gbk.h"

ReceiveLog::ReceiveLog(qsizetype limit)
    : m_limit(limit > 0 ? limit : 1)
{
}

QString ReceiveLog::decode(const QByteArray &bytes)
{
    QByteArray data = m_heldBack + bytes;
    m_heldBack.clear();
    // Walk the characters: a byte from 0x81 to 0xFE starts a two-byte character. A lead byte
    // that ends the piece waits for the next one.
    qsizetype i = 0;
    while (i < data.size()) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b >= 0x81 && b <= 0xFE) {
            if (i + 1 == data.size()) {
                m_heldBack = data.right(1);
                data.chop(1);
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    // Null bytes are kept by the line; GBK decoding keeps them as characters too.
    return fromGbk(data);
}

ReceiveLog::Appended ReceiveLog::append(const QByteArray &bytes)
{
    Appended a;
    const QString piece = decode(bytes);
    a.text.reserve(piece.size());
    for (const QChar c : piece) {
        if (c == QLatin1Char('\n') && m_afterCr) {
            m_afterCr = false; // the LF of a CR LF that was already a line break
            continue;
        }
        m_afterCr = c == QLatin1Char('\r');
        a.text += m_afterCr ? QChar(QLatin1Char('\n')) : c;
    }
    m_text += a.text;
    if (m_text.size() > m_limit) {
        qsizetype cut = m_text.size() - m_limit * 3 / 4;
        // Prefer to start the kept part at a line start, if one is near.
        const qsizetype nl = m_text.indexOf(QLatin1Char('\n'), cut);
        if (nl >= 0 && nl - cut < m_limit / 4)
            cut = nl + 1;
        m_text.remove(0, cut);
        a.dropFront = cut;
    }
    return a;
}
