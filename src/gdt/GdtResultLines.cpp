/*
 * Turns the stored result blocks of audiogram, Fowler and speech exams, and a decoded
 * fixed-frequency Bekesy record, into the body lines of a GDT result record. Entries are read
 * through the audiogram, fowler and speech readers and formatted as "/value" sequences in which
 * "/255" fills a position without a value. The results are added to a GdtRecordBuilder, which
 * drops fields with empty content, so a field whose slots are all empty yields no line. The
 * kMarkerFields table fixes the order of the threshold fields.
 */
#include "GdtResultLines.h"

#include "platform/Assert.h"
#include "records/ExamRecord.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lyr::gdt {

namespace {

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

// Written for every position without a value, so later values keep their index within the field.
const QByteArray kMissing = "/255";

// ---- audiogram -------------------------------------------------------------

enum Ear { Right = 0, Left = 1 };

// Marker flags as the practice software receives them: uncertain threshold
// (/252), flag 4 (/254; the workstation itself never sets it, a record from
// elsewhere may carry it), no answer (/253), in this order of precedence. The
// invalidation flag 16 and the others leave the plain level.
constexpr uint8_t kFlagUncertain = 0x01;
constexpr uint8_t kFlagBit2 = 0x04;
constexpr uint8_t kFlagNoAnswer = 0x08;

audiogram::MarkerEntry entry(const QByteArray &block, int ear, int list, int slot)
{
    return audiogram::readEntry(block, audiogram::entryOffset(ear, list, slot));
}

QByteArray markerContent(const QByteArray &block, int ear, int list, int type)
{
    QByteArray out;
    bool any = false;
    // Every slot contributes one value. If slot 0 has the type at level 20 with flag 0x01 and slot
    // 1 has another type, the field starts "/252;20/255".
    for (int i = 0; i < audiogram::kSlotCount; ++i) {
        const audiogram::MarkerEntry e = entry(block, ear, list, i);
        if (e.type != type) {
            out += kMissing;
            continue;
        }
        any = true;
        // Only the first set flag counts: flags 0x09 give /252, not /253.
        if (e.flags & kFlagUncertain)
            out += valuePair(252, e.level);
        else if (e.flags & kFlagBit2)
            out += valuePair(254, e.level);
        else if (e.flags & kFlagNoAnswer)
            out += valuePair(253, e.level);
        else
            out += value(e.level);
    }
    // With no slot of the type, the content stays empty and addField omits the line.
    return any ? out : QByteArray();
}

// Langenbeck: the highest level of the type 7 entries of list 13, then the
// type 6 curve of list 12.
QByteArray langenbeckContent(const QByteArray &block, int ear)
{
    bool any = false;
    int32_t highest = 0;
    for (int i = 0; i < audiogram::kSlotCount; ++i) {
        const audiogram::MarkerEntry e = entry(block, ear, 13, i);
        if (e.type == 7) {
            // The any flag seeds highest with the first level, so negative levels are kept instead
            // of losing to the initial 0.
            highest = any ? std::max(highest, e.level) : e.level;
            any = true;
        }
    }
    if (!any)
        return {};
    QByteArray out = value(highest);
    // Once list 13 has a value, every slot of list 12 is written, with /255 where the slot holds
    // another type.
    for (int i = 0; i < audiogram::kSlotCount; ++i) {
        const audiogram::MarkerEntry e = entry(block, ear, 12, i);
        out += e.type == 6 ? value(e.level) : kMissing;
    }
    return out;
}

QByteArray tinnitusContent(const QByteArray &block, int ear)
{
    const audiogram::MarkerEntry e = audiogram::readEntry(block, audiogram::tinnitusOffset(ear));
    // Other entry types give empty content and therefore no field.
    if (e.type == 17)
        return "/3" + value(e.level) + value(e.frequency);
    if (e.type == 18)
        return "/5" + value(e.level) + value(e.frequency);
    return {};
}

enum class SisiRow { OneDb, XDb };

QByteArray sisiContent(const QByteArray &block, int ear, SisiRow row)
{
    QByteArray out;
    bool any = false;
    for (int i = 0; i < audiogram::kSisiFrequencyCount; ++i) {
        const audiogram::SisiEntry e = audiogram::readSisiEntry(block, ear, i);
        const audiogram::SisiResult &r = row == SisiRow::OneDb ? e.oneDb : e.xDb;
        // A frequency with nothing presented gives /255, which also keeps sisiPercent from a zero
        // divisor.
        if (r.presented == 0) {
            out += kMissing;
            continue;
        }
        any = true;
        const int percent = sisiPercent(r.validAnswers, r.presented);
        switch (row) {
        case SisiRow::OneDb:
            out += value(percent);
            break;
        case SisiRow::XDb:
            // The X-dB row puts the increment setting before the percentage: setting 2 with 23 of
            // 40 valid gives /2;58.
            out += valuePair(r.incrementSetting, percent);
            break;
        }
    }
    return any ? out : QByteArray();
}

QByteArray luescherContent(const QByteArray &block, int ear)
{
    QByteArray out;
    bool any = false;
    for (int i = 0; i < audiogram::kSisiFrequencyCount; ++i) {
        const uint16_t increment = audiogram::readSisiEntry(block, ear, i).luescherIncrement;
        // Zero marks an unused frequency. Because the increment is in tenths, 15 is written as
        // /1,5.
        if (increment == 0) {
            out += kMissing;
            continue;
        }
        any = true;
        out += '/' + tenths(increment); // the increment is kept in tenths of a dB
    }
    return any ? out : QByteArray();
}

QByteArray stringsContent(const QString &a, const QString &b)
{
    // Both empty gives no field. One empty becomes /255 so the other keeps its position: "" and
    // "abc" give /255/abc.
    if (a.isEmpty() && b.isEmpty())
        return {};
    const auto one = [](const QString &s) {
        return s.isEmpty() ? kMissing : '/' + encodeContent(s);
    };
    return one(a) + one(b);
}

// One threshold field: its identifier, and the ear, marker list and marker type that markerContent
// filters by.
struct MarkerField
{
    int identifier;
    Ear ear;
    int list;
    int type;
};

// Lines are added in this table's order, not in identifier order. The right ear's list 3 type 5
// uses kFieldRightBoneType5.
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

// ---- speech ----------------------------------------------------------------

struct Slot
{
    // The records of one speech slot; a record of type 0 is unused.
    std::array<speech::ResultRecord, speech::kRecordsPerSlot> records;
    int used() const
    {
        return int(std::count_if(records.begin(), records.end(),
                                 [](const speech::ResultRecord &r) { return r.type != 0; }));
    }
};

// Reads the kRecordsPerSlot records of one slot through speech::recordOffset.
Slot slot(const QByteArray &block, int channel, int group, int index)
{
    Slot s;
    for (int i = 0; i < speech::kRecordsPerSlot; ++i)
        s.records[size_t(i)] =
            speech::readRecord(block, speech::recordOffset(channel, group, index, i));
    return s;
}

QByteArray positions(const Slot &s)
{
    QByteArray out;
    // Every record yields one position, /level;score or /255, so each field has kRecordsPerSlot
    // positions.
    for (const speech::ResultRecord &r : s.records)
        out += r.type != 0 ? valuePair(r.signalLevel, r.score) : kMissing;
    return out;
}

// The highest masking level of the slot's results, then its six positions.
QByteArray singleSlotContent(const Slot &s)
{
    bool any = false;
    int32_t masking = 0;
    for (const speech::ResultRecord &r : s.records) {
        if (r.type == 0)
            continue;
        masking = any ? std::max(masking, r.maskingLevel) : r.maskingLevel;
        any = true;
    }
    if (!any)
        return {};
    return value(masking) + positions(s);
}

QByteArray pairContent(const Slot &a, const Slot &b)
{
    // If the second slot holds exactly one result, the field is /1, the second slot's first
    // record, then the first slot's positions. Otherwise it is /0, the first slot's first record,
    // then the second slot's positions.
    if (a.used() == 0 && b.used() == 0)
        return {};
    const bool single = b.used() == 1;
    const speech::ResultRecord &head = single ? b.records[0] : a.records[0];
    return value(single ? 1 : 0) + valuePair(head.signalLevel, head.score) +
           positions(single ? a : b);
}

struct SpeechGroupFields
{
    int singles;
    int pairs;
};
// Start identifiers per group. Singles take 16 (8 slots × 2 channels) and pairs take 10 (5 pairs ×
// 2 channels), so group 0 uses 9540–9555 and 9556–9565.
constexpr SpeechGroupFields kSpeechGroups[speech::kGroupCount] = {
    {9540, 9556}, {9566, 9582}, {9592, 9608}};

} // namespace

