/*
 * Implements the audiogram scheme's byte image and its repair, and the audiogram rules for which
 * signal and masking settings may be combined. bytes and setBytes map the ten fields, in one fixed
 * order, to the first ten bytes of the image. validate rewrites codes that are out of range. The
 * combination checks test a per-transducer bitmask row and reject one pair of noise types, and
 * audiogramCheckCombination turns their results into one message for the user.
 */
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

// Linear membership test on a short list of allowed codes.
bool in(int v, std::initializer_list<int> allowed)
{
    for (int a : allowed)
        if (v == a)
            return true;
    return false;
}

} // namespace

QByteArray AudiogramSignalScheme::bytes() const
{
    // The two trailing alignment bytes stay zero, giving 12 bytes.
    QByteArray b(kStoredSize, '\0');
    // This order must match setBytes, since it decides which stored byte each field reads.
    const uint8_t fields[] = {signalPhone,  signalType,        signalMode,  hearingAid,
                              maskingPhone, maskingSignalType, maskingMode, pmFrequency,
                              fmDeviation,  fmFrequency};
    for (int i = 0; i < 10; ++i)
        b[i] = char(fields[i]);
    return b;
}

void AudiogramSignalScheme::setBytes(const QByteArray &bytes)
{
    uint8_t *fields[] = {&signalPhone,  &signalType,        &signalMode,  &hearingAid,
                         &maskingPhone, &maskingSignalType, &maskingMode, &pmFrequency,
                         &fmDeviation,  &fmFrequency};
    // A shorter input leaves the remaining fields unchanged; for example, 4 bytes set only
    // signalPhone through hearingAid. Bytes beyond the tenth are ignored.
    for (int i = 0; i < 10 && i < bytes.size(); ++i)
        *fields[i] = uint8_t(bytes[i]);
}

void AudiogramSignalScheme::validate()
{
    if (signalPhone < tdAC1 || signalPhone > tdFFFrontal)
        signalPhone = tdAC2;
    // Masking codes 1 to 7 and 9 are kept; 0, 8 and anything higher become tdAC2.
    if (!in(maskingPhone, {1, 2, 3, 4, 5, 6, 7, 9}))
        maskingPhone = tdAC2;
    if (signalType < stSine || signalType > stPinkNoise)
        signalType = stSine;
    if (maskingSignalType < stSine || maskingSignalType > stPinkNoise)
        maskingSignalType = stNarrowBand14;
    if (signalMode > 1)
        signalMode = 0;
    // Any value above 1 becomes 1.
    if (hearingAid > 1)
        hearingAid = 1;
    if (maskingMode > 3)
        maskingMode = 0;
    if (!in(pmFrequency, {0, 5, 6}))
        pmFrequency = 0;
    // This runs after pmFrequency is repaired, so a pulse code that was reset to 0 leaves the
    // deviation alone.
    if (fmDeviation > 2 || pmFrequency != 0)
        fmDeviation = 0;
    if (fmFrequency > 2)
        fmFrequency = 0;
}

std::unique_ptr<SignalScheme> AudiogramSignalScheme::clone() const
{
    return std::make_unique<AudiogramSignalScheme>(*this);
}

uint8_t audiogramTransducerRow(int signalPhone, TransducerSet equipped)
{
    // The two bone-conduction codes share one row. The lateral free-field row depends on the
    // equipment: it is 0, allowing no masking transducer, when both free-field transducers are
    // equipped.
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

bool audiogramTransducerPairAllowed(int signalPhone, int maskingPhone, TransducerSet equipped)
{
    int column;
    // Masking codes from tdAC1 to tdFFFrontal map to columns 0 to 6, tdAC4 maps to column 7, and
    // any other code is refused. For example, maskingPhone 3 gives column 2 and the mask 0x20,
    // which is tested against the signal's row.
    if (maskingPhone >= tdAC1 && maskingPhone <= tdFFFrontal)
        column = maskingPhone - 1;
    else if (maskingPhone == tdAC4)
        column = 7;
    else
        return false;
    return (audiogramTransducerRow(signalPhone, equipped) & (0x80 >> column)) != 0;
}

bool audiogramSignalTypePairAllowed(int signalType, int maskingType)
{
    // The rule is symmetric; equal types and all other pairs pass.
    return !((signalType == stNarrowBand14 && maskingType == stNarrowBand34) ||
             (signalType == stNarrowBand34 && maskingType == stNarrowBand14));
}

QString audiogramCheckCombination(const AudiogramSignalScheme &s, TransducerSet equipped)
{
    // Both transducers must be equipped as well as allowed as a pair.
    const bool transducerOk =
        containsTransducer(equipped, s.signalPhone) &&
        containsTransducer(equipped, s.maskingPhone) &&
        audiogramTransducerPairAllowed(s.signalPhone, s.maskingPhone, equipped);
    const bool typeOk = audiogramSignalTypePairAllowed(s.signalType, s.maskingSignalType);
    // When both checks fail, the combined message takes precedence; an empty string means the
    // scheme may be set.
    if (!transducerOk && !typeOk)
        return QString::fromUtf8(kBothMessage);
    if (!transducerOk)
        return QString::fromUtf8(kTransducerMessage);
    if (!typeOk)
        return QString::fromUtf8(kSignalTypeMessage);
    return QString();
}

} // namespace lyr
