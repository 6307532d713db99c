/*
 * Reads and writes 16-bit PCM RIFF/WAVE files held whole in memory, and turns WaveData into mono
 * floats at another rate. Reading walks the chunks after the 12-byte header, remembers the format
 * chunk and decodes the first data chunk. Writing builds the 44-byte header and stores it through
 * AtomicFile.
 */
#include "WaveFile.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace lyr {

namespace {

uint32_t le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

uint16_t le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

template <typename T> void putLittleEndian(QByteArray &b, T v)
{
    char bytes[sizeof(T)];
    qToLittleEndian<T>(v, bytes);
    b.append(bytes, sizeof(T));
}

void put32(QByteArray &b, uint32_t v)
{
    putLittleEndian<quint32>(b, v);
}

void put16(QByteArray &b, uint16_t v)
{
    putLittleEndian<quint16>(b, v);
}

bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool readWaveFile(const QString &path, WaveData *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(error, file.errorString());
    const QByteArray bytes = file.readAll();
    // The file must begin with "RIFF", a size and "WAVE", 12 bytes in all.
    if (bytes.size() < 12 || std::memcmp(bytes.constData(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0)
        return failWith(error, QStringLiteral("not a WAVE file"));
    qsizetype pos = 12;
    bool haveFormat = false;
    int format = 0, bits = 0;
    WaveData wave;
    while (pos + 8 <= bytes.size()) {
        const char *chunk = bytes.constData() + pos;
        const qsizetype available = bytes.size() - pos - 8;
        // A declared size is cut to the bytes that are there: 0xFFFFFFFF with 1000 bytes left
        // gives 1000.
        const qsizetype size = std::min<qsizetype>(le32(chunk + 4), available);
        const char *body = chunk + 8;
        // Bits per sample sit at body offset 14, so a format chunk shorter than 16 bytes is
        // skipped.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = le16(body);
            wave.channels = le16(body + 2);
            wave.sampleRate = int(le32(body + 4));
            bits = le16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Only the first data chunk is read; coming before any format chunk, or not PCM (tag
            // 1) with 16 bits, it fails.
            if (!haveFormat || format != 1 || bits != 16 || wave.channels < 1 ||
                wave.sampleRate < 1)
                return failWith(error, QStringLiteral("not 16-bit PCM"));
            // Rounded down to whole frames: 1001 bytes of stereo give 500 samples.
            const qsizetype count = size / 2 / wave.channels * wave.channels;
            wave.samples.resize(size_t(count));
            for (qsizetype i = 0; i < count; ++i)
                wave.samples[size_t(i)] = int16_t(le16(body + 2 * i));
            *out = std::move(wave);
            return true;
        }
        // Chunks are padded to an even length: size 7 moves pos on by 16.
        pos += 8 + size + (size & 1);
    }
    return failWith(error, QStringLiteral("no sound data"));
}

bool writeWaveFile(const QString &path, const WaveData &wave, QString *error)
{
    QByteArray b;
    const uint32_t dataBytes = uint32_t(wave.samples.size() * 2);
    b.append("RIFF");
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
    put32(b, 36 + dataBytes);
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, uint16_t(wave.channels));
    put32(b, uint32_t(wave.sampleRate));
    // Byte rate, then block align: bytes per frame.
    put32(b, uint32_t(wave.sampleRate * wave.channels * 2));
    put16(b, uint16_t(wave.channels * 2));
    put16(b, 16);
    b.append("data");
    put32(b, dataBytes);
    for (int16_t s : wave.samples)
        put16(b, uint16_t(s));
    try {
        AtomicFile::write(path, b);
    } catch (const EFileWrite &e) {
        // The AtomicFile failure text becomes the error.
        return failWith(error, e.message());
    }
    return true;
}

std::vector<float> monoAtRate(const WaveData &wave, int rate)
{
    const qsizetype frames = wave.frameCount();
    std::vector<float> mono(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < wave.channels; ++c)
            sum += wave.samples[size_t(i * wave.channels + c)];
        // Each output value is the mean of all channels scaled by 1/32768, giving -1..1.
        mono[size_t(i)] = sum / float(wave.channels) / 32768.0f;
    }
    // Empty input, the same rate or a non-positive rate returns the mono data unresampled.
    if (frames == 0 || wave.sampleRate == rate || rate <= 0)
        return mono;
    // step = source rate / target rate: 22 050 Hz to 44 100 Hz gives 0.5, so 1000 frames become
    // 2000. Output i interpolates at i × 0.5, and the last point reuses its own value.
    const double step = double(wave.sampleRate) / rate;
    const qsizetype outFrames = qsizetype(double(frames) / step);
    std::vector<float> out(static_cast<size_t>(outFrames));
    for (qsizetype i = 0; i < outFrames; ++i) {
        const double x = double(i) * step;
        const qsizetype k = qsizetype(x);
        const float frac = float(x - double(k));
        const float a = mono[size_t(k)];
        const float b = k + 1 < frames ? mono[size_t(k + 1)] : a;
        out[size_t(i)] = a + (b - a) * frac;
    }
    return out;
}

} // namespace lyr
