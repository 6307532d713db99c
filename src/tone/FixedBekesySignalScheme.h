#pragma once

#include "tone/SignalScheme.h"

namespace lyr {

// The fixed-frequency Bekesy test's scheme: earphone of both channels, the
// test tone's mode, the speed of the level change and how the other ear is
// masked. 4 bytes.
class FixedBekesySignalScheme : public SignalScheme
{
public:
    enum SignalChange : uint8_t { scSlow = 1, scFast = 2 }; // 2.5 and 5 dB/s
    enum MaskingMode : uint8_t { mmNone = 0, mmFollowing = 1, mmFixed = 2 };

    uint8_t signalPhone = 0;  // transducer code 1..3
    uint8_t toneMode = 0;     // 0 continuous, 5 pulse 1:1, 3 pulse 1:2, 4 pulse 1:3
    uint8_t signalChange = 0; // 1 slow, 2 fast; another value leaves the rate as it is
    uint8_t maskingMode = 0;  // 0 none, 1 following the tone 30 dB below, 2 fixed

    static constexpr int kStoredSize = 4;

    int storedSize() const override { return kStoredSize; }
    QByteArray bytes() const override;
    void setBytes(const QByteArray &bytes) override;
    // An earphone other than air conduction 1..3 becomes air conduction 1, a
    // tone mode the dialog does not offer continuous, a masking mode above 2
    // none.
    void validate() override;
    std::unique_ptr<SignalScheme> clone() const override;
};

} // namespace lyr
