#pragma once

#include "tone/SignalScheme.h"

#include <QString>
#include <cstdint>

namespace lyr {

// The measuring conditions of the adaptive sentence test, each with a track of
// its own in the exam (the track number is the condition's number).
enum AdaptiveTestType : uint8_t {
    atQuiet = 0,       // "in Ruhe": speech alone, monaural diagram
    atILD0 = 1,        // "ILD" "0°": noise mixed into the speech ear
    atILDMinus90 = 2,  // "ILD" "-90°": speech right, noise from the loudspeaker
    atILDPlus90 = 3,   // "ILD" "+90°": speech left
    atBILDMinus90 = 4, // "BILD" "-90°"
    atBILDPlus90 = 5,  // "BILD" "+90°"
};
inline constexpr int kAdaptiveTestTypeCount = 6;

// The adaptive test's scheme (20 bytes):
//
//   0 SignalPhone       1, 2, 3 (air conduction), 6 (free field lateral),
//                       7 (free field frontal)
//   1 SignalSource      1 "CD ROM" (the CD channel carrying the list's speech),
//                       3/4 external CD right/left, 5/6 auxiliary right/left
//   2 reserved (2 bytes)
//   4 StartLevel        32-bit, dB: level of the first sentence, 10..90
//   8 Side              0 right (channel 0), 1 left (channel 1)
//   9 MaskingPhone      derived from the condition: 0, SignalPhone or 6
//  10 MaskingSource     as SignalSource; 1 = the list's second CD channel
//  11 reserved
//  12 MaskingLevel      32-bit, dB: level of the noise, 10..90
//  16 AdaptiveTestType  0..5
//  17 reserved (3 bytes)
class AdaptiveSignalScheme : public SignalScheme
{
public:
    // A new scheme: air conduction 2, speech and noise from the CD, both at
    // 60 dB, right ear, in quiet.
    uint8_t signalPhone = tdAC2;
    uint8_t signalSource = psCDROMRight;
    int32_t startLevel = 60;
    uint8_t side = 0;
    uint8_t maskingPhone = 0;
    uint8_t maskingSource = psCDROMRight;
    int32_t maskingLevel = 60;
    uint8_t adaptiveTestType = atQuiet;

    static constexpr int kStoredSize = 20;

    int storedSize() const override { return kStoredSize; }
    QByteArray bytes() const override;
    void setBytes(const QByteArray &bytes) override;
    std::unique_ptr<SignalScheme> clone() const override;
    bool operator==(const AdaptiveSignalScheme &other) const { return bytes() == other.bytes(); }
};

// The noise transducer a condition uses: none in quiet, the speech transducer
// for ILD 0°, the lateral loudspeaker for the ±90° conditions.
uint8_t adaptiveMaskingPhone(int adaptiveTestType, int signalPhone);
// Headphones serve only the conditions in quiet and ILD 0°; every transducer
// must be fitted.
bool adaptivePhoneAllowed(int phone, int adaptiveTestType, TransducerSet equipped);
// Empty when the scheme may be set, else the message for the user.
QString adaptiveCheckCombination(int signalPhone, int adaptiveTestType, TransducerSet equipped);

// The dichotic test's scheme (12 bytes): one transducer for both ears, the
// first pre-selector of the input pair (1 CD ROM, 3 external CD, 5 auxiliary
// input), the monitor.
//
//   0 SignalPhone     1, 2, 3
//   1 SignalSource    1, 3, 5
//   2 reserved (2 bytes)
//   4 MonitorLevel    32-bit, dB: 50, 54, 63, 72, 81, 90
//   8 SignalMonitor, 9 MaskingMonitor (booleans), 10 reserved (2 bytes)
class DichoticSignalScheme : public SignalScheme
{
public:
    uint8_t signalPhone = tdAC2;
    uint8_t signalSource = psCDROMRight;
    int32_t monitorLevel = 50;
    uint8_t signalMonitor = 0;
    uint8_t maskingMonitor = 0;

    static constexpr int kStoredSize = 12;

    int storedSize() const override { return kStoredSize; }
    QByteArray bytes() const override;
    void setBytes(const QByteArray &bytes) override;
    // Codes the dialog cannot show become what it shows for them: air
    // conduction 2, the CD, the highest offered monitor level not above the
    // stored one (50 dB below).
    void validate() override;
    std::unique_ptr<SignalScheme> clone() const override;
    bool operator==(const DichoticSignalScheme &other) const { return bytes() == other.bytes(); }
};

// Empty when the dichotic scheme's transducer is fitted, else the message.
QString dichoticCheckCombination(int signalPhone, TransducerSet equipped);

} // namespace lyr
