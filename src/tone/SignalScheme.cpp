#include "SignalScheme.h"

namespace lyr {

namespace {

const char *const kBothMessage =
    "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
    "Einstellung für den Kopfhörer\r\nund die Signalart.";
const char *const kTransducerMessage =
    "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
    "Einstellung für den Kopfhörer.";
const char *const kSignalTypeMessage =
    "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
    "Einstellung für die Signalart.";

bool in(int v, std::initializer_list<int> allowed)
{
    for (int a : allowed)
        if (v == a)
            return true;
    return false;
}

} // namespace

QByteArray AudiogramSignalScheme::Bytes() const
{
    QByteArray b(kStoredSize, '\0');
    const uint8_t fields[] = {SignalPhone,  SignalType,        SignalMode,  HearingAid,
                              MaskingPhone, MaskingSignalType, MaskingMode, PMFrequency,
                              FMDeviation,  FMFrequency};
    for (int i = 0; i < 10; ++i)
        b[i] = char(fields[i]);
    return b;
}

void AudiogramSignalScheme::SetBytes(const QByteArray &bytes)
{
    uint8_t *fields[] = {&SignalPhone,  &SignalType,        &SignalMode,  &HearingAid,
                         &MaskingPhone, &MaskingSignalType, &MaskingMode, &PMFrequency,
                         &FMDeviation,  &FMFrequency};
    for (int i = 0; i < 10 && i < bytes.size(); ++i)
        *fields[i] = uint8_t(bytes[i]);
}

void AudiogramSignalScheme::Validate()
{
    if (SignalPhone < tdAC1 || SignalPhone > tdFFFrontal)
        SignalPhone = tdAC2;
    if (!in(MaskingPhone, {1, 2, 3, 4, 5, 6, 7, 9}))
        MaskingPhone = tdAC2;
    if (SignalType < stSine || SignalType > stPinkNoise)
        SignalType = stSine;
    if (MaskingSignalType < stSine || MaskingSignalType > stPinkNoise)
        MaskingSignalType = stNarrowBand14;
    if (SignalMode > 1)
        SignalMode = 0;
    if (HearingAid > 1)
        HearingAid = 1;
    if (MaskingMode > 3)
        MaskingMode = 0;
    if (!in(PMFrequency, {0, 5, 6}))
        PMFrequency = 0;
    if (FMDeviation > 2 || PMFrequency != 0)
        FMDeviation = 0;
    if (FMFrequency > 2)
        FMFrequency = 0;
}

std::unique_ptr<SignalScheme> AudiogramSignalScheme::Clone() const
{
    return std::make_unique<AudiogramSignalScheme>(*this);
}

uint8_t AudiogramTransducerRow(int signalPhone, TransducerSet equipped)
{
    switch (signalPhone) {
    case tdAC1:
        return 0x9E;
    case tdAC2:
        return 0x5E;
    case tdAC3:
        return 0x3E;
    case tdBCForehead:
    case tdBCMastoid:
        return 0xE7;
    case tdFFLateral:
        return containsTransducer(equipped, tdFFLateral) &&
                       containsTransducer(equipped, tdFFFrontal)
                   ? 0x00
                   : 0xFE;
    case tdFFFrontal:
        return 0xFC;
    default:
        return 0x00;
    }
}

bool AudiogramTransducerPairAllowed(int signalPhone, int maskingPhone, TransducerSet equipped)
{
    int column;
    if (maskingPhone >= tdAC1 && maskingPhone <= tdFFFrontal)
        column = maskingPhone - 1;
    else if (maskingPhone == tdAC4)
        column = 7;
    else
        return false;
    return (AudiogramTransducerRow(signalPhone, equipped) & (0x80 >> column)) != 0;
}

bool AudiogramSignalTypePairAllowed(int signalType, int maskingType)
{
    return !((signalType == stNarrowBand14 && maskingType == stNarrowBand34) ||
             (signalType == stNarrowBand34 && maskingType == stNarrowBand14));
}

QString AudiogramCheckCombination(const AudiogramSignalScheme &s, TransducerSet equipped)
{
    const bool transducerOk =
        containsTransducer(equipped, s.SignalPhone) &&
        containsTransducer(equipped, s.MaskingPhone) &&
        AudiogramTransducerPairAllowed(s.SignalPhone, s.MaskingPhone, equipped);
    const bool typeOk = AudiogramSignalTypePairAllowed(s.SignalType, s.MaskingSignalType);
    if (!transducerOk && !typeOk)
        return QString::fromUtf8(kBothMessage);
    if (!transducerOk)
        return QString::fromUtf8(kTransducerMessage);
    if (!typeOk)
        return QString::fromUtf8(kSignalTypeMessage);
    return QString();
}

} // namespace lyr
