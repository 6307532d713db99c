/*
 * Converts exam results between the fixed-size blocks that exam objects hold and the stored record
 * bytes, and gives bounds-checked little-endian access to those blocks. The per-type namespaces
 * compute offsets inside a block and read or write its fields through readInt32, readByte and
 * their siblings, which give 0 or drop the write when a field lies outside the block. The
 * examrecord writers turn a block or record struct into stored bytes. The readers walk stored
 * bytes with RecordReader, which throws EExamRecordDamaged instead of reading past the end, and
 * rebuild the block or struct.
 */
#include "ExamRecord.h"

#include "platform/Assert.h"
#include "platform/Cp1252.h"

#include <QtEndian>
#include <cstring>

namespace lyr {

namespace {

QString damagedText(const QString &reason)
{
    return QStringLiteral("Die gespeicherten Ergebnisse sind beschädigt (%1).").arg(reason);
}

// The type appears both as its name and as its number, so a message about an out-of-range type
// still shows which number was stored.
QString damagedExamText(int examId, int examType, const QString &reason)
{
    return QStringLiteral("Die gespeicherten Ergebnisse der Untersuchung %1 (%2, Typ %3) sind "
                          "beschädigt (%4).")
        .arg(examId)
        .arg(examTypeName(examType))
        .arg(examType)
        .arg(reason);
}

const QString kTooShort = QStringLiteral("der Datensatz ist zu kurz");

// Reads a stored record front to back and never past its end.
class RecordReader
{
public:
    // Keeps a reference to the bytes, so they must outlive the reader; each reader here is a local
    // in the function that receives the bytes.
    explicit RecordReader(const QByteArray &bytes)
        : m_bytes(bytes)
    {}

    qsizetype remaining() const { return m_bytes.size() - m_pos; }

