/*
 * Tests the audiogram marker lists and how they map to the raw exam block. These lists map marker
 * kinds to lists and frequencies to slots, load one ear of the block, and store it back without
 * touching bytes they do not own. After loading, further passes mark or hide markers: the
 * no-response slash and the hiding of unheard masking and no-response markers. The tests also
 * cover the planning of joining lines and the choice of the highest level. Helpers build a block
 * whose entries are all empty and write raw entries at storage slots, so each test starts from
 * known bytes. Loading always uses the level range -10 to 130.
 */
#include "tone/AudiogramMarkers.h"

#include "records/ExamRecord.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

using namespace lyr;
using namespace lyr::audiogramMarkers;

namespace {

// A 7980-byte block with every entry of both ears empty, as a new exam has.
QByteArray emptyBlock()
{
    // The block starts zeroed. Each of the two ears then gets its channel byte and has every list
    // entry and its tinnitus entry written from a default-constructed entry.
    QByteArray b(kAudiogramBlockSize, '\0');
    for (int ear : {0, 1}) {
        // The channel byte holds the ear index here. Loading copies whatever byte is there into
        // each marker's side, as MarkersTakeTheChannelByteAsSide shows with 7.
        b[audiogram::earOffset(ear)] = char(ear);
        for (int list = 0; list < audiogram::kListCount; ++list)
            for (int s = 0; s < audiogram::kSlotCount; ++s)
                audiogram::writeEntry(b, audiogram::entryOffset(ear, list, s), {});
        // The tinnitus entry lies outside the list-by-slot grid, so it is emptied separately.
        audiogram::writeEntry(b, audiogram::tinnitusOffset(ear), {});
    }
    return b;
}

// storageSlot indexes the block's fixed frequency table, not a MarkerList slot. Use slotOf to find
// it from a frequency.
void put(QByteArray &b, int ear, int list, int storageSlot, audiogram::MarkerEntry e)
{
    audiogram::writeEntry(b, audiogram::entryOffset(ear, list, storageSlot), e);
}

int slotOf(int f)
{
    return audiogram::slotOfFrequency(f);
}

// Marker::create takes side, level, frequency, flags, kind in that order. m reorders the arguments
// so the tests read kind, frequency, level.
Marker m(int kind, int frequency, int level, uint8_t flags = 0, int side = 0)
{
    return Marker::create(uint8_t(side), level, frequency, flags, uint8_t(kind));
}

AllMarkerList loaded(const QByteArray &b, int ear = 0,
                     MarkerListKind kind = MarkerListKind::NormAudiogram)
{
    // Levels outside -10..130 keep their value but get an arrow decoration, as
    // OutOfRangeLevelsGetArrowsAndKeepTheirValue checks.
    return audiogramMarkers::load(b, ear, kind, -10, 130);
}

// Joined pairs of a plan as (from slot, to slot).
std::set<std::pair<int, int>> joins(const std::vector<PlacedMarker> &plan)
{
    // A set makes the comparison ignore the order of the plan.
    std::set<std::pair<int, int>> out;
    for (const PlacedMarker &p : plan)
        if (p.joinedFrom)
            out.insert({p.joinedFromSlot, p.slot});
    return out;
}

} // namespace

