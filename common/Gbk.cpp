/*
 * Converts text between GBK bytes and QString through iconv, with one converter per direction held
 * per thread. Each conversion resets the descriptor's state, converts the whole input into a
 * buffer that grows as needed, and replaces whatever cannot be converted instead of failing.
 * Unreadable GBK becomes U+FFFD, and characters GBK lacks become "?".
 */
#include "Gbk.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// One descriptor per direction and thread: iconv_open is costly and a descriptor carries state.
class Converter
{
public:
    Converter(const char *to, const char *from, bool fromUtf8)
        : m_fromUtf8(fromUtf8)
        , m_cd(iconv_open(to, from))
    {
        // Throws when the system iconv lacks either encoding; the converters are thread_local, so
        // the first conversion in each thread is where this surfaces.
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between GBK and UTF-8 on this system");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts in, replacing every sequence that cannot be converted by `replacement`.
    QByteArray run(const QByteArray &in, const QByteArray &replacement) const
    {
        // Resets any shift state left by an earlier call that stopped in the middle of a sequence.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        // The first guess is three output bytes per input byte plus slack, so 10 input bytes get
        // 38 bytes. E2BIG below still grows the buffer if that is not enough.
        out.resize(in.size() * 3 + 8);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char *dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                // The offset is kept because resize may move the buffer, which would leave dst
                // dangling.
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = static_cast<size_t>(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL (a truncated sequence at the end): skip one byte of input
            // (or one UTF-8 character) and put the replacement in its place.
            size_t skip = 1;
            if (m_fromUtf8) {
                const auto lead = static_cast<unsigned char>(*src);
                // From UTF-8 the lead byte gives the length of the bad character: 0xE4 skips 3
                // bytes, and a stray continuation byte skips 1. The skip is clamped to the bytes
                // left, and GBK input always skips one byte.
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (skip > srcLeft)
                    skip = srcLeft;
            }
            src += skip;
            srcLeft -= skip;
            // Makes room for the replacement before copying it.
            if (dstLeft < static_cast<size_t>(replacement.size()) + 8) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2 + replacement.size());
                dst = out.data() + used;
                dstLeft = static_cast<size_t>(out.size() - used);
            }
            std::copy(replacement.begin(), replacement.end(), dst);
            dst += replacement.size();
            dstLeft -= static_cast<size_t>(replacement.size());
        }
        out.resize(dst - out.data());
        return out;
    }

private:
    bool m_fromUtf8;
    iconv_t m_cd;
};

const Converter &decoder()
{
    thread_local Converter c("UTF-8", "GBK", false);
    return c;
}

const Converter &encoder()
{
    thread_local Converter c("GBK", "UTF-8", true);
    return c;
}

} // namespace

QString fromGbk(const QByteArray &bytes)
{
    // Empty input returns at once, without creating this thread's converter.
    if (bytes.isEmpty())
        return {};
    return QString::fromUtf8(decoder().run(bytes, QByteArray("\xEF\xBF\xBD")));
}

QByteArray toGbk(const QString &text)
{
    if (text.isEmpty())
        return {};
    return encoder().run(text.toUtf8(), QByteArray("?"));
}
