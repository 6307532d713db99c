/*
 * Encodes each audiometer setting as a three-byte Command made of a code, a hi byte and a lo byte,
 * without device I/O and without state of its own. Helpers map enum values to device codes through
 * fixed tables. The command builders pack one or two such codes, switch numbers or flags into the
 * data bytes, often one channel per nibble. Builders that take a level or a frequency return an
 * empty optional when the value has no word encoding. An out-of-range table index or channel is
 * logged by LYR_ASSERT and yields a zero byte instead.
 */
#include "AudiometerCommands.h"

#include "platform/Assert.h"
#include "platform/Rounding.h"

#include <cstdlib>

namespace lyr {

namespace {

// Shared bounds check for every code table: a negative or too large index is logged and maps to 0
// rather than reading outside the array.
template <std::size_t N> uint8_t lookup(const std::array<uint8_t, N> &table, int index)
{
    LYR_ASSERT(index >= 0 && index < int(N), return 0);
    return table[std::size_t(index)];
}

bool validChannel(int ch)
{
    return ch == 0 || ch == 1;
}

} // namespace

uint8_t transducerCode(Transducer t)
{
    static constexpr std::array<uint8_t, kTransducerCount> codes = {0x00, 0x02, 0x03, 0x04, 0x06,
                                                                    0xF6, 0x15, 0x07, 0x15, 0x00};
    return lookup(codes, t);
}

uint8_t signalTypeCode(int ch, SignalType s)
{
    static constexpr std::array<uint8_t, kSignalTypeCount> codes = {0, 8, 9, 9, 10, 11, 12, 14, 15};
    // Channel 1 has its own code for the pre-selected source, so it bypasses the table; channel 0
    // takes the table entry.
    if (s == stPreSelect && ch == 1)
        return 13;
    return lookup(codes, s);
}

uint8_t preselectorCode(Preselector p)
{
    static constexpr std::array<uint8_t, kPreselectorCount> codes = {0,  8,  12, 11, 15,
                                                                     14, 13, 9,  10};
    return lookup(codes, p);
}

uint8_t toneModeCode(ToneMode m)
{
    static constexpr std::array<uint8_t, kToneModeCount> codes = {0x00, 0x80, 0x40, 0x01,
                                                                  0x02, 0x04, 0x05};
    return lookup(codes, m);
}

uint8_t fmCode(int index)
{
    static constexpr std::array<uint8_t, 3> codes = {0x00, 0x01, 0xFF};
    return lookup(codes, index);
}

uint8_t monitorLevelCode(int dB)
{
    static constexpr std::array<int, 6> levels = {50, 54, 63, 72, 81, 90};
    static constexpr std::array<uint8_t, 6> codes = {15, 8, 4, 2, 1, 0};
    // Linear scan for the nearest level; the strict < keeps the earlier, lower level on a tie. For
    // example, 52 dB is 2 away from both 50 and 54 and gives code 15, while 59 dB is nearer 63 and
    // gives code 4.
    std::size_t best = 0;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        if (std::abs(dB - levels[i]) < std::abs(dB - levels[best]))
            best = i;
    }
    return codes[best];
}

uint8_t outputSwitchNumber(int ch)
{
    LYR_ASSERT(validChannel(ch), return 0);
    return ch == 0 ? 7 : 0;
}

uint8_t highFrequencySwitchNumber(int ch)
{
    LYR_ASSERT(validChannel(ch), return 0);
    return ch == 0 ? 4 : 3;
}

uint8_t monitorFlag(int ch)
{
    LYR_ASSERT(validChannel(ch), return 0);
    return ch == 0 ? 0x10 : 0x20;
}

uint8_t freeFieldNoiseFlag(int ch)
{
    LYR_ASSERT(validChannel(ch), return 0);
    return ch == 0 ? 0x08 : 0x80;
}

std::optional<uint16_t> attenuatorWord(double dB)
{
    const double x = dB - AttMin;
    // Written as !(x >= 0) so that a NaN level is rejected along with anything below AttMin.
    if (!(x >= 0) || x > AttMax - AttMin)
        return std::nullopt;
    // The word falls by 100 per dB: 0 dB gives x = 20 and 15192 - 2000 = 13192.
    return uint16_t(15192 - roundHalfEven(100 * x));
}

std::optional<Command> attenuatorCommand(int ch, double dB)
{
    LYR_ASSERT(validChannel(ch), return std::nullopt);
    const auto word = attenuatorWord(dB);
    if (!word)
        return std::nullopt;
    // The word goes big-endian into hi and lo: 13192 is 0x3388, so hi is 0x33 and lo is 0x88.
    return Command{uint8_t(ch == 0 ? cmdAttenuator0 : cmdAttenuator1), uint8_t(*word >> 8),
                   uint8_t(*word & 0xFF)};
}

Command transducerCommand(uint8_t code0, uint8_t code1)
{
    // Example: code0 0x15 and code1 0x02 give hi 0x25 and lo 0x01.
    return Command{cmdTransducer, uint8_t(((code1 & 0x0F) << 4) | (code0 & 0x0F)),
                   uint8_t((code1 & 0xF0) | (code0 >> 4))};
}

Command signalTypeCommand(SignalType s0, SignalType s1)
{
    // Sine on channel 0 and narrow-band Q1.4 on channel 1 give codes 8 and 9, packed as 0x98.
    return Command{cmdSignalType, uint8_t(signalTypeCode(0, s0) | (signalTypeCode(1, s1) << 4)),
                   0x00};
}

Command preselectorCommand(Preselector p0, Preselector p1)
{
    return Command{cmdPreselector, uint8_t(preselectorCode(p0) | (preselectorCode(p1) << 4)), 0xFF};
}

