/*
 * Builds GDT lines, each being three length digits, four identifier digits and the content.
 * GdtRecordBuilder collects body lines, skipping empty fields. finish then prepends the 8000
 * record-type line and the 8100 length line. GDTText joins the lines with CR LF. Content is
 * Windows-1252, one byte per character, so the length digits count bytes.
 */
#include "GdtRecord.h"

#include "GdtErrors.h"
#include "platform/Assert.h"
#include "platform/Cp1252.h"

namespace lyr::gdt {

namespace {

QByteArray line(int identifier, const QByteArray &content)
{
    // The length counts digits, identifier and CR LF: content "Smith" gives 5 + 9 = 14, written
    // "014".
    QByteArray out = QByteArray::number(content.size() + kLineOverhead).rightJustified(3, '0');
    out += QByteArray::number(identifier).rightJustified(4, '0');
    out += content;
    return out;
}

} // namespace

QByteArray encodeContent(const QString &text)
{
    QString clean = text;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cp1252::encode(clean);
}

QByteArray tenths(int64_t value)
{
    // Negating through uint64_t keeps INT64_MIN representable. -3 gives magnitude 3 and "-0,3"; 15
    // gives "1,5".
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    QByteArray out;
    if (value < 0)
        out += '-';
    out += QByteArray::number(magnitude / 10);
    out += ',';
    out += char('0' + magnitude % 10);
    return out;
}

void GdtRecordBuilder::addField(int identifier, const QString &content)
{
    addField(identifier, encodeContent(content));
}

void GdtRecordBuilder::addField(int identifier, const QByteArray &content)
{
    LYR_ASSERT(identifier >= 1000 && identifier <= 9999, return );
    if (content.isEmpty())
        return;
    QByteArray text = content;
    // When the check fails, the content is cut to kMaxContentLength (990) bytes, so the length
    // stays within three digits.
    LYR_ASSERT(text.size() <= kMaxContentLength, text.truncate(kMaxContentLength));
    m_body.append(line(identifier, text));
}

void GdtRecordBuilder::addIdentifier(int identifier)
{
    LYR_ASSERT(identifier >= 1000 && identifier <= 9999, return );
    m_body.append(line(identifier, {}));
}

void GdtRecordBuilder::append(const GDTLines &lines)
{
    m_body.append(lines);
}

GDTLines GdtRecordBuilder::finish(int recordType) const
{
    const QByteArray head = line(8000, QByteArray::number(recordType));
    // Both framing lines are counted. A 6310 head "0138000" + "6310" is 11 characters, so an empty
    // body gives 13 + 14 = 27.
    qsizetype total = head.size() + 2 + 14; // the 8100 line is always 12 characters + CR LF
    for (const QByteArray &l : m_body)
        total += l.size() + 2;
    if (total > kMaxRecordLength) {
        throw EGDTRecordTooLong(
            QStringLiteral("Der GDT-Datensatz ist mit %1 Bytes zu lang (höchstens %2 Bytes).")
                .arg(total)
                .arg(kMaxRecordLength));
    }
    GDTLines out;
    out.reserve(m_body.size() + 2);
    out.append(head);
    // "014" + "8100" + five digits is the 12-character line assumed in the total above.
    out.append("0148100" + QByteArray::number(total).rightJustified(5, '0'));
    out.append(m_body);
    return out;
}

QByteArray GDTText(const GDTLines &lines)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QByteArray &l : lines)
        size += l.size() + 2;
    out.reserve(size);
    for (const QByteArray &l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

} // namespace lyr::gdt
