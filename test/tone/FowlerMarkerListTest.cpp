// The Fowler pair list: which pair an added or deleted pair lands on, the
// frequencies of a diagram, and the 244-byte diagram entry.

#include "tone/FowlerMarkerList.h"

#include "records/ExamRecord.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

std::vector<std::pair<int, int>> pairs(const FowlerMarkerList &list)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < list.pairCount(); ++i)
        out.emplace_back(list.pairAt(0, i)->level, list.pairAt(1, i)->level);
    return out;
}

TEST(FowlerMarkerList, PairsCarryTheirSidesFrequenciesAndKind)
{
    FowlerMarkerList list;
    list.setSideFrequency(0, 1000);
    list.setSideFrequency(1, 2000);
    list.addPair(1, 20, 35);
    ASSERT_EQ(list.pairCount(), 1);
    EXPECT_EQ(*list.pairAt(0, 0), Marker::create(0, 20, 1000, 0, 1));
    EXPECT_EQ(*list.pairAt(1, 0), Marker::create(1, 35, 2000, 0, 1));
    EXPECT_EQ(list.pairAt(0, 1), nullptr);
    EXPECT_EQ(list.pairAt(0, -1), nullptr);
    EXPECT_TRUE(list.changed());
    // A new frequency of a side drops the pairs; the same one keeps them.
    list.setSideFrequency(0, 1000);
    EXPECT_EQ(list.pairCount(), 1);
    list.setSideFrequency(0, 1500);
    EXPECT_EQ(list.pairCount(), 0);
}

// The eleventh pair replaces the stored pair nearest on the comparison side
// (the first of equally near ones); its frequencies stay.
TEST(FowlerMarkerList, AnEleventhPairReplacesTheNearestOnTheComparisonSide)
{
    struct Case
    {
        int side, right, left;
        int replaced; // index of the pair that gets the new levels
    };
    const Case cases[] = {
        {0, 42, 99, 1}, // right side: 40 (pair 1) is nearest to 42
        {1, 99, 48, 0}, // left side: 45 (pair 0) is nearer than 55
        {1, 99, 50, 0}, // 45 and 55 equally near: the first
        {0, 200, 7, 9}, // beyond the last
    };
    for (const Case &c : cases) {
        FowlerMarkerList list;
        list.setSideFrequency(0, 1000);
        list.setSideFrequency(1, 1000);
        for (int i = 0; i < 10; ++i)
            list.addPair(0, 30 + 10 * i, 45 + 10 * i);
        list.addPair(c.side, c.right, c.left);
        ASSERT_EQ(list.pairCount(), 10);
        for (int i = 0; i < 10; ++i) {
            const std::pair<int, int> expected =
                i == c.replaced ? std::pair{c.right, c.left} : std::pair{30 + 10 * i, 45 + 10 * i};
            EXPECT_EQ(pairs(list)[size_t(i)], expected) << c.side << " " << i;
        }
    }
}

TEST(FowlerMarkerList, DeleteRemovesTheNearestPairAndAlwaysCountsAsAChange)
{
    FowlerMarkerList empty;
    EXPECT_EQ(empty.nearestPair(0, 10), -1);
    empty.removePair(0, 10);
    EXPECT_TRUE(empty.changed());

    FowlerMarkerList list;
    list.addPair(0, 20, 35);
    list.addPair(0, 30, 45);
    list.addPair(0, 40, 55);
    list.setChanged(false);
    list.removePair(1, 46); // left side: 45 is nearest
    EXPECT_EQ(pairs(list), (std::vector<std::pair<int, int>>{{20, 35}, {40, 55}}));
    EXPECT_TRUE(list.changed());
    list.clear(); // clearing alone leaves the flag as it is
    list.setChanged(false);
    list.clear();
    EXPECT_FALSE(list.changed());
}

TEST(FowlerMarkerList, EntryRoundTripKeepsPairsFrequenciesAndTheListByte)
{
    QByteArray block(kFowlerBlockSize, '\0');
    const int d = 3;
    block[fowler::diagramOffset(d)] = char(7); // a list byte of another writer
    fowler::writePoint(block, d, 0, 0, {1000, 20, 1});
    fowler::writePoint(block, d, 0, 1, {1000, 35, 1});
    fowler::writePoint(block, d, 1, 0, {1000, 30, 1});
    fowler::writePoint(block, d, 1, 1, {1000, 45, 1});

    FowlerMarkerList list;
    list.addPair(0, 1, 1);
    list.loadEntry(block, d);
    EXPECT_FALSE(list.changed());
    EXPECT_EQ(list.listByte(), 7);
    EXPECT_EQ(list.sideFrequency(0), 1000);
    EXPECT_EQ(list.sideFrequency(1), 1000);
    EXPECT_EQ(pairs(list), (std::vector<std::pair<int, int>>{{20, 35}, {30, 45}}));

    QByteArray stored(kFowlerBlockSize, '\0');
    list.storeEntry(stored, 0);
    EXPECT_EQ(stored.mid(fowler::diagramOffset(0), fowler::kDiagramSize),
              block.mid(fowler::diagramOffset(d), fowler::kDiagramSize));
}

// A pair of which only one point is present (a damaged or foreign record)
// is left out; the pairs after it keep their sides.
TEST(FowlerMarkerList, AHalfPairIsLeftOut)
{
    QByteArray block(kFowlerBlockSize, '\0');
    fowler::writePoint(block, 0, 0, 0, {500, 20, 1});
    fowler::writePoint(block, 0, 0, 1, {500, 35, 1});
    fowler::writePoint(block, 0, 1, 1, {750, 40, 1}); // the right point is missing
    fowler::writePoint(block, 0, 2, 0, {500, 30, 1});
    fowler::writePoint(block, 0, 2, 1, {750, 45, 1});
    FowlerMarkerList list;
    list.loadEntry(block, 0);
    EXPECT_EQ(pairs(list), (std::vector<std::pair<int, int>>{{20, 35}, {30, 45}}));
    EXPECT_EQ(list.pairAt(0, 1)->side, 0);
    EXPECT_EQ(list.pairAt(1, 1)->side, 1);
    EXPECT_EQ(list.sideFrequency(1), 750);
}

} // namespace
} // namespace lyr
