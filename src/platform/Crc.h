#pragma once

#include <cstddef>
#include <cstdint>

namespace lyr {

// The system's own 16-bit check value (print setup, GDT file tags). Not
// CRC-16/XMODEM: the byte enters the low end of the register.
uint16_t Crc16(const void *data, std::size_t length);
// CRC-32/MPEG-2 (calibration cache).
uint32_t Crc32(const void *data, std::size_t length);

} // namespace lyr