TEST(AudiogramMarkerLists, FrequenciesFindTheirSlots)
{
    struct Case
    {
        MarkerListKind kind;
        int frequency, slot;
    };
    // Normal audiogram slots run from 125 Hz at 0 to 16000 Hz at 13. 5000 and 3350 Hz are off that
    // grid and give -1. The high-frequency diagram starts at 4000 Hz. The tinnitus list puts any
    // frequency, even 0, in slot 0.
    const Case cases[] = {
        {MarkerListKind::NormAudiogram, 125, 0},    {MarkerListKind::NormAudiogram, 750, 3},
        {MarkerListKind::NormAudiogram, 16000, 13}, {MarkerListKind::NormAudiogram, 5000, -1},
        {MarkerListKind::NormAudiogram, 3350, -1},  {MarkerListKind::HiAudiogram, 4000, 0},
        {MarkerListKind::HiAudiogram, 11200, 6},    {MarkerListKind::HiAudiogram, 3000, -1},
        {MarkerListKind::Tinnitus, 3350, 0},        {MarkerListKind::Tinnitus, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarkerList(c.kind).indexOfFrequency(c.frequency), c.slot) << c.frequency;
}

TEST(AudiogramMarkerLists, KindsGoToTheirListsAndAddingMarksTheResultsChanged)
{
    // Each pair is (kind, list). Kinds 4 and 5 share list 3, kinds 17 and 18 share list 16, and
    // kinds 0, 20 and 48 have no list.
    const std::pair<int, int> kinds[] = {{1, 0},   {2, 1},  {3, 2},   {4, 3},   {5, 3},   {14, 4},
                                         {15, 5},  {8, 6},  {12, 7},  {9, 8},   {13, 9},  {10, 10},
                                         {11, 11}, {6, 12}, {7, 13},  {16, 14}, {19, 15}, {17, 16},
                                         {18, 16}, {0, -1}, {20, -1}, {48, -1}};
    for (auto [kind, list] : kinds)
        EXPECT_EQ(AllMarkerList::listOfKind(kind), list) << "kind " << kind;

    AllMarkerList all;
    EXPECT_FALSE(all.changed());
    EXPECT_FALSE(all.add(m(25, 1000, 40))); // no list for speech kinds
    EXPECT_TRUE(all.add(m(1, 1000, 40)));
    EXPECT_TRUE(all.changed());
    EXPECT_FALSE(all.add(m(1, 5000, 40))); // no slot in the normal audiogram
    // Adding at an occupied frequency replaces the stored marker and still returns true.
    EXPECT_TRUE(all.add(m(1, 1000, 55)));  // replaces the result at 1000 Hz
    EXPECT_EQ(all.list(0).find(1000)->level, 55);
    // Removal matches on kind and frequency only: the level 0 here differs from the stored 55 and
    // the marker still goes.
    EXPECT_TRUE(all.remove(m(1, 1000, 0)));
    EXPECT_EQ(all.list(0).find(1000), nullptr);
}

TEST(AudiogramBlockLoading, EntriesLandInTheListOfTheirTypeAtTheSlotOfTheirFrequency)
{
    QByteArray b = emptyBlock();
    b[0] = 0;
    // Loading sorts entries by their type, not by the list they are stored in, so type 1 found in
    // list 5 ends up in list 0.
    put(b, 0, 5, 0, {1000, 40, 1, 1}); // an air-conduction result found in list 5
    put(b, 0, 0, 1, {250, 20, 1, 0});
    // Two storage slots with the same frequency collide, and the later one wins, so 250 Hz loads
    // with level 30.
    put(b, 0, 0, 2, {250, 30, 1, 0});   // same slot later: replaces
    put(b, 0, 0, 9, {5000, 50, 1, 0});  // no slot in the normal audiogram
    put(b, 0, 0, 3, {750, 60, 25, 0});  // a speech type
    // Type 17 outside the tinnitus entry is dropped.
    put(b, 0, 0, 4, {1000, 60, 17, 0}); // a tinnitus type outside the tinnitus entry
    put(b, 0, 2, 4, {1000, 35, 3, 0});
    audiogram::writeEntry(b, audiogram::tinnitusOffset(0), {3350, 45, 17, 0});

    const AllMarkerList all = loaded(b);
    EXPECT_FALSE(all.changed());
    ASSERT_NE(all.list(0).find(1000), nullptr);
    EXPECT_EQ(*all.list(0).find(1000), m(1, 1000, 40, 1));
    EXPECT_EQ(all.list(0).find(250)->level, 30);
    EXPECT_EQ(all.list(0).find(750), nullptr);
    EXPECT_EQ(all.list(2).find(1000)->level, 35);
    EXPECT_EQ(all.list(AllMarkerList::kTinnitusList).items(0)->frequency, 3350);
    int count = 0;
    for (int list = 0; list <= AllMarkerList::kTinnitusList; ++list)
        for (int s = 0; s < MarkerList::kSlotCount; ++s)
            count += all.list(list).items(s) != nullptr;
    // Four markers survive: 1000 and 250 Hz in list 0, 1000 Hz in list 2, and the tinnitus entry.
    // The 5000 Hz, speech and stray tinnitus entries are dropped.
    EXPECT_EQ(count, 4);

    // The high-frequency diagram keeps 5000 Hz and drops 250 Hz.
    const AllMarkerList hi = loaded(b, 0, MarkerListKind::HiAudiogram);
    // The same bytes loaded for the high-frequency diagram pick a different frequency range from
    // the shared grid.
    EXPECT_EQ(hi.list(0).find(5000)->level, 50);
    EXPECT_EQ(hi.list(0).find(250), nullptr);
}

TEST(AudiogramBlockLoading, TinnitusEntryNeedsType17Or18)
{
    // Only types 17 and 18 in the tinnitus entry load; 19 and 1 leave the tinnitus list empty.
    for (auto [type, kept] : {std::pair{17, true}, {18, true}, {19, false}, {1, false}}) {
        QByteArray b = emptyBlock();
        audiogram::writeEntry(b, audiogram::tinnitusOffset(1), {3350, 45, uint8_t(type), 0});
        EXPECT_EQ(loaded(b, 1).list(AllMarkerList::kTinnitusList).items(0) != nullptr, kept)
            << type;
    }
}

TEST(AudiogramBlockLoading, OutOfRangeLevelsGetArrowsAndKeepTheirValue)
{
    struct Case
    {
        int level;
        uint8_t decorations;
    };
    // 130 and -10 sit on the range edges and get no arrow. The raw value 255 is treated as a level
    // above the range and gets an arrow down.
    const Case cases[] = {{135, mdArrowDown}, {131, mdArrowDown}, {130, 0},
                          {-10, 0},           {-15, mdArrowUp},   {255, mdArrowDown}};
    for (const Case &c : cases) {
        QByteArray b = emptyBlock();
        put(b, 0, 0, slotOf(1000), {1000, c.level, 1, 0});
        // The pointer is into the loaded lists: they must outlive it.
        const AllMarkerList all = loaded(b);
        const Marker *marker = all.list(0).find(1000);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->level, c.level);
        EXPECT_EQ(marker->decorations, c.decorations) << c.level;
        // The arrow is a decoration only; the loaded flags stay 0.
        EXPECT_EQ(marker->flags, 0);
    }
}

