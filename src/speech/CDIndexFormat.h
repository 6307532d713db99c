#pragma once

#include "CDData.h"

#include <QByteArray>
#include <memory>

class QIODevice;

namespace lyr {

// The binary CD index format: the magic "KXCD", identity and title as short
// strings (a length byte and that many Windows-1252 bytes), the tracks with
// their items, and a count of test tracks that only ever served as a capacity
// hint. All integers are little-endian.
inline constexpr char kCDIndexMagic[4] = {'K', 'X', 'C', 'D'};

// Reads one index. Returns nullptr when the stream does not start with the
// magic (fewer than four bytes included). Index files come from outside, so the
// counts in them are never trusted for allocation: the reader stops with
// EReadError as soon as the stream ends early. The test tracks are rebuilt
// from the track types; input levels are left at their defaults.
std::unique_ptr<CDData> readCDIndex(QIODevice &in);
std::unique_ptr<CDData> readCDIndex(const QByteArray &bytes);

// Writes an index in the same format, with the real number of test tracks.
// Throws ECDIndexFormat for a text that does not fit a short string (more than
// 255 characters, or characters Windows-1252 lacks) and OSError when the
// device refuses the bytes.
void writeCDIndex(QIODevice &out, const CDData &data);
QByteArray cdIndexBytes(const CDData &data);

} // namespace lyr
