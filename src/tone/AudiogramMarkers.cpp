/*
 * Converts one ear's results between the byte block of an audiogram exam and an AllMarkerList, and
 * applies the rules that change what the diagram shows. load and store walk the same list and slot
 * layout through the audiogram offset helpers, while the apply and hide functions only change
 * flags, decorations and draw kinds of markers already in the lists. planList and planPair walk
 * the slots in order and hand each marker that counts to place, which carries the previous joined
 * marker and its slot from one slot to the next.
 */
#include "AudiogramMarkers.h"

#include "records/ExamRecord.h"

namespace lyr::audiogramMarkers {

namespace {

// The unmasked and masked list of each pair, in that order: lists 0/1 and 2/3, the same pairs
// testDefaults reads as air and bone thresholds.
constexpr int kMaskedPairs[2][2] = {{0, 1}, {2, 3}};

// A marker counts when it is present and either visible or a no-response result, so a hidden
// no-response marker still breaks a line.
bool counts(const Marker *m)
{
    return m && (!m->isHidden() || m->isNoResponse());
}

// Adds one marker to a plan, joining it to the previous one by the rules.
void place(std::vector<PlacedMarker> &plan, const Marker *m, int slot, LineStyle style,
           const Marker *&previous, int &previousSlot)
{
    // With lines on, markers at slots 3 and 5 are joined (5 - 3 = 2), and one at slot 6 after slot
    // 3 is not (3 > 2) but still becomes the previous one; a no-response marker is never joined
    // and clears the previous one, so the next marker starts a new line.
    PlacedMarker p{m, slot, nullptr, -1};
    if (m->isNoResponse()) {
        previous = nullptr;
        previousSlot = -1;
    } else {
        // With LineStyle::None nothing is joined, but previous still moves on so the walk stays
        // the same.
        if (style != LineStyle::None && previous && slot - previousSlot <= 2) {
            p.joinedFrom = previous;
            p.joinedFromSlot = previousSlot;
        }
        previous = m;
        previousSlot = slot;
    }
    plan.push_back(p);
}

} // namespace

AllMarkerList load(const QByteArray &block, int ear, MarkerListKind kind, int levelTop,
                   int levelBottom)
{
    AllMarkerList result(kind);
    // The ear block's channel byte is the side of every marker loaded here, the tinnitus marker
    // included.
    const uint8_t channel = audiogram::earChannelByte(block, ear);
    auto makeMarker = [&](const audiogram::MarkerEntry &e) {
        Marker m = Marker::create(channel, e.level, e.frequency, e.flags, e.type);
        // The stored level is kept even off the axis: with levelBottom 120, a level of 130 keeps
        // 130 and only gains the down arrow.
        if (e.level > levelBottom)
            m.decorations |= mdArrowDown;
        else if (e.level < levelTop)
            m.decorations |= mdArrowUp;
        return m;
    };
    for (int list = 0; list < audiogram::kListCount; ++list)
        for (int slot = 0; slot < audiogram::kSlotCount; ++slot) {
            const audiogram::MarkerEntry e =
                audiogram::readEntry(block, audiogram::entryOffset(ear, list, slot));
            // Entries of type 0, types above 19, types without a list and tinnitus types are
            // skipped here; the tinnitus list is filled only from its own entry below.
            const int target = AllMarkerList::listOfKind(e.type);
            if (e.type == 0 || e.type > 19 || target < 0 || target == AllMarkerList::kTinnitusList)
                continue;
            result.list(target).put(makeMarker(e));
        }
    const audiogram::MarkerEntry t = audiogram::readEntry(block, audiogram::tinnitusOffset(ear));
    if (t.type == 17 || t.type == 18)
        result.list(AllMarkerList::kTinnitusList).put(makeMarker(t));
    // Set last, so a freshly loaded result reads as unchanged whatever the puts above did.
    result.setChanged(false);
    return result;
}

void store(const AllMarkerList &markers, QByteArray &block, int ear, uint8_t channelByte)
{
    // The block is padded first so that every offset written below lies inside it.
    if (block.size() < kAudiogramBlockSize)
        block.append(QByteArray(kAudiogramBlockSize - block.size(), '\0'));
    // An empty slot is written as frequency 0, kNoLevel, kind 0 and flags 0.
    auto entryOf = [](const Marker *m) {
        return m ? audiogram::MarkerEntry{m->frequency, m->level, m->kind, m->flags}
                 : audiogram::MarkerEntry{0, kNoLevel, 0, 0};
    };
    writeByte(block, audiogram::earOffset(ear), channelByte);
    for (int list = 0; list < audiogram::kListCount; ++list) {
        const MarkerList &l = markers.list(list);
        for (int s = 0; s < audiogram::kSlotCount; ++s) {
            // The storage frequency at index s is looked up in the diagram's list: the storage
            // index and the diagram's slot need not be the same number.
            const int slot = l.indexOfFrequency(audiogram::kStorageFrequencies[size_t(s)]);
            if (slot < 0)
                continue; // a frequency of the other audiogram: keep its bytes
            audiogram::writeEntry(block, audiogram::entryOffset(ear, list, s),
                                  entryOf(l.items(slot)));
        }
    }
    // Only slot 0 of the tinnitus list is stored, as one entry per ear.
    audiogram::writeEntry(block, audiogram::tinnitusOffset(ear),
                          entryOf(markers.list(AllMarkerList::kTinnitusList).items(0)));
}

void applyNoResponseSlash(AllMarkerList &markers)
{
    for (const auto &pair : kMaskedPairs) {
        MarkerList &unmasked = markers.list(pair[0]);
        const MarkerList &masked = markers.list(pair[1]);
        for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
            Marker *u = unmasked.items(slot);
            if (!u)
                continue;
            const Marker *m = masked.items(slot);
            // Set when a masked no-response marker exists at the slot and cleared in every other
            // case, so running this again after any edit brings the unmasked markers up to date.
            if (m && m->isNoResponse()) {
                u->flags |= mfInvalidated;
                u->decorations |= mdSlash;
            } else {
                u->flags &= uint8_t(~mfInvalidated);
                u->decorations &= uint8_t(~mdSlash);
            }
        }
    }
}

