/*
 * Works out what each device channel presents at a given moment: the signal kind, frequency, ear
 * side, transducer route and hearing level, all taken from DeviceState. A channel sounds only when
 * its output is on, it has a level, it has a known kind, its path is open and its pulse pattern is
 * on. `presentations` checks each channel's pulse against that channel's own elapsed time.
 * `steadyPresentations` treats every pulse as on. `pulseOn` and `nextPulseEdge` expose the same
 * pulse timing to callers.
 */
#include "Presentation.h"

#include <functional>

namespace lyr::sim {

namespace {

// A pulse pattern: on for onMs, then off for offMs, shifted by shiftMs.
struct Pulse
{
    // With onMs 0, `on` and `nextEdge` return before calling `phase`, whose period could otherwise
    // be zero.
    int64_t onMs = 0; // 0: continuous
    int64_t offMs = 0;
    int64_t shiftMs = 0;

    int64_t phase(int64_t elapsedUs) const
    {
        const int64_t period = (onMs + offMs) * 1000;
        // C++ `%` keeps the sign of the dividend, so the second modulo brings negative values into
        // [0, period). Example: period 1,000,000 µs, input -200,000 gives -200,000, then 800,000.
        return (((elapsedUs + shiftMs * 1000) % period) + period) % period;
    }
    bool on(int64_t elapsedUs) const { return onMs == 0 || phase(elapsedUs) < onMs * 1000; }
    int64_t nextEdge(int64_t elapsedUs) const
    {
        if (onMs == 0)
            return -1;
        const int64_t p = phase(elapsedUs);
        // Example: on 200 ms, off 400 ms. At phase 150 ms the next edge (off) is 50 ms ahead; at
        // phase 300 ms the next edge (on) is 600 - 300 = 300 ms ahead.
        return elapsedUs + (p < onMs * 1000 ? onMs * 1000 - p : (onMs + offMs) * 1000 - p);
    }
};

Pulse pulseOf(int toneMode, int globalToneMode, int channel)
{
    // A nonzero global mode of 1 or 2 overrides the channel's own tone mode. In mode 1 the other
    // channel is shifted by 500 ms, so it is off while channel 0 is on.
    switch (globalToneMode) {
    case 1: // alternating, channel 0 first
        return {500, 500, channel == 0 ? 0 : 500};
    case 2:
        return {500, 500, 0};
    default:
        break;
    }
    switch (toneMode) {
    case 3:
        return {200, 400, 0};
    case 4:
        return {200, 600, 0};
    case 5:
        return {250, 250, 0};
    case 6:
        return {125, 125, 0};
    default:
        // Any other tone mode gives a default Pulse, which is continuous.
        return {};
    }
}

SignalKind kindOf(int signalType)
{
    switch (signalType) {
    case 1:
        return SignalKind::Tone;
    case 2:
    case 3:
        return SignalKind::NarrowBand;
    case 4:
    case 5:
        return SignalKind::BroadBand;
    case 6:
    case 7:
    case 8:
        return SignalKind::Other;
    default:
        // Unlisted signal types become None, which never sounds.
        return SignalKind::None;
    }
}

Route routeOf(Output output)
{
    switch (output) {
    case Output::Air1:
    case Output::Air4:
    // An unknown output is treated as a supra-aural earphone.
    case Output::Unknown:
        return Route::SupraAural;
    case Output::Air2:
        return Route::Circumaural;
    case Output::Air3:
        return Route::Insert;
    case Output::BoneForehead:
    case Output::BoneMastoid:
        return Route::Bone;
    case Output::FreeField:
    case Output::FreeFieldFrontal:
        return Route::FreeField;
    }
    // Reached only for a value outside the listed enumerators.
    return Route::SupraAural;
}

} // namespace

bool pulseOn(int toneMode, int globalToneMode, int channel, int64_t elapsedUs)
{
    return pulseOf(toneMode, globalToneMode, channel).on(elapsedUs);
}

int64_t nextPulseEdge(int toneMode, int globalToneMode, int channel, int64_t elapsedUs)
{
    return pulseOf(toneMode, globalToneMode, channel).nextEdge(elapsedUs);
}

namespace {

std::array<Presentation, kDeviceChannels>
presentationsWhere(const DeviceState &state, const DeviceTables &tables,
                   const std::function<bool(int channel)> &pulseIsOn)
{
    std::array<Presentation, kDeviceChannels> result{};
    for (int ch = 0; ch < kDeviceChannels; ++ch) {
        const ChannelState &c = state.channels[size_t(ch)];
        Presentation &p = result[size_t(ch)];
        p.kind = kindOf(state.signalType(ch));
        p.frequency = c.frequency;
        // A narrowBandQ of 0 selects Q 1.4; any other value selects 3.4.
        p.q = state.narrowBandQ == 0 ? 1.4 : 3.4;
        p.side = state.effectiveChannel(ch);
        p.route = routeOf(outputOf(state.effectiveTransducer(ch)));
        const std::optional<double> level = state.hearingLevel(ch, tables);
        // A missing level is stored as 0, but `sounding` below is false in that case.
        p.hearingLevel = level.value_or(0);
        // Tones above 8000 Hz need the channel's highFrequency flag. Noise kinds pass regardless.
        const bool pathOpen = p.kind != SignalKind::Tone || c.frequency <= 8000 || c.highFrequency;
        p.sounding = c.output && level && p.kind != SignalKind::None && pathOpen && pulseIsOn(ch);
    }
    return result;
}

} // namespace

std::array<Presentation, kDeviceChannels> presentations(const DeviceState &state,
                                                        const DeviceTables &tables,
                                                        const std::array<int64_t, 2> &elapsedUs)
{
    return presentationsWhere(state, tables, [&](int ch) {
        const ChannelState &c = state.channels[size_t(ch)];
        return pulseOn(c.toneMode, state.globalToneMode, ch, elapsedUs[size_t(ch)]);
    });
}

std::array<Presentation, kDeviceChannels> steadyPresentations(const DeviceState &state,
                                                              const DeviceTables &tables)
{
    // A pulsed tone counts as sounding whenever its output is on, whatever the pulse phase.
    return presentationsWhere(state, tables, [](int) { return true; });
}

} // namespace lyr::sim
