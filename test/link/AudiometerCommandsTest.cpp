/*
 * Tests the functions that build three-byte audiometer commands, an opcode and two data bytes,
 * from channels, levels, frequencies and modes. The code functions map enum values to device
 * codes, and the cases feed those codes into the command functions that pack them.
 * attenuatorCommand and the frequency commands return an optional, which is empty when the input
 * is out of range.
 */
#include "link/AudiometerCommands.h"

#include "CommandRecorder.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

// The word is 15192 - 100 * (dB + 20), rounded half to even, and the opcode is 0x30 plus the
// channel: -20 dB gives 15192 (0x3B58) and 130 dB gives 192 (0x00C0). Only -20 to 130 dB is
// accepted, and the check is made on the decibels before rounding.
TEST(AudiometerCommands, AttenuatorWordCountsDownFromTheBottomOfTheRange)
{
    const struct
    {
        int ch;
        double dB;
        std::optional<Command> expected;
    } cases[] = {
        {0, -20, Command{0x30, 0x3B, 0x58}},
        {1, 130, Command{0x31, 0x00, 0xC0}},
        {0, 0, Command{0x30, 0x33, 0x88}}, // 15192 - 2000 = 13192
        // 100 * 40.125 = 4012.5 rounds to the even 4012: word 11180
        {0, 20.125, Command{0x30, 0x2B, 0xAC}},
        {1, 20.375, Command{0x31, 0x2B, 0x92}}, // 4037.5 -> 4038 (even), word 11154
        {0, 131, std::nullopt},
        {1, -20.5, std::nullopt},
        {0, -21, std::nullopt},
        {0, 130.004, std::nullopt}, // above the range even though the word would round to 192
    };
    for (const auto &c : cases) {
        EXPECT_EQ(attenuatorCommand(c.ch, c.dB), c.expected) << c.dB;
    }
}

// Each array holds the expected code for the enum value at its index. Signal types differ between
// the channels only for stPreSelect, which takes 13 on channel 1.
TEST(AudiometerCommands, DeviceCodeTables)
{
    const uint8_t transducers[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0xF6, 0x15, 0x07, 0x15, 0x00};
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(transducerCode(Transducer(t)), transducers[t]) << t;
    const uint8_t signalCodes[] = {0, 8, 9, 9, 10, 11, 12, 14, 15};
    for (int s = 0; s < 9; ++s) {
        EXPECT_EQ(signalTypeCode(0, SignalType(s)), signalCodes[s]) << s;
        EXPECT_EQ(signalTypeCode(1, SignalType(s)), s == stPreSelect ? 13 : signalCodes[s]) << s;
    }
    const uint8_t preselectors[] = {0, 8, 12, 11, 15, 14, 13, 9, 10};
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(preselectorCode(Preselector(p)), preselectors[p]) << p;
    const uint8_t toneModes[] = {0x00, 0x80, 0x40, 0x01, 0x02, 0x04, 0x05};
    for (int m = 0; m < 7; ++m)
        EXPECT_EQ(toneModeCode(ToneMode(m)), toneModes[m]) << m;
    EXPECT_EQ(fmCode(0), 0x00);
    EXPECT_EQ(fmCode(1), 0x01);
    EXPECT_EQ(fmCode(2), 0xFF);
}

// The cases put the code changes between 52 and 53, 58 and 59, 67 and 68, 76 and 77, and 85 and
// 86. Levels past either end keep the outer code, as 200 and -100 show.
TEST(AudiometerCommands, MonitorLevelTakesTheNearestLevelAndTheLowerOnATie)
{
    const struct
    {
        int dB;
        uint8_t code;
    } cases[] = {{0, 15}, {50, 15}, {52, 15}, {53, 8}, {54, 8},  {58, 8},   {59, 4},
                 {60, 4}, {63, 4},  {67, 4},  {68, 2}, {72, 2},  {76, 2},   {77, 1},
                 {81, 1}, {85, 1},  {86, 0},  {90, 0}, {200, 0}, {-100, 15}};
    for (const auto &c : cases)
        EXPECT_EQ(monitorLevelCode(c.dB), c.code) << c.dB;
}

