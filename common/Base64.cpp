/*
 * Encodes bytes as Base64 text with '=' padding and decodes such text back, both by hand over one
 * alphabet. Encoding packs each three bytes into 24 bits and writes four 6-bit digits. Decoding
 * reverses this four characters at a time, honouring padding only in the final group. It also
 * decodes a trailing group of two or three characters that has no padding.
 */
#include "Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    // Every character not matched above reads as 63, including '/' and '='. The decoder decides
    // separately where '=' counts as padding.
    return 63;
}

} // namespace

QByteArray Base64Encode(const QByteArray &value)
{
    QByteArray out;
    // Four characters per started group of three bytes: 5 bytes reserve 8.
    out.reserve((value.size() + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const unsigned char *>(value.constData());
    const qsizetype n = value.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two digits and "=="; two leftover bytes give three digits and "=".
    if (n - i == 1) {
        const unsigned v = p[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

QByteArray Base64Decode(const QByteArray &text)
{
    QByteArray out;
    const qsizetype n = text.size();
    const qsizetype full = n / 4 * 4;
    out.reserve(full / 4 * 3 + 2);
    for (qsizetype i = 0; i < full; i += 4) {
        // Padding is honoured only in the last group, and only when the text length is a multiple
        // of four.
        const bool last = i + 4 == full && full == n;
        const char c2 = text[i + 2];
        const char c3 = text[i + 3];
        const unsigned v = (sextet(text[i]) << 18) | (sextet(text[i + 1]) << 12)
            | ((last && c2 == '=') ? 0 : sextet(c2) << 6) | ((last && (c2 == '=' || c3 == '=')) ? 0 : sextet(c3));
        out += char((v >> 16) & 0xFF);
        if (last && c2 == '=')
            continue;
        out += char((v >> 8) & 0xFF);
        if (last && c3 == '=')
            continue;
        out += char(v & 0xFF);
    }
    // A short last group: decode what is there, never past the end of the value.
    const qsizetype rest = n - full;
    // In a trailing group, two characters give one byte and three give two; a single leftover
    // character gives nothing. For example, 10 characters decode as 8 full characters plus 2,
    // giving 6 bytes and then 1.
    if (rest >= 2) {
        unsigned v = (sextet(text[full]) << 18) | (sextet(text[full + 1]) << 12);
        const bool third = rest == 3 && text[full + 2] != '=';
        if (third)
            v |= sextet(text[full + 2]) << 6;
        out += char((v >> 16) & 0xFF);
        if (third)
            out += char((v >> 8) & 0xFF);
    }
    return out;
}
