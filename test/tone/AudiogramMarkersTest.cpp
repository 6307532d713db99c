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
    QByteArray b(kAudiogramBlockSize, '\0');
    for (int ear : {0, 1}) {
        b[audiogram::earOffset(ear)] = char(ear);
        for (int list = 0; list < audiogram::kListCount; ++list)
            for (int s = 0; s < audiogram::kSlotCount; ++s)
                audiogram::writeEntry(b, audiogram::entryOffset(ear, list, s), {});
        audiogram::writeEntry(b, audiogram::tinnitusOffset(ear), {});
    }
    return b;
}

void put(QByteArray &b, int ear, int list, int storageSlot, audiogram::MarkerEntry e)
{
    audiogram::writeEntry(b, audiogram::entryOffset(ear, list, storageSlot), e);
}

int slotOf(int f)
{
    return audiogram::slotOfFrequency(f);
}

Marker m(int kind, int frequency, int level, uint8_t flags = 0, int side = 0)
{
    return Marker::Create(uint8_t(side), level, frequency, flags, uint8_t(kind));
}

AllMarkerList load(const QByteArray &b, int ear = 0,
                   MarkerListKind kind = MarkerListKind::NormAudiogram)
{
    return Load(b, ear, kind, -10, 130);
}

// Joined pairs of a plan as (from slot, to slot).
std::set<std::pair<int, int>> joins(const std::vector<PlacedMarker> &plan)
{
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
    const Case cases[] = {
        {MarkerListKind::NormAudiogram, 125, 0},    {MarkerListKind::NormAudiogram, 750, 3},
        {MarkerListKind::NormAudiogram, 16000, 13}, {MarkerListKind::NormAudiogram, 5000, -1},
        {MarkerListKind::NormAudiogram, 3350, -1},  {MarkerListKind::HiAudiogram, 4000, 0},
        {MarkerListKind::HiAudiogram, 11200, 6},    {MarkerListKind::HiAudiogram, 3000, -1},
        {MarkerListKind::Tinnitus, 3350, 0},        {MarkerListKind::Tinnitus, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarkerList(c.kind).IndexOfFrequency(c.frequency), c.slot) << c.frequency;
}

TEST(AudiogramMarkerLists, KindsGoToTheirListsAndAddingMarksTheResultsChanged)
{
    const std::pair<int, int> kinds[] = {{1, 0},   {2, 1},  {3, 2},   {4, 3},   {5, 3},   {14, 4},
                                         {15, 5},  {8, 6},  {12, 7},  {9, 8},   {13, 9},  {10, 10},
                                         {11, 11}, {6, 12}, {7, 13},  {16, 14}, {19, 15}, {17, 16},
                                         {18, 16}, {0, -1}, {20, -1}, {48, -1}};
    for (auto [kind, list] : kinds)
        EXPECT_EQ(AllMarkerList::ListOfKind(kind), list) << "kind " << kind;

    AllMarkerList all;
    EXPECT_FALSE(all.Changed());
    EXPECT_FALSE(all.Add(m(25, 1000, 40))); // no list for speech kinds
    EXPECT_TRUE(all.Add(m(1, 1000, 40)));
    EXPECT_TRUE(all.Changed());
    EXPECT_FALSE(all.Add(m(1, 5000, 40))); // no slot in the normal audiogram
    EXPECT_TRUE(all.Add(m(1, 1000, 55)));  // replaces the result at 1000 Hz
    EXPECT_EQ(all.List(0).Find(1000)->Level, 55);
    EXPECT_TRUE(all.Remove(m(1, 1000, 0)));
    EXPECT_EQ(all.List(0).Find(1000), nullptr);
}

TEST(AudiogramBlockLoading, EntriesLandInTheListOfTheirTypeAtTheSlotOfTheirFrequency)
{
    QByteArray b = emptyBlock();
    b[0] = 0;
    put(b, 0, 5, 0, {1000, 40, 1, 1}); // an air-conduction result found in list 5
    put(b, 0, 0, 1, {250, 20, 1, 0});
    put(b, 0, 0, 2, {250, 30, 1, 0});   // same slot later: replaces
    put(b, 0, 0, 9, {5000, 50, 1, 0});  // no slot in the normal audiogram
    put(b, 0, 0, 3, {750, 60, 25, 0});  // a speech type
    put(b, 0, 0, 4, {1000, 60, 17, 0}); // a tinnitus type outside the tinnitus entry
    put(b, 0, 2, 4, {1000, 35, 3, 0});
    audiogram::writeEntry(b, audiogram::tinnitusOffset(0), {3350, 45, 17, 0});

    const AllMarkerList all = load(b);
    EXPECT_FALSE(all.Changed());
    ASSERT_NE(all.List(0).Find(1000), nullptr);
    EXPECT_EQ(*all.List(0).Find(1000), m(1, 1000, 40, 1));
    EXPECT_EQ(all.List(0).Find(250)->Level, 30);
    EXPECT_EQ(all.List(0).Find(750), nullptr);
    EXPECT_EQ(all.List(2).Find(1000)->Level, 35);
    EXPECT_EQ(all.List(AllMarkerList::kTinnitusList).Items(0)->Frequency, 3350);
    int count = 0;
    for (int list = 0; list <= AllMarkerList::kTinnitusList; ++list)
        for (int s = 0; s < MarkerList::kSlotCount; ++s)
            count += all.List(list).Items(s) != nullptr;
    EXPECT_EQ(count, 4);

    // The high-frequency diagram keeps 5000 Hz and drops 250 Hz.
    const AllMarkerList hi = load(b, 0, MarkerListKind::HiAudiogram);
    EXPECT_EQ(hi.List(0).Find(5000)->Level, 50);
    EXPECT_EQ(hi.List(0).Find(250), nullptr);
}

TEST(AudiogramBlockLoading, TinnitusEntryNeedsType17Or18)
{
    for (auto [type, loaded] : {std::pair{17, true}, {18, true}, {19, false}, {1, false}}) {
        QByteArray b = emptyBlock();
        audiogram::writeEntry(b, audiogram::tinnitusOffset(1), {3350, 45, uint8_t(type), 0});
        EXPECT_EQ(load(b, 1).List(AllMarkerList::kTinnitusList).Items(0) != nullptr, loaded)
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
    const Case cases[] = {{135, mdArrowDown}, {131, mdArrowDown}, {130, 0},
                          {-10, 0},           {-15, mdArrowUp},   {255, mdArrowDown}};
    for (const Case &c : cases) {
        QByteArray b = emptyBlock();
        put(b, 0, 0, slotOf(1000), {1000, c.level, 1, 0});
        const Marker *marker = load(b).List(0).Find(1000);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->Level, c.level);
        EXPECT_EQ(marker->Decorations, c.decorations) << c.level;
        EXPECT_EQ(marker->Flags, 0);
    }
}

TEST(AudiogramBlockLoading, MarkersTakeTheChannelByteAsSide)
{
    QByteArray b = emptyBlock();
    b[audiogram::earOffset(1)] = 7; // damaged
    put(b, 1, 0, slotOf(500), {500, 20, 1, 0});
    EXPECT_EQ(load(b, 1).List(0).Find(500)->Side, 7);
}

TEST(AudiogramBlockStoring, CoveredSlotsAreWrittenAndOtherFrequenciesKeepTheirBytes)
{
    QByteArray b = emptyBlock();
    // Something in every entry, so untouched bytes can be recognised.
    for (int list = 0; list < audiogram::kListCount; ++list)
        for (int s = 0; s < audiogram::kSlotCount; ++s) {
            const int o = audiogram::entryOffset(0, list, s);
            put(b, 0, list, s, {audiogram::kStorageFrequencies[size_t(s)], 77, 99, 0x40});
            b[o + 10] = char(0xAB); // reserved bytes
            b[o + 11] = char(0xCD);
        }
    const QByteArray before = b;

    AllMarkerList all;
    all.Add(m(1, 1000, 40, mfUncertain));
    all.Add(m(17, 3350, 45));
    Store(all, b, 0, 0);

    for (int list = 0; list < audiogram::kListCount; ++list)
        for (int s = 0; s < audiogram::kSlotCount; ++s) {
            const int f = audiogram::kStorageFrequencies[size_t(s)];
            const int o = audiogram::entryOffset(0, list, s);
            const audiogram::MarkerEntry e = audiogram::readEntry(b, o);
            SCOPED_TRACE(testing::Message() << "list " << list << " " << f << " Hz");
            if (f == 5000 || f == 9000 || f == 11200 || f == 14000)
                EXPECT_EQ(b.mid(o, 12), before.mid(o, 12));
            else if (list == 0 && f == 1000)
                EXPECT_EQ(e, (audiogram::MarkerEntry{1000, 40, 1, mfUncertain}));
            else
                EXPECT_EQ(e, (audiogram::MarkerEntry{0, 255, 0, 0}));
            EXPECT_EQ(b.mid(o + 10, 2), QByteArray("\xAB\xCD", 2));
        }
    EXPECT_EQ(audiogram::readEntry(b, audiogram::tinnitusOffset(0)),
              (audiogram::MarkerEntry{3350, 45, 17, 0}));
    // The other ear and everything after the ear blocks is untouched.
    EXPECT_EQ(b.mid(audiogram::kEarBlockSize), before.mid(audiogram::kEarBlockSize));
}

TEST(AudiogramBlockStoring, NormalAndHighFrequencyDiagramsShareOneBlock)
{
    QByteArray b = emptyBlock();
    AllMarkerList norm(MarkerListKind::NormAudiogram);
    norm.Add(m(1, 1000, 40));
    norm.Add(m(1, 4000, 50));
    Store(norm, b, 0, 0);
    AllMarkerList hi(MarkerListKind::HiAudiogram);
    hi.Add(m(1, 4000, 55));
    hi.Add(m(1, 9000, 70));
    Store(hi, b, 0, 0);

    const AllMarkerList back = load(b);
    EXPECT_EQ(back.List(0).Find(1000)->Level, 40); // kept from the normal diagram
    EXPECT_EQ(back.List(0).Find(4000)->Level, 55); // shared point: the later writer
    EXPECT_EQ(load(b, 0, MarkerListKind::HiAudiogram).List(0).Find(9000)->Level, 70);
}

TEST(AudiogramBlockStoring, LoadThenStoreGivesTheSameBytes)
{
    QByteArray b = emptyBlock();
    put(b, 1, 0, slotOf(1000), {1000, 40, 1, 1});
    put(b, 1, 0, slotOf(4000), {4000, 60, 1, mfInvalidated});
    put(b, 1, 1, slotOf(4000), {4000, 120, 2, mfNoResponse});
    put(b, 1, 0, slotOf(5000), {5000, 50, 1, 0}); // not in the normal diagram
    put(b, 1, 14, slotOf(2000), {2000, 135, 16, 0});
    audiogram::writeEntry(b, audiogram::tinnitusOffset(1), {3350, 45, 18, 0});
    b[audiogram::earOffset(1) + 2] = char(0x5A); // reserved bytes of the ear block
    b[7400] = char(0x11);                        // SISI table

    AllMarkerList all = load(b, 1);
    ApplyNoResponseSlash(all);
    QByteArray out = b;
    Store(all, out, 1, 1);
    EXPECT_EQ(out, b);
}

TEST(NoResponseSlash, MaskedNoResponseInvalidatesTheUnmaskedThreshold)
{
    AllMarkerList all;
    all.Add(m(1, 4000, 55));
    all.Add(m(2, 4000, 120, mfNoResponse));
    all.Add(m(1, 2000, 40));
    all.Add(m(2, 2000, 50)); // heard: no slash
    all.Add(m(3, 1000, 30));
    all.Add(m(4, 1000, 70, mfNoResponse));
    ApplyNoResponseSlash(all);
    EXPECT_EQ(all.List(0).Find(4000)->Flags, mfInvalidated);
    EXPECT_EQ(all.List(0).Find(4000)->Decorations, mdSlash);
    EXPECT_EQ(all.List(0).Find(2000)->Flags, 0);
    EXPECT_EQ(all.List(2).Find(1000)->Flags, mfInvalidated);

    all.Remove(m(2, 4000, 0)); // the masked result is gone: the slash too
    ApplyNoResponseSlash(all);
    EXPECT_EQ(all.List(0).Find(4000)->Flags, 0);
    EXPECT_EQ(all.List(0).Find(4000)->Decorations, 0);
}

TEST(UnheardMasking, MaskingBelowTheOwnThresholdIsHidden)
{
    struct Case
    {
        int unmasked, masked; // own air-conduction thresholds, -1000 = none
        int masking;
        bool hidden;
    };
    const Case cases[] = {
        {40, -1000, 30, true},      {40, -1000, 40, false},    {40, -1000, 50, false},
        {-1000, 60, 50, true},      {45, 60, 50, false}, // the unmasked one counts first
        {-1000, -1000, -20, false}, {-1000, -1000, -25, true},
    };
    for (const Case &c : cases) {
        for (int kind : {14, 15}) {
            AllMarkerList all;
            if (c.unmasked != -1000)
                all.Add(m(1, 1000, c.unmasked));
            if (c.masked != -1000)
                all.Add(m(2, 1000, c.masked));
            all.Add(m(kind, 1000, c.masking));
            const int list = AllMarkerList::ListOfKind(kind);
            HideUnheardMasking(all, 1000, false);
            EXPECT_EQ(all.List(list).Find(1000)->isHidden(), c.hidden)
                << "masking " << c.masking << " kind " << kind;
            HideUnheardMasking(all, 1000, true);
            EXPECT_FALSE(all.List(list).Find(1000)->isHidden());
        }
    }
}

TEST(UnheardMasking, RaisingTheMaskingLevelShowsItAgain)
{
    AllMarkerList all;
    all.Add(m(1, 2000, 40));
    all.Add(m(14, 2000, 30));
    ApplyUnheardMasking(all, false);
    EXPECT_TRUE(all.List(4).Find(2000)->isHidden());
    all.List(4).Find(2000)->Level = 40;
    ApplyUnheardMasking(all, false);
    EXPECT_FALSE(all.List(4).Find(2000)->isHidden());
    EXPECT_EQ(all.List(4).Find(2000)->DrawKind, 14);
}

TEST(UnheardMarkers, NoResponseMarkersOfTheMaskedListsAreHiddenAndShown)
{
    AllMarkerList all;
    all.Add(m(2, 4000, 120, mfNoResponse));
    all.Add(m(5, 2000, 70, mfNoResponse));
    all.Add(m(2, 1000, 50));                // heard
    all.Add(m(1, 8000, 120, mfNoResponse)); // unmasked: never hidden
    ApplyUnheardMarkers(all, false);
    EXPECT_TRUE(all.List(1).Find(4000)->isHidden());
    EXPECT_TRUE(all.List(3).Find(2000)->isHidden());
    EXPECT_FALSE(all.List(1).Find(1000)->isHidden());
    EXPECT_FALSE(all.List(0).Find(8000)->isHidden());
    ApplyUnheardMarkers(all, true);
    EXPECT_FALSE(all.List(1).Find(4000)->isHidden());
    EXPECT_EQ(all.List(3).Find(2000)->DrawKind, 5);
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
                    marker.Flags = marker.Decorations = mfNoResponse;
            for (int h : c.hidden)
                if (h == f)
                    marker.SetDrawKind(0);
            list.Put(marker);
        }
        EXPECT_EQ(joins(PlanList(list, LineStyle::Solid)), c.joined);
        EXPECT_TRUE(joins(PlanList(list, LineStyle::None)).empty());
    }
}

