#include "GdtResultLines.h"

#include "platform/Assert.h"

#include <QtEndian>
#include <algorithm>
#include <cstdint>

namespace lyr::gdt {

namespace {

// Little-endian reads from a result block that has been checked for size.
class BlockReader
{
public:
    BlockReader(const QByteArray &block, qsizetype size)
        : m_data(block)
    {
        LYR_ASSERT(m_data.size() >= size, m_data.append(QByteArray(size - m_data.size(), '\0')));
    }
    int32_t i32(qsizetype offset) const
    {
        return qFromLittleEndian<int32_t>(m_data.constData() + offset);
    }
    uint16_t u16(qsizetype offset) const
    {
        return qFromLittleEndian<uint16_t>(m_data.constData() + offset);
    }
    uint8_t u8(qsizetype offset) const { return static_cast<uint8_t>(m_data.at(offset)); }
    const char *at(qsizetype offset) const { return m_data.constData() + offset; }

private:
    QByteArray m_data;
};

QByteArray num(int64_t v)
{
    return QByteArray::number(static_cast<qlonglong>(v));
}

QByteArray value(int64_t v)
{
    return '/' + num(v);
}

QByteArray valuePair(int64_t a, int64_t b)
{
    return '/' + num(a) + ';' + num(b);
}

const QByteArray kMissing = "/255";

// ---- audiogram -------------------------------------------------------------

constexpr qsizetype kAudiogramSize = 7980;
constexpr qsizetype kEarBlockSize = 3688;
constexpr qsizetype kListSize = 216;
constexpr qsizetype kEntrySize = 12;
constexpr qsizetype kTinnitusOffset = 3676;
constexpr qsizetype kSisiOffset[2] = {7376, 7664};
constexpr qsizetype kSisiEntrySize = 32;
constexpr qsizetype kWeberRinneOffset = 7952;
constexpr int kStorageFrequencies = 18;
constexpr int kSisiFrequencies = 9;

enum Ear { Right = 0, Left = 1 };

constexpr uint8_t kFlagUncertain = 0x01;
constexpr uint8_t kFlagBit2 = 0x04;
constexpr uint8_t kFlagNoAnswer = 0x08;

struct Entry
{
    int32_t frequency;
    int32_t level;
    uint8_t type;
    uint8_t flags;
};

Entry entry(const BlockReader &r, int ear, int list, int index)
{
    const qsizetype o = ear * kEarBlockSize + 4 + list * kListSize + index * kEntrySize;
    return {r.i32(o), r.i32(o + 4), r.u8(o + 8), r.u8(o + 9)};
}

Entry tinnitusEntry(const BlockReader &r, int ear)
{
    const qsizetype o = ear * kEarBlockSize + kTinnitusOffset;
    return {r.i32(o), r.i32(o + 4), r.u8(o + 8), r.u8(o + 9)};
}

QByteArray markerContent(const BlockReader &r, int ear, int list, int type)
{
    QByteArray out;
    bool any = false;
    for (int i = 0; i < kStorageFrequencies; ++i) {
        const Entry e = entry(r, ear, list, i);
        if (e.type != type) {
            out += kMissing;
            continue;
        }
        any = true;
        if (e.flags & kFlagUncertain)
            out += valuePair(252, e.level);
        else if (e.flags & kFlagBit2)
            out += valuePair(254, e.level);
        else if (e.flags & kFlagNoAnswer)
            out += valuePair(253, e.level);
        else
            out += value(e.level);
    }
    return any ? out : QByteArray();
}

QByteArray langenbeckContent(const BlockReader &r, int ear)
{
    bool any = false;
    int32_t highest = 0;
    for (int i = 0; i < kStorageFrequencies; ++i) {
        const Entry e = entry(r, ear, 13, i);
        if (e.type == 7) {
            highest = any ? std::max(highest, e.level) : e.level;
            any = true;
        }
    }
    if (!any)
        return {};
    QByteArray out = value(highest);
    for (int i = 0; i < kStorageFrequencies; ++i) {
        const Entry e = entry(r, ear, 12, i);
        out += e.type == 6 ? value(e.level) : kMissing;
    }
    return out;
}

QByteArray tinnitusContent(const BlockReader &r, int ear)
{
    const Entry e = tinnitusEntry(r, ear);
    if (e.type == 17)
        return "/3" + value(e.level) + value(e.frequency);
    if (e.type == 18)
        return "/5" + value(e.level) + value(e.frequency);
    return {};
}

enum class SisiRow { OneDb, XDb };

QByteArray sisiContent(const BlockReader &r, int ear, SisiRow row)
{
    QByteArray out;
    bool any = false;
    for (int i = 0; i < kSisiFrequencies; ++i) {
        const qsizetype o = kSisiOffset[ear] + i * kSisiEntrySize + (row == SisiRow::XDb ? 12 : 0);
        const uint16_t setting = r.u16(o + 4);
        const uint16_t valid = r.u16(o + 8);
        const uint16_t presented = r.u16(o + 10);
        if (presented == 0) {
            out += kMissing;
            continue;
        }
        any = true;
        const int percent = sisiPercent(valid, presented);
        switch (row) {
        case SisiRow::OneDb:
            out += value(percent);
            break;
        case SisiRow::XDb:
            out += valuePair(setting, percent);
            break;
        }
    }
    return any ? out : QByteArray();
}

QByteArray luescherContent(const BlockReader &r, int ear)
{
    QByteArray out;
    bool any = false;
    for (int i = 0; i < kSisiFrequencies; ++i) {
        const uint16_t increment = r.u16(kSisiOffset[ear] + i * kSisiEntrySize + 28);
        if (increment == 0) {
            out += kMissing;
            continue;
        }
        any = true;
        out += '/' + tenths(increment);
    }
    return any ? out : QByteArray();
}

// One of the four short strings of the Weber/Rinne record: a length byte and
// up to three characters. A damaged length byte is held to the three.
QByteArray shortString(const BlockReader &r, int index)
{
    const qsizetype o = kWeberRinneOffset + 12 + index * 4;
    const int length = std::min<int>(r.u8(o), 3);
    return QByteArray(r.at(o + 1), length);
}

QByteArray stringsContent(const BlockReader &r, int first)
{
    const QByteArray a = shortString(r, first);
    const QByteArray b = shortString(r, first + 1);
    if (a.isEmpty() && b.isEmpty())
        return {};
    const auto one = [](const QByteArray &s) {
        QByteArray text = s;
        text.replace('\r', ' ').replace('\n', ' ');
        return text.isEmpty() ? kMissing : '/' + text;
    };
    return one(a) + one(b);
}

struct MarkerField
{
    int identifier;
    Ear ear;
    int list;
    int type;
};

constexpr MarkerField kMarkerFields[] = {
    {9500, Right, 0, 1},
    {8900, Right, 1, 2},
    {9501, Left, 0, 1},
    {8901, Left, 1, 2},
    {9502, Right, 2, 3},
    {8902, Right, 3, 4},
    {kFieldRightBoneType5, Right, 3, 5},
    {9503, Left, 2, 3},
    {8903, Left, 3, 4},
    {9504, Left, 3, 5},
    {9505, Right, 10, 10},
    {9506, Right, 11, 11},
    {8904, Right, 6, 8},
    {9507, Right, 8, 9},
    {8905, Left, 6, 8},
    {9508, Left, 8, 9},
    {8906, Right, 4, 14},
    {8907, Left, 4, 14},
    {8908, Right, 5, 15},
    {8909, Left, 5, 15},
    {8910, Right, 7, 12},
    {9509, Right, 9, 13},
    {8911, Left, 7, 12},
    {9510, Left, 9, 13},
    {9511, Right, 14, 16},
    {9512, Left, 14, 16},
};

// ---- Fowler ----------------------------------------------------------------

constexpr qsizetype kFowlerSize = 1224;
constexpr qsizetype kFowlerEntrySize = 244;
constexpr int kFowlerEntries = 5;
constexpr int kFowlerPairs = 10;

struct FowlerPoint
{
    int32_t frequency;
    int32_t level;
    bool present;
};

FowlerPoint fowlerPoint(const BlockReader &r, int entryIndex, int pair, int side)
{
    const qsizetype o = 4 + entryIndex * kFowlerEntrySize + 4 + pair * 24 + side * 12;
    return {r.i32(o), r.i32(o + 4), r.u8(o + 8) != 0};
}

// ---- speech ----------------------------------------------------------------

constexpr qsizetype kSpeechSize = 33716;
constexpr qsizetype kSpeechEarOffset[2] = {4, 16860};
constexpr qsizetype kGroupSize = 5616;
constexpr qsizetype kSlotSize = 312;
constexpr qsizetype kSpeechRecordSize = 52;
constexpr qsizetype kDiscomfortOffset = 16852;
constexpr int kRecordsPerSlot = 6;

struct SpeechRecord
{
    int32_t score;
    int32_t level;
    int32_t masking;
    uint8_t type;
};

struct Slot
{
    SpeechRecord records[kRecordsPerSlot];
    int used() const
    {
        return int(std::count_if(std::begin(records), std::end(records),
                                 [](const SpeechRecord &rec) { return rec.type != 0; }));
    }
};

Slot slot(const BlockReader &r, int channel, int group, int index)
{
    Slot s;
    const qsizetype base = kSpeechEarOffset[channel] + 4 + group * kGroupSize + index * kSlotSize;
    for (int i = 0; i < kRecordsPerSlot; ++i) {
        const qsizetype o = base + i * kSpeechRecordSize;
        s.records[i] = {r.i32(o), r.i32(o + 4), r.i32(o + 8), r.u8(o + 12)};
    }
    return s;
}

QByteArray positions(const Slot &s)
{
    QByteArray out;
    for (const SpeechRecord &rec : s.records)
        out += rec.type != 0 ? valuePair(rec.level, rec.score) : kMissing;
    return out;
}

QByteArray singleSlotContent(const Slot &s)
{
    bool any = false;
    int32_t masking = 0;
    for (const SpeechRecord &rec : s.records) {
        if (rec.type == 0)
            continue;
        masking = any ? std::max(masking, rec.masking) : rec.masking;
        any = true;
    }
    if (!any)
        return {};
    return value(masking) + positions(s);
}

QByteArray pairContent(const Slot &a, const Slot &b)
{
    if (a.used() == 0 && b.used() == 0)
        return {};
    const bool single = b.used() == 1;
    const SpeechRecord &head = single ? b.records[0] : a.records[0];
    return value(single ? 1 : 0) + valuePair(head.level, head.score) + positions(single ? a : b);
}

struct SpeechGroupFields
{
    int singles;
    int pairs;
};
constexpr SpeechGroupFields kSpeechGroups[3] = {{9540, 9556}, {9566, 9582}, {9592, 9608}};

} // namespace

int sisiPercent(int validAnswers, int presentedIncrements)
{
    LYR_ASSERT(presentedIncrements > 0, return 0);
    const int64_t numerator = int64_t(validAnswers) * 100;
    int64_t quotient = numerator / presentedIncrements;
    int64_t twiceRest = 2 * (numerator % presentedIncrements);
    if (twiceRest < 0) { // floor the quotient for negative counts
        --quotient;
        twiceRest += 2 * presentedIncrements;
    }
    if (twiceRest > presentedIncrements || (twiceRest == presentedIncrements && quotient % 2 != 0))
        ++quotient;
    return static_cast<int>(quotient);
}

GDTLines audiogramResultLines(const QByteArray &block)
{
    const BlockReader r(block, kAudiogramSize);
    GdtRecordBuilder b;
    for (const MarkerField &f : kMarkerFields)
        b.addField(f.identifier, markerContent(r, f.ear, f.list, f.type));
    b.addField(9513, langenbeckContent(r, Right));
    b.addField(9514, langenbeckContent(r, Left));
    b.addField(9515, markerContent(r, Right, 15, 19));
    b.addField(9516, markerContent(r, Left, 15, 19));
    b.addField(9517, tinnitusContent(r, Right));
    b.addField(9518, tinnitusContent(r, Left));
    b.addField(9519, sisiContent(r, Right, SisiRow::OneDb));
    b.addField(9520, sisiContent(r, Left, SisiRow::OneDb));
    b.addField(9521, sisiContent(r, Right, SisiRow::XDb));
    b.addField(9522, sisiContent(r, Left, SisiRow::XDb));
    b.addField(9523, luescherContent(r, Right));
    b.addField(9524, luescherContent(r, Left));

    const int32_t weber = r.i32(kWeberRinneOffset);
    if (weber > 0)
        b.addField(8829, value(int64_t(weber) - 1));
    for (int channel = 0; channel < 2; ++channel) {
        const int32_t rinne = r.i32(kWeberRinneOffset + 4 + channel * 4);
        if (rinne > 0)
            b.addField(8830 + channel, value(rinne));
    }
    b.addField(9525, stringsContent(r, 0));
    b.addField(9526, stringsContent(r, 2));
    return b.body();
}

GDTLines fowlerResultLines(const QByteArray &block)
{
    const BlockReader r(block, kFowlerSize);
    const int count = std::clamp<int32_t>(r.i32(0), 0, kFowlerEntries);
    GdtRecordBuilder b;
    for (int d = 0; d < count; ++d) {
        const auto complete = [&](int pair) {
            return fowlerPoint(r, d, pair, 0).present && fowlerPoint(r, d, pair, 1).present;
        };
        int first = 0;
        while (first < 5 && !complete(first))
            ++first;
        if (first == 5)
            continue;
        QByteArray content = value(fowlerPoint(r, d, first, 0).frequency) +
                             value(fowlerPoint(r, d, first, 1).frequency) +
                             value(r.u8(4 + d * kFowlerEntrySize));
        for (int p = 0; p < kFowlerPairs; ++p) {
            content += complete(p)
                           ? valuePair(fowlerPoint(r, d, p, 0).level, fowlerPoint(r, d, p, 1).level)
                           : kMissing;
        }
        b.addField(9630, content);
    }
    return b.body();
}

GDTLines speechResultLines(int examType, const QByteArray &block)
{
    LYR_ASSERT(examType >= 6 && examType <= 9, return {});
    const BlockReader r(block, kSpeechSize);
    GdtRecordBuilder b;
    // Freiburg, Marburg, Mainz, Göttingen are exam types 6, 7, 8, 9.
    b.addField(9538, value(examType - 5));
    const int32_t discomfort[2] = {r.i32(kSpeechEarOffset[0] + kDiscomfortOffset),
                                   r.i32(kSpeechEarOffset[1] + kDiscomfortOffset)};
    if (discomfort[0] != 255 || discomfort[1] != 255)
        b.addField(9539, value(discomfort[0]) + value(discomfort[1]));
    for (int g = 0; g < 3; ++g) {
        for (int s = 0; s < 8; ++s) {
            for (int channel = 0; channel < 2; ++channel)
                b.addField(kSpeechGroups[g].singles + 2 * s + channel,
                           singleSlotContent(slot(r, channel, g, s)));
        }
        for (int p = 0; p < 5; ++p) {
            for (int channel = 0; channel < 2; ++channel)
                b.addField(
                    kSpeechGroups[g].pairs + 2 * p + channel,
                    pairContent(slot(r, channel, g, 8 + 2 * p), slot(r, channel, g, 9 + 2 * p)));
        }
    }
    return b.body();
}

QList<QByteArray> cutIntoPieces(const QByteArray &pointsText)
{
    QList<QByteArray> pieces;
    QByteArray rest = pointsText;
    while (rest.size() > 239) {
        qsizetype cut = rest.lastIndexOf('/', 240);
        // A point is far shorter than a piece, so a separator is always found;
        // without one the text is cut hard rather than looping for ever.
        LYR_ASSERT(cut > 0, cut = 240);
        pieces.append(rest.left(cut));
        rest = rest.mid(rest.at(cut) == '/' ? cut + 1 : cut);
    }
    pieces.append(rest);
    return pieces;
}

} // namespace lyr::gdt