int sisiPercent(int validAnswers, int presentedIncrements)
{
    LYR_ASSERT(presentedIncrements > 0, return 0);
    // Rounding half to even is done in integers. For 1 of 8: 100 / 8 = 12 rest 4, twiceRest 8
    // equals 8 and 12 is even, so 12.5 gives 12.
    const int64_t numerator = int64_t(validAnswers) * 100;
    int64_t quotient = numerator / presentedIncrements;
    int64_t twiceRest = 2 * (numerator % presentedIncrements);
    // C++ division truncates toward zero. For -1 of 8: quotient -12 and twiceRest -8 become -13
    // and 8, and the tie with odd -13 gives -12.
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
    LYR_ASSERT(block.size() >= kAudiogramBlockSize, {});
    GdtRecordBuilder b;
    for (const MarkerField &f : kMarkerFields)
        b.addField(f.identifier, markerContent(block, f.ear, f.list, f.type));
    b.addField(9513, langenbeckContent(block, Right));
    b.addField(9514, langenbeckContent(block, Left));
    b.addField(9515, markerContent(block, Right, 15, 19));
    b.addField(9516, markerContent(block, Left, 15, 19));
    b.addField(9517, tinnitusContent(block, Right));
    b.addField(9518, tinnitusContent(block, Left));
    b.addField(9519, sisiContent(block, Right, SisiRow::OneDb));
    b.addField(9520, sisiContent(block, Left, SisiRow::OneDb));
    b.addField(9521, sisiContent(block, Right, SisiRow::XDb));
    b.addField(9522, sisiContent(block, Left, SisiRow::XDb));
    b.addField(9523, luescherContent(block, Right));
    b.addField(9524, luescherContent(block, Left));

    const audiogram::WeberRinne w = audiogram::readWeberRinne(block);
    // A stored Weber value of 0 writes nothing; others are written less one, so a stored 1 becomes
    // /0.
    if (w.weber > 0)
        b.addField(8829, value(int64_t(w.weber) - 1));
    for (int channel = 0; channel < 2; ++channel) {
        // Channel 0 goes to 8830 and channel 1 to 8831; a value of 0 or less gives no line.
        if (w.rinne[size_t(channel)] > 0)
            b.addField(8830 + channel, value(w.rinne[size_t(channel)]));
    }
    b.addField(9525, stringsContent(w.texts[0], w.texts[1]));
    b.addField(9526, stringsContent(w.texts[2], w.texts[3]));
    return b.body();
}

