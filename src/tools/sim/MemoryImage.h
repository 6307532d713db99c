#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace lyr::sim {

// The device's 64 KiB memory as the workstation reads it with "U" frames:
// the connector-offset rows and the calibration records at their addresses,
// words big-endian.
class MemoryImage
{
public:
    static constexpr int kSize = 0x10000;

    // Zeroed memory.
    MemoryImage();
    // The memory of a factory-calibrated device.
    static MemoryImage factoryDefault();
    // Raw bytes from address 0 (a shorter file leaves the rest zero).
    // Answers false (with the reason in error) when the file cannot be read.
    bool load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;

    uint8_t byte(uint16_t address) const { return m_bytes[address]; }
    void setByte(uint16_t address, uint8_t value) { m_bytes[address] = value; }
    void setWord(uint16_t address, uint16_t value); // big-endian

private:
    std::array<uint8_t, kSize> m_bytes;
};

} // namespace lyr::sim
