#pragma once

#include "CdAudioDevice.h"
#include "platform/LyrError.h"

#include <QString>
#include <map>
#include <vector>

namespace lyr {

// A stretch of sound on a virtual disc: a recorded clip (16-bit PCM WAVE,
// any rate, placed at `start` and cut at `end`) or a generated signal.
struct VirtualDiscClip
{
    enum class Kind {
        Audio,     // the file `file`, relative to the disc's folder
        Noise,     // broadband noise
        BandNoise, // third-octave noise around `frequency`
        Sine,      // a pure tone of `frequency`
        Warble,    // a tone of `frequency` swinging by 5 % four times a second
        Sweep,     // a tone gliding from `frequency` to `toFrequency` over the clip
    };
    enum class Channels { Left, Right, Both };

    Kind kind = Kind::Audio;
    Channels channels = Channels::Both;
    Msf start;
    Msf end;
    QString file;
    double frequency = 0;
    double toFrequency = 0;
    double level = 0; // dB relative to full scale
};

// The description of a virtual disc in its folder ("disc.json"):
//   {"identity", "title", "tracks": ["mm:ss:ff" start of each track, ...],
//    "leadOut": "mm:ss:ff",
//    "clips": [{"start", "end", "channels": "left"|"right"|"both",
//               "kind": "audio"|"noise"|"bandNoise"|"sine"|"warble"|"sweep",
//               "file", "frequency", "toFrequency", "level"}]}
// Everywhere outside the clips the disc is silent.
struct VirtualDisc
{
    QString identity;
    QString title;
    std::vector<Msf> tracks;
    Msf leadOut;
    std::vector<VirtualDiscClip> clips;

    static constexpr const char *kDescriptionFile = "disc.json";
    // A changer folder names the folder of its inserted disc in this file.
    static constexpr const char *kInsertedFile = "inserted";

    // The folder of the disc that `folder` holds: itself when it has a
    // description, the inserted disc of a changer, empty when there is none.
    static QString discFolder(const QString &folder);
    // Throws EVirtualDisc for a missing or malformed description.
    static VirtualDisc load(const QString &folder);
    // Writes the description (atomically); throws EVirtualDisc on failure.
    void save(const QString &folder) const;
};

LYR_DECLARE_ERROR(EVirtualDisc, LyrError);

// Produces the sound of a virtual disc, CD format: 44.1 kHz, 16-bit stereo,
// left sample first. Recorded clips are read on first use and kept.
class VirtualDiscRenderer
{
public:
    VirtualDiscRenderer(const VirtualDisc &disc, const QString &folder);

    // `count` stereo frames from the absolute sample position `first`
    // (kCdSamplesPerFrame samples per disc frame) into `out` (2 * count values).
    void render(qint64 first, qsizetype count, int16_t *out);

private:
    const std::vector<float> &audio(size_t clipIndex);
    float generated(const VirtualDiscClip &clip, qint64 offset) const;

    VirtualDisc m_disc;
    QString m_folder;
    std::map<size_t, std::vector<float>> m_audio;
};

} // namespace lyr
