#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// The shared vocabulary of everything that talks about the audiometer: test
// frequencies, channel roles and the device codes with their German names.
// The codes appear in stored exams, schemes and settings and never change.
namespace lyr {

using FrequencyIndex = uint16_t; // 1..30
using Transducer = uint8_t;
using TransducerSet = uint16_t; // bit t set for transducer t
using SignalType = uint8_t;
using Preselector = uint8_t;
using ToneMode = uint8_t;

inline constexpr int kChannelCount = 2; // channel 0 feeds the right side, channel 1 the left
inline constexpr int kFrequencyCount = 30;

// 1-based in the domain: AudiometerFrequencies[i - 1] is the frequency of index i.
inline constexpr std::array<uint16_t, kFrequencyCount> AudiometerFrequencies = {
    63,   125,  160,  200,  250,  315,  400,  500,  630,   750,   800,   1000,  1250,  1500,  1600,
    2000, 2500, 3000, 3150, 4000, 5000, 6000, 6300, 8000, 9000, 10000, 11200, 12500, 14000, 16000};

// Frequency in Hz of a 1-based index (1..30); 0 outside.
constexpr uint16_t frequencyOf(int index)
{
    return index >= 1 && index <= kFrequencyCount ? AudiometerFrequencies[index - 1] : 0;
}

enum TransducerCode : Transducer {
    tdNone = 0,
    tdAC1 = 1,
    tdAC2 = 2,
    tdAC3 = 3,
    tdBCForehead = 4,
    tdBCMastoid = 5,
    tdFFLateral = 6,
    tdFFFrontal = 7,
    tdFFDiffuse = 8,
    tdAC4 = 9,
};
inline constexpr int kTransducerCount = 10;

enum SignalTypeCode : SignalType {
    stNone = 0,
    stSine = 1,
    stNarrowBand14 = 2,
    stNarrowBand34 = 3,
    stBroadBand = 4,
    stPinkNoise = 5,
    stPreSelect = 6,
    stMicrophone = 7,
    stAuxiliary = 8,
};
inline constexpr int kSignalTypeCount = 9;

enum PreselectorCode : Preselector {
    psNone = 0,
    psCDROMRight = 1,
    psCDROMLeft = 2,
    psCDRight = 3,
    psCDLeft = 4,
    psAUXRight = 5,
    psAUXLeft = 6,
    psMaskingNoise = 7,
    psMicrophone = 8,
};
inline constexpr int kPreselectorCount = 9;

// How a signal is switched while its output is on. Modes 1 and 2 are global
// (both channels); the others are per channel.
enum ToneModeCode : ToneMode {
    tmContinuous = 0,
    tmGlobal1 = 1,
    tmGlobal2 = 2,
    tmPulse12 = 3,
    tmPulse13 = 4,
    tmPulse11 = 5,
    tmPulse4Hz = 6,
};
inline constexpr int kToneModeCount = 7;

// Attenuator range in dB HL, also the model's default limits.
inline constexpr int AttMin = -20;
inline constexpr int AttMax = 130;

constexpr bool containsTransducer(TransducerSet set, int t)
{
    return t >= 0 && t < 16 && (set & (1u << t)) != 0;
}

constexpr bool isFrequencyDependent(SignalType s)
{
    return s == stSine || s == stNarrowBand14 || s == stNarrowBand34;
}

// Index of the nearest table entry; ties go to the lower index.
FrequencyIndex NearestFrequencyIndex(uint16_t f);
// Index of the largest entry <= f (1 below 63 Hz).
FrequencyIndex LowerFrequencyIndex(uint16_t f);
// Index of the smallest entry >= f (30 above 16000 Hz).
FrequencyIndex UpperFrequencyIndex(uint16_t f);

// German display names; an unknown code has the empty name.
QString TransducerName(int t);
QString TransducerShortName(int t);
QString SignalTypeName(int s);
QString PreselectorName(int p);

} // namespace lyr
