// The rules of measuring an audiogram without a window: marker kinds, the
// calculated masking level, the marks of possible cross-hearing, level and
// frequency steps; the key codes of the settings; the settings record in the
// store.

#include "tone/AudiogramRules.h"

#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "tone/AudiogramSettings.h"
#include "tone/KeyCodes.h"
#include "tone/MarkerList.h"

#include <QKeyEvent>
#include <gtest/gtest.h>
#include <optional>

using namespace lyr;
using namespace lyr::audiogramRules;

namespace {

// Short name for std::nullopt, so a missing value reads as none in the case tables.
constexpr std::nullopt_t none = std::nullopt;

// Per transducer, thresholdKind(t, masked, aided) and maskingKind(t, aided) give marker kinds. The
// three air transducers share kinds 1 and 2 with masking 14, and bone differs only in the masked
// kind (5 on the forehead, 4 on the mastoid). Only free field changes when aided: 10 and 8 become
// 11 and 9, and masking 12 becomes 13. tdNone and tdFFDiffuse give 0 everywhere.
TEST(AudiogramRules, ThresholdAndMaskingKindsByTransducer)
{
    struct Case
    {
        Transducer t;
        uint8_t plain, masked, aidedPlain, aidedMasked, masking, aidedMasking;
    };
    const Case cases[] = {
        {tdAC1, 1, 2, 1, 2, 14, 14},         {tdAC2, 1, 2, 1, 2, 14, 14},
        {tdAC3, 1, 2, 1, 2, 14, 14},         {tdBCForehead, 3, 5, 3, 5, 15, 15},
        {tdBCMastoid, 3, 4, 3, 4, 15, 15},   {tdFFLateral, 10, 8, 11, 9, 12, 13},
        {tdFFFrontal, 10, 8, 11, 9, 12, 13}, {tdNone, 0, 0, 0, 0, 0, 0},
        {tdFFDiffuse, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.t));
        EXPECT_EQ(thresholdKind(c.t, false, false), c.plain);
        EXPECT_EQ(thresholdKind(c.t, true, false), c.masked);
        EXPECT_EQ(thresholdKind(c.t, false, true), c.aidedPlain);
        EXPECT_EQ(thresholdKind(c.t, true, true), c.aidedMasked);
        EXPECT_EQ(maskingKind(c.t, false), c.masking);
        EXPECT_EQ(maskingKind(c.t, true), c.aidedMasking);
    }
}

// markerKindOf picks a kind from the test mode, the channel's role, the signal type and the
// masking mode. Several combinations record nothing (kind 0): a masking channel without masking or
// with a broadband masker, a pink-noise signal, Langenbeck, and the masking channel in the
// uncomfortable-level and tinnitus modes.
TEST(AudiogramRules, MarkerKindByTestModeAndChannel)
{
    using M = AudiogramTestMode;
    struct Case
    {
        M mode;
        bool signal;
        SignalType type;
        MaskingMode masking;
        uint8_t kind;
    };
    const Case cases[] = {
        {M::Audiogram, true, stSine, MaskingMode::None, 1},
        {M::Audiogram, true, stSine, MaskingMode::Calculated, 2},
        {M::Audiogram, false, stNarrowBand14, MaskingMode::Calculated, 14},
        {M::Audiogram, false, stNarrowBand14, MaskingMode::None, 0},
        // A broadband masker records no masking level.
        {M::Audiogram, false, stBroadBand, MaskingMode::Manual, 0},
        {M::Passive, false, stNarrowBand34, MaskingMode::Distanced, 14},
        {M::Audiogram, true, stPinkNoise, MaskingMode::None, 0},
        {M::UncomfortableLevel, true, stSine, MaskingMode::Manual, 16},
        {M::UncomfortableLevel, false, stNarrowBand14, MaskingMode::Manual, 0},
        {M::Langenbeck, true, stSine, MaskingMode::Manual, 0},
        {M::TinnitusMatch, true, stSine, MaskingMode::None, 18},
        {M::TinnitusMatch, true, stNarrowBand34, MaskingMode::None, 17},
        {M::TinnitusMatch, false, stSine, MaskingMode::Manual, 0},
        {M::TinnitusMasking, true, stNarrowBand14, MaskingMode::None, 19},
        {M::TinnitusMasking, false, stNarrowBand14, MaskingMode::Manual, 0},
    };
    for (const Case &c : cases) {
        MarkerKindQuery q;
        q.testMode = c.mode;
        q.isSignalChannel = c.signal;
        q.signalType = c.type;
        // Both transducers are AC2, so the audiogram cases match AC2's thresholdKind and
        // maskingKind: 1, 2 and 14.
        q.transducer = tdAC2;
        q.signalTransducer = tdAC2;
        q.maskingMode = c.masking;
        EXPECT_EQ(markerKindOf(q), c.kind) << int(c.mode) << " " << c.signal << " " << int(c.type);
    }
}

