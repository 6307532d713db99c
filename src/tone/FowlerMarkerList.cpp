/*
 * Keeps the balanced pairs of one Fowler diagram as a flat marker vector, with the right marker at
 * an even index and the left at the next odd one, and moves them to and from one diagram entry of
 * a Fowler block. addPair and removePair both choose their pair through nearestPair, which
 * compares the markers of one side only. setSideFrequency and loadEntry empty the list. The
 * changed flag is set by adding or removing a pair and cleared only by loadEntry or setChanged.
 */
#include "FowlerMarkerList.h"

#include "records/ExamRecord.h"

#include <cstdlib>

namespace lyr {

namespace {
// Kind given to Marker::create for every marker made here, so loaded and added pairs carry the
// same kind.
constexpr uint8_t kAirConduction = 1;
} // namespace

const Marker *FowlerMarkerList::pairAt(int side, int i) const
{
    if (i < 0 || i >= pairCount())
        return nullptr;
    // side & 1 maps any side value to 0 or 1: pair 3 on side 1 reads marker 7.
    return &m_markers[size_t(2 * i + (side & 1))];
}

int FowlerMarkerList::nearestPair(int side, int level) const
{
    int best = -1;
    // Unused until best is set, because the first pair always wins through best < 0.
    int64_t bestDistance = 0;
    for (int i = 0; i < pairCount(); ++i) {
        // The levels are widened to 64 bits before subtracting, so two extreme int levels cannot
        // overflow. Only a strictly smaller distance replaces best: with levels 40 and 60 and a
        // query of 50, pair 0 stays.
        const int64_t distance = std::llabs(int64_t(pairAt(side, i)->level) - level);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void FowlerMarkerList::addPair(int side, int rightLevel, int leftLevel)
{
    // Below ten pairs the target equals pairCount, which the next test sends to the append branch.
    // At ten, the new level of `side` picks the pair to overwrite.
    const int target = pairCount() < kMaxPairs
                           ? pairCount()
                           : nearestPair(side, side == 0 ? rightLevel : leftLevel);
    if (target < pairCount()) {
        m_markers[size_t(2 * target)].level = rightLevel;
        m_markers[size_t(2 * target + 1)].level = leftLevel;
    } else {
        // New markers take the side frequencies as they are now.
        m_markers.push_back(Marker::create(0, rightLevel, m_sideFrequency[0], 0, kAirConduction));
        m_markers.push_back(Marker::create(1, leftLevel, m_sideFrequency[1], 0, kAirConduction));
    }
    m_changed = true;
}

void FowlerMarkerList::removePair(int side, int level)
{
    const int i = nearestPair(side, level);
    // Both markers of the pair go at once, so every later pair keeps its right marker at an even
    // index.
    if (i >= 0)
        m_markers.erase(m_markers.begin() + 2 * i, m_markers.begin() + 2 * i + 2);
    m_changed = true;
}

void FowlerMarkerList::setSideFrequency(int side, int frequency)
{
    if (m_sideFrequency[side & 1] == frequency)
        return;
    m_sideFrequency[side & 1] = frequency;
    // Pairs made at the old frequency are dropped; the changed flag is not touched here.
    clear();
}

void FowlerMarkerList::loadEntry(const QByteArray &block, int diagram)
{
    m_markers.clear();
    // A side with no present point in the entry keeps frequency 0.
    m_sideFrequency = {0, 0};
    m_listByte = readByte(block, fowler::diagramOffset(diagram));
    m_changed = false;
    for (int pair = 0; pair < fowler::kPairCount; ++pair) {
        const std::array<fowler::Point, 2> points = {fowler::readPoint(block, diagram, pair, 0),
                                                     fowler::readPoint(block, diagram, pair, 1)};
        for (int side = 0; side < 2; ++side) {
            // A later present point overwrites an earlier one, so each side ends with the
            // frequency of its last present point.
            if (points[size_t(side)].present != 0)
                m_sideFrequency[size_t(side)] = points[size_t(side)].frequency;
        }
        if (points[0].present == 0 || points[1].present == 0)
            continue;
        for (uint8_t side = 0; side < 2; ++side) {
            const fowler::Point &p = points[side];
            m_markers.push_back(Marker::create(side, p.level, p.frequency, 0, kAirConduction));
        }
    }
}

void FowlerMarkerList::storeEntry(QByteArray &block, int diagram) const
{
    writeByte(block, fowler::diagramOffset(diagram), m_listByte);
    for (int pair = 0; pair < fowler::kPairCount; ++pair) {
        for (int side = 0; side < 2; ++side) {
            fowler::Point point;
            // pairAt is null for pairs past the list, so those slots are written as a default
            // Point.
            if (const Marker *m = pairAt(side, pair))
                point = {m->frequency, m->level, 1};
            fowler::writePoint(block, diagram, pair, side, point);
        }
    }
}

} // namespace lyr
