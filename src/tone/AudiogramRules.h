#pragma once

#include "link/AudiometerTypes.h"

#include <cstdint>
#include <optional>

namespace lyr {

class AllMarkerList;

// What an audiogram diagram measures.
enum class AudiogramTestMode : uint8_t {
    Audiogram = 0,
    UncomfortableLevel = 1,
    Langenbeck = 2,
    TinnitusMatch = 3,
    TinnitusMasking = 4,
    Passive = 5, // the other ear is measured, or a tool window runs
};

// How the masking channel's level follows the signal.
enum class MaskingMode : uint8_t {
    None = 0,
    Manual = 1,     // the masking channel keeps its own level
    Distanced = 2,  // signal level + a distance
    Calculated = 3, // from the other ear's thresholds
};

// How a locked frequency presents its tone.
enum class SignalMode : uint8_t {
    Automatic = 0, // the tone sounds while the frequency is locked
    Manual = 1,    // the tone sounds only while the examiner presents it
};

// The pure rules of measuring an audiogram: the marker kind a result gets,
// the masking level of the calculated mode, the marks of possible
// cross-hearing, the steps of levels and frequencies. Thresholds are in dB HL;
// a missing threshold is nullopt.
namespace audiogramRules {

constexpr bool isAirConduction(Transducer t)
{
    return t == tdAC1 || t == tdAC2 || t == tdAC3;
}
constexpr bool isBoneConduction(Transducer t)
{
    return t == tdBCForehead || t == tdBCMastoid;
}
constexpr bool isFreeField(Transducer t)
{
    return t == tdFFLateral || t == tdFFFrontal;
}

// The kind of a threshold measured on a transducer, masked or not: air 1/2,
// bone 3 (masked: mastoid 4, forehead 5), free field 10/8 (aided 11/9); 0 for
// a transducer without a threshold kind.
uint8_t thresholdKind(Transducer transducer, bool masked, bool hearingAid);
// The kind of the masking level stored on the masking ear, by the transducer
// of the test it masks: air 14, bone 15, free field 12 (aided 13).
uint8_t maskingKind(Transducer signalTransducer, bool hearingAid);

struct MarkerKindQuery
{
    AudiogramTestMode testMode = AudiogramTestMode::Audiogram;
    bool isSignalChannel = false;         // the diagram's channel carries the test
    SignalType signalType = stNone;       // of the diagram's channel
    Transducer transducer = tdNone;       // of the diagram's channel
    Transducer signalTransducer = tdNone; // of the signal channel
    MaskingMode maskingMode = MaskingMode::None;
    bool hearingAid = false;
};
// The kind a result of a diagram gets now; 0 when none may be stored (the
// channel carries neither a sine nor a narrow band, or the mode stores none
// on this ear).
uint8_t markerKindOf(const MarkerKindQuery &query);

// The masking level the calculated mode gives for a signal level on one
// transducer, from the other ear's air (A') and bone (B') thresholds:
// air and free field L + (A' - B') - 30, or L - 30 without both; bone
// L + (A' - B') + 10 with both, else L + 10 when A' is missing or below L,
// else A' + 10; 0 for any other transducer.
int calculatedMaskingLevel(Transducer signalTransducer, int level, std::optional<int> partnerAir,
                           std::optional<int> partnerBone);

// Whether an air-conduction threshold A may have been heard by the other ear
// (B', A' its thresholds, M the masking level used for it); a missing M counts
// as the top of the level axis.
bool airMayCrossHear(std::optional<int> air, std::optional<int> partnerAir,
                     std::optional<int> partnerBone, std::optional<int> maskingLevel, int axisTop);
// The same for a bone-conduction threshold B of an ear with air threshold A.
bool boneMayCrossHear(std::optional<int> air, std::optional<int> bone,
                      std::optional<int> partnerAir, std::optional<int> partnerBone,
                      std::optional<int> maskingLevel, int axisTop);

// The ear's threshold at a frequency from an unmasked and a masked list: the
// masked result, else the unmasked one. A no-response result is no threshold.
std::optional<int> preferredThreshold(const AllMarkerList &markers, int unmaskedList,
                                      int maskedList, int frequency);

// A pointed level on the grid of the level step: with a step of 2 or more,
// the nearest multiple of it (halves to the even multiple).
int snapToLevelStep(int level, int step);
// The talk-over level a click on the level labels chooses: the nearest
// multiple of 10 (halves to the even one), limited to 0..100.
int talkOverLevelOf(int level);
// The presentation in force: manual above the automatic limit, else the
// chosen one. 80 dB with a limit of 80 stays automatic.
SignalMode effectiveSignalMode(SignalMode setting, int level, int maxAutomaticLevel);

// One twelfth of an octave up (direction +1) or down (-1) from f, rounded;
// a frequency of the audiometer's table within 1/24 octave of the result is
// taken instead. 1000 Hz up gives 1059 Hz, 1180 Hz up 1250 Hz.
int tinnitusStep(int frequency, int direction);

} // namespace audiogramRules
} // namespace lyr
