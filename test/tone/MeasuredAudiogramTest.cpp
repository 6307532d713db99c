// An automatically measured audiogram as the exam block the audiogram window
// stores: marker kinds by conduction and masking, masking levels with the
// masked ear, flags of no-responses and uncertain thresholds, and the
// frequencies of both diagrams.

#include "tone/MeasuredAudiogram.h"

#include "records/ExamRecord.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

audiogram::MarkerEntry entry(const QByteArray &block, int ear, int list, int frequency)
{
    return audiogram::readEntry(
        block, audiogram::entryOffset(ear, list, audiogram::slotOfFrequency(frequency)));
}

MeasuredPoint point(ThresholdOutcome unmasked, std::optional<ThresholdOutcome> masked = {},
                    int maskingLevel = 0)
{
    MeasuredPoint p;
    p.unmasked = unmasked;
    p.masked = masked;
    p.maskingLevel = maskingLevel;
    return p;
}

TEST(MeasuredAudiogram, BlockHoldsTheMarkersTheAudiogramWindowStores)
{
    MeasuredAudiogram a;
    a.boneTransducer = tdBCMastoid;
    // Right: a shadow at 40 dB, masked 60 dB with the noise at 30 dB.
    a.of(0, Conduction::Air)[1000] =
        point({40, false, false, 7}, ThresholdOutcome{60, false, false, 12}, 30);
    // Left: a dead ear at 4000 Hz whose shadow a masked no-response exposes.
    a.of(1, Conduction::Air)[4000] =
        point({50, false, false, 7}, ThresholdOutcome{110, true, false, 20}, 80);
    // Right bone at 500 Hz, masked.
    a.of(0, Conduction::Bone)[500] =
        point({10, false, false, 6}, ThresholdOutcome{15, false, false, 9}, 40);
    // Frequencies of the high-frequency audiogram and an uncertain threshold.
    a.of(0, Conduction::Air)[9000] = point({30, false, true, 30});
    a.of(1, Conduction::Air)[11200] = point({110, true, false, 5});

    const QByteArray block = a.toBlock();
    ASSERT_EQ(block.size(), kAudiogramBlockSize);
    EXPECT_EQ(audiogram::earChannelByte(block, 0), 0);
    EXPECT_EQ(audiogram::earChannelByte(block, 1), 1);

    struct Expected
    {
        int ear, list, frequency;
        audiogram::MarkerEntry entry;
    };
    const Expected expected[] = {
        {0, 0, 1000, {1000, 40, 1, 0}},
        {0, 1, 1000, {1000, 60, 2, 0}},
        {1, 4, 1000, {1000, 30, 14, 0}},
        {1, 0, 4000, {4000, 50, 1, 16}}, // made invalid by the masked no-response
        {1, 1, 4000, {4000, 110, 2, 8}},
        {0, 4, 4000, {4000, 80, 14, 0}},
        {0, 2, 500, {500, 10, 3, 0}},
        {0, 3, 500, {500, 15, 4, 0}},
        {1, 5, 500, {500, 40, 15, 0}},
        {0, 0, 9000, {9000, 30, 1, 1}},
        {1, 0, 11200, {11200, 110, 1, 8}},
        // nothing else
        {0, 1, 4000, {0, kNoLevel, 0, 0}},
        {1, 0, 1000, {0, kNoLevel, 0, 0}},
        {1, 4, 500, {0, kNoLevel, 0, 0}},
    };
    for (const Expected &e : expected)
        EXPECT_EQ(entry(block, e.ear, e.list, e.frequency), e.entry)
            << "ear " << e.ear << " list " << e.list << ' ' << e.frequency << " Hz";
    int markers = 0;
    for (int ear = 0; ear < 2; ++ear)
        for (int list = 0; list < audiogram::kListCount; ++list)
            for (int slot = 0; slot < audiogram::kSlotCount; ++slot)
                markers +=
                    audiogram::readEntry(block, audiogram::entryOffset(ear, list, slot)).type != 0;
    EXPECT_EQ(markers, 11);
}

TEST(MeasuredAudiogram, MaskedBoneConductionOnTheForeheadHasItsOwnKind)
{
    MeasuredAudiogram a;
    a.boneTransducer = tdBCForehead;
    a.of(1, Conduction::Bone)[2000] =
        point({20, false, false, 6}, ThresholdOutcome{35, false, false, 9}, 55);
    const QByteArray block = a.toBlock();
    EXPECT_EQ(entry(block, 1, 3, 2000), (audiogram::MarkerEntry{2000, 35, 5, 0}));
    EXPECT_EQ(entry(block, 0, 5, 2000), (audiogram::MarkerEntry{2000, 55, 15, 0}));
}

} // namespace
} // namespace lyr
