/*
 * Derives readable and computed values from the raw codes the commands left: the signal type from
 * the signal nibble, the attenuator and hearing levels from the attenuator word, and the JSON
 * pictures for the state log. hearingLevel combines signalType, effectiveChannel, the offsets from
 * DeviceTables and, for a free frequency, expectedCalibration. channelJson calls these same
 * methods, so each derived field in a log line comes from one place. Nothing here changes the
 * state.
 */
#include "DeviceState.h"

#include <QJsonValue>

namespace lyr::sim {

// Nibbles 0 and 8..15 are known, and any other nibble answers -1. Only nibble 9 depends on shared
// state, so changing narrowBandQ alone changes the type of a channel on that nibble.
int DeviceState::signalType(int ch) const
{
    switch (channels[size_t(ch)].signalCode) {
    case 0:
        return 0;
    case 8:
        return 1;
    case 9:
        return narrowBandQ == 0 ? 2 : 3;
    case 10:
        return 4;
    case 11:
        return 5;
    case 12: // pre-selected source, channel 0's code
    case 13: // and channel 1's
        return 6;
    case 14:
        return 7;
    case 15:
        return 8;
    default:
        return -1;
    }
}

// For example, the default word 15192 gives (15192 - 2000 - 15192) / 100 = -20.0 dB, and word 2192
// gives 130.0 dB.
double DeviceState::attenuatorLevel(int ch) const
{
    // In hundredths of a dB, so the value is the nearest double to the exact one.
    return (kSoftestAttenuatorWord - 2000 - int(channels[size_t(ch)].attenuator)) / 100.0;
}

// Only a non-mixing channel is redirected. Channel 0 with only channel 1 mixed gives 1, but when
// both channels mix, each keeps its own.
int DeviceState::effectiveChannel(int ch) const
{
    const int other = 1 - ch;
    return channels[size_t(other)].mixed && !channels[size_t(ch)].mixed ? other : ch;
}

uint8_t DeviceState::effectiveTransducer(int ch) const
{
    return channels[size_t(effectiveChannel(ch))].transducerCode;
}

// frequencyIndex 0 is passed on, so calibrationWord interpolates from the frequency itself.
std::optional<int> DeviceState::expectedCalibration(int ch, const DeviceTables &tables) const
{
    const ChannelState &c = channels[size_t(ch)];
    if (c.frequencyIndex != 0)
        return std::nullopt;
    return tables.calibrationWord(ch, signalType(ch), c.frequency, 0, c.transducerCode);
}

std::optional<double> DeviceState::hearingLevel(int ch, const DeviceTables &tables) const
{
    const int s = signalType(ch);
    // Signal type 0 and unknown nibbles give no level before any table is consulted.
    if (s <= 0)
        return std::nullopt;
    const ChannelState &c = channels[size_t(ch)];
    const int via = effectiveChannel(ch);
    const uint8_t code = channels[size_t(via)].transducerCode;
    // The offset is looked up for the transducer the signal actually reaches, with the transducer
    // of the channel opposite that one as the neighbour.
    const std::optional<int> offset = tables.offset(s, c.frequency, c.frequencyIndex, code,
                                                    channels[size_t(1 - via)].transducerCode);
    if (!offset)
        return std::nullopt;
    // Hundredths of a dB until the end.
    int level = kSoftestAttenuatorWord - 2000 - int(c.attenuator) - 100 * *offset;
    if (code == kBoostedAir1Code)
        level += 2000;
    // This correction applies only to a free frequency: a received word 5 above the expected one
    // raises the level by 0.05 dB.
    if (const std::optional<int> expected = expectedCalibration(ch, tables))
        level += int(c.calibration) - *expected;
    return level / 100.0;
}

QJsonObject DeviceState::channelJson(int ch, const DeviceTables &tables) const
{
    const ChannelState &c = channels[size_t(ch)];
    const std::optional<double> hl = hearingLevel(ch, tables);
    const std::optional<int> expected = expectedCalibration(ch, tables);
    return {
        {QStringLiteral("transducerCode"), int(c.transducerCode)},
        {QStringLiteral("transducer"), QLatin1String(outputName(outputOf(c.transducerCode)))},
        {QStringLiteral("boost"), c.transducerCode == kBoostedAir1Code},
        {QStringLiteral("signalType"), signalType(ch)},
        {QStringLiteral("preselector"), c.preselector},
        {QStringLiteral("output"), c.output},
        {QStringLiteral("highFrequency"), c.highFrequency},
        {QStringLiteral("frequency"), c.frequency},
        {QStringLiteral("frequencyIndex"), c.frequencyIndex},
        {QStringLiteral("calibration"), int(c.calibration)},
        {QStringLiteral("calibrationExpected"), expected ? QJsonValue(*expected) : QJsonValue()},
        {QStringLiteral("attenuator"), int(c.attenuator)},
        {QStringLiteral("level"), attenuatorLevel(ch)},
        {QStringLiteral("hearingLevel"), hl ? QJsonValue(*hl) : QJsonValue()},
        {QStringLiteral("toneMode"), c.toneMode},
        {QStringLiteral("monitor"), c.monitor},
        {QStringLiteral("freeFieldNoise"), c.freeFieldNoise},
        {QStringLiteral("mixed"), c.mixed},
        {QStringLiteral("vu"), int(c.vu)},
    };
}

QJsonObject DeviceState::sharedJson() const
{
    return {
        {QStringLiteral("remote"), remote},
        {QStringLiteral("handedOver"), handedOver},
        {QStringLiteral("narrowBandQ"), narrowBandQ == 0 ? 1.4 : 3.4},
        {QStringLiteral("globalToneMode"), globalToneMode},
        {QStringLiteral("fmDeviation"), fmDeviation},
        {QStringLiteral("fmRate"), fmRate},
        {QStringLiteral("monitorLevel"), monitorLevel},
        {QStringLiteral("increment"), QJsonObject{{QStringLiteral("count"), increments},
                                                  {QStringLiteral("dB"), incrementDB},
                                                  {QStringLiteral("duration"), incrementDuration}}},
    };
}

// Code 1 gives 0.1 dB and code 12 gives 5.0 dB. Codes 0 and 13 give nullopt.
std::optional<double> incrementSize(int code)
{
    static constexpr std::array<double, 12> sizes = {0.1, 0.2, 0.4, 0.6, 0.8, 1.0,
                                                     1.2, 1.5, 2.0, 3.0, 4.0, 5.0};
    if (code < 1 || code > int(sizes.size()))
        return std::nullopt;
    return sizes[size_t(code - 1)];
}

} // namespace lyr::sim
