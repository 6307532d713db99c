/*
 * Loads and saves the speech diagrams' six shortcut keys as integers under one registry key,
 * together with the properties dialog's page index and position. read falls back to the
 * default-constructed values unless the key opens and every value reads. write opens the same key
 * for writing and sets all nine values between beginUpdate and commitUpdate.
 */
#include "SpeechHotkeys.h"

#include "platform/SettingsStore.h"

namespace lyr {

namespace {

QString key()
{
    return kRegistryRoot + QStringLiteral("\\SpeechAudiogramProperties");
}

} // namespace

SpeechHotkeys SpeechHotkeys::read()
{
    // Stays default-constructed, with all keys 0 and position (0, 0), when the key cannot be
    // opened.
    SpeechHotkeys keys;
    Registry registry;
    if (!registry.openKeyReadOnly(key()))
        return keys;
    try {
        // Values go into a separate copy and reach keys only after all nine reads succeed. A
        // failure on any one of them therefore leaves every value at its default.
        SpeechHotkeys read;
        read.signalUp = uint16_t(registry.readInteger(QStringLiteral("SignalUpShortCut")));
        read.signalDown = uint16_t(registry.readInteger(QStringLiteral("SignalDownShortCut")));
        read.signalLeft = uint16_t(registry.readInteger(QStringLiteral("SignalLeftShortCut")));
        read.signalRight = uint16_t(registry.readInteger(QStringLiteral("SignalRightShortCut")));
        read.maskingUp = uint16_t(registry.readInteger(QStringLiteral("MaskingUpShortCut")));
        read.maskingDown = uint16_t(registry.readInteger(QStringLiteral("MaskingDownShortCut")));
        read.activePageIndex = registry.readInteger(QStringLiteral("ActivePageIndex"));
        read.position = QPoint(registry.readInteger(QStringLiteral("Left")),
                               registry.readInteger(QStringLiteral("Top")));
        keys = read;
    } catch (const ERegistryException &) {
        // All or nothing: a half-read set of keys would surprise the examiner.
    }
    return keys;
}

void SpeechHotkeys::write() const
{
    Registry registry;
    // A key that cannot be opened is reported with the same exception type that failed reads
    // raise.
    if (!registry.openKey(key(), true))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(key()));
    registry.beginUpdate();
    registry.writeInteger(QStringLiteral("SignalUpShortCut"), signalUp);
    registry.writeInteger(QStringLiteral("SignalDownShortCut"), signalDown);
    registry.writeInteger(QStringLiteral("SignalLeftShortCut"), signalLeft);
    registry.writeInteger(QStringLiteral("SignalRightShortCut"), signalRight);
    registry.writeInteger(QStringLiteral("MaskingUpShortCut"), maskingUp);
    registry.writeInteger(QStringLiteral("MaskingDownShortCut"), maskingDown);
    registry.writeInteger(QStringLiteral("ActivePageIndex"), activePageIndex);
    registry.writeInteger(QStringLiteral("Left"), position.x());
    registry.writeInteger(QStringLiteral("Top"), position.y());
    registry.commitUpdate();
}

} // namespace lyr
