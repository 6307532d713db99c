/*
 * Reads the offset rows, the two extra offsets and the calibration records out of a memory image.
 * From them it answers the offset between hearing and attenuator level for a signal type,
 * frequency and transducer, and the calibration word held for them. A DeviceTables holds only
 * zeros until fromMemory fills it. offset and calibrationWord both map the transducer code to an
 * Output, the Output to a row or record, and the signal type to a column or word. A free frequency
 * goes through bracketOf and is blended linearly between its two neighbouring table entries, then
 * passed to roundHalfEven.
 */
#include "DeviceTables.h"

#include "MemoryImage.h"
#include "platform/Rounding.h"

namespace lyr::sim {

namespace {

// columnOffset returns this when the transducer has no row or the column is out of range. Like any
// byte above kMaxOffset, it means the combination cannot sound.
constexpr int kNotAvailable = 255;
// Values above this are markers, not dB offsets.
constexpr int kMaxOffset = 110;

// Memory map: offset rows in row order 0..6, the two extra offsets, the
// calibration records and the block of 8000 Hz words.
constexpr std::array<uint16_t, 7> kRowAddresses = {0x1118, 0x113C, 0x1160, 0x1184,
                                                   0x11A8, 0x11CC, 0x11F0};
constexpr uint16_t kNarrowBandOffsetAddress = 0x00FE;
constexpr uint16_t kForeheadOffsetAddress = 0x00FF;
// Each record starts at one of these addresses and is read as 97 words; its word 97 comes from the
// block at kUpperBlockAddress instead.
constexpr std::array<uint16_t, 12> kRecordAddresses = {
    0x0100, 0x01CE, 0x029C, 0x036A, 0x0438, 0x0506, 0x05D4, 0x06A2, 0x09DA, 0x0D12, 0x0EAE, 0x104A};
constexpr uint16_t kUpperBlockAddress = 0x00A0;
// Gives the position in the 8000 Hz block of each record's word. For example, record 8 reads the
// word at 0x00A0 + 2 * 11 = 0x00B6.
constexpr std::array<int, 12> kUpperBlockWordOfRecord = {0, 1, 2, 3, 4, 5, 6, 7, 11, 15, 17, 19};

// The high byte comes first: bytes 0x12 and 0x34 give 0x1234.
uint16_t wordAt(const MemoryImage &memory, uint16_t address)
{
    return uint16_t(memory.byte(address) << 8 | memory.byte(uint16_t(address + 1)));
}

// Both bone conductors share row 6. Their differences come from foreheadOffset and from the column
// limits in columnOffset.
int rowOf(Output output)
{
    switch (output) {
    case Output::Air1:
        return 0;
    case Output::Air2:
        return 1;
    case Output::Air3:
        return 2;
    case Output::Air4:
        return 3;
    case Output::FreeField:
        return 4;
    case Output::FreeFieldFrontal:
        return 5;
    case Output::BoneForehead:
    case Output::BoneMastoid:
        return 6;
    case Output::Unknown:
        return -1;
    }
    return -1;
}

// Column of a frequency-independent signal type; 0 for the frequency-dependent
// ones (their column is the frequency index), -1 for none.
int fixedColumn(int signalType)
{
    switch (signalType) {
    case 1:
    case 2:
    case 3:
        return 0;
    case 4:
        return 31;
    case 5:
        return 36;
    case 6:
        return 32;
    case 7:
        return 34;
    case 8:
        return 35;
    default:
        return -1;
    }
}

bool isAir1OrAir3(uint8_t code)
{
    const Output o = outputOf(code);
    return o == Output::Air1 || o == Output::Air3;
}

// Position of a free frequency between its table neighbours.
struct Bracket
{
    int lo = 1;
    int hi = 1;
    double x = 0; // 0 at lo, 1 at hi
    bool exact = true;
};

// For example, 1100 Hz with index 0 gives lo 12 (1000 Hz), hi 13 (1250 Hz) and x = 100 / 250 =
// 0.4. Below 63 Hz or above 16000 Hz both neighbours are the same edge index, so the edge entry is
// used unchanged.
Bracket bracketOf(double frequency, int frequencyIndex)
{
    // A valid table index wins over the frequency, even if the two disagree.
    if (frequencyIndex >= 1 && frequencyIndex <= kTableFrequencyCount)
        return {frequencyIndex, frequencyIndex, 0, true};
    Bracket b;
    b.lo = lowerTableIndex(frequency);
    b.hi = upperTableIndex(frequency);
    const double flo = kTableFrequencies[size_t(b.lo - 1)];
    if (frequency == flo || b.hi == b.lo)
        return {b.lo, b.lo, 0, true};
    const double fhi = kTableFrequencies[size_t(b.hi - 1)];
    b.x = (frequency - flo) / (fhi - flo);
    b.exact = false;
    return b;
}

} // namespace

// Scans the whole ascending table and keeps the last index whose frequency is <= f, which is the
// largest such index.
int lowerTableIndex(double f)
{
    int index = 1;
    for (int i = 1; i <= kTableFrequencyCount; ++i) {
        if (kTableFrequencies[size_t(i - 1)] <= f)
            index = i;
    }
    return index;
}

// The first match is the smallest because the table ascends.
int upperTableIndex(double f)
{
    for (int i = 1; i <= kTableFrequencyCount; ++i) {
        if (kTableFrequencies[size_t(i - 1)] >= f)
            return i;
    }
    return kTableFrequencyCount;
}

// Both 0x01 and 0x02 map to Air1, so the boost of 0x01 has to be handled by whoever holds the raw
// code.
Output outputOf(uint8_t transducerCode)
{
    switch (transducerCode) {
    case 0x01:
    case 0x02:
        return Output::Air1;
    case 0x03:
        return Output::Air2;
    case 0x04:
        return Output::Air3;
    case 0x00:
        return Output::Air4;
    case 0x06:
        return Output::BoneForehead;
    case 0xF6:
        return Output::BoneMastoid;
    case 0x15:
        return Output::FreeField;
    case 0x07:
        return Output::FreeFieldFrontal;
    default:
        return Output::Unknown;
    }
}

const char *outputName(Output output)
{
    switch (output) {
    case Output::Air1:
        return "air1";
    case Output::Air2:
        return "air2";
    case Output::Air3:
        return "air3";
    case Output::Air4:
        return "air4";
    case Output::BoneForehead:
        return "bone-forehead";
    case Output::BoneMastoid:
        return "bone-mastoid";
    case Output::FreeField:
        return "free-field";
    case Output::FreeFieldFrontal:
        return "free-field-frontal";
    case Output::Unknown:
        return "unknown";
    }
    return "unknown";
}

// Row r is 36 consecutive bytes from kRowAddresses[r]; the row addresses are 0x24 = 36 bytes
// apart.
DeviceTables DeviceTables::fromMemory(const MemoryImage &memory)
{
    DeviceTables t;
    for (size_t r = 0; r < t.rows.size(); ++r)
        for (size_t c = 0; c < t.rows[r].size(); ++c)
            t.rows[r][c] = memory.byte(uint16_t(kRowAddresses[r] + c));
    t.narrowBandOffset = memory.byte(kNarrowBandOffsetAddress);
    t.foreheadOffset = memory.byte(kForeheadOffsetAddress);
    for (size_t r = 0; r < t.calibration.size(); ++r) {
        for (size_t w = 0; w < 97; ++w)
            t.calibration[r][w] = wordAt(memory, uint16_t(kRecordAddresses[r] + 2 * w));
        t.calibration[r][97] =
            wordAt(memory, uint16_t(kUpperBlockAddress + 2 * kUpperBlockWordOfRecord[r]));
    }
    return t;
}

int DeviceTables::columnOffset(int signalType, int column, uint8_t transducerCode,
                               uint8_t otherTransducerCode) const
{
    const Output output = outputOf(transducerCode);
    const int row = rowOf(output);
    // Column 1..30 is a table frequency index, and 31..36 are the fixed columns named by
    // fixedColumn.
    if (row < 0 || column < 1 || column > 36)
        return kNotAvailable;
    if (output == Output::BoneForehead && column > 24)
        return kNotAvailable;
    // The mastoid conductor cannot present above 8 kHz next to air
    // conduction 1 or 3 on either channel.
    if (output == Output::BoneMastoid && column >= 25 && column <= 30 &&
        (isAir1OrAir3(transducerCode) || isAir1OrAir3(otherTransducerCode)))
        return kNotAvailable;
    // The marker check comes before the adjustments, so a raw byte above 110 is returned
    // untouched. An in-range byte can still end up above 110 once narrowBandOffset or
    // foreheadOffset is added, and offset then rejects it.
    int v = rows[size_t(row)][size_t(column - 1)];
    if (v > kMaxOffset)
        return v;
    if (signalType == 2 || signalType == 3)
        v += narrowBandOffset;
    if (output == Output::BoneForehead)
        v += foreheadOffset;
    // Signal type 6 sits 10 dB lower on every row.
    if (signalType == 6)
        v -= 10;
    return v;
}

std::optional<int> DeviceTables::offset(int signalType, double frequency, int frequencyIndex,
                                        uint8_t transducerCode, uint8_t otherTransducerCode) const
{
    // Types 0, -1 and anything above 8 have no column and cannot sound.
    const int fixed = fixedColumn(signalType);
    if (fixed < 0)
        return std::nullopt;
    int value;
    if (fixed > 0) {
        value = columnOffset(signalType, fixed, transducerCode, otherTransducerCode);
    } else {
        const Bracket b = bracketOf(frequency, frequencyIndex);
        const int a = columnOffset(signalType, b.lo, transducerCode, otherTransducerCode);
        if (b.exact) {
            value = a;
        } else {
            // An unavailable neighbour takes part like any value, as on the
            // workstation's side.
            const int c = columnOffset(signalType, b.hi, transducerCode, otherTransducerCode);
            // For example, a = 10, c = 255 (unavailable) and x = 0.4 blend to 6 + 102 = 108. That
            // is not above kMaxOffset, so it counts as an offset.
            value = roundHalfEven((1 - b.x) * a + b.x * c);
        }
    }
    // The check comes after blending, so exact and interpolated values meet the same limit.
    if (value > kMaxOffset)
        return std::nullopt;
    return value;
}

// Types 1..3 take 30 words each, one per table index, so type 2 at index 12 is word 30 + 11 = 41.
// Types 4, 5, 7 and 8 ignore the index, and type 6 has no word here.
std::optional<int> DeviceTables::calibrationEntry(int record, int signalType, int index) const
{
    int word;
    switch (signalType) {
    case 1:
    case 2:
    case 3:
        if (index < 1 || index > kTableFrequencyCount)
            return std::nullopt;
        word = (signalType - 1) * 30 + index - 1;
        break;
    case 4:
        word = 90;
        break;
    case 5:
        word = 91;
        break;
    case 7:
        word = 94;
        break;
    case 8:
        word = 95;
        break;
    default:
        return std::nullopt;
    }
    return calibration[size_t(record)][size_t(word)];
}

std::optional<int> DeviceTables::calibrationWord(int channel, int signalType, double frequency,
                                                 int frequencyIndex, uint8_t transducerCode) const
{
    int record = -1;
    // Any channel other than 0 counts as channel 1.
    const int ch = channel == 0 ? 0 : 1;
    // Each air output has one record per channel, so Air2 on channel 1 is record 3. The other
    // outputs share one record between both channels.
    switch (outputOf(transducerCode)) {
    case Output::Air1:
        record = ch;
        break;
    case Output::Air2:
        record = 2 + ch;
        break;
    case Output::Air3:
        record = 4 + ch;
        break;
    case Output::Air4:
        record = 6 + ch;
        break;
    case Output::FreeField:
        record = 8;
        break;
    case Output::BoneMastoid:
        record = 9;
        break;
    case Output::BoneForehead:
        record = 10;
        break;
    case Output::FreeFieldFrontal:
        record = 11;
        break;
    case Output::Unknown:
        break;
    }
    if (record < 0)
        return std::nullopt;
    const Bracket b = bracketOf(frequency, frequencyIndex);
    if (b.exact)
        return calibrationEntry(record, signalType, b.lo);
    // A lower neighbour at index 24 (8000 Hz) comes from word 97, whatever the signal type. For
    // example, 8500 Hz blends word 97 with the entry at index 25 at x = 0.5.
    const std::optional<int> a = b.lo == 24 ? std::optional<int>(calibration[size_t(record)][97])
                                            : calibrationEntry(record, signalType, b.lo);
    const std::optional<int> c = calibrationEntry(record, signalType, b.hi);
    // A signal type with no word on either side gives nullopt rather than a blend.
    if (!a || !c)
        return std::nullopt;
    return roundHalfEven((1 - b.x) * *a + b.x * *c);
}

} // namespace lyr::sim