GDTLines fowlerResultLines(const QByteArray &block)
{
    LYR_ASSERT(block.size() >= kFowlerBlockSize, {});
    GdtRecordBuilder b;
    const int count = fowler::count(block);
    for (int d = 0; d < count; ++d) {
        const auto complete = [&](int pair) {
            return fowler::readPoint(block, d, pair, 0).present != 0 &&
                   fowler::readPoint(block, d, pair, 1).present != 0;
        };
        // The frequencies come from the first complete pair among the first five.
        int first = 0;
        // A diagram with no complete pair among pairs 0–4 gives no 9630 line.
        while (first < 5 && !complete(first))
            ++first;
        if (first == 5)
            continue;
        // The content is the two frequencies of that pair and the diagram byte, then a /a;b level
        // pair for each pair, /255 where either point is missing.
        QByteArray content = value(fowler::readPoint(block, d, first, 0).frequency) +
                             value(fowler::readPoint(block, d, first, 1).frequency) +
                             value(readByte(block, fowler::diagramOffset(d)));
        for (int p = 0; p < fowler::kPairCount; ++p) {
            content += complete(p) ? valuePair(fowler::readPoint(block, d, p, 0).level,
                                               fowler::readPoint(block, d, p, 1).level)
                                   : kMissing;
        }
        b.addField(9630, content);
    }
    return b.body();
}

