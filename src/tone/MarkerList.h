#pragma once

#include "tone/Marker.h"

#include <array>
#include <cstdint>
#include <optional>

namespace lyr {

// How the frequencies of a diagram find their slots.
enum class MarkerListKind : uint8_t {
    NormAudiogram, // 14 points, 125 Hz .. 16 kHz
    HiAudiogram,   // 10 points, 4 kHz .. 16 kHz
    Tinnitus,      // one slot for any frequency
};

// The results of one kind on one ear: 14 slots, each empty or holding one
// marker, a slot standing for one frequency point of the diagram.
class MarkerList
{
public:
    static constexpr int kSlotCount = 14;

    explicit MarkerList(MarkerListKind kind);

    MarkerListKind kind() const { return m_kind; }
    // Slots the kind uses: 14, 10 or 1.
    int slotsUsed() const;
    // The slot of a frequency, -1 when the diagram has no point there.
    int indexOfFrequency(int frequency) const;
    // The frequency of a slot (0 for the tinnitus list).
    int frequencyOfSlot(int slot) const;

    // Stores the marker in the slot of its frequency, replacing what was
    // there. A marker without a slot is dropped: false.
    bool put(const Marker &marker);
    // Empties the slot of the probe's frequency; false when it was empty.
    bool remove(const Marker &probe);
    const Marker *items(int slot) const;
    Marker *items(int slot);
    const Marker *find(int frequency) const;
    Marker *find(int frequency);
    bool isEmpty() const;
    void clear();

    bool operator==(const MarkerList &) const = default;

private:
    MarkerListKind m_kind;
    std::array<std::optional<Marker>, kSlotCount> m_slots;
};

class NormAudiogramMarkerList : public MarkerList
{
public:
    NormAudiogramMarkerList()
        : MarkerList(MarkerListKind::NormAudiogram)
    {}
};

class HiAudiogramMarkerList : public MarkerList
{
public:
    HiAudiogramMarkerList()
        : MarkerList(MarkerListKind::HiAudiogram)
    {}
};

class TinnitusMarkerList : public MarkerList
{
public:
    TinnitusMarkerList()
        : MarkerList(MarkerListKind::Tinnitus)
    {}
};

enum class LineStyle : uint8_t { None, Solid, Dotted };

// All results of one ear: sixteen lists of the diagram's list kind and the
// tinnitus list (index 16). changed is set by every add and remove.
class AllMarkerList
{
public:
    static constexpr int kListCount = 16;
    static constexpr int kTinnitusList = 16;

    explicit AllMarkerList(MarkerListKind kind = MarkerListKind::NormAudiogram);

    MarkerListKind kind() const { return m_kind; }
    // 0..15, or 16 for the tinnitus list.
    MarkerList &list(int index);
    const MarkerList &list(int index) const;

    // Puts the marker into the list of its kind; false when the kind has no
    // list or the frequency no slot (the marker is dropped).
    bool add(const Marker &marker);
    bool remove(const Marker &probe);
    bool changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    bool isEmpty() const;

    // The list that keeps a marker kind: 0..15, 16 for the tinnitus kinds 17
    // and 18, -1 for kinds without a list (0 and 20..48).
    static int listOfKind(int kind);
    static LineStyle lineStyleOf(int list);
    // Bit of the visibility set that shows a list.
    static int visibilityBitOf(int list);

    bool operator==(const AllMarkerList &) const = default;

private:
    MarkerListKind m_kind;
    std::array<MarkerList, kListCount> m_lists;
    MarkerList m_tinnitus;
    bool m_changed = false;
};

} // namespace lyr