TEST(AudiogramBlockLoading, MarkersTakeTheChannelByteAsSide)
{
    QByteArray b = emptyBlock();
    b[audiogram::earOffset(1)] = 7; // damaged
    put(b, 1, 0, slotOf(500), {500, 20, 1, 0});
    EXPECT_EQ(loaded(b, 1).list(0).find(500)->side, 7);
}

TEST(AudiogramBlockStoring, CoveredSlotsAreWrittenAndOtherFrequenciesKeepTheirBytes)
{
    QByteArray b = emptyBlock();
    // Something in every entry, so untouched bytes can be recognised.
    for (int list = 0; list < audiogram::kListCount; ++list)
        for (int s = 0; s < audiogram::kSlotCount; ++s) {
            const int o = audiogram::entryOffset(0, list, s);
            // Every entry gets type 99, level 77 and flags 0x40, and bytes 10 and 11 of each entry
            // get fixed values. Any byte the store leaves alone can then be told apart from one it
            // rewrote.
            put(b, 0, list, s, {audiogram::kStorageFrequencies[size_t(s)], 77, 99, 0x40});
            b[o + 10] = char(0xAB); // reserved bytes
            b[o + 11] = char(0xCD);
        }
    const QByteArray before = b;

    AllMarkerList all;
    all.add(m(1, 1000, 40, mfUncertain));
    all.add(m(17, 3350, 45));
    store(all, b, 0, 0);

    for (int list = 0; list < audiogram::kListCount; ++list)
        for (int s = 0; s < audiogram::kSlotCount; ++s) {
            const int f = audiogram::kStorageFrequencies[size_t(s)];
            const int o = audiogram::entryOffset(0, list, s);
            const audiogram::MarkerEntry e = audiogram::readEntry(b, o);
            SCOPED_TRACE(testing::Message() << "list " << list << " " << f << " Hz");
            // These four frequencies lie outside the normal diagram, so all 12 bytes of their
            // entries stay. Every other slot of every list is rewritten, and an empty one reads
            // back as {0, 255, 0, 0}.
            if (f == 5000 || f == 9000 || f == 11200 || f == 14000)
                EXPECT_EQ(b.mid(o, 12), before.mid(o, 12));
            else if (list == 0 && f == 1000)
                EXPECT_EQ(e, (audiogram::MarkerEntry{1000, 40, 1, mfUncertain}));
            else
                EXPECT_EQ(e, (audiogram::MarkerEntry{0, 255, 0, 0}));
            // Bytes 10 and 11 of an entry are never written by a store, whether the slot was
            // rewritten or not.
            EXPECT_EQ(b.mid(o + 10, 2), QByteArray("\xAB\xCD", 2));
        }
    // The kind 17 marker goes to the ear's tinnitus entry rather than to a list slot.
    EXPECT_EQ(audiogram::readEntry(b, audiogram::tinnitusOffset(0)),
              (audiogram::MarkerEntry{3350, 45, 17, 0}));
    // The other ear and everything after the ear blocks is untouched.
    EXPECT_EQ(b.mid(audiogram::kEarBlockSize), before.mid(audiogram::kEarBlockSize));
}

