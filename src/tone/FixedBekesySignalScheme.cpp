/*
 * Writes the four scheme fields into a four-byte block in field order and reads them back, sets
 * out-of-range codes to defaults, and copies the scheme through clone.
 */
#include "FixedBekesySignalScheme.h"

namespace lyr {

QByteArray FixedBekesySignalScheme::bytes() const
{
    QByteArray b(kStoredSize, '\0');
    b[0] = char(signalPhone);
    b[1] = char(toneMode);
    b[2] = char(signalChange);
    b[3] = char(maskingMode);
    return b;
}

void FixedBekesySignalScheme::setBytes(const QByteArray &bytes)
{
    // Listed in the order bytes() writes them, so byte i returns to the field it came from; a
    // shorter block leaves the remaining fields as they are, and bytes after the fourth are
    // ignored.
    uint8_t *fields[] = {&signalPhone, &toneMode, &signalChange, &maskingMode};
    for (int i = 0; i < kStoredSize && i < bytes.size(); ++i)
        *fields[i] = uint8_t(bytes[i]);
}

void FixedBekesySignalScheme::validate()
{
    if (signalPhone < tdAC1 || signalPhone > tdAC3)
        signalPhone = tdAC1;
    if (toneMode != tmContinuous && toneMode != tmPulse12 && toneMode != tmPulse13 &&
        toneMode != tmPulse11)
        toneMode = tmContinuous;
    if (maskingMode > mmFixed)
        maskingMode = mmNone;
}

std::unique_ptr<SignalScheme> FixedBekesySignalScheme::clone() const
{
    return std::make_unique<FixedBekesySignalScheme>(*this);
}

} // namespace lyr
