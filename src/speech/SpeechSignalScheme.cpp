/*
 * Converts the speech tests' signal scheme to its 16-byte stored form and back, and repairs values
 * that the dialog cannot show. It also checks the transducer combinations chosen in the dialog.
 * Dialog items map to transducer codes through one table. speechCheckCombination combines that
 * table with two bit tables, one for masking in general and one for competing noise.
 */
#include "SpeechSignalScheme.h"

#include <QtEndian>
#include <algorithm>

namespace lyr {

namespace {

const char *const kTransducerMessage =
    "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
    "Einstellung für den Kopfhörer.";
const char *const kNoiseFieldMessage =
    "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
    "Einstellung für den Kopfhörer\r\noder die Vertäubungsart.";

bool in(int v, std::initializer_list<int> allowed)
{
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// Transducer codes of the dialog's items: six for speech, seven for masking.
constexpr int kPhoneCodes[7] = {tdAC1,       tdAC2,       tdAC3,      tdBCMastoid,
                                tdFFLateral, tdFFFrontal, tdFFDiffuse};

} // namespace

QByteArray SpeechSignalScheme::bytes() const
{
    // Reserved bytes 6, 7, 14 and 15 stay zero.
    QByteArray b(kStoredSize, '\0');
    b[0] = char(signalPhone);
    b[1] = char(signalSource);
    b[2] = char(hearingAid);
    b[3] = char(maskingPhone);
    b[4] = char(maskingSource);
    b[5] = char(maskingMode);
    // The monitor level is stored little-endian at offset 8, whatever the host byte order.
    qToLittleEndian<int32_t>(monitorLevel, b.data() + 8);
    b[12] = char(signalMonitor);
    b[13] = char(maskingMonitor);
    return b;
}

void SpeechSignalScheme::setBytes(const QByteArray &in)
{
    // Starting from the current bytes means a shorter input overwrites only its leading bytes. A
    // 6-byte input sets the transducers, sources, aid and mode, and leaves the monitor level and
    // flags as they were. Bytes past 16 are ignored.
    QByteArray image = bytes();
    for (int i = 0; i < kStoredSize && i < in.size(); ++i)
        image[i] = in[i];
    signalPhone = uint8_t(image[0]);
    signalSource = uint8_t(image[1]);
    hearingAid = uint8_t(image[2]);
    maskingPhone = uint8_t(image[3]);
    maskingSource = uint8_t(image[4]);
    maskingMode = uint8_t(image[5]);
    monitorLevel = qFromLittleEndian<int32_t>(image.constData() + 8);
    signalMonitor = uint8_t(image[12]);
    maskingMonitor = uint8_t(image[13]);
}

void SpeechSignalScheme::validate()
{
    if (!in(signalPhone, {1, 2, 3, 5, 6, 7}))
        signalPhone = tdAC2;
    if (!in(maskingPhone, {1, 2, 3, 5, 6, 7, 8}))
        maskingPhone = tdAC2;
    if (!in(signalSource, {1, 3, 4, 5, 6, 8}))
        signalSource = psCDROMRight;
    if (!in(maskingSource, {1, 3, 4, 5, 6, 7}))
        maskingSource = psMaskingNoise;
    if (maskingMode > mmNoiseField)
        maskingMode = mmOff;
    if (hearingAid > 3)
        hearingAid = 0;
    // Picks the largest offered level not above the stored one, because the table ascends: 60
    // becomes 54, 100 becomes 90, and anything below 50 becomes 50.
    int level = kMonitorLevels[0];
    for (int l : kMonitorLevels)
        if (l <= monitorLevel)
            level = l;
    monitorLevel = level;
    // Any nonzero flag is stored as 1.
    signalMonitor = signalMonitor != 0 ? 1 : 0;
    maskingMonitor = maskingMonitor != 0 ? 1 : 0;
}

std::unique_ptr<SignalScheme> SpeechSignalScheme::clone() const
{
    return std::make_unique<SpeechSignalScheme>(*this);
}

int speechPhoneCode(int item)
{
    // Items outside 0..6 map to air conduction 2.
    return item >= 0 && item < 7 ? kPhoneCodes[item] : tdAC2;
}

int speechPhoneItem(int code)
{
    for (int i = 0; i < 7; ++i)
        if (kPhoneCodes[i] == code)
            return i;
    return 1;
}

bool speechTransducerPairAllowed(int s, int m)
{
    // Rows: speech item; bits: masking items 0..6 (LL1, LL2, LL3, KL, FF lat,
    // FF front, FF diffuse).
    static constexpr uint8_t kAllowed[6] = {
        0b1001001, // Luftleitung 1: LL1, KL, diffus
        0b1001010, // Luftleitung 2: LL2, KL, diffus
        0b1001100, // Luftleitung 3: LL3, KL, diffus
        0b0000111, // Knochenleitung: LL1..3
        0b0010111, // Freifeld lateral: LL1..3, FF lateral
        0b1000111, // Freifeld frontal: LL1..3, diffus
    };
    // Bit m of row s says whether masking item m may go with speech item s; items outside the
    // table are refused.
    return s >= 0 && s < 6 && m >= 0 && m < 7 && (kAllowed[s] & (1u << m)) != 0;
}

bool speechNoiseFieldAllowed(int s, int m)
{
    static constexpr uint8_t kNoiseField[6] = {
        0b1000001, // Luftleitung 1: LL1, diffus
        0b1000010, // Luftleitung 2: LL2, diffus
        0b1000100, // Luftleitung 3: LL3, diffus
        0b0000000, // Knochenleitung: none
        0b0010000, // Freifeld lateral: FF lateral
        0b1000000, // Freifeld frontal: diffus
    };
    return s >= 0 && s < 6 && m >= 0 && m < 7 && (kNoiseField[s] & (1u << m)) != 0;
}

QString speechCheckCombination(int speechItem, int maskingItem, bool noiseField,
                               TransducerSet equipped)
{
    // Both transducers must be equipped and the pair allowed. This message takes precedence over
    // the competing-noise one.
    if (!containsTransducer(equipped, speechPhoneCode(speechItem)) ||
        !containsTransducer(equipped, speechPhoneCode(maskingItem)) ||
        !speechTransducerPairAllowed(speechItem, maskingItem))
        return QString::fromUtf8(kTransducerMessage);
    // The competing-noise table is consulted only once the pair itself is allowed.
    if (noiseField && !speechNoiseFieldAllowed(speechItem, maskingItem))
        return QString::fromUtf8(kNoiseFieldMessage);
    return QString();
}

} // namespace lyr