// Each store writes only its own diagram's frequencies. The normal store's 1000 Hz survives the
// high-frequency store, while 4000 Hz, in both ranges, holds the later value 55.
TEST(AudiogramBlockStoring, NormalAndHighFrequencyDiagramsShareOneBlock)
{
    QByteArray b = emptyBlock();
    AllMarkerList norm(MarkerListKind::NormAudiogram);
    norm.add(m(1, 1000, 40));
    norm.add(m(1, 4000, 50));
    store(norm, b, 0, 0);
    AllMarkerList hi(MarkerListKind::HiAudiogram);
    hi.add(m(1, 4000, 55));
    hi.add(m(1, 9000, 70));
    store(hi, b, 0, 0);

    const AllMarkerList back = loaded(b);
    EXPECT_EQ(back.list(0).find(1000)->level, 40); // kept from the normal diagram
    EXPECT_EQ(back.list(0).find(4000)->level, 55); // shared point: the later writer
    EXPECT_EQ(loaded(b, 0, MarkerListKind::HiAudiogram).list(0).find(9000)->level, 70);
}

TEST(AudiogramBlockStoring, LoadThenStoreGivesTheSameBytes)
{
    QByteArray b = emptyBlock();
    put(b, 1, 0, slotOf(1000), {1000, 40, 1, 1});
    put(b, 1, 0, slotOf(4000), {4000, 60, 1, mfInvalidated});
    put(b, 1, 1, slotOf(4000), {4000, 120, 2, mfNoResponse});
    put(b, 1, 0, slotOf(5000), {5000, 50, 1, 0}); // not in the normal diagram
    // Level 135 loads with an arrow, but the store writes the raw 135 back.
    put(b, 1, 14, slotOf(2000), {2000, 135, 16, 0});
    audiogram::writeEntry(b, audiogram::tinnitusOffset(1), {3350, 45, 18, 0});
    b[audiogram::earOffset(1) + 2] = char(0x5A); // reserved bytes of the ear block
    b[7400] = char(0x11);                        // SISI table

    AllMarkerList all = loaded(b, 1);
    // The masked no-response at 4000 Hz makes the pass set mfInvalidated on the unmasked 4000 Hz
    // result. That is the flag already stored, so the bytes match. Reserved ear bytes, the
    // off-grid 5000 Hz entry and byte 7400 must also come back unchanged.
    applyNoResponseSlash(all);
    QByteArray out = b;
    store(all, out, 1, 1);
    EXPECT_EQ(out, b);
}

