#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lyr::sim {

class MemoryImage;

inline constexpr int kTableFrequencyCount = 30;
// The device's 30 table frequencies; index i (1..30) is entry i - 1.
inline constexpr std::array<uint16_t, kTableFrequencyCount> kTableFrequencies = {
    63,   125,  160,  200,  250,  315,  400,  500,  630,  750,  800,   1000,  1250,  1500,  1600,
    2000, 2500, 3000, 3150, 4000, 5000, 6000, 6300, 8000, 9000, 10000, 11200, 12500, 14000, 16000};

// Index (1..30) of the largest table frequency <= f (1 below 63 Hz), and of
// the smallest one >= f (30 above 16000 Hz).
int lowerTableIndex(double f);
int upperTableIndex(double f);

// Transducer codes as the device receives them in the transducer command.
// Code 0x00 stands both for "no transducer" and for air conduction 4; the
// device treats it as air conduction 4, the only one of the two that can
// present a level. 0x15 serves free field lateral and diffuse alike.
enum class Output : uint8_t {
    Air1,             // 0x02, boosted 0x01 (Beyer DT 48, supra-aural)
    Air2,             // 0x03 (Sennheiser HDA 200, circumaural)
    Air3,             // 0x04 (EARTone, insert)
    Air4,             // 0x00 (supra-aural)
    BoneForehead,     // 0x06
    BoneMastoid,      // 0xF6
    FreeField,        // 0x15, lateral or diffuse
    FreeFieldFrontal, // 0x07
    Unknown,
};
Output outputOf(uint8_t transducerCode);
const char *outputName(Output output);
inline constexpr uint8_t kBoostedAir1Code = 0x01;

// What the device reads from its own memory to turn an attenuator word into a
// hearing level and to check the calibration of free frequencies: the
// connector-offset rows, the two extra offsets and the calibration records,
// at the same addresses the workstation reads them from.
struct DeviceTables
{
    // rows[r][c - 1] is column c (1..36) of row r (0..6).
    std::array<std::array<uint8_t, 36>, 7> rows{};
    uint8_t narrowBandOffset = 0;
    uint8_t foreheadOffset = 0;
    // Words 0..96 of each record, word 97 from the block of 8000 Hz values.
    std::array<std::array<uint16_t, 98>, 12> calibration{};

    static DeviceTables fromMemory(const MemoryImage &memory);

    // Offset in dB between hearing level and attenuator level for a signal
    // type (1..8, the workstation's numbering), a frequency and the
    // transducer of the channel; the other channel's transducer matters for
    // the mastoid bone conductor above 8 kHz. frequencyIndex is the table
    // index the frequency was chosen by, or 0 for a free frequency, which is
    // interpolated between its table neighbours. nullopt when the
    // combination cannot be presented.
    std::optional<int> offset(int signalType, double frequency, int frequencyIndex,
                              uint8_t transducerCode, uint8_t otherTransducerCode) const;
    // The calibration word the memory holds for a channel, signal type,
    // transducer and frequency (interpolated like the offsets); nullopt for
    // signals without a calibration word.
    std::optional<int> calibrationWord(int channel, int signalType, double frequency,
                                       int frequencyIndex, uint8_t transducerCode) const;

private:
    // Offset at a table column, or the raw byte above 110 (not available).
    int columnOffset(int signalType, int column, uint8_t transducerCode,
                     uint8_t otherTransducerCode) const;
    std::optional<int> calibrationEntry(int record, int signalType, int index) const;
};

} // namespace lyr::sim
