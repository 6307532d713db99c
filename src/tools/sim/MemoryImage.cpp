#include "MemoryImage.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <cstdlib>

namespace lyr::sim {

namespace {

// Connector offsets in dB, 36 columns per row: 30 table frequencies, then
// broadband, pre-selected source, (unused), microphone, auxiliary, pink
// noise. 255 marks a combination the transducer cannot present.
struct OffsetRow
{
    uint16_t address;
    std::array<uint8_t, 36> values;
};

constexpr std::array<OffsetRow, 7> kOffsetRows = {{
    {0x1118, {255, 40, 35, 30, 20, 15, 10,  5,   5,   0,   0,   0,   0, 0,  0,  0,  0,  0,
              0,   5,  5,  5,  10, 15, 255, 255, 255, 255, 255, 255, 0, 20, 20, 20, 30, 0}},
    {0x113C, {35, 15, 15, 15, 10, 10, 10, 0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0,
              0,  0,  0,  0,  0,  20, 20, 20, 20, 30, 40, 50, 0, 0, 0, 0, 0, 0}},
    {0x1160, {45, 25, 25, 20, 15, 15, 10,  0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0,
              0,  0,  0,  0,  10, 15, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0}},
    {0x1184, {35, 35, 15, 15, 15, 5,  5,  5,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0,
              5,  5,  10, 10, 15, 15, 15, 15, 15, 15, 33, 33, 30, 30, 30, 0, 30, 30}},
    {0x11A8, {255, 50, 50, 50, 45, 45, 45, 45, 30, 30, 30, 30,  30, 30, 30, 30, 30, 30,
              35,  35, 35, 35, 35, 40, 40, 40, 50, 50, 50, 100, 30, 40, 40, 30, 30, 30}},
    // bone conduction
    {0x11F0, {255, 80, 70, 65, 65, 50, 50, 50, 50, 45, 45, 40, 40, 40, 40, 40, 40, 40,
              40,  50, 55, 55, 55, 65, 65, 65, 65, 70, 80, 90, 60, 70, 70, 70, 70, 50}},
    // free field frontal
    {0x11CC, {255, 50, 50, 50, 45, 45, 45, 45, 30, 30, 30, 30,  30, 30, 30, 30, 30, 30,
              35,  35, 35, 35, 35, 40, 40, 40, 50, 50, 50, 100, 30, 40, 40, 20, 30, 30}},
}};

constexpr uint16_t kNarrowBandOffsetAddress = 0x00FE;
constexpr uint16_t kForeheadOffsetAddress = 0x00FF;
constexpr uint8_t kNarrowBandOffset = 10;
constexpr uint8_t kForeheadOffset = 15;

// Calibration records (97 words each are read; a record slot is 0xCE bytes).
constexpr std::array<uint16_t, 12> kRecordAddresses = {
    0x0100, 0x01CE, 0x029C, 0x036A, 0x0438, 0x0506, 0x05D4, 0x06A2, 0x09DA, 0x0D12, 0x0EAE, 0x104A};
constexpr int kRecordWords = 97;
// 20 words: the 8000 Hz value of each record as the lower end above 8 kHz.
constexpr uint16_t kUpperBlockAddress = 0x00A0;
constexpr std::array<int, 12> kUpperBlockWordOfRecord = {0, 1, 2, 3, 4, 5, 6, 7, 11, 15, 17, 19};

// A smooth, plausible correction word: a level per record, a dip around the
// ear's most sensitive region, a small ripple from the filters.
uint16_t calibrationWord(int record, int word)
{
    const int base = 8000 + 150 * record;
    if (word < 90) {
        const int group = word / 30; // sine, narrow band Q 1.4, narrow band Q 3.4
        const int index = word % 30;
        return uint16_t(base + 40 * group + 25 * std::abs(index - 11) +
                        (index * 7919 + record) % 13);
    }
    switch (word) {
    case 90:
        return uint16_t(base + 500); // broadband
    case 91:
        return uint16_t(base + 520); // pink noise
    case 94:
        return uint16_t(base + 300); // microphone
    case 95:
        return uint16_t(base + 310); // auxiliary
    default:
        return 0; // not used
    }
}

} // namespace

MemoryImage::MemoryImage()
{
    m_bytes.fill(0);
}

void MemoryImage::setWord(uint16_t address, uint16_t value)
{
    m_bytes[address] = uint8_t(value >> 8);
    m_bytes[uint16_t(address + 1)] = uint8_t(value & 0xFF);
}

MemoryImage MemoryImage::factoryDefault()
{
    MemoryImage image;
    for (const OffsetRow &row : kOffsetRows)
        for (size_t c = 0; c < row.values.size(); ++c)
            image.setByte(uint16_t(row.address + c), row.values[c]);
    image.setByte(kNarrowBandOffsetAddress, kNarrowBandOffset);
    image.setByte(kForeheadOffsetAddress, kForeheadOffset);

    for (int r = 0; r < int(kRecordAddresses.size()); ++r) {
        for (int w = 0; w < kRecordWords; ++w)
            image.setWord(uint16_t(kRecordAddresses[r] + 2 * w), calibrationWord(r, w));
        // Slightly above the table's 8000 Hz word (index 24, word 23).
        image.setWord(uint16_t(kUpperBlockAddress + 2 * kUpperBlockWordOfRecord[r]),
                      uint16_t(calibrationWord(r, 23) + 3));
    }
    return image;
}

bool MemoryImage::load(const QString &path, QString *error)
{
    QByteArray data;
    try {
        data = readRegularFile(path).left(kSize);
    } catch (const EFileRead &e) {
        *error = e.message();
        return false;
    }
    m_bytes.fill(0);
    std::copy(data.begin(), data.end(), m_bytes.begin());
    return true;
}

bool MemoryImage::save(const QString &path, QString *error) const
{
    try {
        AtomicFile::write(path, QByteArray(reinterpret_cast<const char *>(m_bytes.data()), kSize));
    } catch (const EFileWrite &e) {
        *error = e.message();
        return false;
    }
    return true;
}

} // namespace lyr::sim
