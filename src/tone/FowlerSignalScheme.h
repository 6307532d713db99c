#pragma once

#include "tone/SignalScheme.h"

namespace lyr {

// The Fowler test's scheme: the air-conduction earphone of both channels and
// the "zwei Frequenzen" switch. 2 bytes + 2 alignment.
class FowlerSignalScheme : public SignalScheme
{
public:
    uint8_t signalPhone = 0;        // transducer code 1..3 for both channels
    uint8_t useSecondFrequency = 0; // 0/1; kept with the scheme, the test does not use it

    static constexpr int kStoredSize = 4;

    int storedSize() const override { return kStoredSize; }
    QByteArray bytes() const override;
    void setBytes(const QByteArray &bytes) override;
    // An earphone other than air conduction 1..3 becomes air conduction 2.
    void validate() override;
    std::unique_ptr<SignalScheme> clone() const override;
};

// The message when a scheme's earphone is not fitted to the audiometer (the
// Fowler and Bekesy dialogs), else empty.
QString earphoneCheckCombination(int signalPhone, TransducerSet equipped);

} // namespace lyr
