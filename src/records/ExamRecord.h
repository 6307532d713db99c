#pragma once

#include "platform/LyrError.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// The stored form of an exam's results ("EXAM RECORD") and the in-memory
// result blocks that test windows exchange with exam objects. Everything here
// is a pure function over bytes: the diagrams, the printers and the GDT export
// read the same layouts through these helpers.
//
// All numbers are little-endian. A level of 255 means that nothing was measured.
namespace lyr {

// A stored record that cannot be what a writer produced: too short, a wrong
// magic number, a count that no writer writes. The stored bytes are never
// touched because of it; the exam keeps no result data until it is read
// successfully or the user stores new results.
class EExamRecordDamaged : public LyrError
{
public:
    // Without an exam: "Die gespeicherten Ergebnisse sind beschädigt (<reason>)."
    explicit EExamRecordDamaged(const QString &reason);
    // "Die gespeicherten Ergebnisse der Untersuchung <id> (<type name>) sind
    // beschädigt (<reason>)."
    EExamRecordDamaged(int examId, int examType, const QString &reason);
    const char *className() const override { return "EExamRecordDamaged"; }
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

inline constexpr int kAudiogramBlockSize = 7980;
inline constexpr int kFowlerBlockSize = 1224;
inline constexpr int kSpeechBlockSize = 33716;
inline constexpr int kDichoticBlockSize = 636;
inline constexpr uint32_t kRecordMagic = 0x5EB70100;
inline constexpr int kNoLevel = 255;

// Displayed name of an exam type (0..12); "unbekannt" for unknown numbers.
QString examTypeName(int examType);

// --- little-endian access to blocks (out-of-range reads give 0, writes are dropped)
int32_t readInt32(const QByteArray &block, int offset);
uint16_t readUInt16(const QByteArray &block, int offset);
uint8_t readByte(const QByteArray &block, int offset);
void writeInt32(QByteArray &block, int offset, int32_t value);
void writeUInt16(QByteArray &block, int offset, uint16_t value);
void writeByte(QByteArray &block, int offset, uint8_t value);

// --- type 1: audiogram block (7980 bytes) ------------------------------------
namespace audiogram {

inline constexpr int kEarBlockSize = 3688;
inline constexpr int kListCount = 16;
inline constexpr int kSlotCount = 18;
inline constexpr int kEntrySize = 12;
inline constexpr int kListSize = kSlotCount * kEntrySize; // 216
inline constexpr int kTinnitusOffset = 3676;              // in the ear block
inline constexpr int kSisiOffset = 7376;                  // right ear; the left follows
inline constexpr int kSisiTableSize = 288;
inline constexpr int kSisiEntrySize = 32;
inline constexpr int kSisiFrequencyCount = 9;
inline constexpr int kWeberRinneOffset = 7952;

// The storage frequencies of the 18 entries of every marker list.
inline constexpr std::array<int, kSlotCount> kStorageFrequencies = {
    125,  250,  500,  750,  1000,  1500,  2000,  3000,  4000,
    5000, 6000, 8000, 9000, 10000, 11200, 12500, 14000, 16000};
inline constexpr std::array<int, kSisiFrequencyCount> kSisiFrequencies = {
    500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000};

// Slot of a storage frequency, -1 when the frequency has none.
int slotOfFrequency(int frequency);
// List that keeps markers of a type (1..19): -1 for 17 and 18 (the tinnitus
// entry) and for types outside 1..19.
int listOfMarkerType(int type);

struct MarkerEntry
{
    int32_t frequency = 0; // Hz, 0 when empty
    int32_t level = kNoLevel;
    uint8_t type = 0;  // 1..19, 0 = empty
    uint8_t flags = 0; // bit 0 uncertain threshold, bit 3 no answer (others kept as stored)
    bool operator==(const MarkerEntry &) const = default;
};

int earOffset(int channel); // 0 or 3688
int entryOffset(int channel, int list, int slot);
int tinnitusOffset(int channel);
uint8_t earChannelByte(const QByteArray &block, int channel);
MarkerEntry readEntry(const QByteArray &block, int offset);
// Writes frequency, level, type and flags; the two reserved bytes keep what the
// block holds.
void writeEntry(QByteArray &block, int offset, const MarkerEntry &entry);

struct SisiResult
{
    int32_t baseLevel = 0;
    uint16_t incrementSetting = 0;
    uint16_t answers = 0;
    uint16_t validAnswers = 0;
    uint16_t presented = 0; // 0 = no result
};
struct SisiEntry
{
    SisiResult oneDb; // row "SISI 1dB(%)"
    SisiResult xDb;   // row "SISI xdB(%)"
    int32_t luescherBaseLevel = 0;
    uint16_t luescherIncrement = 0; // 0 = no result
};
int sisiEntryOffset(int channel, int index);
SisiEntry readSisiEntry(const QByteArray &block, int channel, int index);
void writeSisiEntry(QByteArray &block, int channel, int index, const SisiEntry &entry);

struct WeberRinne
{
    int32_t weber = 0;
    std::array<int32_t, 2> rinne = {0, 0};
    std::array<QString, 4> texts; // short strings of up to 3 characters (Windows-1252)
};
WeberRinne readWeberRinne(const QByteArray &block);
// Writes the texts as length byte + up to 3 characters; unused bytes keep what
// the block holds.
void writeWeberRinne(QByteArray &block, const WeberRinne &value);

bool isEmpty(const QByteArray &block);

} // namespace audiogram

// --- type 2: Fowler block (1224 bytes) ---------------------------------------
namespace fowler {

inline constexpr int kDiagramCount = 5;
inline constexpr int kPairCount = 10;
inline constexpr int kDiagramSize = 244;
inline constexpr int kPointSize = 12;

struct Point
{
    int32_t frequency = 0;
    int32_t level = 0;
    uint8_t present = 0;
};

// Count as stored, clamped to 0..5 so a damaged count never reaches past the block.
int count(const QByteArray &block);
int diagramOffset(int diagram);
int pointOffset(int diagram, int pair, int side);
Point readPoint(const QByteArray &block, int diagram, int pair, int side);
void writePoint(QByteArray &block, int diagram, int pair, int side, const Point &point);
bool isEmpty(const QByteArray &block);

} // namespace fowler

// --- types 6..9: speech block (33716 bytes); type 10 uses the same records ---
namespace speech {

inline constexpr int kEarBlockSize = 16856;
inline constexpr int kGroupCount = 3;
inline constexpr int kSlotCount = 18;
inline constexpr int kRecordsPerSlot = 6;
inline constexpr int kRecordSize = 52;
inline constexpr int kSlotSize = kRecordsPerSlot * kRecordSize; // 312
inline constexpr int kGroupSize = kSlotCount * kSlotSize;       // 5616
inline constexpr int kDiscomfortOffset = 16852;                 // in the ear block

struct ResultRecord
{
    int32_t score = 0;
    int32_t signalLevel = kNoLevel;
    int32_t maskingLevel = kNoLevel;
    uint8_t type = 0; // 20..48, 0 = empty
    int32_t listNumber = 0;
    std::array<uint8_t, 32> items{}; // bit k+1 correct, bit 255-k wrong
};

int earOffset(int channel); // 4 or 16860
int recordOffset(int channel, int group, int slot, int index);
int32_t cdNumber(const QByteArray &block);
int32_t discomfortLevel(const QByteArray &block, int channel);
ResultRecord readRecord(const QByteArray &block, int offset);
void writeRecord(QByteArray &block, int offset, const ResultRecord &record);
// A new block: zero-filled, discomfort level 255 on both ears.
QByteArray emptyBlock();
bool isEmpty(const QByteArray &block);

} // namespace speech

namespace dichotic {
inline constexpr int kEarBlockSize = 316;
int recordOffset(int channel, int index);
bool isEmpty(const QByteArray &block);
} // namespace dichotic

// --- type 5: fixed-frequency Bekesy ------------------------------------------
struct FixedBekesyPoint
{
    int32_t time = 0;
    int32_t level = 0;
    bool operator==(const FixedBekesyPoint &) const = default;
};
using FixedBekesyMarkerRow = std::vector<FixedBekesyPoint>;

struct FixedBekesyMarkerData
{
    int32_t Frequency = 0;
    // Continuous tone channel 0 and 1, then pulsed tone channel 0 and 1.
    std::array<FixedBekesyMarkerRow, 4> Rows;
    bool operator==(const FixedBekesyMarkerData &) const = default;
};

struct FixedBekesyRecord
{
    int32_t Count = 0; // diagrams in use, packed to the front
    std::array<FixedBekesyMarkerData, 6> Diagrams;
    bool operator==(const FixedBekesyRecord &) const = default;
};

// --- type 11: adaptive -------------------------------------------------------
// One track as stored. A track without levels is stored as a lone count 0 and
// leaves the exam's track unchanged when read.
struct AdaptiveTrackRecord
{
    int32_t NoiseLevel = 0;
    int32_t ProgressStart = 0;
    int32_t ProgressTarget = 0;
    int32_t RecordLimit = 0;
    std::vector<int32_t> Levels;
    bool operator==(const AdaptiveTrackRecord &) const = default;
};
inline constexpr int kAdaptiveTrackCount = 6;
using AdaptiveRecord = std::array<AdaptiveTrackRecord, kAdaptiveTrackCount>;

// --- writers and readers of the stored form ----------------------------------
// Readers raise EExamRecordDamaged (without an exam; the database layer adds
// it) and never read past the bytes or reserve memory from a stored count.
// Bytes after the end of a layout are ignored.
namespace examrecord {

QByteArray writeAudiogram(const QByteArray &block); // the block unchanged
QByteArray readAudiogram(const QByteArray &bytes);
QByteArray writeFowler(const QByteArray &block);
QByteArray readFowler(const QByteArray &bytes);
QByteArray writeFixedBekesy(const FixedBekesyRecord &record);
FixedBekesyRecord readFixedBekesy(const QByteArray &bytes);
QByteArray writeSpeech(const QByteArray &block);
QByteArray readSpeech(const QByteArray &bytes);
QByteArray writeAdaptive(const AdaptiveRecord &record);
AdaptiveRecord readAdaptive(const QByteArray &bytes);

} // namespace examrecord
} // namespace lyr
