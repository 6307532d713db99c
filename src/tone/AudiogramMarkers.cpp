#include "AudiogramMarkers.h"

#include "records/ExamRecord.h"

namespace lyr::audiogramMarkers {

namespace {

constexpr int kMaskedPairs[2][2] = {{0, 1}, {2, 3}};

bool counts(const Marker *m)
{
    return m && (!m->isHidden() || m->isNoResponse());
}

// Adds one marker to a plan, joining it to the previous one by the rules.
void place(std::vector<PlacedMarker> &plan, const Marker *m, int slot, LineStyle style,
           const Marker *&previous, int &previousSlot)
{
    PlacedMarker p{m, slot, nullptr, -1};
    if (m->isNoResponse()) {
        previous = nullptr;
        previousSlot = -1;
    } else {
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

AllMarkerList Load(const QByteArray &block, int ear, MarkerListKind kind, int levelTop,
                   int levelBottom)
{
    AllMarkerList result(kind);
    const uint8_t channel = audiogram::earChannelByte(block, ear);
    auto makeMarker = [&](const audiogram::MarkerEntry &e) {
        Marker m = Marker::Create(channel, e.level, e.frequency, e.flags, e.type);
        if (e.level > levelBottom)
            m.Decorations |= mdArrowDown;
        else if (e.level < levelTop)
            m.Decorations |= mdArrowUp;
        return m;
    };
    for (int list = 0; list < audiogram::kListCount; ++list)
        for (int slot = 0; slot < audiogram::kSlotCount; ++slot) {
            const audiogram::MarkerEntry e =
                audiogram::readEntry(block, audiogram::entryOffset(ear, list, slot));
            const int target = AllMarkerList::ListOfKind(e.type);
            if (e.type == 0 || e.type > 19 || target < 0 || target == AllMarkerList::kTinnitusList)
                continue;
            result.List(target).Put(makeMarker(e));
        }
    const audiogram::MarkerEntry t = audiogram::readEntry(block, audiogram::tinnitusOffset(ear));
    if (t.type == 17 || t.type == 18)
        result.List(AllMarkerList::kTinnitusList).Put(makeMarker(t));
    result.SetChanged(false);
    return result;
}

void Store(const AllMarkerList &markers, QByteArray &block, int ear, uint8_t channelByte)
{
    if (block.size() < kAudiogramBlockSize)
        block.append(QByteArray(kAudiogramBlockSize - block.size(), '\0'));
    auto entryOf = [](const Marker *m) {
        return m ? audiogram::MarkerEntry{m->Frequency, m->Level, m->Kind, m->Flags}
                 : audiogram::MarkerEntry{0, kNoLevel, 0, 0};
    };
    writeByte(block, audiogram::earOffset(ear), channelByte);
    for (int list = 0; list < audiogram::kListCount; ++list) {
        const MarkerList &l = markers.List(list);
        for (int s = 0; s < audiogram::kSlotCount; ++s) {
            const int slot = l.IndexOfFrequency(audiogram::kStorageFrequencies[size_t(s)]);
            if (slot < 0)
                continue; // a frequency of the other audiogram: keep its bytes
            audiogram::writeEntry(block, audiogram::entryOffset(ear, list, s),
                                  entryOf(l.Items(slot)));
        }
    }
    audiogram::writeEntry(block, audiogram::tinnitusOffset(ear),
                          entryOf(markers.List(AllMarkerList::kTinnitusList).Items(0)));
}

void ApplyNoResponseSlash(AllMarkerList &markers)
{
    for (const auto &pair : kMaskedPairs) {
        MarkerList &unmasked = markers.List(pair[0]);
        const MarkerList &masked = markers.List(pair[1]);
        for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
            Marker *u = unmasked.Items(slot);
            if (!u)
                continue;
            const Marker *m = masked.Items(slot);
            if (m && m->isNoResponse()) {
                u->Flags |= mfInvalidated;
                u->Decorations |= mdSlash;
            } else {
                u->Flags &= uint8_t(~mfInvalidated);
                u->Decorations &= uint8_t(~mdSlash);
            }
        }
    }
}

int OwnAirThreshold(const AllMarkerList &markers, int frequency)
{
    if (const Marker *u = markers.List(0).Find(frequency))
        return u->Level;
    if (const Marker *m = markers.List(1).Find(frequency))
        return m->Level;
    return -20;
}

void HideUnheardMasking(AllMarkerList &markers, int frequency, bool visible)
{
    const int threshold = OwnAirThreshold(markers, frequency);
    for (int list : {4, 5}) {
        Marker *m = markers.List(list).Find(frequency);
        if (!m)
            continue;
        if (!visible && m->Level < threshold)
            m->SetDrawKind(0);
        else if (m->isHidden())
            m->SetDrawKind(m->Kind);
    }
}

void ApplyUnheardMasking(AllMarkerList &markers, bool visible)
{
    for (int f : audiogram::kStorageFrequencies)
        HideUnheardMasking(markers, f, visible);
}

void ApplyUnheardMarkers(AllMarkerList &markers, bool visible)
{
    for (int list : {1, 3})
        for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
            Marker *m = markers.List(list).Items(slot);
            if (m && m->isNoResponse())
                m->SetDrawKind(visible ? m->Kind : 0);
        }
}

std::vector<PlacedMarker> PlanList(const MarkerList &list, LineStyle style)
{
    std::vector<PlacedMarker> plan;
    const Marker *previous = nullptr;
    int previousSlot = -1;
    for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
        const Marker *m = list.Items(slot);
        if (counts(m))
            place(plan, m, slot, style, previous, previousSlot);
    }
    return plan;
}

std::vector<PlacedMarker> PlanPair(const MarkerList &unmasked, const MarkerList &masked,
                                   LineStyle style)
{
    std::vector<PlacedMarker> plan;
    const Marker *previous = nullptr;
    int previousSlot = -1;
    for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
        const Marker *u = counts(unmasked.Items(slot)) ? unmasked.Items(slot) : nullptr;
        const Marker *m = counts(masked.Items(slot)) ? masked.Items(slot) : nullptr;
        const Marker *line = m ? m : u;
        if (!line)
            continue;
        place(plan, line, slot, style, previous, previousSlot);
        if (u && u != line)
            plan.push_back({u, slot, nullptr, -1});
    }
    return plan;
}

const Marker *HighestLevel(const MarkerList &list)
{
    const Marker *best = nullptr;
    for (int slot = 0; slot < MarkerList::kSlotCount; ++slot) {
        const Marker *m = list.Items(slot);
        if (m && !m->isHidden() && (!best || m->Level > best->Level))
            best = m;
    }
    return best;
}

} // namespace lyr::audiogramMarkers
