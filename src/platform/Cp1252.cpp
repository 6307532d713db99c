/*
 * Converts between Windows-1252 bytes and UTF-16 one character at a time. Bytes 0x80..0x9F go
 * through a 32-entry table, and every other byte keeps its own value as the code point. The
 * reverse map searches that same table, so decoding any byte and encoding the result gives the
 * byte back. encode writes '?' for characters without a byte and counts them.
 */
#include "Cp1252.h"

#include <array>

namespace lyr::cp1252 {

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

} // namespace

char16_t toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int fromUnicode(char16_t ch)
{
    // ASCII and 0xA0..0xFF map to themselves. Every other code point is found only by searching
    // the table.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

QString decode(const char *data, qsizetype length)
{
    // There is exactly one character per byte, so the string is sized up front and each slot is
    // then written.
    QString out(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        out[i] = QChar(toUnicode(static_cast<unsigned char>(data[i])));
    return out;
}

QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QByteArray encode(const QString &text, int *replaced)
{
    QByteArray out;
    out.reserve(text.size());
    int misses = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int b = fromUnicode(c.unicode());
        if (b < 0) {
            ++misses;
            // The '?' keeps the output one byte per replaced character, so its length still
            // matches the visible text.
            b = '?';
            // A surrogate pair is one character and becomes one '?'.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        out.append(static_cast<char>(b));
    }
    if (replaced)
        *replaced = misses;
    return out;
}

bool canEncode(const QString &text)
{
    for (QChar c : text) {
        if (fromUnicode(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace lyr::cp1252
