/*
 * Loads and saves the CD's two input levels as one 4-byte binary value, named by the index's
 * identity, under the PSLevel key below the registry root: bytes 0–1 hold the right level and
 * bytes 2–3 the left, each as a little-endian 16-bit number.
 */
#include "CDData.h"
#include "platform/SettingsStore.h"

#include <QtEndian>

namespace lyr {

namespace {

QString inputLevelKey()
{
    return kRegistryRoot + QStringLiteral("\\PSLevel");
}

} // namespace

void CDData::loadInputLevels()
{
    // Both defaults are set before anything is read, so every early return leaves both sides at
    // the default level.
    rightInputLevel = kDefaultInputLevel;
    leftInputLevel = kDefaultInputLevel;
    Registry registry;
    if (!registry.openKey(inputLevelKey(), true))
        return;
    const std::optional<RegistryValue> v = registry.value(identity);
    // Only a complete pair counts; anything else reads as the uncalibrated gain.
    if (!v || v->type != RegistryType::Binary || v->binary.size() != 4)
        return;
    rightInputLevel = qFromLittleEndian<quint16>(v->binary.constData());
    leftInputLevel = qFromLittleEndian<quint16>(v->binary.constData() + 2);
}

void CDData::saveInputLevels() const
{
    Registry registry;
    // A key that cannot be opened throws here, whereas loading falls back to the defaults.
    if (!registry.openKey(inputLevelKey(), true))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(identity));
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint16>(rightInputLevel, bytes.data());
    qToLittleEndian<quint16>(leftInputLevel, bytes.data() + 2);
    registry.writeBinaryData(identity, bytes);
}

} // namespace lyr
