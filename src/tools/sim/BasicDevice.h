#pragma once

#include "Device.h"
#include "MemoryImage.h"

namespace lyr::sim {

// An audiometer that keeps only what the link itself shows: remote
// operation on or off, whether the device is handed to another program, a
// status byte set from outside (the control fifo), and its memory. Device
// models derive from it and decode the commands further.
class BasicDevice : public Device
{
public:
    explicit BasicDevice(MemoryImage memory);

    QJsonObject onCommand(uint8_t code, uint8_t dataHi, uint8_t dataLo) override;
    void onRemoteStart() override;
    uint8_t statusByte() override { return m_status; }
    uint8_t memoryByte(uint16_t address) const override { return m_memory.byte(address); }

    void setStatusByte(uint8_t status) { m_status = status; }
    bool isRemote() const { return m_remote; }
    bool isHandedOver() const { return m_handedOver; }

private:
    MemoryImage m_memory;
    uint8_t m_status = 0;
    bool m_remote = false;
    bool m_handedOver = false;
};

} // namespace lyr::sim
