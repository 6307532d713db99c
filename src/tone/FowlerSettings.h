#pragma once

#include <array>
#include <cstdint>

namespace lyr {

class SettingsStore;

// The control keys of a Fowler comparison, as stored key codes (VirtualKey.h;
// 0 = none), in their stored order.
struct FowlerKeys
{
    uint16_t signalUp = 0;
    uint16_t signalDown = 0;
    uint16_t signalActivate = 0;
    uint16_t signalInterrupt = 0;
    uint16_t signalDeactivate = 0;
    uint16_t maskingUp = 0;
    uint16_t maskingDown = 0;

    bool operator==(const FowlerKeys &) const = default;
};

// The settings of the Fowler window ("\FowlerProperties"): the level above
// which both tones are switched off, the control keys, the page of the
// properties dialog and where that dialog stood.
struct FowlerSettings
{
    static constexpr int kMinAutomaticLevel = 50;
    static constexpr int kMaxAutomaticLevel = 110;

    int32_t maxAutomaticLevel = kMinAutomaticLevel;
    FowlerKeys keys;
    int32_t activePageIndex = 0;
    int32_t left = 0; // 0, 0: centred on the screen
    int32_t top = 0;

    bool operator==(const FowlerSettings &) const = default;

    // Reads the record. When any value is missing or of another type the
    // whole record takes the defaults above (the limit at 50 dB, no keys,
    // the dialog centred), so that a fresh installation can present tones at
    // all. A stored limit is kept within 50..110 dB.
    static FowlerSettings read(SettingsStore &store);
    static FowlerSettings read();
    // Writes all values, in their order.
    void write(SettingsStore &store) const;
    void write() const;
};

} // namespace lyr
