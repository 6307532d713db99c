#pragma once

#include "tone/SignalScheme.h"

#include <QString>
#include <cstdint>

namespace lyr {

// The speech tests' scheme (16 bytes): transducer and source of the speech
// and the masking channel, hearing aid, masking mode and the monitor.
//
//   0 SignalPhone    1, 2, 3, 5, 6, 7
//   1 SignalSource   1 "CD ROM" (the channel the list names), 8 microphone,
//                    3/4 external CD right/left, 5/6 auxiliary right/left
//   2 HearingAid     0 none, 1..3
//   3 MaskingPhone   1, 2, 3, 5, 6, 7, 8
//   4 MaskingSource  7 internal noise, 1 "CD ROM" (the list's second
//                    channel), 3..6 as above
//   5 MaskingMode    0 off, 1 normal, 2 competing noise
//   6 reserved (2 bytes)
//   8 MonitorLevel   32-bit, dB: 50, 54, 63, 72, 81, 90
//  12 SignalMonitor, 13 MaskingMonitor (booleans), 14 reserved (2 bytes)
class SpeechSignalScheme : public SignalScheme
{
public:
    uint8_t signalPhone = 0;
    uint8_t signalSource = 0;
    uint8_t hearingAid = 0;
    uint8_t maskingPhone = 0;
    uint8_t maskingSource = 0;
    uint8_t maskingMode = 0;
    int32_t monitorLevel = 0;
    uint8_t signalMonitor = 0;
    uint8_t maskingMonitor = 0;

    static constexpr int kStoredSize = 16;
    enum MaskingMode : uint8_t { mmOff = 0, mmNormal = 1, mmNoiseField = 2 };
    static constexpr int kMonitorLevels[6] = {50, 54, 63, 72, 81, 90};

    int storedSize() const override { return kStoredSize; }
    QByteArray bytes() const override;
    void setBytes(const QByteArray &bytes) override;
    // Codes the dialog cannot show become what it shows for them: transducers
    // air conduction 2, speech sources CD ROM (the microphone and the CD and
    // auxiliary inputs kept), masking sources the internal noise, a masking
    // mode or hearing aid out of range none, a monitor level the highest
    // offered one not above it (50 dB below). An all-zero scheme, what a
    // missing scheme reads as, becomes air conduction 2 with the CD and the
    // internal noise, masking off.
    void validate() override;
    std::unique_ptr<SignalScheme> clone() const override;
    bool operator==(const SpeechSignalScheme &other) const { return bytes() == other.bytes(); }
};

// --- combination rules (index of the dialog's transducer items) ---------------

// The speech transducers of the dialog, items 0..5, and the masking ones,
// items 0..6 (the six and free field diffuse).
int speechPhoneCode(int item);
int speechPhoneItem(int code); // codes without an item show item 1
bool speechTransducerPairAllowed(int speechItem, int maskingItem);
bool speechNoiseFieldAllowed(int speechItem, int maskingItem);

// Empty when the scheme may be set, else the message for the user.
QString speechCheckCombination(int speechItem, int maskingItem, bool noiseField,
                               TransducerSet equipped);

} // namespace lyr