// Unmasked first, then masked; with neither, -20 makes hideUnheardMasking hide no masking level of
// -20 or above.
int ownAirThreshold(const AllMarkerList &markers, int frequency)
{
    if (const Marker *u = markers.list(0).find(frequency))
        return u->level;
    if (const Marker *m = markers.list(1).find(frequency))
        return m->level;
    return -20;
}

void hideUnheardMasking(AllMarkerList &markers, int frequency, bool visible)
{
    const int threshold = ownAirThreshold(markers, frequency);
    for (int list : {4, 5}) {
        Marker *m = markers.list(list).find(frequency);
        if (!m)
            continue;
        // With an own threshold of 40 and visible false, a masking level of 30 is hidden (draw
        // kind 0) and a hidden one of 50 gets its kind back as draw kind.
        if (!visible && m->level < threshold)
            m->setDrawKind(0);
        else if (m->isHidden())
            m->setDrawKind(m->kind);
    }
}

void applyUnheardMasking(AllMarkerList &markers, bool visible)
{
    for (int f : audiogram::kStorageFrequencies)
        hideUnheardMasking(markers, f, visible);
}

void applyUnheardMarkers(AllMarkerList &markers, bool visible)
{
    for (int list : {1, 3})
        for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
            Marker *m = markers.list(list).items(slot);
            // Only no-response markers of the masked lists change; other markers there keep their
            // draw kind.
            if (m && m->isNoResponse())
                m->setDrawKind(visible ? m->kind : 0);
        }
}

std::vector<PlacedMarker> planList(const MarkerList &list, LineStyle style)
{
    std::vector<PlacedMarker> plan;
    const Marker *previous = nullptr;
    int previousSlot = -1;
    for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
        const Marker *m = list.items(slot);
        if (counts(m))
            place(plan, m, slot, style, previous, previousSlot);
    }
    return plan;
}

std::vector<PlacedMarker> planPair(const MarkerList &unmasked, const MarkerList &masked,
                                   LineStyle style)
{
    std::vector<PlacedMarker> plan;
    const Marker *previous = nullptr;
    int previousSlot = -1;
    for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
        // When both lists have a marker at a slot, the masked one goes through place and carries
        // the line, and the unmasked one is added after it without a join and without becoming the
        // previous marker.
        const Marker *u = counts(unmasked.items(slot)) ? unmasked.items(slot) : nullptr;
        const Marker *m = counts(masked.items(slot)) ? masked.items(slot) : nullptr;
        const Marker *line = m ? m : u;
        if (!line)
            continue;
        place(plan, line, slot, style, previous, previousSlot);
        if (u && u != line)
            plan.push_back({u, slot, nullptr, -1});
    }
    return plan;
}

const Marker *highestLevel(const MarkerList &list)
{
    const Marker *best = nullptr;
    for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
        const Marker *m = list.items(slot);
        // The strict comparison keeps the first of equal levels; hidden markers are skipped,
        // hidden no-response markers too, unlike counts.
        if (m && !m->isHidden() && (!best || m->level > best->level))
            best = m;
    }
    return best;
}

} // namespace lyr::audiogramMarkers
