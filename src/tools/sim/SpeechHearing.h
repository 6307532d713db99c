#pragma once

#include <array>

namespace lyr::sim {

// How one ear understands speech: the speech level (dB, as the audiometer
// presents it) at which half the words are repeated in quiet, the
// signal-to-noise ratio (dB) at which half are repeated against noise, and
// how steeply understanding grows around those points (percent per dB).
struct SpeechHearing
{
    double srt = 20;
    double snr = -6;
    double slope = 5;
};

// The speech hearing of both ears (0 right, 1 left), and whether the patient
// file gave it; without it each ear's is derived from its air thresholds.
struct SpeechProfile
{
    std::array<SpeechHearing, 2> ears{};
    std::array<bool, 2> given{};
};

} // namespace lyr::sim