Command narrowBandQCommand(int q)
{
    LYR_ASSERT(q == 0 || q == 1, q = 0);
    return Command{cmdNarrowBandQ, uint8_t(q), 0x00};
}

Command vuValueCommand(int ch, uint16_t value)
{
    // Only 12 bits of value are sent, and the top nibble of hi then marks the channel. For
    // example, 0x1234 on channel 1 gives hi 0xF2 and lo 0x34.
    const uint16_t v = value & 0x0FFF;
    return Command{cmdVUValue, uint8_t((v >> 8) | (ch == 1 ? 0xF0 : 0x00)), uint8_t(v & 0xFF)};
}

Command monitorCommand(uint8_t levelCode, uint8_t flag0, uint8_t flag1)
{
    return Command{cmdMonitor, uint8_t(levelCode | flag0 | flag1), 0xFF};
}

Command freeFieldNoiseCommand(uint8_t flag0, uint8_t flag1)
{
    return Command{cmdFreeFieldNoise, uint8_t(flag0 | flag1), 0xFF};
}

Command outputCommand(int ch, bool on)
{
    const uint8_t number = outputSwitchNumber(ch);
    // lo repeats the switch number in its high nibble, with bit 7 as the on state. Channel 0 on
    // gives hi 7 and lo 0xF0, and off gives lo 0x70; channel 1 gives lo 0x80 or 0x00.
    return Command{cmdSwitch, number, uint8_t(number * 16 + (on ? 0x80 : 0x00))};
}

Command highFrequencyCommand(int ch, bool on)
{
    return Command{cmdSwitch, highFrequencySwitchNumber(ch), uint8_t(on ? 0xFF : 0x00)};
}

namespace {

std::optional<Command> wordCommand(uint8_t code, double value)
{
    // Rounds half to even and requires the result to fit 16 bits; a negative or larger word is
    // logged and gives no command.
    const int64_t word = roundHalfEven64(value);
    LYR_ASSERT(word >= 0 && word <= 0xFFFF, return std::nullopt);
    return Command{code, uint8_t(word >> 8), uint8_t(word & 0xFF)};
}

} // namespace

std::optional<Command> sineFrequencyCommand(uint32_t f)
{
    // Sent in 1.25 Hz steps: 1000 Hz gives word 800 (hi 0x03, lo 0x20).
    return wordCommand(cmdSineFrequency, f / 1.25);
}

std::optional<Command> noiseFrequencyCommand(uint32_t f)
{
    return wordCommand(cmdNoiseFrequency, f / 5.0);
}

Command sineIndexCommand(FrequencyIndex index)
{
    LYR_ASSERT(index >= 1 && index <= kFrequencyCount, index = 1);
    return Command{cmdSineIndex, uint8_t(index), 0x00};
}

Command noiseIndexCommand(FrequencyIndex index)
{
    LYR_ASSERT(index >= 1 && index <= kFrequencyCount, index = 1);
    return Command{cmdNoiseIndex, uint8_t(index), 0x00};
}

Command calibrationCommand(int ch, uint16_t value)
{
    return Command{uint8_t(ch == 0 ? cmdCalibration0 : cmdCalibration1), uint8_t(value >> 8),
                   uint8_t(value & 0xFF)};
}

Command mixedCommand(int ch, Transducer t)
{
    const uint8_t c = transducerCode(t);
    // n keeps the code's low three bits and sets bit 3, so it is at most 15 and fits one nibble.
    const uint8_t n = (c & 0x07) | 0x08;
    uint8_t d = 0;
    // Only these four transducers carry their code's high nibble into lo; for all others lo stays
    // 0.
    if (t == tdBCForehead || t == tdBCMastoid || t == tdFFLateral || t == tdFFDiffuse)
        d = c & 0xF0;
    // Channel 0 uses the low nibbles of both bytes and channel 1 the high ones. For example,
    // tdBCMastoid (code 0xF6) gives hi 0x0E and lo 0x0F on channel 0, and hi 0xE0 and lo 0xF0 on
    // channel 1.
    if (ch == 0)
        d >>= 4;
    return Command{cmdMixed, uint8_t(ch == 0 ? n : n * 16), d};
}

Command fmCommand(int deviation, int rate)
{
    return Command{cmdFM, fmCode(deviation), fmCode(rate)};
}

Command globalToneModeCommand(ToneMode m)
{
    return Command{cmdToneMode, toneModeCode(m), 0x00};
}

Command channelToneModeCommand(bool output0, ToneMode mode0, bool output1, ToneMode mode1)
{
    uint8_t lo = 0;
    if (output1) {
        const uint8_t code = toneModeCode(mode1);
        // Channel 1's code goes into the high nibble of lo, so it must fit four bits. A larger
        // code is logged and turns the whole command into 0x3B with zero data bytes.
        LYR_ASSERT(code <= 0x0F, return (Command{cmdToneMode, 0x00, 0x00}));
        lo = uint8_t(code * 16);
    }
    // Channel 0's code is ORed into the low nibble. With both outputs on, tmPulse12 on channel 1
    // (0x01) and tmPulse4Hz on channel 0 (0x05) give lo 0x15; a channel whose output is off adds
    // nothing.
    if (output0)
        lo |= toneModeCode(mode0);
    return Command{cmdToneMode, 0x00, lo};
}

Command incrementCommand(uint8_t code, uint8_t duration)
{
    return Command{cmdIncrement, code, duration};
}

Command handOverCommand(bool toExternal)
{
    const uint8_t v = toExternal ? 1 : 0;
    return Command{cmdHandOver, v, v};
}

Command endRemoteCommand()
{
    return Command{cmdEndRemote, 0x00, 0x00};
}

} // namespace lyr