    // Each read calls need first, so a short record throws before m_pos moves, and m_pos never
    // passes the end.
    uint8_t byte()
    {
        need(1);
        return static_cast<uint8_t>(m_bytes.at(m_pos++));
    }
    int32_t int32()
    {
        need(4);
        const int32_t v = readInt32(m_bytes, static_cast<int>(m_pos));
        m_pos += 4;
        return v;
    }
    QByteArray bytes(qsizetype n)
    {
        need(n);
        const QByteArray out = m_bytes.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    // A count of items of itemSize bytes each that must still fit in the record.
    int32_t count(int itemSize, int maximum = INT32_MAX)
    {
        // Example: with 20 bytes left after the count, 3 items of 8 bytes need 24 and throw, while
        // 2 need 16 and pass. The check comes before any caller resizes, so a damaged count cannot
        // allocate more items than the record holds.
        const int32_t n = int32();
        if (n < 0 || n > maximum)
            throw EExamRecordDamaged(QStringLiteral("unmögliche Anzahl %1").arg(n));
        if (qsizetype(n) * itemSize > remaining())
            throw EExamRecordDamaged(kTooShort);
        return n;
    }

private:
    void need(qsizetype n) const
    {
        if (remaining() < n)
            throw EExamRecordDamaged(kTooShort);
    }

    // m_pos is the index of the next unread byte, from 0 up to the size.
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// Stored numbers are little-endian on any host, matching readInt32.
void appendInt32(QByteArray &out, int32_t value)
{
    char b[4];
    qToLittleEndian(value, b);
    out.append(b, 4);
}

void appendByte(QByteArray &out, uint8_t value)
{
    out.append(char(value));
}

// When the block differs in size, the assertion's fallback cuts it or pads it with zero bytes; a
// 7970-byte audiogram block is written as 7980 bytes with ten trailing zeros.
QByteArray sized(const QByteArray &block, int size)
{
    LYR_ASSERT(block.size() == size, {
        QByteArray fixed = block.left(size);
        fixed.append(QByteArray(size - fixed.size(), '\0'));
        return fixed;
    });
    return block;
}

bool inBlock(const QByteArray &block, int offset, int size)
{
    // Adding in qsizetype keeps a large offset from overflowing int; negative offsets or sizes
    // fail, as does any field that ends past the block.
    return offset >= 0 && size >= 0 && qsizetype(offset) + size <= block.size();
}

} // namespace

EExamRecordDamaged::EExamRecordDamaged(const QString &reason)
    : LyrError(damagedText(reason))
    , m_reason(reason)
{}

EExamRecordDamaged::EExamRecordDamaged(int examId, int examType, const QString &reason)
    : LyrError(damagedExamText(examId, examType, reason))
    , m_reason(reason)
{}

QString examTypeName(int examType)
{
    // Thirteen names for types 0..12; any other number, negatives included, falls back to entry 0.
    static const char *const names[] = {
        "unbekannt",        "Audiogramm",           "Fowler",
        "Carhart",          "Gleitfrequenz-Bekesy", "Festfrequenz-Bekesy",
        "Freiburger Test",  "Marburger Test",       "Mainzer Test",
        "Göttinger Test",   "dichotischer Test",    "adaptiver Test",
        "Benutzerdefiniert"};
    if (examType < 0 || examType > 12)
        return QString::fromUtf8(names[0]);
    return QString::fromUtf8(names[examType]);
}

int32_t readInt32(const QByteArray &block, int offset)
{
    // Out-of-range fields read as 0, so a truncated block looks like empty entries instead of
    // failing.
    if (!inBlock(block, offset, 4))
        return 0;
    return qFromLittleEndian<int32_t>(block.constData() + offset);
}

uint16_t readUInt16(const QByteArray &block, int offset)
{
    if (!inBlock(block, offset, 2))
        return 0;
    return qFromLittleEndian<uint16_t>(block.constData() + offset);
}

uint8_t readByte(const QByteArray &block, int offset)
{
    if (!inBlock(block, offset, 1))
        return 0;
    return static_cast<uint8_t>(block.at(offset));
}

void writeInt32(QByteArray &block, int offset, int32_t value)
{
    // Out-of-range writes are dropped after the assertion, so a write never grows the block.
    LYR_ASSERT(inBlock(block, offset, 4), return );
    qToLittleEndian(value, block.data() + offset);
}

void writeUInt16(QByteArray &block, int offset, uint16_t value)
{
    LYR_ASSERT(inBlock(block, offset, 2), return );
    qToLittleEndian(value, block.data() + offset);
}

void writeByte(QByteArray &block, int offset, uint8_t value)
{
    LYR_ASSERT(inBlock(block, offset, 1), return );
    block.data()[offset] = char(value);
}

// --- audiogram ----------------------------------------------------------------

namespace audiogram {

// Linear search over the 18 storage frequencies; an unlisted frequency such as 600 gives -1, which
// callers must check before computing an offset.
int slotOfFrequency(int frequency)
{
    for (int i = 0; i < kSlotCount; ++i) {
        if (kStorageFrequencies[size_t(i)] == frequency)
            return i;
    }
    return -1;
}

int listOfMarkerType(int type)
{
    // Types 4 and 5 share list 3, so only one of them can hold an entry at a frequency. Example:
    // type 14 lands in list 4, type 6 in list 12.
    switch (type) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
    case 5:
        return 3;
    case 14:
        return 4;
    case 15:
        return 5;
    case 8:
        return 6;
    case 12:
        return 7;
    case 9:
        return 8;
    case 13:
        return 9;
    case 10:
        return 10;
    case 11:
        return 11;
    case 6:
        return 12;
    case 7:
        return 13;
    case 16:
        return 14;
    case 19:
        return 15;
    default:
        return -1;
    }
}

int earOffset(int channel)
{
    // Any channel other than 0 selects the second ear block.
    return channel == 0 ? 0 : kEarBlockSize;
}

int entryOffset(int channel, int list, int slot)
{
    // Each ear block starts with 4 bytes, the first being the channel byte, then 16 lists of 18
    // twelve-byte entries. Example: channel 1, list 2, slot 3 gives 3688 + 4 + 432 + 36 = 4160.
    return earOffset(channel) + 4 + list * kListSize + slot * kEntrySize;
}

int tinnitusOffset(int channel)
{
    return earOffset(channel) + kTinnitusOffset;
}

uint8_t earChannelByte(const QByteArray &block, int channel)
{
    return readByte(block, earOffset(channel));
}

MarkerEntry readEntry(const QByteArray &block, int offset)
{
    // Entry layout: frequency at 0, level at 4, type at 8, flags at 9; bytes 10 and 11 are not
    // read.
    return {readInt32(block, offset), readInt32(block, offset + 4), readByte(block, offset + 8),
            readByte(block, offset + 9)};
}

void writeEntry(QByteArray &block, int offset, const MarkerEntry &entry)
{
    writeInt32(block, offset, entry.frequency);
    writeInt32(block, offset + 4, entry.level);
    writeByte(block, offset + 8, entry.type);
    writeByte(block, offset + 9, entry.flags);
}

int sisiEntryOffset(int channel, int index)
{
    // The SISI tables follow both ear blocks, 9 entries of 32 bytes per ear. Example: channel 1,
    // index 2 gives 7376 + 288 + 64 = 7728.
    return kSisiOffset + channel * kSisiTableSize + index * kSisiEntrySize;
}

namespace {
SisiResult readSisiResult(const QByteArray &block, int o)
{
    return {readInt32(block, o), readUInt16(block, o + 4), readUInt16(block, o + 6),
            readUInt16(block, o + 8), readUInt16(block, o + 10)};
}
void writeSisiResult(QByteArray &block, int o, const SisiResult &r)
{
    writeInt32(block, o, r.baseLevel);
    writeUInt16(block, o + 4, r.incrementSetting);
    writeUInt16(block, o + 6, r.answers);
    writeUInt16(block, o + 8, r.validAnswers);
    writeUInt16(block, o + 10, r.presented);
}
} // namespace

SisiEntry readSisiEntry(const QByteArray &block, int channel, int index)
{
    const int o = sisiEntryOffset(channel, index);
    // Entry layout: 1 dB result at 0, x dB result at 12, Lüscher base level at 24, Lüscher
    // increment at 28; each result is a 32-bit base level and four 16-bit counts, and bytes 30 and
    // 31 are left alone.
    return {readSisiResult(block, o), readSisiResult(block, o + 12), readInt32(block, o + 24),
            readUInt16(block, o + 28)};
}

void writeSisiEntry(QByteArray &block, int channel, int index, const SisiEntry &entry)
{
    const int o = sisiEntryOffset(channel, index);
    writeSisiResult(block, o, entry.oneDb);
    writeSisiResult(block, o + 12, entry.xDb);
    writeInt32(block, o + 24, entry.luescherBaseLevel);
    writeUInt16(block, o + 28, entry.luescherIncrement);
}

WeberRinne readWeberRinne(const QByteArray &block)
{
    WeberRinne w;
    // Weber at 7952, the two Rinne values at 7956 and 7960, then four 4-byte text fields ending at
    // 7979, the last byte of the block.
    w.weber = readInt32(block, kWeberRinneOffset);
    w.rinne[0] = readInt32(block, kWeberRinneOffset + 4);
    w.rinne[1] = readInt32(block, kWeberRinneOffset + 8);
    for (int i = 0; i < 4; ++i) {
        const int o = kWeberRinneOffset + 12 + i * 4;
        // A damaged length byte must not reach into the next string.
        const int length = qMin<int>(readByte(block, o), 3);
        if (inBlock(block, o + 1, length))
            w.texts[size_t(i)] = cp1252::decode(block.constData() + o + 1, length);
    }
    return w;
}

void writeWeberRinne(QByteArray &block, const WeberRinne &value)
{
    writeInt32(block, kWeberRinneOffset, value.weber);
    writeInt32(block, kWeberRinneOffset + 4, value.rinne[0]);
    writeInt32(block, kWeberRinneOffset + 8, value.rinne[1]);
    for (int i = 0; i < 4; ++i) {
        const int o = kWeberRinneOffset + 12 + i * 4;
        // Texts are cut to three characters before encoding so the length byte stays 0..3; a
        // shorter text leaves the field's later bytes as they were.
        const QByteArray text = cp1252::encode(value.texts[size_t(i)].left(3));
        writeByte(block, o, uint8_t(text.size()));
        for (int k = 0; k < text.size(); ++k)
            writeByte(block, o + 1 + k, uint8_t(text.at(k)));
    }
}

// Empty means no marker or tinnitus entry has a type, no SISI row was presented, no Lüscher
// increment is set and all 28 Weber/Rinne bytes are zero; frequencies and levels alone do not
// count.
bool isEmpty(const QByteArray &block)
{
    for (int ch = 0; ch < 2; ++ch) {
        for (int list = 0; list < kListCount; ++list) {
            for (int slot = 0; slot < kSlotCount; ++slot) {
                if (readByte(block, entryOffset(ch, list, slot) + 8) != 0)
                    return false;
            }
        }
        if (readByte(block, tinnitusOffset(ch) + 8) != 0)
            return false;
        for (int i = 0; i < kSisiFrequencyCount; ++i) {
            const SisiEntry e = readSisiEntry(block, ch, i);
            if (e.oneDb.presented > 0 || e.xDb.presented > 0 || e.luescherIncrement > 0)
                return false;
        }
    }
    for (int i = 0; i < 28; ++i) {
        if (readByte(block, kWeberRinneOffset + i) != 0)
            return false;
    }
    return true;
}

} // namespace audiogram

// --- Fowler -------------------------------------------------------------------

namespace fowler {

int count(const QByteArray &block)
{
    return qBound(0, readInt32(block, 0), kDiagramCount);
}

int diagramOffset(int diagram)
{
    // A diagram is 4 leading bytes and 10 pairs of two 12-byte points, 244 bytes; five diagrams
    // after the 4-byte count fill the 1224-byte block.
    return 4 + diagram * kDiagramSize;
}

int pointOffset(int diagram, int pair, int side)
{
    // Example: diagram 1, pair 2, side 1 gives 4 + 244 + 4 + 48 + 12 = 312.
    return diagramOffset(diagram) + 4 + pair * 2 * kPointSize + side * kPointSize;
}

Point readPoint(const QByteArray &block, int diagram, int pair, int side)
{
    const int o = pointOffset(diagram, pair, side);
    return {readInt32(block, o), readInt32(block, o + 4), readByte(block, o + 8)};
}

void writePoint(QByteArray &block, int diagram, int pair, int side, const Point &point)
{
    const int o = pointOffset(diagram, pair, side);
    writeInt32(block, o, point.frequency);
    writeInt32(block, o + 4, point.level);
    writeByte(block, o + 8, point.present);
    // Byte 9 is cleared; bytes 10 and 11 keep what the block holds.
    writeByte(block, o + 9, 0);
}

bool isEmpty(const QByteArray &block)
{
    // Only diagrams within the stored count are checked, so points left in higher diagrams do not
    // make the block non-empty.
    const int n = count(block);
    for (int d = 0; d < n; ++d) {
        for (int pair = 0; pair < kPairCount; ++pair) {
            for (int side = 0; side < 2; ++side) {
                if (readByte(block, pointOffset(d, pair, side) + 8) != 0)
                    return false;
            }
        }
    }
    return true;
}

} // namespace fowler

// --- speech -------------------------------------------------------------------

namespace speech {

int earOffset(int channel)
{
    // The 4 bytes before the first ear hold the CD number.
    return 4 + channel * kEarBlockSize;
}

int recordOffset(int channel, int group, int slot, int index)
{
    // Each ear is 4 leading bytes, 3 groups of 18 slots of six 52-byte records, then the
    // discomfort level at 16852. Example: channel 0, group 1, slot 2, index 3 gives 4 + 4 + 5616 +
    // 624 + 156 = 6404.
    return earOffset(channel) + 4 + group * kGroupSize + slot * kSlotSize + index * kRecordSize;
}

int32_t cdNumber(const QByteArray &block)
{
    return readInt32(block, 0);
}

int32_t discomfortLevel(const QByteArray &block, int channel)
{
    return readInt32(block, earOffset(channel) + kDiscomfortOffset);
}

ResultRecord readRecord(const QByteArray &block, int o)
{
    // Record layout: score 0, signal level 4, masking level 8, type 12, list number 16, 32 item
    // bytes at 20..51; a type byte of 0 marks the record empty.
    ResultRecord r;
    r.score = readInt32(block, o);
    r.signalLevel = readInt32(block, o + 4);
    r.maskingLevel = readInt32(block, o + 8);
    r.type = readByte(block, o + 12);
    r.listNumber = readInt32(block, o + 16);
    for (int i = 0; i < 32; ++i)
        r.items[size_t(i)] = readByte(block, o + 20 + i);
    return r;
}

void writeRecord(QByteArray &block, int o, const ResultRecord &r)
{
    writeInt32(block, o, r.score);
    writeInt32(block, o + 4, r.signalLevel);
    writeInt32(block, o + 8, r.maskingLevel);
    writeByte(block, o + 12, r.type);
    // Byte 13 is cleared; bytes 14 and 15 keep what the block holds.
    writeByte(block, o + 13, 0);
    writeInt32(block, o + 16, r.listNumber);
    for (int i = 0; i < 32; ++i)
        writeByte(block, o + 20 + i, r.items[size_t(i)]);
}

QByteArray emptyBlock()
{
    QByteArray block(kSpeechBlockSize, '\0');
    writeInt32(block, earOffset(0) + kDiscomfortOffset, kNoLevel);
    writeInt32(block, earOffset(1) + kDiscomfortOffset, kNoLevel);
    return block;
}

bool isEmpty(const QByteArray &block)
{
    // Only the type byte of each record decides; the CD number and discomfort levels are ignored.
    for (int ch = 0; ch < 2; ++ch)
        for (int g = 0; g < kGroupCount; ++g)
            for (int s = 0; s < kSlotCount; ++s)
                for (int i = 0; i < kRecordsPerSlot; ++i)
                    if (readByte(block, recordOffset(ch, g, s, i) + 12) != 0)
                        return false;
    return true;
}

} // namespace speech

namespace dichotic {

int recordOffset(int channel, int index)
{
    // Same 52-byte records as speech, six per ear after 4 leading block bytes and 4 bytes at the
    // start of each ear. Example: channel 1, index 5 gives 4 + 316 + 4 + 260 = 584.
    return 4 + channel * kEarBlockSize + 4 + index * speech::kRecordSize;
}

bool isEmpty(const QByteArray &block)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6; ++i)
            if (readByte(block, recordOffset(ch, i) + 12) != 0)
                return false;
    return true;
}

} // namespace dichotic

