/*
 * Stores a Fowler scheme as a fixed block of kStoredSize bytes: the earphone code, the
 * second-frequency switch, then zero padding. Reading the block back and validating it are
 * separate steps. The file also holds the earphone check shared by the Fowler and Bekesy dialogs.
 */
#include "FowlerSignalScheme.h"

namespace lyr {

QByteArray FowlerSignalScheme::bytes() const
{
    QByteArray b(kStoredSize, '\0');
    b[0] = char(signalPhone);
    b[1] = char(useSecondFrequency);
    return b;
}

void FowlerSignalScheme::setBytes(const QByteArray &bytes)
{
    // A short block leaves the fields it lacks as they were: a one-byte block changes only
    // signalPhone.
    if (bytes.size() > 0)
        signalPhone = uint8_t(bytes[0]);
    if (bytes.size() > 1)
        useSecondFrequency = uint8_t(bytes[1]);
}

void FowlerSignalScheme::validate()
{
    if (signalPhone < tdAC1 || signalPhone > tdAC3)
        signalPhone = tdAC2;
    if (useSecondFrequency > 1)
        useSecondFrequency = 1;
}

std::unique_ptr<SignalScheme> FowlerSignalScheme::clone() const
{
    return std::make_unique<FowlerSignalScheme>(*this);
}

QString earphoneCheckCombination(int signalPhone, TransducerSet equipped)
{
    if (containsTransducer(equipped, signalPhone))
        return {};
    return QStringLiteral("Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\n"
                          "Bitte verändern sie die Einstellung für den Kopfhörer.");
}

} // namespace lyr
