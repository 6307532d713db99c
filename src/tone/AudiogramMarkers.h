#pragma once

#include "tone/MarkerList.h"

#include <QByteArray>
#include <vector>

// Pure rules over the results of one ear: reading them from and writing them
// to the ear blocks of an audiogram exam block, the invalidation of a
// threshold by a masked no-response result, the rules that hide masking
// levels and no-response markers, and which markers a diagram joins with
// lines. The diagram only draws what these functions decide.
namespace lyr::audiogramMarkers {

// Reads the ear block at position `ear` (0 right, 1 left) of a 7980-byte
// audiogram block. Every entry of lists 0..15 with a type 1..19 becomes a
// marker in the list of its type at the slot of its frequency (later entries
// replace earlier ones; entries without a slot or list are dropped); the
// tinnitus entry only with type 17 or 18. markers take the block's channel
// byte as side. Levels below the level axis (numerically greater than
// levelBottom) get the arrow down, above it the arrow up; the stored level is
// kept. changed is false afterwards.
AllMarkerList load(const QByteArray &block, int ear, MarkerListKind kind, int levelTop,
                   int levelBottom);

// Writes the markers into the ear block at position `ear`: the channel byte,
// then in every list each storage frequency that has a slot in this diagram
// (the marker's entry, or (0, 255, 0, 0) for an empty slot), and the tinnitus
// entry. Storage frequencies the diagram does not cover keep their bytes.
// A block shorter than 7980 bytes is first padded with zeros.
void store(const AllMarkerList &markers, QByteArray &block, int ear, uint8_t channelByte);

// A masked no-response result at a frequency invalidates the unmasked
// threshold there: flag and decoration 16 are set on the unmasked marker of
// lists 0/1 and 2/3, and removed where the masked result is gone or was
// heard. Applied after loading and before storing, never by painting.
void applyNoResponseSlash(AllMarkerList &markers);

// The ear's own air-conduction threshold at a frequency: the unmasked one,
// else the masked one, else -20 dB.
int ownAirThreshold(const AllMarkerList &markers, int frequency);

// With visible false, hides the masking levels (lists 4 and 5) at the
// frequency that lie below the own air-conduction threshold (numerically
// smaller) and shows hidden ones at or above it; with visible true shows them.
void hideUnheardMasking(AllMarkerList &markers, int frequency, bool visible);
// The same for all 18 storage frequencies.
void applyUnheardMasking(AllMarkerList &markers, bool visible);
// Hides (visible false) or shows the no-response markers of the masked
// lists 1 and 3.
void applyUnheardMarkers(AllMarkerList &markers, bool visible);

// One marker to draw, with the slot of the marker it is joined to (-1 when
// no line leads to it).
struct PlacedMarker
{
    const Marker *marker = nullptr;
    int slot = -1;
    const Marker *joinedFrom = nullptr;
    int joinedFromSlot = -1;
};

// The drawing order of one list: a marker is joined to the previous joined
// marker when the list has lines, at most one frequency point lies empty
// between them, and it is not a no-response marker; a no-response marker is
// never joined and the line starts anew after it. Hidden markers that are not
// no-response markers count as absent.
std::vector<PlacedMarker> planList(const MarkerList &list, LineStyle style);

// The same for an unmasked and a masked list drawn together: per slot the
// masked marker carries the line if there is one, else the unmasked one; an
// unmasked marker that does not carry the line is drawn without one.
std::vector<PlacedMarker> planPair(const MarkerList &unmasked, const MarkerList &masked,
                                   LineStyle style);

// The marker of the list with the highest level (the first of equal ones),
// or none.
const Marker *highestLevel(const MarkerList &list);

} // namespace lyr::audiogramMarkers
