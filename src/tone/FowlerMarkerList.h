#pragma once

#include "tone/Marker.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace lyr {

// The balanced pairs of one Fowler diagram: pair i is marker 2i (right ear)
// followed by marker 2i + 1 (left ear), at most ten pairs. Every marker is an
// air-conduction marker (kind 1) at the frequency its side had when the pair
// was made. Reads and writes the 244-byte diagram entry of a Fowler block.
class FowlerMarkerList
{
public:
    static constexpr int kMaxPairs = 10;

    int pairCount() const { return int(m_markers.size()) / 2; }
    // The marker of pair i on a side, or null outside the list.
    const Marker *pairAt(int side, int i) const;
    // The pair whose marker on `side` lies nearest to `level` (the first on a
    // tie); -1 for an empty list.
    int nearestPair(int side, int level) const;
    // A new pair while fewer than ten exist; with ten, the pair nearest to the
    // new level on `side` gets the two levels (its frequencies stay).
    void addPair(int side, int rightLevel, int leftLevel);
    // Removes the pair nearest to `level` on `side`; counts as a change even
    // when there was nothing to remove.
    void removePair(int side, int level);
    // Removes every pair; Changed stays as it is.
    void clear() { m_markers.clear(); }

    int sideFrequency(int side) const { return m_sideFrequency[side & 1]; }
    // A new frequency of a side drops every pair.
    void setSideFrequency(int side, int frequency);

    bool changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    // Carried from the stored entry back into it unchanged.
    uint8_t listByte() const { return m_listByte; }

    const std::vector<Marker> &markers() const { return m_markers; }

    // Entry `diagram` (0..4) of a Fowler block. Loading takes the complete
    // pairs in order: a pair of which only one point is present (a damaged
    // or foreign record) is left out, so the pairs after it keep their sides.
    // Every present point sets its side's frequency. Changed is cleared.
    void loadEntry(const QByteArray &block, int diagram);
    // Writes all ten pairs of the entry (absent ones as zeros) and the list
    // byte; the rest of the block stays as it was.
    void storeEntry(QByteArray &block, int diagram) const;

private:
    std::vector<Marker> m_markers;
    std::array<int32_t, 2> m_sideFrequency{};
    uint8_t m_listByte = 0;
    bool m_changed = false;
};

} // namespace lyr