// --- writers and readers --------------------------------------------------------

namespace examrecord {

QByteArray writeAudiogram(const QByteArray &block)
{
    return sized(block, kAudiogramBlockSize);
}

QByteArray readAudiogram(const QByteArray &bytes)
{
    RecordReader in(bytes);
    // Takes the first 7980 bytes; a shorter record throws.
    return in.bytes(kAudiogramBlockSize);
}

QByteArray writeFowler(const QByteArray &block)
{
    return sized(block, kFowlerBlockSize);
}

QByteArray readFowler(const QByteArray &bytes)
{
    RecordReader in(bytes);
    return in.bytes(kFowlerBlockSize);
}

QByteArray writeFixedBekesy(const FixedBekesyRecord &record)
{
    QByteArray out;
    int count = record.Count;
    // A count outside 0..6 is clamped after the assertion so the loop never indexes past Diagrams.
    LYR_ASSERT(count >= 0 && count <= int(record.Diagrams.size()),
               count = qBound(0, count, int(record.Diagrams.size())));
    // Stored form: count, then for each used diagram its frequency and four rows, each a point
    // count and time/level pairs. Example: rows of 2, 0, 0 and 1 points take 4 + 4 + 20 + 4 + 4 +
    // 12 = 48 bytes.
    appendInt32(out, count);
    for (int d = 0; d < count; ++d) {
        const FixedBekesyMarkerData &diagram = record.Diagrams[size_t(d)];
        appendInt32(out, diagram.Frequency);
        for (const FixedBekesyMarkerRow &row : diagram.Rows) {
            appendInt32(out, int32_t(row.size()));
            for (const FixedBekesyPoint &p : row) {
                appendInt32(out, p.time);
                appendInt32(out, p.level);
            }
        }
    }
    return out;
}

FixedBekesyRecord readFixedBekesy(const QByteArray &bytes)
{
    RecordReader in(bytes);
    FixedBekesyRecord record;
    const int32_t count = in.int32();
    if (count < 0 || count > int32_t(record.Diagrams.size()))
        throw EExamRecordDamaged(QStringLiteral("%1 Diagramme für höchstens 6").arg(count));
    // Diagrams past the count keep their defaults.
    record.Count = count;
    for (int d = 0; d < count; ++d) {
        FixedBekesyMarkerData &diagram = record.Diagrams[size_t(d)];
        diagram.Frequency = in.int32();
        for (FixedBekesyMarkerRow &row : diagram.Rows) {
            const int32_t n = in.count(8); // checked against the bytes left
            row.resize(size_t(n));
            for (FixedBekesyPoint &p : row) {
                p.time = in.int32();
                p.level = in.int32();
            }
        }
    }
    return record;
}

QByteArray writeSpeech(const QByteArray &source)
{
    // sized puts every recordOffset below inside the block.
    const QByteArray block = sized(source, kSpeechBlockSize);
    QByteArray out;
    out.reserve(kSpeechBlockSize / 4);
    // Only records with a nonzero type byte are stored, each slot led by its count. A block
    // without records still takes 4 + 4 + 2 × (5 + 3 × (1 + 18 × 5)) = 564 bytes.
    appendInt32(out, int32_t(kRecordMagic));
    appendInt32(out, speech::cdNumber(block));
    for (int ch = 0; ch < 2; ++ch) {
        appendByte(out, readByte(block, speech::earOffset(ch)));
        appendInt32(out, speech::discomfortLevel(block, ch));
        for (int g = 0; g < speech::kGroupCount; ++g) {
            // Group and slot numbers are written as markers; readSpeech skips them without
            // checking.
            appendByte(out, uint8_t(g));
            for (int s = 0; s < speech::kSlotCount; ++s) {
                appendByte(out, uint8_t(s));
                int n = 0;
                for (int i = 0; i < speech::kRecordsPerSlot; ++i)
                    if (readByte(block, speech::recordOffset(ch, g, s, i) + 12) != 0)
                        ++n;
                appendInt32(out, n);
                for (int i = 0; i < speech::kRecordsPerSlot; ++i) {
                    const int o = speech::recordOffset(ch, g, s, i);
                    if (readByte(block, o + 12) != 0)
                        out.append(block.constData() + o, speech::kRecordSize);
                }
            }
        }
    }
    return out;
}

QByteArray readSpeech(const QByteArray &bytes)
{
    RecordReader in(bytes);
    // Any leading value other than the magic number is rejected before anything is decoded.
    if (uint32_t(in.int32()) != kRecordMagic)
        throw EExamRecordDamaged(QStringLiteral("falsche Kennung am Anfang"));
    // Starts from zeros, so every record absent from the stored form reads back as empty.
    QByteArray block(kSpeechBlockSize, '\0');
    writeInt32(block, 0, in.int32());
    for (int ch = 0; ch < 2; ++ch) {
        writeByte(block, speech::earOffset(ch), in.byte());
        writeInt32(block, speech::earOffset(ch) + speech::kDiscomfortOffset, in.int32());
        for (int g = 0; g < speech::kGroupCount; ++g) {
            in.byte();
            for (int s = 0; s < speech::kSlotCount; ++s) {
                in.byte();
                const int32_t n = in.int32();
                if (n < 0 || n > speech::kRecordsPerSlot)
                    throw EExamRecordDamaged(
                        QStringLiteral("%1 Einträge in einem Feld für höchstens 6").arg(n));
                // Stored records fill indices 0..n-1, so records end up packed to the front of
                // their slot: records stored from indices 1 and 4 read back at 0 and 1.
                for (int i = 0; i < n; ++i) {
                    const QByteArray record = in.bytes(speech::kRecordSize);
                    std::memcpy(block.data() + speech::recordOffset(ch, g, s, i),
                                record.constData(), speech::kRecordSize);
                }
            }
        }
    }
    return block;
}

QByteArray writeAdaptive(const AdaptiveRecord &record)
{
    QByteArray out;
    // Magic first, then per track its level count and, only when nonzero, the four parameters and
    // the levels. Example: 3 levels take 4 + 16 + 12 = 32 bytes, an empty track 4.
    appendInt32(out, int32_t(kRecordMagic));
    for (const AdaptiveTrackRecord &track : record) {
        appendInt32(out, int32_t(track.Levels.size()));
        if (track.Levels.empty())
            continue;
        appendInt32(out, track.NoiseLevel);
        appendInt32(out, track.ProgressStart);
        appendInt32(out, track.ProgressTarget);
        appendInt32(out, track.RecordLimit);
        for (int32_t level : track.Levels)
            appendInt32(out, level);
    }
    return out;
}

AdaptiveRecord readAdaptive(const QByteArray &bytes)
{
    RecordReader in(bytes);
    if (uint32_t(in.int32()) != kRecordMagic)
        throw EExamRecordDamaged(QStringLiteral("falsche Kennung am Anfang"));
    AdaptiveRecord record;
    for (AdaptiveTrackRecord &track : record) {
        // Each level takes 4 bytes after the four parameters.
        const int32_t n = in.int32();
        if (n < 0)
            throw EExamRecordDamaged(QStringLiteral("unmögliche Anzahl %1").arg(n));
        // A track with no levels keeps the default values of the fresh record.
        if (n == 0)
            continue;
        // n levels plus four parameters need n + 4 ints. Example: 28 bytes left hold 7 ints, so n
        // = 3 passes and n = 4 throws, before any resize.
        if (qsizetype(n) + 4 > in.remaining() / 4)
            throw EExamRecordDamaged(kTooShort);
        track.NoiseLevel = in.int32();
        track.ProgressStart = in.int32();
        track.ProgressTarget = in.int32();
        track.RecordLimit = in.int32();
        track.Levels.resize(size_t(n));
        for (int32_t &level : track.Levels)
            level = in.int32();
    }
    return record;
}

} // namespace examrecord
} // namespace lyr
