#pragma once

#include "GdtRecord.h"

#include <QString>

namespace lyr {

// Whether an exported file name carries the check value of its text.
enum class GDTFileTag { None, CheckValue };

// Writes the lines, each followed by CR LF, as the file fileName in the folder
// path, replacing a file of that name. With GDTFileTag::CheckValue the name
// gets "(XXXX)", the check value of the exact bytes written in upper-case
// hexadecimal, before the first "." of the file name (appended when it has
// none). The folder's own name is never touched.
//
// The text is written through AtomicFile, so practice software watching the
// folder never sees half a file, and nothing but a regular file is replaced.
// Returns the path written; throws EFileWrite (an OSError) with a German
// message when the folder is missing or not writable, the disk is full or
// the target may not be replaced.
QString WriteGDTFile(const QString &path, const QString &fileName, const GDTLines &lines,
                     GDTFileTag tag = GDTFileTag::None);

namespace gdt {

// The file name with the check-value tag of text inserted (see WriteGDTFile);
// only the part after the last '/' is searched for the ".".
QString taggedFileName(const QString &fileName, const QByteArray &text);

// The lines of a file's bytes. CR LF, a lone CR and a lone LF each end a line;
// a final line break does not start another, empty line.
GDTLines splitLines(const QByteArray &text);

// Reads and splits a file; throws EFileRead (an OSError) when it cannot be
// read or is not a regular file (a named pipe is refused, never waited for).
GDTLines readFile(const QString &fileName);

} // namespace gdt
} // namespace lyr