// Transducer frames put the low nibbles of both codes into the first data byte and the high
// nibbles into the second, with channel 1 above channel 0: codes 0xF6 and 0x02 give 0x26 and 0x0F.
// Sine words are 0.8 times the frequency and noise words a fifth of it, rounded, so 1000 Hz gives
// 800 (0x0320) and 200 (0x00C8).
TEST(AudiometerCommands, FrameEncodings)
{
    const struct
    {
        const char *what;
        Command actual;
        Command expected;
    } cases[] = {
        // channel 0 on the mastoid conductor, channel 1 on air conduction 1
        {"transducers 5/1",
         transducerCommand(transducerCode(5), transducerCode(1)),
         {0x32, 0x26, 0x0F}},
        {"transducers 2/2", transducerCommand(0x03, 0x03), {0x32, 0x33, 0x00}},
        {"boost on channel 1", transducerCommand(0x03, kBoostedTransducerCode), {0x32, 0x13, 0x00}},
        {"sine 1000 Hz", *sineFrequencyCommand(1000), {0x21, 0x03, 0x20}},
        {"noise 1000 Hz", *noiseFrequencyCommand(1000), {0x23, 0x00, 0xC8}},
        {"sine 1001 Hz", *sineFrequencyCommand(1001), {0x21, 0x03, 0x21}},   // 800.8 -> 801
        {"sine 1002 Hz", *sineFrequencyCommand(1002), {0x21, 0x03, 0x22}},   // 801.6 -> 802
        {"noise 1012 Hz", *noiseFrequencyCommand(1012), {0x23, 0x00, 0xCA}}, // 202.4
        {"noise 1025 Hz", *noiseFrequencyCommand(1025), {0x23, 0x00, 0xCD}}, // 205
        {"output 0 on", outputCommand(0, true), {0x2F, 0x07, 0xF0}},
        {"output 0 off", outputCommand(0, false), {0x2F, 0x07, 0x70}},
        {"output 1 on", outputCommand(1, true), {0x2F, 0x00, 0x80}},
        {"output 1 off", outputCommand(1, false), {0x2F, 0x00, 0x00}},
        {"hf 0 on", highFrequencyCommand(0, true), {0x2F, 0x04, 0xFF}},
        {"hf 1 off", highFrequencyCommand(1, false), {0x2F, 0x03, 0x00}},
        {"signal sine/nb", signalTypeCommand(stSine, stNarrowBand14), {0x2C, 0x98, 0x00}},
        {"signal preselect both", signalTypeCommand(stPreSelect, stPreSelect), {0x2C, 0xDC, 0x00}},
        {"preselector mic/cd left", preselectorCommand(psMicrophone, psCDLeft), {0x27, 0xFA, 0xFF}},
        {"narrow band Q 3.4", narrowBandQCommand(1), {0x24, 0x01, 0x00}},
        {"vu channel 0", vuValueCommand(0, 0x1234), {0x28, 0x02, 0x34}},
        {"vu channel 1", vuValueCommand(1, 0xFABC), {0x28, 0xFA, 0xBC}},
        {"monitor 54 dB, ch 1", monitorCommand(8, 0, monitorFlag(1)), {0x29, 0x28, 0xFF}},
        {"free-field noise both", freeFieldNoiseCommand(0x08, 0x80), {0x2A, 0x88, 0xFF}},
        {"sine index 12", sineIndexCommand(12), {0x25, 12, 0x00}},
        {"noise index 30", noiseIndexCommand(30), {0x37, 30, 0x00}},
        {"calibration ch 1", calibrationCommand(1, 0xBEEF), {0x2E, 0xBE, 0xEF}},
        {"fm 2/1", fmCommand(2, 1), {0x3A, 0xFF, 0x01}},
        {"global mode 1", globalToneModeCommand(1), {0x3B, 0x80, 0x00}},
        {"global mode 2", globalToneModeCommand(2), {0x3B, 0x40, 0x00}},
        {"channel modes both on", channelToneModeCommand(true, 5, true, 3), {0x3B, 0x00, 0x14}},
        {"channel modes only 1 on", channelToneModeCommand(false, 5, true, 6), {0x3B, 0x00, 0x50}},
        {"channel modes none on", channelToneModeCommand(false, 5, false, 6), {0x3B, 0x00, 0x00}},
        {"increment", incrementCommand(3, 25), {0x35, 3, 25}},
        {"hand over", handOverCommand(true), {0x3D, 1, 1}},
        {"take back", handOverCommand(false), {0x3D, 0, 0}},
        {"end", endRemoteCommand(), {0x33, 0, 0}},
        // mixing: n = (code AND 7) OR 8, d from the high nibble for 4, 5, 6, 8
        {"mixed ch0 AC2", mixedCommand(0, tdAC2), {0x36, 0x0B, 0x00}},
        {"mixed ch1 AC2", mixedCommand(1, tdAC2), {0x36, 0xB0, 0x00}},
        {"mixed ch0 mastoid", mixedCommand(0, tdBCMastoid), {0x36, 0x0E, 0x0F}},
        {"mixed ch1 mastoid", mixedCommand(1, tdBCMastoid), {0x36, 0xE0, 0xF0}},
        {"mixed ch1 ff lateral", mixedCommand(1, tdFFLateral), {0x36, 0xD0, 0x10}},
        {"mixed ch0 ff frontal", mixedCommand(0, tdFFFrontal), {0x36, 0x0F, 0x00}},
    };
    // In channelToneModeCommand the second data byte holds channel 1's tone mode code above
    // channel 0's, and a channel that is off adds 0 whatever its mode: modes 5 and 3 give 0x04 and
    // 0x01, so the byte is 0x14.
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// Both frequency commands return nullopt once the rounded word passes 0xFFFF; a fifth of 327675 is
// exactly 65535.
TEST(AudiometerCommands, FreeFrequencyWordsMustFitSixteenBits)
{
    EXPECT_EQ(noiseFrequencyCommand(327675), (Command{0x23, 0xFF, 0xFF}));
    EXPECT_EQ(noiseFrequencyCommand(327678), std::nullopt); // 65535.6 rounds past 16 bits
    EXPECT_EQ(sineFrequencyCommand(65535), (Command{0x21, 0xCC, 0xCC})); // 52428
}

} // namespace
} // namespace lyr
