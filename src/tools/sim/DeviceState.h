#pragma once

#include "DeviceTables.h"

#include <QJsonObject>
#include <array>
#include <cstdint>
#include <optional>

namespace lyr::sim {

inline constexpr int kDeviceChannels = 2;
// Attenuator word of the softest setting (-20 dB at the attenuator).
inline constexpr uint16_t kSoftestAttenuatorWord = 15192;

// One channel of the audiometer as the commands left it. Codes are kept as
// received where the wire carries more than the meaning (transducer, signal
// nibble); the readable values are derived from them.
struct ChannelState
{
    uint8_t transducerCode = 0x00;
    uint8_t signalCode = 0; // nibble of the signal-type command
    int preselector = 0;    // 0..8, -1 for an unknown code
    bool output = false;
    bool highFrequency = false;
    double frequency = 1000;
    int frequencyIndex = 12; // 1..30 when chosen from the table, 0 for a free frequency
    uint16_t calibration = 0;
    uint16_t attenuator = kSoftestAttenuatorWord;
    int toneMode = 0; // 0, 3..6; -1 for an unknown code
    bool monitor = false;
    bool freeFieldNoise = false;
    bool mixed = false; // this channel's transducer carries both channels
    uint16_t vu = 0;

    bool operator==(const ChannelState &) const = default;
};

// Both channels and what the device shares between them.
struct DeviceState
{
    std::array<ChannelState, kDeviceChannels> channels{};
    bool remote = false;
    bool handedOver = false;
    int narrowBandQ = 0; // 0 = Q 1.4, 1 = Q 3.4
    int globalToneMode = 0;
    int fmDeviation = 0; // 0..2, -1 for an unknown code
    int fmRate = 0;
    int monitorLevel = 50; // dB, -1 for an unknown code
    int increments = 0;    // increments received so far
    double incrementDB = 0;
    int incrementDuration = 0;

    // Signal type in the workstation's numbering (0..8): the narrow-band
    // nibble becomes 2 or 3 by the shared filter Q. -1 for an unknown nibble.
    int signalType(int ch) const;
    // Level at the attenuator in dB (-20..130) from the attenuator word.
    double attenuatorLevel(int ch) const;
    // The transducer that carries the channel's signal: its own, or that of
    // the other channel when the other one mixes both channels.
    uint8_t effectiveTransducer(int ch) const;
    // The channel whose transducer (and side) the signal of ch reaches.
    int effectiveChannel(int ch) const;
    // The hearing level the channel presents, derived back from the
    // attenuator word with the offsets the device's memory holds (+20 dB for
    // boosted air conduction 1; for a free frequency corrected by the
    // difference between the calibration word received and the one the
    // memory holds, in hundredths of a dB). nullopt when the combination
    // cannot sound.
    std::optional<double> hearingLevel(int ch, const DeviceTables &tables) const;
    // The calibration word the memory holds for the channel's free frequency
    // (nullopt for a table frequency and signals without one).
    std::optional<int> expectedCalibration(int ch, const DeviceTables &tables) const;

    // Readable pictures for the state log: every field of a channel, and the
    // fields the channels share.
    QJsonObject channelJson(int ch, const DeviceTables &tables) const;
    QJsonObject sharedJson() const;

    bool operator==(const DeviceState &) const = default;
};

// Increment sizes in dB of the increment codes 1..12 (the step + 1).
std::optional<double> incrementSize(int code);

} // namespace lyr::sim
