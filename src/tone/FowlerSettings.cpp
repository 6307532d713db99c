/*
 * Loads and saves the Fowler properties as eleven integer values under one settings key. The order
 * of valueNames is the index order that read and write share. Reading returns default settings
 * when the key cannot be opened or the registry throws, and writing puts all values inside one
 * update.
 */
#include "FowlerSettings.h"

#include "platform/SettingsStore.h"

#include <QStringList>
#include <algorithm>

namespace lyr {

namespace {

const QString kKey = kRegistryRoot + QStringLiteral("\\FowlerProperties");

const QStringList &valueNames()
{
    // Index 0 is the cut-off level, 1 to 7 the keys in Field order, then page index, left and top.
    static const QStringList names = {QStringLiteral("MaxAutomaticLevel"),
                                      QStringLiteral("SignalUpShortCut"),
                                      QStringLiteral("SignalDownShortCut"),
                                      QStringLiteral("SignalActivateShortCut"),
                                      QStringLiteral("SignalInterruptShortCut"),
                                      QStringLiteral("SignalDeactivateShortCut"),
                                      QStringLiteral("MaskingUpShortCut"),
                                      QStringLiteral("MaskingDownShortCut"),
                                      QStringLiteral("ActivePageIndex"),
                                      QStringLiteral("Left"),
                                      QStringLiteral("Top")};
    return names;
}

} // namespace

FowlerSettings FowlerSettings::read(SettingsStore &store)
{
    std::array<int, 11> v{};
    try {
        Registry registry(store);
        // A missing key gives default settings, not zeros.
        if (!registry.openKeyReadOnly(kKey))
            return {};
        for (int i = 0; i < 11; ++i)
            v[size_t(i)] = registry.readInteger(valueNames()[i]);
    } catch (const ERegistryException &) {
        // A registry error, even after some values were read, discards them all.
        return {};
    }
    FowlerSettings s;
    // A stored level outside the slider's range is pulled to its nearest end.
    s.maxAutomaticLevel = std::clamp(v[0], kMinAutomaticLevel, kMaxAutomaticLevel);
    uint16_t *keys[] = {&s.keys.signalUp,        &s.keys.signalDown,       &s.keys.signalActivate,
                        &s.keys.signalInterrupt, &s.keys.signalDeactivate, &s.keys.maskingUp,
                        &s.keys.maskingDown};
    for (int i = 0; i < 7; ++i)
        *keys[i] = uint16_t(v[size_t(i) + 1]);
    s.activePageIndex = v[8];
    s.left = v[9];
    s.top = v[10];
    return s;
}

FowlerSettings FowlerSettings::read()
{
    return read(SettingsStore::userStore());
}

void FowlerSettings::write(SettingsStore &store) const
{
    const int32_t v[] = {maxAutomaticLevel,
                         keys.signalUp,
                         keys.signalDown,
                         keys.signalActivate,
                         keys.signalInterrupt,
                         keys.signalDeactivate,
                         keys.maskingUp,
                         keys.maskingDown,
                         activePageIndex,
                         left,
                         top};
    Registry registry(store);
    registry.openKey(kKey, true);
    // All eleven values are written between beginUpdate and commitUpdate.
    registry.beginUpdate();
    for (int i = 0; i < 11; ++i)
        registry.writeInteger(valueNames()[i], v[i]);
    registry.commitUpdate();
}

void FowlerSettings::write() const
{
    write(SettingsStore::userStore());
}

} // namespace lyr
