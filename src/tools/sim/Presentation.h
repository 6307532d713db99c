#pragma once

#include "DeviceState.h"

#include <array>
#include <cstdint>

namespace lyr::sim {

// What a signal is to the listener.
enum class SignalKind : uint8_t {
    None,
    Tone,       // sine (with or without warble)
    NarrowBand, // narrow-band noise around the frequency
    BroadBand,  // broadband and pink noise
    Other,      // pre-selected source, microphone, auxiliary input
};

// How the sound reaches the ears.
enum class Route : uint8_t {
    SupraAural,  // air conduction 1 and 4
    Circumaural, // air conduction 2
    Insert,      // air conduction 3
    Bone,        // forehead and mastoid
    FreeField,   // loudspeakers: both ears by air
};

// What one channel presents at a moment: the sound the patient may hear.
struct Presentation
{
    bool sounding = false; // output on, pulse on, the combination can sound
    SignalKind kind = SignalKind::None;
    double frequency = 0; // Hz: the tone, or the centre of the narrow band
    double q = 1.4;       // filter Q of a narrow band
    double hearingLevel = 0;
    Route route = Route::SupraAural;
    int side = 0; // 0 right (channel 0), 1 left: where an earphone or bone conductor sits
};

// Whether a pulsed channel's tone is on at a time after the start of its
// pulsing (the output switched on or the mode changed). Per-channel modes:
// 0 continuous, 3 pulse 1:2 (200 ms on, 400 off), 4 pulse 1:3 (200 on, 600
// off), 5 pulse 1:1 at 2 Hz (250 on, 250 off), 6 at 4 Hz (125 on, 125 off);
// an unknown mode sounds continuously. Global modes (both channels): 1
// alternates between the channels every 500 ms, channel 0 first; 2 pulses
// both together, 500 ms on and 500 off.
bool pulseOn(int toneMode, int globalToneMode, int channel, int64_t elapsedUs);
// The next time after elapsedUs at which pulseOn changes; -1 for a
// continuous tone.
int64_t nextPulseEdge(int toneMode, int globalToneMode, int channel, int64_t elapsedUs);

// The two channels' presentations, with the time since each channel's
// pulsing started. A sine above 8 kHz needs the channel's high-frequency
// path switched on.
std::array<Presentation, kDeviceChannels> presentations(const DeviceState &state,
                                                        const DeviceTables &tables,
                                                        const std::array<int64_t, 2> &elapsedUs);
// The same as if every pulsed tone were in its "on" phase: what the channels
// present, for a listener who compares them over several pulses.
std::array<Presentation, kDeviceChannels> steadyPresentations(const DeviceState &state,
                                                              const DeviceTables &tables);

} // namespace lyr::sim