GDTLines speechResultLines(int examType, const QByteArray &block)
{
    LYR_ASSERT(examType >= 6 && examType <= 9, return {});
    LYR_ASSERT(block.size() >= kSpeechBlockSize, {});
    GdtRecordBuilder b;
    // Freiburg, Marburg, Mainz, Göttingen are exam types 6, 7, 8, 9.
    b.addField(9538, value(examType - 5));
    const int32_t discomfort[2] = {speech::discomfortLevel(block, 0),
                                   speech::discomfortLevel(block, 1)};
    // The line is written when either channel has a level, and the other channel is then written
    // as stored, kNoLevel included.
    if (discomfort[0] != kNoLevel || discomfort[1] != kNoLevel)
        b.addField(9539, value(discomfort[0]) + value(discomfort[1]));
    for (int g = 0; g < speech::kGroupCount; ++g) {
        for (int s = 0; s < 8; ++s) {
            // Slots 0–7 hold single results at group start + 2 × slot + channel: group 1, slot 3,
            // channel 1 gives 9566 + 7 = 9573.
            for (int channel = 0; channel < 2; ++channel)
                b.addField(kSpeechGroups[g].singles + 2 * s + channel,
                           singleSlotContent(slot(block, channel, g, s)));
        }
        for (int p = 0; p < 5; ++p) {
            // Slots 8–17 form the five pairs (8,9), (10,11) … (16,17).
            for (int channel = 0; channel < 2; ++channel)
                b.addField(kSpeechGroups[g].pairs + 2 * p + channel,
                           pairContent(slot(block, channel, g, 8 + 2 * p),
                                       slot(block, channel, g, 9 + 2 * p)));
        }
    }
    return b.body();
}

GDTLines fixedBekesyResultLines(const FixedBekesyRecord &record)
{
    static constexpr int kTraceFields[4] = {9637, 9638, 9639, 9640};
    GdtRecordBuilder b;
    // The count is clamped into 0..Diagrams.size(), so a negative or oversized count never indexes
    // outside Diagrams.
    const int count = std::clamp<int32_t>(record.Count, 0, int(record.Diagrams.size()));
    for (int d = 0; d < count; ++d) {
        const FixedBekesyMarkerData &diagram = record.Diagrams[size_t(d)];
        if (diagram.Frequency <= 0)
            continue;
        for (int t = 0; t < 4; ++t) {
            const FixedBekesyMarkerRow &row = diagram.Rows[size_t(t)];
            if (row.empty())
                continue;
            QByteArray text;
            // Each point is /time;level with the time in tenths: time 25 and level 40 give
            // /2,5;40.
            for (const FixedBekesyPoint &p : row)
                text += '/' + tenths(p.time) + ';' + QByteArray::number(p.level);
            const QList<QByteArray> pieces = cutIntoPieces(text);
            // The 9635 head gives frequency, point count and piece count, for example /1000/12/2.
            b.addField(9635, '/' + QByteArray::number(diagram.Frequency) + '/' +
                                 QByteArray::number(qulonglong(row.size())) + '/' +
                                 QByteArray::number(pieces.size()));
            for (qsizetype j = 0; j < pieces.size(); ++j) {
                const QByteArray &piece = pieces.at(j);
                // Pieces are numbered from 0, and the index already ends in '/'. Only the first
                // piece still starts with '/', so only it loses one.
                b.addField(kTraceFields[t], '/' + QByteArray::number(j) + '/' +
                                                (piece.startsWith('/') ? piece.mid(1) : piece));
            }
            // 9636 closes each trace, after its last piece.
            b.addIdentifier(9636);
        }
    }
    return b.body();
}

QList<QByteArray> cutIntoPieces(const QByteArray &pointsText)
{
    QList<QByteArray> pieces;
    QByteArray rest = pointsText;
    while (rest.size() > 239) {
        // Searching back from index 240 finds a '/' at 240 or earlier, so the piece left of it is
        // at most 240 characters long.
        qsizetype cut = rest.lastIndexOf('/', 240);
        // A point is far shorter than a piece, so a separator is always found;
        // without one the text is cut hard rather than looping for ever.
        LYR_ASSERT(cut > 0, cut = 240);
        pieces.append(rest.left(cut));
        // The separating '/' is dropped from the next rest. After the fallback hard cut, no
        // character is dropped.
        rest = rest.mid(rest.at(cut) == '/' ? cut + 1 : cut);
    }
    pieces.append(rest);
    return pieces;
}

} // namespace lyr::gdt
