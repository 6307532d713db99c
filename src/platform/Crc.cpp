/*
 * Computes two table-driven checksums over raw bytes. Both 256-entry tables are built at compile
 * time by shifting the top bit out first and applying the mask whenever that bit was set.
 */
#include "Crc.h"

namespace lyr {

namespace {

struct Crc16Table
{
    uint16_t t[256];
    constexpr Crc16Table()
        : t()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned v = i << 8;
            for (int k = 0; k < 8; ++k)
                v = (v & 0x8000) ? ((v << 1) ^ 0x1021) : (v << 1);
            t[i] = uint16_t(v & 0xFFFF);
        }
    }
};

struct Crc32Table
{
    uint32_t t[256];
    constexpr Crc32Table()
        : t()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i << 24;
            for (int k = 0; k < 8; ++k)
                v = (v & 0x80000000u) ? ((v << 1) ^ 0x04C11DB7u) : (v << 1);
            t[i] = v;
        }
    }
};

constexpr Crc16Table kCrc16;
constexpr Crc32Table kCrc32;

} // namespace

uint16_t Crc16(const void *data, std::size_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i)
        value = kCrc16.t[value >> 8] ^ ((value << 8) & 0xFFFF) ^ p[i];
    return uint16_t(value);
}

uint32_t Crc32(const void *data, std::size_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    // The register starts as all ones and is returned without a final inversion.
    uint32_t value = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        value = kCrc32.t[(p[i] ^ (value >> 24)) & 0xFF] ^ (value << 8);
    return value;
}

} // namespace lyr
