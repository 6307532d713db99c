#pragma once

#include "link/AudiometerTypes.h"
#include "tone/AscendingMethod.h"

#include <QByteArray>
#include <array>
#include <map>
#include <optional>

namespace lyr {

enum class Conduction : uint8_t { Air = 0, Bone = 1 };

// The results of one ear, conduction and frequency: the threshold without
// masking and, where the other ear had to be masked, the threshold with the
// noise level that confirmed it.
struct MeasuredPoint
{
    ThresholdOutcome unmasked;
    std::optional<ThresholdOutcome> masked;
    int maskingLevel = 0; // dB HL of the noise in the other ear, with masked
    int durationMs = 0;   // time spent on the point, unmasked and masked

    // The threshold that counts: the masked one where there is one.
    const ThresholdOutcome & final() const { return masked ? *masked : unmasked; }
    int presentations() const;
};

// An automatically measured audiogram: points by ear (0 right, 1 left),
// conduction and frequency, and the transducers they were measured with.
struct MeasuredAudiogram
{
    Transducer airTransducer = tdAC2;
    Transducer boneTransducer = tdBCMastoid;
    std::array<std::array<std::map<int, MeasuredPoint>, 2>, 2> points;

    std::map<int, MeasuredPoint> &of(int ear, Conduction c) { return points[ear][int(c)]; }
    const std::map<int, MeasuredPoint> &of(int ear, Conduction c) const
    {
        return points[ear][int(c)];
    }
    const MeasuredPoint *find(int ear, Conduction c, int frequency) const;

    // The 7980-byte audiogram block of an exam, as the audiogram window stores
    // it: unmasked thresholds as air (1) and bone (3) markers, masked ones as
    // masked air (2) and masked bone (4 mastoid, 5 forehead) markers, each
    // masking level as a marker of the masked ear (14 for air, 15 for bone).
    // A no-response is stored at the highest level presented with flag 8, a
    // threshold the method could not confirm with flag 1, and an unmasked
    // threshold that a masked no-response shows to be the other ear's gets
    // flag 16. Frequencies without a storage slot are left out.
    QByteArray toBlock() const;
};

} // namespace lyr
