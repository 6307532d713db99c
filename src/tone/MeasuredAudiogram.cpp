/*
 * Converts a measured audiogram into the stored audiogram block. For each diagram kind, toBlock
 * fills two fresh per-ear marker lists from every point: the unmasked threshold, the masked
 * threshold, and the masking level placed on the other ear. It then applies the no-response slash
 * to each ear and stores both ears into one zero-filled block.
 */
#include "MeasuredAudiogram.h"

#include "records/ExamRecord.h"
#include "tone/AudiogramMarkers.h"
#include "tone/Marker.h"

namespace lyr {

namespace {

uint8_t flagsOf(const ThresholdOutcome &outcome)
{
    // Only flags 8 and 1 come from the outcome here; flag 16 is not set in this function.
    return uint8_t((outcome.noResponse ? mfNoResponse : 0) | (outcome.uncertain ? mfUncertain : 0));
}

// Marker kinds of the audiogram: threshold unmasked and masked, and the
// masking level kept with the masked ear.
struct Kinds
{
    uint8_t unmasked;
    uint8_t masked;
    uint8_t masking;
};

// Masked bone uses kind 5 for the forehead transducer and kind 4 for any other. The all-zero
// fallback yields kind 0, which has no list, so add drops those markers.
Kinds kindsOf(Conduction conduction, Transducer boneTransducer)
{
    switch (conduction) {
    case Conduction::Air:
        return {1, 2, 14};
    case Conduction::Bone:
        return {3, uint8_t(boneTransducer == tdBCForehead ? 5 : 4), 15};
    }
    return {0, 0, 0};
}

} // namespace

int MeasuredPoint::presentations() const
{
    // Counts the presentations of the unmasked run plus those of the masked run, if there was one.
    return unmasked.presentations + (masked ? masked->presentations : 0);
}

const MeasuredPoint *MeasuredAudiogram::find(int ear, Conduction c, int frequency) const
{
    const auto &map = of(ear, c);
    const auto it = map.find(frequency);
    return it == map.end() ? nullptr : &it->second;
}

QByteArray MeasuredAudiogram::toBlock() const
{
    QByteArray block(kAudiogramBlockSize, '\0');
    // Each diagram stores the frequencies it shows; together the two cover
    // every storage frequency.
    for (const MarkerListKind kind : {MarkerListKind::NormAudiogram, MarkerListKind::HiAudiogram}) {
        // Fresh lists are made for each kind, and add drops frequencies that have no slot in that
        // kind. For example, 5000 Hz survives only in the high-frequency pass and 750 Hz only in
        // the norm pass.
        std::array<AllMarkerList, 2> ears = {AllMarkerList(kind), AllMarkerList(kind)};
        for (int ear = 0; ear < 2; ++ear) {
            for (const Conduction c : {Conduction::Air, Conduction::Bone}) {
                const Kinds kinds = kindsOf(c, boneTransducer);
                for (const auto &[f, point] : of(ear, c)) {
                    const uint8_t side = uint8_t(ear);
                    ears[size_t(ear)].add(Marker::create(side, point.unmasked.level, f,
                                                         flagsOf(point.unmasked), kinds.unmasked));
                    if (!point.masked)
                        continue;
                    ears[size_t(ear)].add(Marker::create(side, point.masked->level, f,
                                                         flagsOf(*point.masked), kinds.masked));
                    // The masking marker goes to the other ear, the one that received the noise,
                    // with no flags.
                    const int other = 1 - ear;
                    ears[size_t(other)].add(
                        Marker::create(uint8_t(other), point.maskingLevel, f, 0, kinds.masking));
                }
            }
        }
        for (int ear = 0; ear < 2; ++ear) {
            // The slash is applied only after both ears are filled, so each ear's lists are
            // complete before they are stored.
            audiogramMarkers::applyNoResponseSlash(ears[size_t(ear)]);
            audiogramMarkers::store(ears[size_t(ear)], block, ear, uint8_t(ear));
        }
    }
    return block;
}

} // namespace lyr