TEST(JoiningLines, MaskedMarkerCarriesTheLineAndNoResponseKeepsItAway)
{
    AllMarkerList all;
    for (int f : {2000, 3000, 4000, 6000})
        all.Add(m(1, f, 40));
    all.Add(m(2, 3000, 60));                // masked threshold carries the line
    all.Add(m(2, 4000, 120, mfNoResponse)); // masked no response
    ApplyUnheardMarkers(all, false);        // hidden, as the display diagram starts
    const auto plan = PlanPair(all.List(0), all.List(1), LineStyle::Solid);
    // 2000 -> 3000 (masked); nothing into or out of 4000; 6000 starts anew.
    EXPECT_EQ(joins(plan), (std::set<std::pair<int, int>>{{6, 7}}));
    int drawn3000 = 0;
    for (const PlacedMarker &p : plan) {
        if (p.slot == 7) {
            EXPECT_EQ(p.marker->Kind, p.joinedFrom ? 2 : 1);
            ++drawn3000;
        }
        if (p.slot == 8 || p.slot == 9) {
            EXPECT_EQ(p.joinedFrom, nullptr);
        }
    }
    EXPECT_EQ(drawn3000, 2); // the unmasked threshold is drawn too
    ASSERT_EQ(plan.size(), 6u);
}

TEST(LeftEdge, HighestLevelFirstOfEqual)
{
    MarkerList list(MarkerListKind::NormAudiogram);
    list.Put(m(7, 500, 60));
    list.Put(m(7, 1000, 70));
    list.Put(m(7, 2000, 70));
    EXPECT_EQ(HighestLevel(list)->Frequency, 1000);
    EXPECT_EQ(HighestLevel(MarkerList(MarkerListKind::NormAudiogram)), nullptr);
}
