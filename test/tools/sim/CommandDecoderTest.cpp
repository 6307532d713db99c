// The simulated audiometer's command decoder: what each frame does to the
// state of the two channels, frame by frame, and that it reads back every
// encoding the workstation sends.

#include "CommandDecoder.h"

#include "MemoryImage.h"
#include "link/AudiometerCommands.h"
#include "platform/Rounding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace lyr::sim {

// Found by the test framework through the type's namespace.
void PrintTo(const StateChange &c, std::ostream *os)
{
    *os << c.channel << ' ' << c.field.toStdString() << '='
        << QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

struct Frame
{
    uint8_t code, hi, lo;
};
constexpr uint8_t kStart = 0x41; // "A", not a command frame

// Each test builds its own decoder from the factory-default memory image, so no case sees state
// left by another, and every level in the expected lists comes from those default tables.
CommandDecoder freshDecoder()
{
    return CommandDecoder(DeviceTables::fromMemory(MemoryImage::factoryDefault()));
}

// Replays setup frames in order; a kStart frame becomes remoteStart() and its two data bytes are
// ignored, and any other frame must be understood, with its three bytes printed in hex if it is
// not.
void feed(CommandDecoder &decoder, const std::vector<Frame> &frames)
{
    for (const Frame &f : frames) {
        if (f.code == kStart) {
            decoder.remoteStart();
            continue;
        }
        ASSERT_TRUE(decoder.apply(f.code, f.hi, f.lo).understood)
            << std::hex << int(f.code) << ' ' << int(f.hi) << ' ' << int(f.lo);
    }
}

// Sets both channels to transducer code 0x03 (air conduction 2), as TransducerCommandEndsMixing
// shows.
const Frame kBothAir2{0x32, 0x33, 0x00};
// Puts signal type 1 on channel 0 and type 2 on channel 1, as SignalTypesOfBothChannels shows;
// most level cases build on this pair together with kBothAir2.
const Frame kSineAndNarrowBand{0x2C, 0x98, 0x00};

// A frame applied to a fresh decoder after its setup frames, and the exact list of changes it must
// report; fields such as remote or narrowBandQ carry channel -1 in place of a channel number.
struct DecodeCase
{
    // Becomes the test name suffix at instantiation, so it must be unique and contain only
    // letters, digits and underscores.
    const char *name;
    std::vector<Frame> setup;
    Frame frame;
    // Compared as a std::vector, so order counts and any extra or missing change fails.
    std::vector<StateChange> expected;
};

// Only the name is printed, so a failing case is reported by name rather than as raw bytes.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Builds the object value that the increment field reports, e.g. hi 6 and lo 25 give count 1, dB
// 1.0 and duration 25.
QJsonValue increment(int count, double dB, int duration)
{
    return QJsonObject{{QStringLiteral("count"), count},
                       {QStringLiteral("dB"), dB},
                       {QStringLiteral("duration"), duration}};
}

// The transducer cases show how the codes are split: hi 0x26 and lo 0x0F give channel 0 the code
// 0xF6 (low nibble of lo above low nibble of hi) and channel 1 the code 0x02 (high nibble of lo
// above high nibble of hi). The attenuator word counts hundredths of a dB downward: 192 gives 130,
// 10192 gives 30, 11180 gives 20.12 and 15192 gives -20, so the level is 131.92 - word/100. The
// hearing level then subtracts the table offset, and boost adds 20.
const DecodeCase kDecodeCases[] = {
    {"TransducerCodesSplitOverNibbles",
     {},
     {0x32, 0x26, 0x0F},
     {{0, "transducerCode", 0xF6},
      {0, "transducer", "bone-mastoid"},
      {1, "transducerCode", 0x02},
      {1, "transducer", "air1"}}},
    {"BoostedAirConductionOne",
     {},
     {0x32, 0x31, 0x00},
     {{0, "transducerCode", 0x01},
      {0, "transducer", "air1"},
      {0, "boost", true},
      {1, "transducerCode", 0x03},
      {1, "transducer", "air2"}}},
    {"SignalTypesOfBothChannels",
     {kBothAir2},
     kSineAndNarrowBand,
     // -20 dB at the attenuator; the narrow band carries 10 dB more offset.
     {{0, "signalType", 1},
      {0, "hearingLevel", -20},
      {1, "signalType", 2},
      {1, "hearingLevel", -30}}},
    {"FilterQIsSharedByBothNarrowBands",
     {kBothAir2, {0x2C, 0x99, 0x00}},
     {0x24, 0x01, 0x00},
     {{0, "signalType", 3}, {1, "signalType", 3}, {-1, "narrowBandQ", 3.4}}},
    {"PreselectedSourceHasACodePerChannel",
     {},
     {0x2C, 0xDC, 0x00},
     // Air conduction 4 (code 0x00): column 32 holds 30, less 10 for the source.
     {{0, "signalType", 6},
      {0, "hearingLevel", -40},
      {1, "signalType", 6},
      {1, "hearingLevel", -40}}},
    {"SineIndexTunesTheSineChannelsOnly",
     {kBothAir2, kSineAndNarrowBand},
     {0x25, 16, 0x00},
     {{0, "frequency", 2000}, {0, "frequencyIndex", 16}}},
    {"NarrowBandIndexTunesTheNoiseChannelsOnly",
     {kBothAir2, kSineAndNarrowBand},
     {0x37, 24, 0x00},
     // 8000 Hz on air conduction 2: 20 dB offset, 10 more for the band.
     {{1, "frequency", 8000}, {1, "frequencyIndex", 24}, {1, "hearingLevel", -50}}},
    {"FreeSineFrequencyWaitsForItsCalibrationWord",
     {kBothAir2, kSineAndNarrowBand},
     {0x21, 0x03, 0x20},
     // 800 steps of 1.25 Hz. Record 2 (air conduction 2, channel 0) holds
     // 8311 for the sine at 1000 Hz; the word is still 0.
     {{0, "frequencyIndex", 0}, {0, "calibrationExpected", 8311}, {0, "hearingLevel", -103.11}}},
    {"MatchingCalibrationWordGivesTheTrueLevel",
     {kBothAir2, kSineAndNarrowBand, {0x21, 0x03, 0x20}},
     {0x2D, 0x20, 0x77},
     {{0, "calibration", 8311}, {0, "hearingLevel", -20}}},
    {"FreeNarrowBandFrequency",
     {kBothAir2, kSineAndNarrowBand},
     {0x23, 0x00, 0xC8},
     // 200 steps of 5 Hz; record 3, narrow band Q 1.4 at 1000 Hz: 8502.
     {{1, "frequencyIndex", 0}, {1, "calibrationExpected", 8502}, {1, "hearingLevel", -115.02}}},
    {"Preselectors", {}, {0x27, 0xA8, 0xFF}, {{0, "preselector", 1}, {1, "preselector", 8}}},
    {"VUValueOfChannelOne", {}, {0x28, 0xF1, 0x23}, {{1, "vu", 0x123}}},
    {"VUValueOfChannelZero", {}, {0x28, 0x0F, 0xFF}, {{0, "vu", 0xFFF}}},
    {"MonitorLevelAndFlag",
     {},
     {0x29, 0x18, 0xFF},
     {{0, "monitor", true}, {-1, "monitorLevel", 54}}},
    {"FreeFieldNoiseFlags",
     {},
     {0x2A, 0x88, 0xFF},
     {{0, "freeFieldNoise", true}, {1, "freeFieldNoise", true}}},
    {"OutputOfChannelZero", {}, {0x2F, 0x07, 0xF0}, {{0, "output", true}}},
    {"OutputOfChannelOne", {}, {0x2F, 0x00, 0x80}, {{1, "output", true}}},
    {"OutputOff", {{0x2F, 0x07, 0xF0}}, {0x2F, 0x07, 0x70}, {{0, "output", false}}},
    {"HighFrequencyPathOfChannelZero", {}, {0x2F, 0x04, 0xFF}, {{0, "highFrequency", true}}},
    {"HighFrequencyPathOfChannelOne", {}, {0x2F, 0x03, 0xFF}, {{1, "highFrequency", true}}},
    {"AttenuatorOfChannelZero",
     {kBothAir2, kSineAndNarrowBand},
     {0x30, 0x27, 0xD0},
     {{0, "attenuator", 10192}, {0, "level", 30}, {0, "hearingLevel", 30}}},
    {"AttenuatorOfChannelOneAtItsTop",
     {kBothAir2, kSineAndNarrowBand},
     {0x31, 0x00, 0xC0},
     {{1, "attenuator", 192}, {1, "level", 130}, {1, "hearingLevel", 120}}},
    {"AttenuatorWithHundredths",
     {kBothAir2, kSineAndNarrowBand},
     {0x30, 0x2B, 0xAC},
     {{0, "attenuator", 11180}, {0, "level", 20.12}, {0, "hearingLevel", 20.12}}},
    {"BoostAddsTwentyDecibels",
     {{0x32, 0x31, 0x00}, {0x2C, 0x08, 0x00}},
     {0x30, 0x27, 0xD0},
     {{0, "attenuator", 10192}, {0, "level", 30}, {0, "hearingLevel", 50}}},
    {"ForeheadAddsItsOffset",
     {{0x32, 0x36, 0x00}, {0x2C, 0x08, 0x00}},
     {0x30, 0x27, 0xD0},
     // Bone row at 1000 Hz: 40, and 15 for the forehead.
     {{0, "attenuator", 10192}, {0, "level", 30}, {0, "hearingLevel", -25}}},
    {"MastoidAbove8kHzFallsSilentNextToAirConductionOne",
     {{0x32, 0x36, 0x0F}, {0x2C, 0x08, 0x00}, {0x25, 25, 0x00}},
     {0x32, 0x26, 0x0F},
     {{0, "hearingLevel", QJsonValue()}, {1, "transducerCode", 0x02}, {1, "transducer", "air1"}}},
    {"EndOfRemoteOperation", {{kStart, 0, 0}}, {0x33, 0x00, 0x00}, {{-1, "remote", false}}},
    {"IncrementCarriesStepPlusOne", {}, {0x35, 6, 25}, {{-1, "increment", increment(1, 1.0, 25)}}},
    {"MixingOnChannelZero",
     {},
     {0x36, 0x0E, 0x00},
     {{0, "transducerCode", 0x06}, {0, "transducer", "bone-forehead"}, {0, "mixed", true}}},
    {"MixingOnChannelOne",
     {},
     {0x36, 0xE0, 0xF0},
     {{1, "transducerCode", 0xF6}, {1, "transducer", "bone-mastoid"}, {1, "mixed", true}}},
    {"MixingRoutesTheOtherChannelThroughThisTransducer",
     {kBothAir2, kSineAndNarrowBand, {0x31, 0x27, 0xD0}},
     {0x36, 0x0E, 0x00},
     // The narrow band of channel 1 now sounds on the forehead: 40 + 10 + 15.
     {{0, "transducerCode", 0x06},
      {0, "transducer", "bone-forehead"},
      {0, "hearingLevel", -75},
      {0, "mixed", true},
      {1, "hearingLevel", -35}}},
    {"TransducerCommandEndsMixing",
     {{0x36, 0x0E, 0x00}},
     kBothAir2,
     {{0, "transducerCode", 0x03},
      {0, "transducer", "air2"},
      {0, "mixed", false},
      {1, "transducerCode", 0x03},
      {1, "transducer", "air2"}}},
    {"FMDeviationAndRate", {}, {0x3A, 0x01, 0xFF}, {{-1, "fmDeviation", 1}, {-1, "fmRate", 2}}},
    {"GlobalToneModeOne", {}, {0x3B, 0x80, 0x00}, {{-1, "globalToneMode", 1}}},
    {"GlobalToneModeTwo", {}, {0x3B, 0x40, 0x00}, {{-1, "globalToneMode", 2}}},
    {"ChannelToneModesEndTheGlobalMode",
     {{0x3B, 0x80, 0x00}},
     {0x3B, 0x00, 0x54},
     {{0, "toneMode", 5}, {1, "toneMode", 6}, {-1, "globalToneMode", 0}}},
    {"HandOver", {}, {0x3D, 0x01, 0x01}, {{-1, "handedOver", true}}},
    {"TakeBack", {{0x3D, 0x01, 0x01}}, {0x3D, 0x00, 0x00}, {{-1, "handedOver", false}}},
};

// Empty fixture; it exists only to carry the DecodeCase parameter type.
class CommandDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

// Checks that the frame is understood and that it reports exactly the listed fields, with nothing
// more and in that order.
TEST_P(CommandDecoding, ChangesExactlyTheseFields)
{
    const DecodeCase &c = GetParam();
    CommandDecoder decoder = freshDecoder();
    feed(decoder, c.setup);
    const CommandDecoder::Result result = decoder.apply(c.frame.code, c.frame.hi, c.frame.lo);
    EXPECT_TRUE(result.understood);
    // The changes are copied into a std::vector so they compare with expected and print through
    // the PrintTo for StateChange.
    EXPECT_EQ(std::vector<StateChange>(result.changes.begin(), result.changes.end()), c.expected);
}

// Names each instance after its case, e.g.
// Frames/CommandDecoding.ChangesExactlyTheseFields/OutputOff.
INSTANTIATE_TEST_SUITE_P(Frames, CommandDecoding, ::testing::ValuesIn(kDecodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RejectCase
{
    const char *name;
    Frame frame;
};

// Each frame lies just outside what the decoder accepts. Attenuator words 0x3B59 (15193) and
// 0x00BF (191) are one step beyond the bounds 15192 and 192. Table indices 0 and 31 fall outside 1
// to 30, step 13 goes past the twelve increment sizes, and filter Q 2 follows the two accepted
// values 0 and 1.
const RejectCase kRejectCases[] = {
    {"UnknownSwitchNumber", {0x2F, 0x05, 0xFF}},
    {"OutputSwitchWithForeignBits", {0x2F, 0x07, 0xE0}},
    {"AttenuatorBelowItsRange", {0x30, 0x3B, 0x59}},
    {"AttenuatorAboveItsRange", {0x31, 0x00, 0xBF}},
    {"TableIndexZero", {0x25, 0x00, 0x00}},
    {"TableIndexAbove30", {0x37, 31, 0x00}},
    {"ToneModeNibbleWithoutMeaning", {0x3B, 0x00, 0x13}},
    {"GlobalToneModeWithoutMeaning", {0x3B, 0x20, 0x00}},
    {"PreselectedSourceCodeOfTheOtherChannel", {0x2C, 0x0D, 0x00}},
    {"FilterQBeyondTheTwo", {0x24, 0x02, 0x00}},
    {"PreselectorCodeWithoutMeaning", {0x27, 0x03, 0xFF}},
    {"IncrementStepAbove12", {0x35, 13, 25}},
    {"UnknownCommand", {0x22, 0x01, 0x02}},
};

class CommandRejection : public ::testing::TestWithParam<RejectCase>
{
};

// A rejected frame must report no changes and leave the whole DeviceState equal to its copy taken
// beforehand.
TEST_P(CommandRejection, LeavesTheStateAsItWas)
{
    CommandDecoder decoder = freshDecoder();
    // Moves the decoder away from its defaults first (air conduction 2 on both channels, two
    // signal types, channel 0's output on, channel tone modes set), so a frame that half-applied
    // before being rejected would show up as a difference.
    feed(decoder, {kBothAir2, kSineAndNarrowBand, {0x2F, 0x07, 0xF0}, {0x3B, 0x00, 0x04}});
    const DeviceState before = decoder.state();
    const Frame f = GetParam().frame;
    const CommandDecoder::Result result = decoder.apply(f.code, f.hi, f.lo);
    EXPECT_FALSE(result.understood);
    EXPECT_TRUE(result.changes.isEmpty());
    EXPECT_EQ(decoder.state(), before);
}

INSTANTIATE_TEST_SUITE_P(Frames, CommandRejection, ::testing::ValuesIn(kRejectCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Before remote start, the snapshot lists every field, 46 entries in all, including null hearing
// levels. Channel 1's attenuator stands at 15192, the bottom of the range (-20 dB).
TEST(CommandDecoder, RemoteStartAndTheFirstSnapshot)
{
    CommandDecoder decoder = freshDecoder();
    const QList<StateChange> snapshot = decoder.snapshot();
    // 19 fields of each channel, 8 shared ones, null values included.
    EXPECT_EQ(snapshot.size(), 2 * 19 + 8);
    EXPECT_TRUE(snapshot.contains(StateChange{0, QStringLiteral("hearingLevel"), QJsonValue()}));
    EXPECT_TRUE(snapshot.contains(StateChange{1, QStringLiteral("attenuator"), 15192}));
    // remoteStart reports remote=true only on the first call; a second call changes nothing and so
    // reports nothing.
    EXPECT_EQ(decoder.remoteStart(), (QList<StateChange>{{-1, QStringLiteral("remote"), true}}));
    EXPECT_TRUE(decoder.remoteStart().isEmpty());
}

// Every encoding of the workstation's command set, read back by the device.
const DeviceState &decoded(CommandDecoder &decoder, const Command &c)
{
    // Uses EXPECT rather than ASSERT, so a sweep continues past a frame that is not understood and
    // names it by its bytes.
    EXPECT_TRUE(decoder.apply(c.code, c.hi, c.lo).understood)
        << std::hex << int(c.code) << ' ' << int(c.hi) << ' ' << int(c.lo);
    return decoder.state();
}

// Sends every pair of transducers as the workstation encodes them. After each channel-0 transducer
// it also sends the boosted code on channel 1 and then a mixing command on each channel.
TEST(CommandDecoderReadsTheWorkstation, TransducersBoostAndMixing)
{
    CommandDecoder decoder = freshDecoder();
    for (int t0 = 0; t0 < kTransducerCount; ++t0) {
        for (int t1 = 0; t1 < kTransducerCount; ++t1) {
            const DeviceState &s =
                decoded(decoder, transducerCommand(transducerCode(Transducer(t0)),
                                                   transducerCode(Transducer(t1))));
            EXPECT_EQ(s.channels[0].transducerCode, transducerCode(Transducer(t0)));
            EXPECT_EQ(s.channels[1].transducerCode, transducerCode(Transducer(t1)));
        }
        const DeviceState &b = decoded(
            decoder, transducerCommand(transducerCode(Transducer(t0)), kBoostedTransducerCode));
        EXPECT_EQ(b.channels[1].transducerCode, kBoostedTransducerCode);
        for (int ch = 0; ch < 2; ++ch) {
            const DeviceState &m = decoded(decoder, mixedCommand(ch, Transducer(t0)));
            EXPECT_EQ(m.channels[size_t(ch)].transducerCode, transducerCode(Transducer(t0)))
                << ch << ' ' << t0;
            EXPECT_TRUE(m.channels[size_t(ch)].mixed);
            // Mixing on one channel leaves the other channel's mixed flag false, even right after
            // that channel was mixed.
            EXPECT_FALSE(m.channels[size_t(1 - ch)].mixed);
        }
    }
}

TEST(CommandDecoderReadsTheWorkstation, SignalTypesPreselectorsAndToneModes)
{
    CommandDecoder decoder = freshDecoder();
    // Runs through the two filter Q values the decoder accepts, each sent before the full sweep of
    // signal-type pairs.
    for (int q = 0; q < 2; ++q) {
        decoded(decoder, narrowBandQCommand(q));
        for (int s0 = 0; s0 < kSignalTypeCount; ++s0) {
            for (int s1 = 0; s1 < kSignalTypeCount; ++s1) {
                const DeviceState &s =
                    decoded(decoder, signalTypeCommand(SignalType(s0), SignalType(s1)));
                // Both narrow bands sound with the filter Q last sent.
                const auto expected = [q](int type) {
                    // Both narrow-band types are reported as 2 + q whatever was sent, so the last
                    // Q decides; e.g. with q = 0 a type 3 reads back as 2.
                    return type == 2 || type == 3 ? 2 + q : type;
                };
                EXPECT_EQ(s.signalType(0), expected(s0));
                EXPECT_EQ(s.signalType(1), expected(s1));
            }
        }
    }
    for (int p0 = 0; p0 < kPreselectorCount; ++p0) {
        for (int p1 = 0; p1 < kPreselectorCount; ++p1) {
            const DeviceState &s =
                decoded(decoder, preselectorCommand(Preselector(p0), Preselector(p1)));
            EXPECT_EQ(s.channels[0].preselector, p0);
            EXPECT_EQ(s.channels[1].preselector, p1);
        }
    }
    // Mode 0 and modes 3 to 6 are the channel tone modes; 1 and 2 are only sent as global modes
    // below.
    const int modes[] = {0, 3, 4, 5, 6};
    for (int m0 : modes) {
        for (int m1 : modes) {
            for (int outputs = 0; outputs < 4; ++outputs) {
                const bool on0 = outputs & 1, on1 = outputs & 2;
                const DeviceState &s =
                    decoded(decoder, channelToneModeCommand(on0, ToneMode(m0), on1, ToneMode(m1)));
                // A channel whose output flag is off in the tone-mode command reports mode 0,
                // whatever mode was sent for it.
                EXPECT_EQ(s.channels[0].toneMode, on0 ? m0 : 0);
                EXPECT_EQ(s.channels[1].toneMode, on1 ? m1 : 0);
                // Any channel tone-mode command leaves the global mode at 0, as in
                // ChannelToneModesEndTheGlobalMode.
                EXPECT_EQ(s.globalToneMode, 0);
            }
        }
    }
    for (int m = 1; m <= 2; ++m)
        EXPECT_EQ(decoded(decoder, globalToneModeCommand(ToneMode(m))).globalToneMode, m);
    for (int d = 0; d < 3; ++d) {
        for (int r = 0; r < 3; ++r) {
            const DeviceState &s = decoded(decoder, fmCommand(d, r));
            EXPECT_EQ(s.fmDeviation, d);
            EXPECT_EQ(s.fmRate, r);
        }
    }
}

TEST(CommandDecoderReadsTheWorkstation, LevelsFrequenciesAndSwitches)
{
    CommandDecoder decoder = freshDecoder();
    decoded(decoder, signalTypeCommand(stSine, stNarrowBand14));
    for (int ch = 0; ch < 2; ++ch) {
        // Steps of 0.125 dB fall between hundredths. For example, AttMin + 0.125 gives 100 × 0.125
        // = 12.5, which rounds to even as 12 and reads back as AttMin + 0.12.
        for (double dB = AttMin; dB <= AttMax; dB += 0.125) {
            const DeviceState &s = decoded(decoder, *attenuatorCommand(ch, dB));
            // The word holds hundredths of a dB, halves rounded to even.
            EXPECT_DOUBLE_EQ(s.attenuatorLevel(ch),
                             (roundHalfEven(100 * (dB - AttMin)) + 100 * AttMin) / 100.0)
                << ch << ' ' << dB;
        }
        for (bool on : {true, false}) {
            EXPECT_EQ(decoded(decoder, outputCommand(ch, on)).channels[size_t(ch)].output, on);
            EXPECT_EQ(
                decoded(decoder, highFrequencyCommand(ch, on)).channels[size_t(ch)].highFrequency,
                on);
        }
        for (uint16_t v : {0, 1, 0x0ABC, 0xFFFF}) {
            // Only the low 12 bits of a VU value survive, so 0xFFFF reads back as 0xFFF.
            EXPECT_EQ(decoded(decoder, vuValueCommand(ch, v)).channels[size_t(ch)].vu, v & 0x0FFF);
        }
    }
    // The sine index retunes channel 0 and the noise index retunes channel 1, for each table index
    // from 1 up.
    for (int i = 1; i <= kFrequencyCount; ++i) {
        const DeviceState &sine = decoded(decoder, sineIndexCommand(FrequencyIndex(i)));
        EXPECT_EQ(sine.channels[0].frequency, frequencyOf(i));
        EXPECT_EQ(sine.channels[0].frequencyIndex, i);
        const DeviceState &noise = decoded(decoder, noiseIndexCommand(FrequencyIndex(i)));
        EXPECT_EQ(noise.channels[1].frequency, frequencyOf(i));
    }
    // The tolerances, 0.625 Hz and 2.5 Hz, are half of the 1.25 Hz and 5 Hz steps in which free
    // sine and narrow-band frequencies are sent.
    for (uint32_t f : {63u, 1001u, 4321u, 8500u, 16000u, 20000u}) {
        EXPECT_NEAR(decoded(decoder, *sineFrequencyCommand(f)).channels[0].frequency, f, 0.625);
        EXPECT_NEAR(decoded(decoder, *noiseFrequencyCommand(f)).channels[1].frequency, f, 2.5);
        // A free noise frequency leaves channel 1 with table index 0.
        EXPECT_EQ(decoder.state().channels[1].frequencyIndex, 0);
    }
    for (int level : {50, 54, 63, 72, 81, 90}) {
        for (int flags = 0; flags < 4; ++flags) {
            // Bit 0 of flags sets channel 0's monitor flag and bit 1 sets channel 1's, so all four
            // combinations are sent at each level.
            const DeviceState &s = decoded(decoder, monitorCommand(monitorLevelCode(level),
                                                                   flags & 1 ? monitorFlag(0) : 0,
                                                                   flags & 2 ? monitorFlag(1) : 0));
            EXPECT_EQ(s.monitorLevel, level);
            EXPECT_EQ(s.channels[0].monitor, (flags & 1) != 0);
            EXPECT_EQ(s.channels[1].monitor, (flags & 2) != 0);
        }
    }
    // Step numbers 1 to 12 select these sizes in order; e.g. step 6 gives 1.0 dB, as in
    // IncrementCarriesStepPlusOne.
    const double sizes[] = {0.1, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 2.0, 3.0, 4.0, 5.0};
    for (int step = 0; step < 12; ++step) {
        const DeviceState &s = decoded(decoder, incrementCommand(uint8_t(step + 1), 25));
        EXPECT_EQ(s.incrementDB, sizes[step]);
        EXPECT_EQ(s.increments, step + 1);
    }
    EXPECT_TRUE(decoded(decoder, handOverCommand(true)).handedOver);
    EXPECT_FALSE(decoded(decoder, handOverCommand(false)).handedOver);
    // Ending remote operation clears the remote flag, which remoteStart set earlier.
    EXPECT_FALSE(decoded(decoder, endRemoteCommand()).remote);
}

} // namespace
} // namespace lyr::sim
