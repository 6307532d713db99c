#pragma once

#include "link/AudiometerTypes.h"

#include <array>
#include <cstdint>
#include <optional>

// The audiometer's three-byte commands (command code, DataHi, DataLo) as pure
// encodings. BasicAudiometer keeps the state of both channels and calls these
// to turn a change into the bytes the device expects.
namespace lyr {

struct Command
{
    uint8_t code = 0;
    uint8_t hi = 0;
    uint8_t lo = 0;
    bool operator==(const Command &) const = default;
};

enum CommandCode : uint8_t {
    cmdSineFrequency = 0x21,  // free sine frequency in 1.25 Hz steps
    cmdNoiseFrequency = 0x23, // free narrow-band centre frequency in 5 Hz steps
    cmdNarrowBandQ = 0x24,
    cmdSineIndex = 0x25, // sine frequency by table index
    cmdPreselector = 0x27,
    cmdVUValue = 0x28,
    cmdMonitor = 0x29,
    cmdFreeFieldNoise = 0x2A,
    cmdSignalType = 0x2C,
    cmdCalibration0 = 0x2D, // calibration value of channel 0 for a free frequency
    cmdCalibration1 = 0x2E,
    cmdSwitch = 0x2F, // output and high-frequency switches
    cmdAttenuator0 = 0x30,
    cmdAttenuator1 = 0x31,
    cmdTransducer = 0x32,
    cmdEndRemote = 0x33, // "3"
    cmdIncrement = 0x35,
    cmdMixed = 0x36,
    cmdNoiseIndex = 0x37, // narrow-band centre frequency by table index
    cmdFM = 0x3A,
    cmdToneMode = 0x3B,
    cmdHandOver = 0x3D,
    cmdStartRemote = 0x41, // "A", not a command frame
};

// Device code tables. An index outside a table is a programming error: it is
// logged and gives code 0.
uint8_t transducerCode(Transducer t);
inline constexpr uint8_t kBoostedTransducerCode = 0x01; // air conduction 1 with +20 dB
// Signal type 6 (pre-selected source) has a code per channel.
uint8_t signalTypeCode(int ch, SignalType s);
uint8_t preselectorCode(Preselector p);
uint8_t toneModeCode(ToneMode m);
uint8_t fmCode(int index); // deviation and rate indexes 0..2
// Code of the monitor level nearest to dB among 50, 54, 63, 72, 81, 90; a tie
// keeps the lower level.
uint8_t monitorLevelCode(int dB);
inline constexpr uint8_t kDefaultMonitorLevelCode = 15;
uint8_t outputSwitchNumber(int ch);        // 7 / 0
uint8_t highFrequencySwitchNumber(int ch); // 4 / 3
uint8_t monitorFlag(int ch);               // 0x10 / 0x20
uint8_t freeFieldNoiseFlag(int ch);        // 0x08 / 0x80

// Attenuator word for a level in dB: the attenuation in hundredths of a dB,
// 15192 at -20 dB down to 192 at 130 dB. Nothing outside -20..130 dB.
std::optional<uint16_t> attenuatorWord(double dB);
std::optional<Command> attenuatorCommand(int ch, double dB);

// 0x32 with both channels' device codes: DataHi carries the low nibbles
// (channel 1 high), DataLo the high nibbles (channel 0 shifted down).
Command transducerCommand(uint8_t code0, uint8_t code1);
Command signalTypeCommand(SignalType s0, SignalType s1);
Command preselectorCommand(Preselector p0, Preselector p1);
Command narrowBandQCommand(int q); // 0 = Q 1.4, 1 = Q 3.4
Command vuValueCommand(int ch, uint16_t value);
Command monitorCommand(uint8_t levelCode, uint8_t flag0, uint8_t flag1);
Command freeFieldNoiseCommand(uint8_t flag0, uint8_t flag1);
Command outputCommand(int ch, bool on);
Command highFrequencyCommand(int ch, bool on);
std::optional<Command> sineFrequencyCommand(uint32_t f);  // mode 3
std::optional<Command> noiseFrequencyCommand(uint32_t f); // mode 3
Command sineIndexCommand(FrequencyIndex index);           // mode 2
Command noiseIndexCommand(FrequencyIndex index);          // mode 2
Command calibrationCommand(int ch, uint16_t value);       // mode 3
// 0x36 routing the transducer t of channel ch to both channels.
Command mixedCommand(int ch, Transducer t);
Command fmCommand(int deviation, int rate);
Command globalToneModeCommand(ToneMode m);
// Per-channel pulse modes of the channels whose outputs are on; only modes 0
// and 3..6 fit into the nibbles.
Command channelToneModeCommand(bool output0, ToneMode mode0, bool output1, ToneMode mode1);
Command incrementCommand(uint8_t code, uint8_t duration);
Command handOverCommand(bool toExternal);
Command endRemoteCommand();

} // namespace lyr
