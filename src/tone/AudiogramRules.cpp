/*
 * Pure audiogram rules with no shared state: marker kind codes for a test situation, the
 * calculated masking level, cross-hearing checks, threshold lookup and level and frequency steps.
 * markerKindOf picks a branch by test mode and delegates to thresholdKind or maskingKind.
 */
#include "AudiogramRules.h"

#include "platform/Rounding.h"
#include "tone/MarkerList.h"

#include <algorithm>
#include <cmath>

namespace lyr::audiogramRules {

uint8_t thresholdKind(Transducer transducer, bool masked, bool hearingAid)
{
    if (isAirConduction(transducer))
        return masked ? 2 : 1;
    if (isBoneConduction(transducer)) {
        if (!masked)
            return 3;
        // Only a masked mastoid test gets 4; a masked forehead test gets 5.
        return transducer == tdBCMastoid ? 4 : 5;
    }
    if (isFreeField(transducer)) {
        if (masked)
            return hearingAid ? 9 : 8;
        return hearingAid ? 11 : 10;
    }
    return 0;
}

uint8_t maskingKind(Transducer signalTransducer, bool hearingAid)
{
    // tdAC4 counts as air here but not in thresholdKind, so a masked test on it stores masking
    // kind 14 while its own threshold kind is 0.
    if (isAirConduction(signalTransducer) || signalTransducer == tdAC4)
        return 14;
    if (isBoneConduction(signalTransducer))
        return 15;
    if (isFreeField(signalTransducer))
        return hearingAid ? 13 : 12;
    return 0;
}

uint8_t markerKindOf(const MarkerKindQuery &q)
{
    // Other signal types store nothing, whatever the mode.
    if (q.signalType != stSine && q.signalType != stNarrowBand14 && q.signalType != stNarrowBand34)
        return 0;
    switch (q.testMode) {
    case AudiogramTestMode::Audiogram:
    case AudiogramTestMode::Passive:
        // Manual, distanced and calculated masking all count as masked, so any of them gives the
        // masked kind.
        if (q.isSignalChannel)
            return thresholdKind(q.transducer, q.maskingMode != MaskingMode::None, q.hearingAid);
        return q.maskingMode != MaskingMode::None ? maskingKind(q.signalTransducer, q.hearingAid)
                                                  : 0;
    case AudiogramTestMode::UncomfortableLevel:
        return q.isSignalChannel ? 16 : 0;
    case AudiogramTestMode::Langenbeck:
        return 0; // the tone threshold and the noise level are stored apart
    case AudiogramTestMode::TinnitusMatch:
        if (!q.isSignalChannel)
            return 0;
        return q.signalType == stSine ? 18 : 17;
    case AudiogramTestMode::TinnitusMasking:
        return q.isSignalChannel ? 19 : 0;
    }
    return 0;
}

// Example: air L=60, A'=40, B'=20 gives 60+20-30=50, or 30 without both thresholds. Bone L=40 with
// only A'=55 gives 65; with A' missing or A'=30 it gives 50.
int calculatedMaskingLevel(Transducer signalTransducer, int level, std::optional<int> partnerAir,
                           std::optional<int> partnerBone)
{
    if (isAirConduction(signalTransducer) || isFreeField(signalTransducer)) {
        if (partnerAir && partnerBone)
            return level + (*partnerAir - *partnerBone) - 30;
        return level - 30;
    }
    if (isBoneConduction(signalTransducer)) {
        if (partnerAir && partnerBone)
            return level + (*partnerAir - *partnerBone) + 10;
        if (!partnerAir || *partnerAir < level)
            return level + 10;
        return *partnerAir + 10;
    }
    return 0;
}

// Example with axisTop 120: A=80, B'=20, A'=30 has a gap of 60, so the limit is 60+30-30=60. With
// no masking, m=120 is not below 60 and the result is false; with M=50 it is true.
bool airMayCrossHear(std::optional<int> air, std::optional<int> partnerAir,
                     std::optional<int> partnerBone, std::optional<int> maskingLevel, int axisTop)
{
    if (!air)
        return false;
    const int m = maskingLevel.value_or(axisTop);
    if (partnerBone) {
        const int gap = *air - *partnerBone;
        if (gap < 50)
            return false;
        return partnerAir ? m < gap + *partnerAir - 30 : m < *air - 30;
    }
    // Without B': A=80, A'=25 gives a difference of 55, and M=40 leaves 80-40=40>30, so the result
    // is true.
    if (partnerAir) {
        if (*air - *partnerAir < 50)
            return false;
        return *air - m > 30;
    }
    return false;
}

bool boneMayCrossHear(std::optional<int> air, std::optional<int> bone,
                      std::optional<int> partnerAir, std::optional<int> partnerBone,
                      std::optional<int> maskingLevel, int axisTop)
{
    // Example: B=40, B'=35 passes because 25 < 40. A=60 passes because the air-bone gap is 20 >
    // 14. With A'=45 the limit is 40+10+10=60, so M=50 gives true and a missing M (axis top 120)
    // gives false.
    if (!bone || !partnerBone)
        return false;
    if (*partnerBone - 10 >= *bone)
        return false;
    // With A, its air-bone gap must exceed 14 dB; without A, the bone threshold must be at least
    // the partner's.
    if (air ? !(*air - *bone > 14) : !(*bone >= *partnerBone))
        return false;
    const int m = maskingLevel.value_or(axisTop);
    if (partnerAir)
        return m < *bone + (*partnerAir - *partnerBone) + 10;
    return m < *bone + 10;
}

std::optional<int> preferredThreshold(const AllMarkerList &markers, int unmaskedList,
                                      int maskedList, int frequency)
{
    // The masked list is searched first. A no-response marker there falls through to the unmasked
    // list and does not end the search.
    for (int list : {maskedList, unmaskedList}) {
        const Marker *m = markers.list(list).find(frequency);
        if (m && !m->isNoResponse())
            return m->level;
    }
    return std::nullopt;
}

int snapToLevelStep(int level, int step)
{
    // Steps 0 and 1 return the level unchanged, which also avoids dividing by zero.
    if (step < 2)
        return level;
    // Examples: level 7, step 5 gives 1.4, so 5; level 25, step 10 gives 2.5, which rounds to the
    // even 2, so 20.
    return roundHalfEven(double(level) / step) * step;
}

int talkOverLevelOf(int level)
{
    // 45 gives 4.5, so 40; 105 gives 10.5, so 100; -3 gives 0.
    return std::clamp(roundHalfEven(level / 10.0) * 10, 0, 100);
}

SignalMode effectiveSignalMode(SignalMode setting, int level, int maxAutomaticLevel)
{
    return level > maxAutomaticLevel ? SignalMode::Manual : setting;
}

int tinnitusStep(int frequency, int direction)
{
    // Zero and negative frequencies are returned unchanged, so the logarithm never sees them.
    if (frequency <= 0)
        return frequency;
    // 1000 Hz up: 1000 × 2^(1/12) = 1059.46, which rounds to 1059.
    const double value = std::exp2(std::log2(double(frequency)) + direction / 12.0);
    const int rounded = roundHalfEven(value);
    // The clamp keeps the rounded value within the 16-bit argument of NearestFrequencyIndex.
    const int table = frequencyOf(NearestFrequencyIndex(uint16_t(std::clamp(rounded, 0, 0xFFFF))));
    // A table entry within ±1/24 octave replaces the rounded value. For example, 1180 up gives
    // 1250.1, which rounds to 1250 and matches the table entry. A table result of 0 is never
    // taken.
    if (table > 0 && std::abs(std::log2(double(table) / rounded)) <= 1.0 / 24.0)
        return table;
    return rounded;
}

} // namespace lyr::audiogramRules