// Worked cases: AC2 at 60 with A' 20 and B' 5 gives 60 + 15 - 30 = 45, and frontal free field
// gives 50 + 30 - 30 = 50. Mastoid at 40 with A' 30 and B' 10 gives 40 + 20 + 10 = 70. With only
// A' 55, above L, it is 55 + 10 = 65, and A' equal to L gives 50 either way. tdNone and tdAC4 give
// 0.
TEST(AudiogramRules, CalculatedMaskingLevel)
{
    struct Case
    {
        Transducer t;
        int level;
        std::optional<int> partnerAir, partnerBone;
        int masking;
    };
    const Case cases[] = {
        // Air: L + (A' - B') - 30, or L - 30 without both.
        {tdAC2, 60, 20, 5, 45},
        {tdAC1, 60, 20, none, 30},
        {tdAC3, 60, none, 5, 30},
        {tdFFFrontal, 50, 40, 10, 50},
        // Bone: L + (A' - B') + 10 with both; else L + 10 when A' is missing
        // or below L, else A' + 10.
        {tdBCMastoid, 40, 30, 10, 70},
        {tdBCForehead, 40, none, none, 50},
        {tdBCForehead, 40, 30, none, 50},
        {tdBCMastoid, 40, 55, none, 65},
        {tdBCMastoid, 40, 40, none, 50},
        {tdNone, 40, 30, 10, 0},
        {tdAC4, 40, 30, 10, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calculatedMaskingLevel(c.t, c.level, c.partnerAir, c.partnerBone), c.masking)
            << int(c.t) << " at " << c.level;
}

// airMayCrossHear takes optional levels and, as its last argument, the top of the level axis (-10
// here), which is used when no masking level is given.
TEST(AudiogramRules, PossibleCrossHearingOfAirConduction)
{
    struct Case
    {
        std::optional<int> air, partnerAir, partnerBone, masking;
        bool mark;
    };
    const Case cases[] = {
        // A - B' = 60 >= 50 and 20 < 60 + 15 - 30 = 45.
        {70, 15, 10, 20, true},
        {70, 15, 10, 45, false},
        {59, 15, 10, 0, false}, // A - B' = 49
        // No masking level counts as the top of the axis (-10).
        {70, 15, 10, none, true},
        // B' without A': M < A - 30.
        {70, none, 10, 39, true},
        {70, none, 10, 40, false},
        // A' without B': A - A' >= 50, then A - M > 30.
        {70, 20, none, 39, true},
        {70, 20, none, 40, false},
        {69, 20, none, none, false},
        {70, none, none, none, false},
        {none, 10, 0, none, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(airMayCrossHear(c.air, c.partnerAir, c.partnerBone, c.masking, -10), c.mark)
            << c.air.value_or(-1) << " " << c.partnerAir.value_or(-1) << " "
            << c.partnerBone.value_or(-1) << " " << c.masking.value_or(-1);
}

// boneMayCrossHear marks bone conduction when the air-bone gap A - B is at least 15 and the
// masking level M is below B + (A' - B') + 10, where a missing A' adds nothing. Without A it needs
// B >= B', and the cases without B or B' do not mark.
TEST(AudiogramRules, PossibleCrossHearingOfBoneConduction)
{
    struct Case
    {
        std::optional<int> air, bone, partnerAir, partnerBone, masking;
        bool mark;
    };
    const Case cases[] = {
        // Air-bone gap of 40, other ear's bone 10: M below 30 + 0 + 10.
        {70, 30, 10, 10, 39, true},      {70, 30, 10, 10, 40, false},
        {70, 30, none, 10, 39, true},    {70, 30, 25, 10, 54, true},    // 30 + 15 + 10 = 55
        {70, 30, 25, 10, 55, false},     {44, 30, 10, 10, none, false}, // gap 14 only
        {45, 30, 10, 10, none, true},   // gap 15, M at the top of the axis
        {70, 20, 10, 30, none, false},  // B' - 10 >= B
        {none, 30, 10, 30, none, true}, // no A: B >= B'
        {none, 29, 10, 30, none, false}, {70, none, 10, 10, none, false},
        {70, 30, 10, none, none, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(boneMayCrossHear(c.air, c.bone, c.partnerAir, c.partnerBone, c.masking, -10),
                  c.mark)
            << c.air.value_or(-1) << " " << c.bone.value_or(-1) << " " << c.masking.value_or(-1);
}

// The markers carry kinds 1 and 2, the unmasked and masked threshold kinds of air conduction; at
// the same 1000 Hz, the masked 55 wins over the unmasked 40.
TEST(AudiogramRules, ThresholdPrefersTheMaskedResultAndSkipsNoResponse)
{
    AllMarkerList markers;
    markers.add(Marker::create(0, 40, 1000, 0, 1));
    EXPECT_EQ(preferredThreshold(markers, 0, 1, 1000), 40);
    markers.add(Marker::create(0, 55, 1000, 0, 2));
    EXPECT_EQ(preferredThreshold(markers, 0, 1, 1000), 55);
    // A masked no-response at the channel's maximum is no threshold: the
    // unmasked one counts again, and without it there is none.
    markers.add(Marker::create(0, 120, 1000, mfNoResponse, 2));
    EXPECT_EQ(preferredThreshold(markers, 0, 1, 1000), 40);
    // Removal is given level 0 yet takes out the 40 dB marker, so it does not match on level.
    markers.remove(Marker::create(0, 0, 1000, 0, 1));
    EXPECT_EQ(preferredThreshold(markers, 0, 1, 1000), none);
    EXPECT_EQ(preferredThreshold(markers, 2, 3, 1000), none);
}

// snapToLevelStep rounds to the nearest multiple of the step and sends ties to the even multiple:
// with step 2, both 3 and 5 give 4 and 7 gives 8. Negatives round the same way, -13 to -15 and -12
// to -10.
TEST(AudiogramRules, LevelStepsAndTalkOverLabels)
{
    const int steps[][3] = {{23, 5, 25}, {22, 5, 20}, {3, 2, 4},     {5, 2, 4},
                            {7, 2, 8},   {23, 1, 23}, {-13, 5, -15}, {-12, 5, -10}};
    for (const auto &s : steps)
        EXPECT_EQ(snapToLevelStep(s[0], s[1]), s[2]) << s[0] << " step " << s[1];
    // talkOverLevelOf keeps its result between 0 and 100, so -10 gives 0 and 120 gives 100, while
    // 45 and 44 give 40 and 55 gives 60.
    const int labels[][2] = {{45, 40}, {55, 60}, {44, 40}, {-10, 0}, {120, 100}, {95, 100}};
    for (const auto &l : labels)
        EXPECT_EQ(talkOverLevelOf(l[0]), l[1]) << l[0];
    // Automatic presentation is kept only up to the limit: at 85 with a limit of 80 it drops to
    // manual, and manual never turns automatic.
    EXPECT_EQ(effectiveSignalMode(SignalMode::Automatic, 80, 80), SignalMode::Automatic);
    EXPECT_EQ(effectiveSignalMode(SignalMode::Automatic, 85, 80), SignalMode::Manual);
    EXPECT_EQ(effectiveSignalMode(SignalMode::Manual, 20, 80), SignalMode::Manual);
}

TEST(AudiogramRules, TinnitusStepsOfATwelfthOctave)
{
    const int cases[][3] = {
        {1000, +1, 1059}, {1180, +1, 1250}, {1520, +1, 1600},   {1059, -1, 1000},
        {1000, -1, 944},  {4000, +1, 4238}, {16000, +1, 16951},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tinnitusStep(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// shortcutWordOf builds the stored word: the key code goes in the low byte and the modifiers in
// the high byte, 0x20 for Shift, 0x40 for Ctrl and 0x80 for Alt (Ctrl+Alt+A is 0xC041). Keypad
// keys get codes of their own, so keypad 5 is 0x65 rather than 0x35, and a bare modifier key gives
// 0.
TEST(KeyCodes, EventsBecomeTheStoredCodes)
{
    using keycodes::shortcutWordOf;
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        uint16_t word;
    };
    const Case cases[] = {
        {Qt::Key_S, Qt::ControlModifier, 0, 0x4053},
        {Qt::Key_F9, Qt::NoModifier, 0, 0x0078},
        {Qt::Key_F2, Qt::ShiftModifier, 0, 0x2071},
        {Qt::Key_Plus, Qt::KeypadModifier, 0, 0x006B},
        {Qt::Key_5, Qt::KeypadModifier, 0, 0x0065},
        {Qt::Key_Left, Qt::NoModifier, 0, 0x0025},
        {Qt::Key_Up, Qt::ControlModifier, 0, 0x4026},
        {Qt::Key_Delete, Qt::NoModifier, 0, 0x002E},
        // Qt's codes of "%" and "." are those of the left arrow and Delete.
        {Qt::Key_Percent, Qt::ShiftModifier, 0, 0},
        {Qt::Key_Period, Qt::NoModifier, 0, 0x00BE},
        {Qt::Key_Minus, Qt::NoModifier, 0, 0x00BD},
        {Qt::Key_Plus, Qt::NoModifier, 0, 0x00BB},
        {Qt::Key_Adiaeresis, Qt::NoModifier, 0, 0x00DE},
        // With the physical key known, Shift+5 is the 5 key.
        {Qt::Key_Percent, Qt::ShiftModifier, 14, 0x2035},
        {Qt::Key_Exclam, Qt::ShiftModifier, 10, 0x2031},
        {Qt::Key_Shift, Qt::ShiftModifier, 0, 0},
        {Qt::Key_A, Qt::AltModifier | Qt::ControlModifier, 0, 0xC041},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortcutWordOf(c.key, c.modifiers, c.scanCode), c.word)
            << std::hex << c.key << " " << c.modifiers.toInt();
    // virtualKeyOf reads the code from a key event; Down gives 0x28, the same word
    // SignalDownShortCut holds in the dialog test.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(keycodes::virtualKeyOf(event), 0x28);
}

// Each word turns into a one-key QKeySequence and back into the same word, while 0 and 0xFF give
// an empty sequence. shortcutText uses Qt's native text, so only F9 is compared with a fixed
// string.
TEST(KeyCodes, StoredCodesShowAsTheKeysTheyCameFrom)
{
    for (uint16_t word : {0x4053, 0x0078, 0x2071, 0x006B, 0x0025, 0x0026, 0x002E, 0x00BE, 0x0030,
                          0x0039, 0x005A, 0x0087, 0xC041, 0x00DE, 0x0069}) {
        const QKeySequence sequence = keycodes::keySequenceOf(word);
        ASSERT_EQ(sequence.count(), 1) << std::hex << word;
        const QKeyCombination combination = sequence[0];
        EXPECT_EQ(keycodes::shortcutWordOf(combination.key(), combination.keyboardModifiers()),
                  word)
            << std::hex << word;
    }
    EXPECT_TRUE(keycodes::keySequenceOf(0).isEmpty());
    EXPECT_TRUE(keycodes::keySequenceOf(0x00FF).isEmpty());
    EXPECT_EQ(keycodes::shortcutText(0x4053),
              QKeySequence(QStringLiteral("Ctrl+S")).toString(QKeySequence::NativeText));
    EXPECT_EQ(keycodes::shortcutText(0x0078), QStringLiteral("F9"));
}

// Each test gets its own TestHome and uses the user settings store under the AudiogramProperties
// key below kRegistryRoot.
class AudiogramSettingsStore : public testing::Test
{
protected:
    test::TestHome home;
    SettingsStore &store = SettingsStore::userStore();
    const QString key = kRegistryRoot + QStringLiteral("\\AudiogramProperties");
};

// Reading with nothing stored leaves the record equal to a default one. The accessors then apply
// defaults: a level limit of 50 dB and, for SISI interval index 0, 1000 ms.
TEST_F(AudiogramSettingsStore, NothingStoredLeavesEverythingZero)
{
    EXPECT_EQ(audiogramSettingsKey(), key);
    Registry registry;
    AudiogramSettings settings;
    readAudiogramSettings(registry, settings);
    EXPECT_EQ(settings, AudiogramSettings());
    // Applied, the missing limit of automatic presentation is 50 dB, as the
    // dialog shows it.
    EXPECT_EQ(settings.effectiveMaxAutomaticLevel(), 50);
    EXPECT_EQ(settings.sisiAcceptIntervalMs(), 1000);
}

// Writing stores 34 values, all as DWORDs: booleans as 1 or 0, and a negative Left as its 32-bit
// two's complement.
TEST_F(AudiogramSettingsStore, WritesEveryValueAsADwordAndReadsThemBack)
{
    AudiogramSettings s;
    s.AutoTestFrequencies = 0x3FFFF;
    s.MaxTestLevelIndex = 2;
    s.SISIAcceptIntervalIndex = 1;
    s.VoiceOverDetection = true;
    s.UnheardMarkerVisible = true;
    s.FirstClickDeactivation = true;
    s.MaxAutomaticLevel = 85;
    s.SwapSidesShortCut = 0x4053;
    s.NoMaskingShortCut = 0x0078;
    s.PMFrequencyIndex = 1;
    s.FMDeviationIndex = 1;
    s.FMFrequencyIndex = 2;
    s.SignalUpShortCut = 0x0026;
    s.MaskingDownShortCut = 0x006B;
    s.ActivePageIndex = 3;
    s.Left = -5;
    s.Top = 120;
    Registry registry;
    writeAudiogramSettings(registry, s);

    const QStringList names = store.valueNames(key);
    EXPECT_EQ(names.size(), 34);
    for (const QString &name : names)
        EXPECT_EQ(store.value(key, name)->type, RegistryType::Dword) << name.toStdString();
    EXPECT_EQ(store.value(key, QStringLiteral("VoiceOverDetection"))->dword, 1u);
    EXPECT_EQ(store.value(key, QStringLiteral("UnheardMaskingVisible"))->dword, 0u);
    EXPECT_EQ(store.value(key, QStringLiteral("SwapSidesShortCut"))->dword, 0x4053u);
    EXPECT_EQ(store.value(key, QStringLiteral("Left"))->dword, uint32_t(-5));

    AudiogramSettings back;
    readAudiogramSettings(registry, back);
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.sisiAcceptIntervalMs(), 1500);
    // controlKeys() lists the control-key words in order, with SignalUp at 0 and MaskingDown at 8.
    EXPECT_EQ(back.controlKeys()[0], 0x0026);
    EXPECT_EQ(back.controlKeys()[8], 0x006B);
}

// Reading goes through the values in a fixed order and stops at the first one that is missing or
// not a DWORD. Fields read before that point take the stored values, and every later field keeps
// what the record held, here the preset 99 and the zero defaults.
TEST_F(AudiogramSettingsStore, AMissingOrMistypedValueEndsTheReading)
{
    AudiogramSettings s;
    s.VoiceOverDetection = true;
    s.MaxAutomaticLevel = 70;
    s.SwapSidesShortCut = 0x0041;
    s.Top = 7;
    Registry registry;
    writeAudiogramSettings(registry, s);
    // "Use30dBStepDown" gone: what follows it keeps the record's contents.
    store.deleteValue(key, QStringLiteral("Use30dBStepDown"));
    AudiogramSettings back;
    // Preset to show that a field after the stop is left as it was rather than reset.
    back.MaxAutomaticLevel = 99;
    readAudiogramSettings(registry, back);
    EXPECT_TRUE(back.VoiceOverDetection);
    EXPECT_EQ(back.MaxAutomaticLevel, 99);
    EXPECT_EQ(back.SwapSidesShortCut, 0);
    EXPECT_EQ(back.Top, 0);

    writeAudiogramSettings(registry, s);
    // A string in place of the DWORD stops the reading at SwapSidesShortCut, so MaxAutomaticLevel
    // before it is read and Top after it is not.
    store.setValue(key, QStringLiteral("SwapSidesShortCut"),
                   RegistryValue::fromString(QStringLiteral("A")));
    AudiogramSettings typed;
    readAudiogramSettings(registry, typed);
    EXPECT_EQ(typed.MaxAutomaticLevel, 70);
    EXPECT_EQ(typed.SwapSidesShortCut, 0);
    EXPECT_EQ(typed.Top, 0);
}

// After reading, each index is clamped to its group: 7 becomes 3 for the four tabs, and 5 becomes
// 2 for the three SISI intervals. A -1 stored as a DWORD becomes 0, so the value is taken as
// signed before the clamp.
TEST_F(AudiogramSettingsStore, IndexesOutsideTheirGroupsAreLimited)
{
    Registry registry;
    writeAudiogramSettings(registry, AudiogramSettings());
    const auto put = [&](const char *name, int value) {
        store.setValue(key, QLatin1String(name), RegistryValue::fromDword(uint32_t(value)));
    };
    put("ActivePageIndex", 7);
    put("SISIAcceptIntervalIndex", 5);
    put("FMDeviationIndex", 3);
    put("FMFrequencyIndex", -1);
    put("PMFrequencyIndex", 9);
    put("MaxTestLevelIndex", 4);
    AudiogramSettings back;
    readAudiogramSettings(registry, back);
    EXPECT_EQ(back.ActivePageIndex, 3);
    EXPECT_EQ(back.SISIAcceptIntervalIndex, 2);
    EXPECT_EQ(back.FMDeviationIndex, 1);
    EXPECT_EQ(back.FMFrequencyIndex, 0);
    EXPECT_EQ(back.PMFrequencyIndex, 1);
    EXPECT_EQ(back.MaxTestLevelIndex, 2);
}

} // namespace
