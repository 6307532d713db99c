/*
 * Keeps markers in fixed slots, one per diagram frequency. MarkerList finds a slot by exact lookup
 * in its kind's frequency table; the tinnitus kind maps every frequency to slot 0. Each slot holds
 * at most one marker, and a later marker replaces an earlier one. AllMarkerList routes a marker to
 * one of sixteen lists or the tinnitus list by its kind, sets its changed flag on each add and
 * remove, and reports a line style and a visibility bit for each list.
 */
#include "MarkerList.h"

#include "platform/Assert.h"
#include "records/ExamRecord.h"

namespace lyr {

namespace {

constexpr int kNormFrequencies[] = {125,  250,  500,  750,  1000,  1500,  2000,
                                    3000, 4000, 6000, 8000, 10000, 12500, 16000};
// Only 10 frequencies, so slots 10..13 of a high-frequency list stay empty.
constexpr int kHiFrequencies[] = {4000, 5000, 6000, 8000, 9000, 10000, 11200, 12500, 14000, 16000};

// Needs an exact match: 750 in the norm table gives 3, while 5000 gives −1.
template <size_t N> int indexIn(const int (&table)[N], int frequency)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == frequency)
            return int(i);
    return -1;
}

// MarkerList has no default constructor, so the std::array must be built from one explicit element
// per list. The count written here must equal kListCount.
template <typename Lists> Lists makeLists(MarkerListKind kind)
{
    return {MarkerList(kind), MarkerList(kind), MarkerList(kind), MarkerList(kind),
            MarkerList(kind), MarkerList(kind), MarkerList(kind), MarkerList(kind),
            MarkerList(kind), MarkerList(kind), MarkerList(kind), MarkerList(kind),
            MarkerList(kind), MarkerList(kind), MarkerList(kind), MarkerList(kind)};
}

} // namespace

MarkerList::MarkerList(MarkerListKind kind)
    : m_kind(kind)
{}

int MarkerList::slotsUsed() const
{
    switch (m_kind) {
    case MarkerListKind::NormAudiogram:
        return int(std::size(kNormFrequencies));
    case MarkerListKind::HiAudiogram:
        return int(std::size(kHiFrequencies));
    case MarkerListKind::Tinnitus:
        return 1;
    }
    return 0;
}

int MarkerList::indexOfFrequency(int frequency) const
{
    switch (m_kind) {
    case MarkerListKind::NormAudiogram:
        return indexIn(kNormFrequencies, frequency);
    case MarkerListKind::HiAudiogram:
        return indexIn(kHiFrequencies, frequency);
    case MarkerListKind::Tinnitus:
        // Any frequency lands in slot 0, so a second tinnitus marker replaces the first.
        return 0;
    }
    return -1;
}

int MarkerList::frequencyOfSlot(int slot) const
{
    // Slots past slotsUsed give 0, for example slot 12 of a high-frequency list.
    if (slot < 0 || slot >= slotsUsed())
        return 0;
    switch (m_kind) {
    case MarkerListKind::NormAudiogram:
        return kNormFrequencies[slot];
    case MarkerListKind::HiAudiogram:
        return kHiFrequencies[slot];
    case MarkerListKind::Tinnitus:
        return 0;
    }
    return 0;
}

bool MarkerList::put(const Marker &marker)
{
    const int slot = indexOfFrequency(marker.frequency);
    if (slot < 0)
        return false;
    // Only the frequency chooses the slot. A marker at a frequency already filled overwrites it,
    // whatever its level or kind.
    m_slots[size_t(slot)] = marker;
    return true;
}

bool MarkerList::remove(const Marker &probe)
{
    const int slot = indexOfFrequency(probe.frequency);
    // Matching is by frequency alone; the probe's level and kind are ignored.
    if (slot < 0 || !m_slots[size_t(slot)])
        return false;
    m_slots[size_t(slot)].reset();
    return true;
}

