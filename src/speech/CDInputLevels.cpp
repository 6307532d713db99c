#include "CDData.h"
#include "platform/SettingsStore.h"

namespace lyr {

namespace {

QString inputLevelKey()
{
    return kRegistryRoot + QStringLiteral("\\PSLevel");
}

} // namespace

void CDData::loadInputLevels()
{
    rightInputLevel = kDefaultInputLevel;
    leftInputLevel = kDefaultInputLevel;
    Registry registry;
    if (!registry.openKey(inputLevelKey(), true))
        return;
    const std::optional<RegistryValue> v = registry.value(identity);
    // Only a complete pair counts; anything else reads as the uncalibrated gain.
    if (!v || v->type != RegistryType::Binary || v->binary.size() != 4)
        return;
    const auto *b = reinterpret_cast<const unsigned char *>(v->binary.constData());
    rightInputLevel = uint16_t(b[0] | b[1] << 8);
    leftInputLevel = uint16_t(b[2] | b[3] << 8);
}

void CDData::saveInputLevels() const
{
    Registry registry;
    if (!registry.openKey(inputLevelKey(), true))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(identity));
    QByteArray bytes(4, '\0');
    bytes[0] = char(rightInputLevel & 0xFF);
    bytes[1] = char(rightInputLevel >> 8);
    bytes[2] = char(leftInputLevel & 0xFF);
    bytes[3] = char(leftInputLevel >> 8);
    registry.writeBinaryData(identity, bytes);
}

} // namespace lyr