// The unmasked list of a pair (list 0 with 1, list 2 with 3) gets mfInvalidated and mdSlash at
// each frequency where its masked list holds a no-response marker.
TEST(NoResponseSlash, MaskedNoResponseInvalidatesTheUnmaskedThreshold)
{
    AllMarkerList all;
    all.add(m(1, 4000, 55));
    all.add(m(2, 4000, 120, mfNoResponse));
    all.add(m(1, 2000, 40));
    all.add(m(2, 2000, 50)); // heard: no slash
    all.add(m(3, 1000, 30));
    all.add(m(4, 1000, 70, mfNoResponse));
    applyNoResponseSlash(all);
    EXPECT_EQ(all.list(0).find(4000)->flags, mfInvalidated);
    EXPECT_EQ(all.list(0).find(4000)->decorations, mdSlash);
    EXPECT_EQ(all.list(0).find(2000)->flags, 0);
    EXPECT_EQ(all.list(2).find(1000)->flags, mfInvalidated);

    // The pass recomputes from scratch: once the masked result is removed, a second run clears
    // both the flag and the slash.
    all.remove(m(2, 4000, 0)); // the masked result is gone: the slash too
    applyNoResponseSlash(all);
    EXPECT_EQ(all.list(0).find(4000)->flags, 0);
    EXPECT_EQ(all.list(0).find(4000)->decorations, 0);
}

TEST(UnheardMasking, MaskingBelowTheOwnThresholdIsHidden)
{
    struct Case
    {
        int unmasked, masked; // own air-conduction thresholds, -1000 = none
        int masking;
        bool hidden;
    };
    // The masking level is compared with the unmasked air threshold when there is one, else with
    // the masked one. It is hidden only when strictly below: 40 against 40 stays shown. With no
    // threshold at all, -20 is shown and -25 hidden.
    const Case cases[] = {
        {40, -1000, 30, true},      {40, -1000, 40, false},    {40, -1000, 50, false},
        {-1000, 60, 50, true},      {45, 60, 50, false}, // the unmasked one counts first
        {-1000, -1000, -20, false}, {-1000, -1000, -25, true},
    };
    for (const Case &c : cases) {
        for (int kind : {14, 15}) {
            AllMarkerList all;
            if (c.unmasked != -1000)
                all.add(m(1, 1000, c.unmasked));
            if (c.masked != -1000)
                all.add(m(2, 1000, c.masked));
            all.add(m(kind, 1000, c.masking));
            const int list = AllMarkerList::listOfKind(kind);
            // Passing false hides unheard masking; passing true, as on the next call, shows every
            // masking marker again.
            hideUnheardMasking(all, 1000, false);
            EXPECT_EQ(all.list(list).find(1000)->isHidden(), c.hidden)
                << "masking " << c.masking << " kind " << kind;
            hideUnheardMasking(all, 1000, true);
            EXPECT_FALSE(all.list(list).find(1000)->isHidden());
        }
    }
}

TEST(UnheardMasking, RaisingTheMaskingLevelShowsItAgain)
{
    AllMarkerList all;
    all.add(m(1, 2000, 40));
    all.add(m(14, 2000, 30));
    applyUnheardMasking(all, false);
    EXPECT_TRUE(all.list(4).find(2000)->isHidden());
    // Raising the level to the threshold of 40 and applying again shows the marker, and its draw
    // kind is back to its own kind 14.
    all.list(4).find(2000)->level = 40;
    applyUnheardMasking(all, false);
    EXPECT_FALSE(all.list(4).find(2000)->isHidden());
    EXPECT_EQ(all.list(4).find(2000)->drawKind, 14);
}

TEST(UnheardMarkers, NoResponseMarkersOfTheMaskedListsAreHiddenAndShown)
{
    // Only no-response markers of the masked lists (1 and 3 here) are hidden. A heard masked
    // result and an unmasked no-response stay visible.
    AllMarkerList all;
    all.add(m(2, 4000, 120, mfNoResponse));
    all.add(m(5, 2000, 70, mfNoResponse));
    all.add(m(2, 1000, 50));                // heard
    all.add(m(1, 8000, 120, mfNoResponse)); // unmasked: never hidden
    applyUnheardMarkers(all, false);
    EXPECT_TRUE(all.list(1).find(4000)->isHidden());
    EXPECT_TRUE(all.list(3).find(2000)->isHidden());
    EXPECT_FALSE(all.list(1).find(1000)->isHidden());
    EXPECT_FALSE(all.list(0).find(8000)->isHidden());
    applyUnheardMarkers(all, true);
    EXPECT_FALSE(all.list(1).find(4000)->isHidden());
    EXPECT_EQ(all.list(3).find(2000)->drawKind, 5);
}

