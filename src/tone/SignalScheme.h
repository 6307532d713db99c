#pragma once

#include "link/AudiometerTypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace lyr {

// A named preset of the signal settings of one test. Each test defines a
// subclass whose fields are single bytes; the stored form is their byte
// image in declaration order, padded with zero bytes to a multiple of four.
class SignalScheme
{
public:
    virtual ~SignalScheme() = default;

    // Size of the stored image, alignment bytes included.
    virtual int storedSize() const = 0;
    virtual QByteArray bytes() const = 0;
    // Fills the fields from the leading bytes; fields beyond the given bytes
    // keep their values.
    virtual void setBytes(const QByteArray &bytes) = 0;
    // Replaces codes the test's dialog cannot show, so that a damaged or
    // hand-edited scheme never reaches the audiometer with unknown codes.
    virtual void validate() {}
    virtual std::unique_ptr<SignalScheme> clone() const = 0;
};

// The audiogram's scheme: transducer and signal of the signal and masking
// channel, presentation, masking mode and modulation. 10 bytes + 2 alignment.
class AudiogramSignalScheme : public SignalScheme
{
public:
    uint8_t signalPhone = 0;       // transducer code 1..7
    uint8_t signalType = 0;        // 1..5 (0 shows as sine)
    uint8_t signalMode = 0;        // 0 automatic, 1 manual
    uint8_t hearingAid = 0;        // 0/1, free field only
    uint8_t maskingPhone = 0;      // 1..7 or 9
    uint8_t maskingSignalType = 0; // 1..5 (0 shows as narrow-band noise Q1.4)
    uint8_t maskingMode = 0;       // 0 none, 1 manual, 2 distanced, 3 calculated
    uint8_t pmFrequency = 0;       // tone mode 0 off, 5 = 2 Hz, 6 = 4 Hz
    uint8_t fmDeviation = 0;       // 0 off, 1 = 5 %, 2 = 10 %
    uint8_t fmFrequency = 0;       // 0 = 2 Hz, 1 = 4 Hz, 2 = 8 Hz

    static constexpr int kStoredSize = 12;

    int storedSize() const override { return kStoredSize; }
    QByteArray bytes() const override;
    void setBytes(const QByteArray &bytes) override;
    // Transducers outside the dialog's codes become air conduction 2, unknown
    // signal types sine (signal) or narrow-band noise Q1.4 (masking), a pulse
    // code other than 0, 5, 6 becomes 0, other out-of-range bytes their first
    // value; frequency modulation is dropped when pulse modulation is on.
    void validate() override;
    std::unique_ptr<SignalScheme> clone() const override;
    bool operator==(const AudiogramSignalScheme &other) const { return bytes() == other.bytes(); }
};

// --- combination rules of the audiogram ---------------------------------

// The pair of signal and masking transducer is allowed by the table (not
// counting whether both are equipped). When both free-field transducers are
// equipped, free field lateral allows no masking transducer at all.
bool audiogramTransducerPairAllowed(int signalPhone, int maskingPhone, TransducerSet equipped);
// Narrow-band Q1.4 and Q3.4 noise never go together.
bool audiogramSignalTypePairAllowed(int signalType, int maskingType);
// The table row of a signal transducer as stored: one bit per masking
// transducer, most significant bit first (LL1, LL2, LL3, KL Stirn,
// KL Mastoid, FF lateral, FF frontal, LL4); 0 for codes without a row.
uint8_t audiogramTransducerRow(int signalPhone, TransducerSet equipped);

// Empty when the scheme may be set, else the message for the user.
QString audiogramCheckCombination(const AudiogramSignalScheme &scheme, TransducerSet equipped);

} // namespace lyr
