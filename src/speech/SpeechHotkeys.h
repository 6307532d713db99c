#pragma once

#include <QPoint>
#include <cstdint>

namespace lyr {

// The six control keys of the speech diagrams, as virtual-key codes (0: not
// assigned), kept under "\SpeechAudiogramProperties" with the properties
// dialog's position and page. The level axis points down, so the key that
// moves the cursor up lowers the level.
struct SpeechHotkeys
{
    uint16_t signalUp = 0;    // "SignalUpShortCut": speech level one step down
    uint16_t signalDown = 0;  // "SignalDownShortCut": one step up
    uint16_t signalLeft = 0;  // "SignalLeftShortCut": withdraw a credit
    uint16_t signalRight = 0; // "SignalRightShortCut": credit an item
    uint16_t maskingUp = 0;   // "MaskingUpShortCut": masking level one step down
    uint16_t maskingDown = 0; // "MaskingDownShortCut": one step up
    int activePageIndex = 0;  // read and written back unchanged
    QPoint position;          // of the properties dialog

    // When any of the nine values cannot be read, all keys are 0 and the
    // position (0, 0).
    static SpeechHotkeys read();
    // Writes all nine values; throws ERegistryException on failure.
    void write() const;

    bool operator==(const SpeechHotkeys &) const = default;
};

} // namespace lyr