TEST(JoiningLines, OneEmptyPointIsBridgedTwoAreNot)
{
    struct Case
    {
        const char *name;
        std::vector<int> frequencies;
        std::vector<int> noResponse;
        std::vector<int> hidden;
        std::set<std::pair<int, int>> joined; // slots
    };
    // Neighbouring slots are joined, and one empty slot between them is bridged (slots 2 to 4),
    // but two are not. A no-response marker breaks the line on both sides. A hidden marker counts
    // as absent, so 250 joins 750 Hz across it, unless it is also a no-response marker.
    // LineStyle::None plans no joins at all.
    const Case cases[] = {
        {"750 Hz missing is bridged", {250, 500, 1000}, {}, {}, {{1, 2}, {2, 4}}},
        {"500 and 750 Hz missing", {250, 1000}, {}, {}, {}},
        {"neighbours", {125, 250, 500}, {}, {}, {{0, 1}, {1, 2}}},
        {"no response breaks the line", {250, 500, 750, 1000}, {500}, {}, {{3, 4}}},
        {"a hidden marker is absent", {250, 500, 750}, {}, {500}, {{1, 3}}},
        {"a hidden no-response marker still breaks", {250, 500, 750}, {500}, {500}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkerList list(MarkerListKind::NormAudiogram);
        for (int f : c.frequencies) {
            Marker marker = m(1, f, 40);
            for (int n : c.noResponse)
                if (n == f)
                    marker.flags = marker.decorations = mfNoResponse;
            for (int h : c.hidden)
                if (h == f)
                    marker.setDrawKind(0);
            list.put(marker);
        }
        EXPECT_EQ(joins(planList(list, LineStyle::Solid)), c.joined);
        EXPECT_TRUE(joins(planList(list, LineStyle::None)).empty());
    }
}

TEST(JoiningLines, MaskedMarkerCarriesTheLineAndNoResponseKeepsItAway)
{
    AllMarkerList all;
    for (int f : {2000, 3000, 4000, 6000})
        all.add(m(1, f, 40));
    all.add(m(2, 3000, 60));                // masked threshold carries the line
    all.add(m(2, 4000, 120, mfNoResponse)); // masked no response
    applyUnheardMarkers(all, false);        // hidden, as the display diagram starts
    // A masked marker at a frequency carries the line in place of the unmasked one. So 2000 Hz
    // (slot 6) joins the masked 3000 Hz (slot 7), while the masked no-response at 4000 Hz stops
    // joins through slot 8 even though it is hidden.
    const auto plan = planPair(all.list(0), all.list(1), LineStyle::Solid);
    // 2000 -> 3000 (masked); nothing into or out of 4000; 6000 starts anew.
    EXPECT_EQ(joins(plan), (std::set<std::pair<int, int>>{{6, 7}}));
    int drawn3000 = 0;
    for (const PlacedMarker &p : plan) {
        if (p.slot == 7) {
            // At slot 7 the joined placement is the masked marker; the unjoined one is the
            // unmasked kind 1.
            EXPECT_EQ(p.marker->kind, p.joinedFrom ? 2 : 1);
            ++drawn3000;
        }
        if (p.slot == 8 || p.slot == 9) {
            EXPECT_EQ(p.joinedFrom, nullptr);
        }
    }
    EXPECT_EQ(drawn3000, 2); // the unmasked threshold is drawn too
    // Six placements: the four unmasked markers and the two masked ones.
    ASSERT_EQ(plan.size(), 6u);
}

TEST(LeftEdge, HighestLevelFirstOfEqual)
{
    MarkerList list(MarkerListKind::NormAudiogram);
    list.put(m(7, 500, 60));
    list.put(m(7, 1000, 70));
    list.put(m(7, 2000, 70));
    // Of equal highest levels the lowest frequency wins, so 1000 Hz rather than 2000 Hz. An empty
    // list gives nullptr.
    EXPECT_EQ(highestLevel(list)->frequency, 1000);
    EXPECT_EQ(highestLevel(MarkerList(MarkerListKind::NormAudiogram)), nullptr);
}
