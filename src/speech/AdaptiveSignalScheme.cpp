/*
 * Converts the adaptive and dichotic test schemes to and from their fixed little-endian byte
 * images, and checks whether a chosen transducer suits the condition and the fitted equipment.
 * setBytes lays the stored bytes over the image of the scheme's current fields, so a shorter
 * stored value leaves the later fields as they were. Both checks return an empty string when the
 * choice is allowed and the same user message otherwise.
 */
#include "AdaptiveSignalScheme.h"

#include "SpeechSignalScheme.h"

#include <QtEndian>

namespace lyr {

namespace {

const char *const kTransducerMessage =
    "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
    "Einstellung für den Kopfhörer.";

// The stored bytes over the scheme's own image: a shorter value keeps the
// fields it does not reach.
QByteArray overlay(QByteArray image, const QByteArray &in)
{
    // Copies only the overlapping prefix: a 12-byte input over a 20-byte image keeps bytes 12..19,
    // and any bytes past the image are dropped.
    for (int i = 0; i < image.size() && i < in.size(); ++i)
        image[i] = in[i];
    return image;
}

} // namespace

// --- adaptive ----------------------------------------------------------------------

QByteArray AdaptiveSignalScheme::bytes() const
{
    // The image is zero-filled first, so the reserved bytes 2-3, 11 and 17-19 are always zero;
    // operator== compares these images.
    QByteArray b(kStoredSize, '\0');
    b[0] = char(signalPhone);
    b[1] = char(signalSource);
    qToLittleEndian<int32_t>(startLevel, b.data() + 4);
    b[8] = char(side);
    b[9] = char(maskingPhone);
    b[10] = char(maskingSource);
    qToLittleEndian<int32_t>(maskingLevel, b.data() + 12);
    b[16] = char(adaptiveTestType);
    return b;
}

void AdaptiveSignalScheme::setBytes(const QByteArray &in)
{
    // Starting from bytes() of the current fields is what keeps unreached fields: a 16-byte input
    // leaves adaptiveTestType unchanged.
    const QByteArray image = overlay(bytes(), in);
    signalPhone = uint8_t(image[0]);
    signalSource = uint8_t(image[1]);
    startLevel = qFromLittleEndian<int32_t>(image.constData() + 4);
    side = uint8_t(image[8]);
    maskingPhone = uint8_t(image[9]);
    maskingSource = uint8_t(image[10]);
    maskingLevel = qFromLittleEndian<int32_t>(image.constData() + 12);
    adaptiveTestType = uint8_t(image[16]);
}

std::unique_ptr<SignalScheme> AdaptiveSignalScheme::clone() const
{
    return std::make_unique<AdaptiveSignalScheme>(*this);
}

uint8_t adaptiveMaskingPhone(int type, int signalPhone)
{
    if (type == atQuiet)
        return 0;
    if (type == atILD0)
        return uint8_t(signalPhone);
    return tdFFLateral;
}

bool adaptivePhoneAllowed(int phone, int type, TransducerSet equipped)
{
    if (!containsTransducer(equipped, phone))
        return false;
    const bool headphone = phone == tdAC1 || phone == tdAC2 || phone == tdAC3;
    // Air-conduction phones pass only for types 0 and 1, quiet and ILD 0°. For example, tdAC2 with
    // atILDMinus90 gives false. Any other fitted transducer passes for every type.
    return !headphone || type < atILDMinus90;
}

QString adaptiveCheckCombination(int signalPhone, int type, TransducerSet equipped)
{
    return adaptivePhoneAllowed(signalPhone, type, equipped)
               ? QString()
               : QString::fromUtf8(kTransducerMessage);
}

// --- dichotic ----------------------------------------------------------------------

QByteArray DichoticSignalScheme::bytes() const
{
    QByteArray b(kStoredSize, '\0');
    b[0] = char(signalPhone);
    b[1] = char(signalSource);
    qToLittleEndian<int32_t>(monitorLevel, b.data() + 4);
    b[8] = char(signalMonitor);
    b[9] = char(maskingMonitor);
    return b;
}

void DichoticSignalScheme::setBytes(const QByteArray &in)
{
    const QByteArray image = overlay(bytes(), in);
    signalPhone = uint8_t(image[0]);
    signalSource = uint8_t(image[1]);
    monitorLevel = qFromLittleEndian<int32_t>(image.constData() + 4);
    signalMonitor = uint8_t(image[8]);
    maskingMonitor = uint8_t(image[9]);
}

void DichoticSignalScheme::validate()
{
    if (signalPhone < tdAC1 || signalPhone > tdAC3)
        signalPhone = tdAC2;
    // Only external CD right and auxiliary right are kept; any other source becomes CD ROM right.
    if (signalSource != psCDRight && signalSource != psAUXRight)
        signalSource = psCDROMRight;
    // Keeps the last table entry, in table order, that is not above the stored level, and the
    // first entry when none is. With ascending levels 50, 54, 63, a stored 60 becomes 54 and a
    // stored 40 becomes 50.
    int level = SpeechSignalScheme::kMonitorLevels[0];
    for (int l : SpeechSignalScheme::kMonitorLevels)
        if (l <= monitorLevel)
            level = l;
    monitorLevel = level;
    // Any nonzero flag becomes 1, so equal settings give equal images.
    signalMonitor = signalMonitor != 0 ? 1 : 0;
    maskingMonitor = maskingMonitor != 0 ? 1 : 0;
}

std::unique_ptr<SignalScheme> DichoticSignalScheme::clone() const
{
    return std::make_unique<DichoticSignalScheme>(*this);
}

QString dichoticCheckCombination(int signalPhone, TransducerSet equipped)
{
    return containsTransducer(equipped, signalPhone) ? QString()
                                                     : QString::fromUtf8(kTransducerMessage);
}

} // namespace lyr
