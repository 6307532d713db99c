#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace lyr {

// 16-bit PCM sound in a RIFF/WAVE file, as speech synthesisers and sound
// editors write it: interleaved samples, any rate, one or more channels.
struct WaveData
{
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved

    qsizetype frameCount() const { return channels > 0 ? qsizetype(samples.size()) / channels : 0; }
};

// Reads 16-bit PCM WAVE files. Chunk sizes that run past the end of the file
// (streaming writers leave them at their maximum) are cut to what is there.
// Returns false for anything else.
bool readWaveFile(const QString &path, WaveData *out, QString *error = nullptr);
bool writeWaveFile(const QString &path, const WaveData &wave, QString *error = nullptr);

// The first channel of wave (or the mean of all channels) at rate `rate`,
// resampled by linear interpolation, as floats in -1..1.
std::vector<float> monoAtRate(const WaveData &wave, int rate);

} // namespace lyr
