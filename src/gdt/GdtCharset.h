#pragma once

#include "GdtRecord.h"

#include <QByteArray>
#include <QString>

namespace lyr {

// The character sets a GDT file names in its field 9206.
enum class GDTCharset {
    German7Bit = 1,  // DIN 66003: "[\]{|}~" stand for "ÄÖÜäöüß", "@" for "§"
    Cp437 = 2,       // the IBM PC's code page
    Windows1252 = 3, // ISO 8859-1 as Windows extends it; also when 9206 is absent
};

namespace gdt {

// The character set a record's lines name in 9206; Windows-1252 when none
// or an unknown one is named. Lines that are not well formed are passed over.
GDTCharset charsetOf(const GDTLines &lines);

QString decode(const QByteArray &bytes, GDTCharset charset);

} // namespace gdt
} // namespace lyr
