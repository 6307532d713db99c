#include "BasicDevice.h"

namespace lyr::sim {

BasicDevice::BasicDevice(MemoryImage memory)
    : m_memory(std::move(memory))
{}

QJsonObject BasicDevice::onCommand(uint8_t code, uint8_t dataHi, uint8_t dataLo)
{
    switch (code) {
    case 0x33: // end of remote operation
        m_remote = false;
        return {{QStringLiteral("remote"), false}};
    case 0x3D: // another program takes the device (1, 1) or gives it back (0, 0)
        m_handedOver = dataHi != 0 || dataLo != 0;
        return {{QStringLiteral("handedOver"), m_handedOver}};
    default:
        return {};
    }
}

void BasicDevice::onRemoteStart()
{
    m_remote = true;
}

} // namespace lyr::sim
