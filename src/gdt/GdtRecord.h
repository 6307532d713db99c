#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace lyr {

// The lines of one GDT record, each without its CR LF, in Windows-1252 bytes:
// one byte per character, so the length digits of a line count its bytes.
using GDTLines = QList<QByteArray>;

namespace gdt {

// A line is "%.3d%s" of its length and identifier + content, and its length
// counts the three digits and the CR LF too; three digits hold at most 999.
constexpr int kMaxLineLength = 999;
constexpr int kLineOverhead = 9; // three length digits, four identifier digits, CR LF
constexpr int kMaxContentLength = kMaxLineLength - kLineOverhead;
// The record length field has five digits.
constexpr int kMaxRecordLength = 99999;

constexpr int kRecordPatient = 6302;
constexpr int kRecordResults = 6310;

// Content text as it goes into a line: Windows-1252, characters outside the
// code page replaced by '?', and line breaks replaced by blanks so that no
// value can split its line.
QByteArray encodeContent(const QString &text);

// "/%.1f" style tenths with the German decimal comma ("1,5", "-0,3", "120,0"),
// as the practice software has always received them.
QByteArray tenths(int64_t value);

// Collects the body of a record and frames it with the 8000 and 8100 lines.
class GdtRecordBuilder
{
public:
    // A field line; omitted when the content is empty. Content longer than a
    // line can hold is cut (names come from other programs and chip cards).
    void addField(int identifier, const QString &content);
    void addField(int identifier, const QByteArray &content);
    // A line that consists of its identifier alone (8780, 8799, 9636).
    void addIdentifier(int identifier);
    void append(const GDTLines &lines);

    const GDTLines &body() const { return m_body; }

    // The record: "8000" with the record type, "8100" with the length of the
    // whole record (every line with its CR LF, these two included), then the
    // body. Throws EGDTRecordTooLong when the length needs more than five digits.
    GDTLines finish(int recordType) const;

private:
    GDTLines m_body;
};

// The bytes of a file holding the lines: each line followed by CR LF.
QByteArray GDTText(const GDTLines &lines);

} // namespace gdt
} // namespace lyr
