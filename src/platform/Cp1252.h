#pragma once

#include <QByteArray>
#include <QString>

namespace lyr::cp1252 {

// Windows-1252, one byte per character: CD index strings and GDT files use it.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the control characters of the same number, so every byte survives a
// round trip.

QString decode(const QByteArray &bytes);
QString decode(const char *data, qsizetype length);

// Characters outside the code page become '?', so the loss stays visible;
// `replaced`, when given, counts them.
QByteArray encode(const QString &text, int *replaced = nullptr);

// True when every character of text has a byte of its own.
bool canEncode(const QString &text);

char16_t toUnicode(unsigned char byte);
// The byte for a character, or -1 when the code page has none.
int fromUnicode(char16_t ch);

} // namespace lyr::cp1252