const Marker *MarkerList::items(int slot) const
{
    // The bound is kSlotCount, not slotsUsed, so slots beyond the kind's table are valid indices
    // that are always empty.
    LYR_ASSERT(slot >= 0 && slot < kSlotCount, return nullptr);
    const auto &s = m_slots[size_t(slot)];
    return s ? &*s : nullptr;
}

Marker *MarkerList::items(int slot)
{
    LYR_ASSERT(slot >= 0 && slot < kSlotCount, return nullptr);
    auto &s = m_slots[size_t(slot)];
    return s ? &*s : nullptr;
}

const Marker *MarkerList::find(int frequency) const
{
    const int slot = indexOfFrequency(frequency);
    // Null both when the frequency has no slot and when its slot is empty.
    return slot < 0 ? nullptr : items(slot);
}

Marker *MarkerList::find(int frequency)
{
    const int slot = indexOfFrequency(frequency);
    return slot < 0 ? nullptr : items(slot);
}

bool MarkerList::isEmpty() const
{
    for (const auto &s : m_slots)
        if (s)
            return false;
    return true;
}

void MarkerList::clear()
{
    for (auto &s : m_slots)
        s.reset();
}

// All lists of an ear --------------------------------------------------------

AllMarkerList::AllMarkerList(MarkerListKind kind)
    : m_kind(kind)
    , m_lists(makeLists<std::array<MarkerList, kListCount>>(kind))
    , m_tinnitus(MarkerListKind::Tinnitus)
{}

MarkerList &AllMarkerList::list(int index)
{
    // An out-of-range index falls back to the tinnitus list.
    LYR_ASSERT(index >= 0 && index <= kTinnitusList, return m_tinnitus);
    return index == kTinnitusList ? m_tinnitus : m_lists[size_t(index)];
}

const MarkerList &AllMarkerList::list(int index) const
{
    LYR_ASSERT(index >= 0 && index <= kTinnitusList, return m_tinnitus);
    return index == kTinnitusList ? m_tinnitus : m_lists[size_t(index)];
}

bool AllMarkerList::add(const Marker &marker)
{
    const int index = listOfKind(marker.kind);
    if (index < 0)
        return false;
    // changed is set before put, so it becomes true even when the frequency has no slot and the
    // marker is dropped.
    m_changed = true;
    return list(index).put(marker);
}

bool AllMarkerList::remove(const Marker &probe)
{
    const int index = listOfKind(probe.kind);
    if (index < 0)
        return false;
    // Here too changed is set even when the slot was already empty and nothing is removed.
    m_changed = true;
    return list(index).remove(probe);
}

bool AllMarkerList::isEmpty() const
{
    for (int i = 0; i <= kTinnitusList; ++i)
        if (!list(i).isEmpty())
            return false;
    return true;
}

int AllMarkerList::listOfKind(int kind)
{
    // The lists are those of the stored exam block; the tinnitus entry has a
    // list of its own here.
    if (kind == 17 || kind == 18)
        return kTinnitusList;
    return audiogram::listOfMarkerType(kind);
}

LineStyle AllMarkerList::lineStyleOf(int list)
{
    // Lists 2 and 3 are dotted; lists 4, 5, 7, 9 and the tinnitus list have no line; the other
    // lists 0..15 are solid. Any other index gets no line.
    switch (list) {
    case 2:
    case 3:
        return LineStyle::Dotted;
    case 4:
    case 5:
    case 7:
    case 9:
    case kTinnitusList:
        return LineStyle::None;
    default:
        return list >= 0 && list < kListCount ? LineStyle::Solid : LineStyle::None;
    }
}

int AllMarkerList::visibilityBitOf(int list)
{
    // Lists 1 and 3 share bits 0 and 2 with lists 0 and 2; for example, list 3 gives bit 2. Every
    // other list uses its own index.
    if (list == 1 || list == 3)
        return list - 1; // drawn with the unmasked list
    return list;
}

} // namespace lyr
