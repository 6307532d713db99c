#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace lyr {

class Registry;

// How the pure-tone audiogram behaves and is operated: what the diagrams
// show, how clicks and frequency changes act, where automatic presentation is
// cut off, the keys of the audiogram window's actions and of its diagrams,
// the modulation of the toggle keys and the response window of the SISI test.
// A plain record, all zero when made. Keys are stored words (KeyCodes.h).
//
// Kept in the settings store under Root + "\AudiogramProperties", one 32-bit
// value per field with the field's name, booleans as 0 and 1.
struct AudiogramSettings
{
    uint32_t AutoTestFrequencies = 0;    // bit n - 1 for check box n (125 Hz .. 16 kHz)
    int32_t MaxTestLevelIndex = 0;       // 70, 90, 110 dB
    int32_t SISIAcceptIntervalIndex = 0; // 1.0, 1.5, 2.0 s
    bool VoiceOverDetection = false;
    bool UnheardMaskingVisible = false;
    bool UnheardMarkerVisible = false;
    bool Use30dBStepDown = false;
    bool FirstClickActivation = false;
    bool FirstClickDeactivation = false;
    int32_t MaxAutomaticLevel = 0; // dB
    uint16_t SwapSidesShortCut = 0;
    uint16_t VoiceOverShortCut = 0;
    uint16_t SignalModeShortCut = 0;
    uint16_t NoMaskingShortCut = 0;
    uint16_t ManualMaskingShortCut = 0;
    uint16_t DistancedMaskingShortCut = 0;
    uint16_t CalculatedMaskingShortCut = 0;
    uint16_t PMToggleShortCut = 0;
    int32_t PMFrequencyIndex = 0; // 2 Hz, 4 Hz
    uint16_t FMToggleShortCut = 0;
    int32_t FMDeviationIndex = 0; // 5 %, 10 %
    int32_t FMFrequencyIndex = 0; // 2, 4, 8 Hz
    // The nine control keys of the diagrams, in the order of
    // LyrAudiogram::ControlKey.
    uint16_t SignalUpShortCut = 0;         // signal level - (softer: up on the diagram)
    uint16_t SignalDownShortCut = 0;       // signal level +
    uint16_t SignalLeftShortCut = 0;       // frequency -
    uint16_t SignalRightShortCut = 0;      // frequency +
    uint16_t SignalActivateShortCut = 0;   // as the left button
    uint16_t SignalInterruptShortCut = 0;  // as the middle button
    uint16_t SignalDeactivateShortCut = 0; // as the right button
    uint16_t MaskingUpShortCut = 0;        // masking level -
    uint16_t MaskingDownShortCut = 0;      // masking level +
    int32_t ActivePageIndex = 0;           // the dialog's page
    int32_t Left = 0;                      // the dialog's position
    int32_t Top = 0;

    // The lowest level at which automatic presentation can be cut off; a
    // stored value below it (never set, damaged) stands for it.
    static constexpr int kMinAutomaticLevel = 50;
    static constexpr int kMaxAutomaticLevel = 110;

    std::array<uint16_t, 9> controlKeys() const;
    // MaxAutomaticLevel as it is applied: 50 .. 110.
    int effectiveMaxAutomaticLevel() const;
    // The response window of the SISI test in ms: 1000, 1500 or 2000.
    int sisiAcceptIntervalMs() const;

    bool operator==(const AudiogramSettings &) const = default;
};

// "\Software\Quelmar\LyrKX40\2.0\AudiogramProperties"
QString audiogramSettingsKey();

// Opens (creates) the key and reads the values in field order. The first
// value that is missing or not an integer ends the reading: the fields read
// so far keep their new values, the others their old ones. Indexes outside
// their radio groups are limited to them.
void readAudiogramSettings(Registry &registry, AudiogramSettings &settings);
// Writes all values in field order, Left and Top last, in one atomic write.
void writeAudiogramSettings(Registry &registry, const AudiogramSettings &settings);

} // namespace lyr
