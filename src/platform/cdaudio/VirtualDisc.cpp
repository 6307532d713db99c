/*
 * Reads and writes a virtual disc's JSON description and renders its clips as 16-bit stereo
 * samples. discFolder() accepts either a folder holding the description or one whose marker file
 * names the inserted disc's subfolder. load() parses tracks, lead-out and clips, throwing
 * EVirtualDisc naming the file and entry on a bad position or unknown name; save() writes the same
 * keys back. VirtualDiscRenderer mixes every clip overlapping a requested range: recorded clips
 * come from WAVE files decoded once and cached by clip index, generated ones are computed per
 * sample from their position, so any start point sounds the same.
 */
#include "VirtualDisc.h"

#include "WaveFile.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace lyr {

namespace {

// Load looks a kind up by name and save by value, so a kind absent from this table cannot be
// loaded and is saved without a "kind" key, which load then reads as "audio".
const struct
{
    VirtualDiscClip::Kind kind;
    const char *name;
} kKindNames[] = {
    {VirtualDiscClip::Kind::Audio, "audio"},         {VirtualDiscClip::Kind::Noise, "noise"},
    {VirtualDiscClip::Kind::BandNoise, "bandNoise"}, {VirtualDiscClip::Kind::Sine, "sine"},
    {VirtualDiscClip::Kind::Warble, "warble"},       {VirtualDiscClip::Kind::Sweep, "sweep"},
};

// Same two-way lookup for channels; a clip without a "channels" key is read as "both".
const struct
{
    VirtualDiscClip::Channels channels;
    const char *name;
} kChannelNames[] = {
    {VirtualDiscClip::Channels::Left, "left"},
    {VirtualDiscClip::Channels::Right, "right"},
    {VirtualDiscClip::Channels::Both, "both"},
};

// A missing key gives an undefined value whose toString() is empty, so absence and malformed text
// throw the same message naming the key.
Msf msfMember(const QJsonObject &o, const char *key, const QString &where)
{
    Msf m;
    if (!Msf::parse(o.value(QLatin1String(key)).toString(), &m))
        throw EVirtualDisc(QStringLiteral("%1: \"%2\" fehlt oder ist keine Position (mm:ss:ff)")
                               .arg(where, QLatin1String(key)));
    return m;
}

// A repeatable pseudo-random value in -1..1 for a sample position, so that
// noise sounds the same wherever playing starts.
float hashNoise(uint64_t n)
{
    // The result depends only on n, so the same sample position always gives the same value.
    n += 0x9E3779B97F4A7C15ull;
    n = (n ^ (n >> 30)) * 0xBF58476D1CE4E5B9ull;
    n = (n ^ (n >> 27)) * 0x94D049BB133111EBull;
    n ^= n >> 31;
    // The top 53 bits, which a double holds exactly, divided by 2^53 lie in [0, 1); doubling and
    // subtracting 1 gives [-1, 1).
    return float(double(n >> 11) / double(1ull << 53) * 2.0 - 1.0);
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kBandNoiseLines = 16;
constexpr qint64 kFadeSamples = kCdSampleRate / 200; // 5 ms against clicks

} // namespace

QString VirtualDisc::discFolder(const QString &folder)
{
    const QDir dir(folder);
    // A description in the folder itself wins over any inserted-disc marker.
    if (dir.exists(QLatin1String(kDescriptionFile)))
        return dir.absolutePath();
    QFile inserted(dir.filePath(QLatin1String(kInsertedFile)));
    if (!inserted.open(QIODevice::ReadOnly))
        return QString();
    // Surrounding whitespace is dropped, so a marker holding "disc1\n" names the subfolder
    // "disc1"; every failure along the way returns an empty string.
    const QString name = QString::fromUtf8(inserted.readAll()).trimmed();
    if (name.isEmpty())
        return QString();
    const QDir disc(dir.filePath(name));
    return disc.exists(QLatin1String(kDescriptionFile)) ? disc.absolutePath() : QString();
}

VirtualDisc VirtualDisc::load(const QString &folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(kDescriptionFile)));
    if (!file.open(QIODevice::ReadOnly))
        throw EVirtualDisc(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Unparsable text gives a null document, which is not an object, and is reported with the
    // parser's message; valid JSON that is not an object also fails here, with an empty parser
    // message.
    if (!doc.isObject())
        throw EVirtualDisc(QStringLiteral("%1: kein JSON-Objekt (%2)")
                               .arg(file.fileName(), parseError.errorString()));
    const QJsonObject o = doc.object();
    VirtualDisc disc;
    // Missing identity or title become empty strings, not errors.
    disc.identity = o.value(QLatin1String("identity")).toString();
    disc.title = o.value(QLatin1String("title")).toString();
    const QJsonArray tracks = o.value(QLatin1String("tracks")).toArray();
    for (int i = 0; i < tracks.size(); ++i) {
        Msf m;
        // A non-string entry converts to an empty string and so fails to parse like malformed
        // text.
        if (!Msf::parse(tracks.at(i).toString(), &m))
            throw EVirtualDisc(QStringLiteral("%1: tracks[%2] ist keine Position (mm:ss:ff)")
                                   .arg(file.fileName())
                                   .arg(i));
        disc.tracks.push_back(m);
    }
    // The lead-out is required only when there are tracks; a disc without tracks keeps the default
    // lead-out.
    if (!tracks.isEmpty())
        disc.leadOut = msfMember(o, "leadOut", file.fileName());
    const QJsonArray clips = o.value(QLatin1String("clips")).toArray();
    for (int i = 0; i < clips.size(); ++i) {
        const QJsonObject c = clips.at(i).toObject();
        const QString where = QStringLiteral("%1: clips[%2]").arg(file.fileName()).arg(i);
        VirtualDiscClip clip;
        clip.start = msfMember(c, "start", where);
        clip.end = msfMember(c, "end", where);
        const QString kind = c.value(QLatin1String("kind")).toString(QStringLiteral("audio"));
        const auto k = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                    [&](const auto &n) { return kind == QLatin1String(n.name); });
        if (k == std::end(kKindNames))
            throw EVirtualDisc(QStringLiteral("%1: unbekannte Art \"%2\"").arg(where, kind));
        clip.kind = k->kind;
        const QString channels =
            c.value(QLatin1String("channels")).toString(QStringLiteral("both"));
        const auto ch =
            std::find_if(std::begin(kChannelNames), std::end(kChannelNames),
                         [&](const auto &n) { return channels == QLatin1String(n.name); });
        if (ch == std::end(kChannelNames))
            throw EVirtualDisc(QStringLiteral("%1: unbekannter Kanal \"%2\"").arg(where, channels));
        clip.channels = ch->channels;
        clip.file = c.value(QLatin1String("file")).toString();
        // Absent numbers read as 0.0; a level of 0 dB gives a gain of 1 in render.
        clip.frequency = c.value(QLatin1String("frequency")).toDouble();
        clip.toFrequency = c.value(QLatin1String("toFrequency")).toDouble();
        clip.level = c.value(QLatin1String("level")).toDouble();
        disc.clips.push_back(clip);
    }
    return disc;
}

void VirtualDisc::save(const QString &folder) const
{
    QJsonArray trackArray;
    for (const Msf &m : tracks)
        trackArray.append(m.toString());
    QJsonArray clipArray;
    for (const VirtualDiscClip &c : clips) {
        QJsonObject o{{QStringLiteral("start"), c.start.toString()},
                      {QStringLiteral("end"), c.end.toString()}};
        for (const auto &n : kChannelNames) {
            if (n.channels == c.channels)
                o.insert(QStringLiteral("channels"), QLatin1String(n.name));
        }
        for (const auto &n : kKindNames) {
            if (n.kind == c.kind)
                o.insert(QStringLiteral("kind"), QLatin1String(n.name));
        }
        // A file is written only for audio clips; load reads a missing "file" as empty.
        if (c.kind == VirtualDiscClip::Kind::Audio)
            o.insert(QStringLiteral("file"), c.file);
        // Zero values are left out; load reads absent keys as 0, so a save and load keep them. The
        // lead-out is written even without tracks, and load then ignores it.
        if (c.frequency != 0)
            o.insert(QStringLiteral("frequency"), c.frequency);
        if (c.toFrequency != 0)
            o.insert(QStringLiteral("toFrequency"), c.toFrequency);
        if (c.level != 0)
            o.insert(QStringLiteral("level"), c.level);
        clipArray.append(o);
    }
    const QJsonObject o{{QStringLiteral("identity"), identity},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("tracks"), trackArray},
                        {QStringLiteral("leadOut"), leadOut.toString()},
                        {QStringLiteral("clips"), clipArray}};
    // Creates the folder and its parents, so the first save of a new disc has somewhere to go.
    QDir().mkpath(folder);
    AtomicFile::write(QDir(folder).filePath(QLatin1String(kDescriptionFile)),
                      QJsonDocument(o).toJson(QJsonDocument::Indented));
}

VirtualDiscRenderer::VirtualDiscRenderer(const VirtualDisc &disc, const QString &folder)
    : m_disc(disc)
    , m_folder(folder)
{}

const std::vector<float> &VirtualDiscRenderer::audio(size_t clipIndex)
{
    auto it = m_audio.find(clipIndex);
    if (it != m_audio.end())
        return it->second;
    WaveData wave;
    std::vector<float> samples;
    // A clip that cannot be read stays silent, like a scratch on a real disc.
    if (readWaveFile(QDir(m_folder).filePath(m_disc.clips[clipIndex].file), &wave))
        samples = monoAtRate(wave, kCdSampleRate);
    return m_audio.emplace(clipIndex, std::move(samples)).first->second;
}

float VirtualDiscRenderer::generated(const VirtualDiscClip &clip, qint64 offset) const
{
    const double t = double(offset) / kCdSampleRate;
    // The position on the disc, not in the clip, feeds the noise, so noise depends on where on the
    // disc a sample lies; t runs from the clip's start, so tones start at phase 0 there.
    const qint64 absolute = qint64(clip.start.totalFrames()) * kCdSamplesPerFrame + offset;
    switch (clip.kind) {
    case VirtualDiscClip::Kind::Audio:
        return 0;
    case VirtualDiscClip::Kind::Noise:
        // A short moving average tilts white noise towards the speech band.
        return (hashNoise(uint64_t(absolute)) + hashNoise(uint64_t(absolute - 1)) +
                hashNoise(uint64_t(absolute - 2))) /
               3.0f;
    case VirtualDiscClip::Kind::BandNoise: {
        double sum = 0;
        // One third of an octave centred on the frequency: 1000 Hz gives about 891 to 1122 Hz.
        const double low = clip.frequency / std::pow(2.0, 1.0 / 6.0);
        const double high = clip.frequency * std::pow(2.0, 1.0 / 6.0);
        for (int k = 0; k < kBandNoiseLines; ++k) {
            const double f = low + (high - low) * (k + 0.5) / kBandNoiseLines;
            // The phase depends only on the line number, so it is the same on every call and the
            // sum continues unbroken across render calls.
            const double phase = (hashNoise(uint64_t(k) * 7919u) + 1.0) * std::numbers::pi;
            sum += std::sin(kTwoPi * f * t + phase);
        }
        // Divided by the square root of 16, then by 1.5, six in all; any peak beyond 1 is clamped
        // when render converts to 16 bits.
        return float(sum / std::sqrt(double(kBandNoiseLines)) / 1.5);
    }
    case VirtualDiscClip::Kind::Sine:
        return float(std::sin(kTwoPi * clip.frequency * t));
    case VirtualDiscClip::Kind::Warble: {
        constexpr double rate = 4.0;
        // Frequency swings 5% either way four times a second: 1000 Hz moves between 950 and 1050
        // Hz, since the phase term deviation/rate·sin gives an instantaneous deviation of
        // deviation·cos.
        const double deviation = 0.05 * clip.frequency;
        return float(
            std::sin(kTwoPi * clip.frequency * t + deviation / rate * std::sin(kTwoPi * rate * t)));
    }
    case VirtualDiscClip::Kind::Sweep: {
        // Exponential glide: equal time for every octave.
        const double duration =
            double(clip.end.totalFrames() - clip.start.totalFrames()) / kCdFramesPerSecond;
        const double ratio = clip.toFrequency / clip.frequency;
        // A zero length, a non-positive frequency or ratio, or a ratio of 1 (which would divide by
        // k = 0) falls back to a steady sine at the start frequency.
        if (duration <= 0 || clip.frequency <= 0 || ratio <= 0 || ratio == 1.0)
            return float(std::sin(kTwoPi * clip.frequency * t));
        // With k = ln(ratio) the instantaneous frequency is frequency·e^(k·t/duration), running
        // from frequency at the start to toFrequency at the end: 500 to 2000 Hz over 4 s doubles
        // every 2 s.
        const double k = std::log(ratio);
        return float(
            std::sin(kTwoPi * clip.frequency * duration / k * (std::exp(k * t / duration) - 1.0)));
    }
    }
    // Reached only by a kind value outside the listed ones, which renders silence.
    return 0;
}

// first and count are in stereo sample frames; out takes 2·count values, left then right for each
// frame.
void VirtualDiscRenderer::render(qint64 first, qsizetype count, int16_t *out)
{
    std::vector<float> left(size_t(count), 0.0f);
    std::vector<float> right(size_t(count), 0.0f);
    const qint64 last = first + count;
    for (size_t i = 0; i < m_disc.clips.size(); ++i) {
        const VirtualDiscClip &clip = m_disc.clips[i];
        const qint64 clipStart = qint64(clip.start.totalFrames()) * kCdSamplesPerFrame;
        qint64 clipEnd = qint64(clip.end.totalFrames()) * kCdSamplesPerFrame;
        const std::vector<float> *recorded = nullptr;
        if (clip.kind == VirtualDiscClip::Kind::Audio) {
            // Recorded clips outside the range are skipped before audio() so their files are not
            // decoded; generated clips rely on the from/to test below.
            if (clipEnd <= first || clipStart >= last)
                continue;
            recorded = &audio(i);
            // A file shorter than the clip ends it early; a longer one is cut at the clip's end.
            clipEnd = std::min(clipEnd, clipStart + qint64(recorded->size()));
        }
        const qint64 from = std::max(first, clipStart);
        const qint64 to = std::min(last, clipEnd);
        if (from >= to)
            continue;
        // The level is in dB: -20 gives 0.1, -6 about 0.5.
        const float gain = float(std::pow(10.0, clip.level / 20.0));
        // Both sends to both sides; Left and Right each exclude the other side.
        const bool toLeft = clip.channels != VirtualDiscClip::Channels::Right;
        const bool toRight = clip.channels != VirtualDiscClip::Channels::Left;
        for (qint64 s = from; s < to; ++s) {
            const qint64 offset = s - clipStart;
            float v;
            if (recorded) {
                v = (*recorded)[size_t(offset)];
            } else {
                v = generated(clip, offset);
                // Distance to the nearer clip edge: the first and last generated samples are
                // scaled to 0, and at the CD rate of 44100 Hz a sample 110 into a clip gets half
                // gain; recorded clips are not faded.
                const qint64 edge = std::min(offset, clipEnd - 1 - s);
                if (edge < kFadeSamples)
                    v *= float(edge) / kFadeSamples;
            }
            // Overlapping clips add on each side.
            v *= gain;
            if (toLeft)
                left[size_t(s - first)] += v;
            if (toRight)
                right[size_t(s - first)] += v;
        }
    }
    // The scale of the clip files (1.0 is 32768), rounded, so that a clip
    // copied from a disc sounds sample for sample as the disc did.
    const auto sample = [](float v) {
        // 1.0 gives 32768, clamped to 32767; -1.0 gives -32768 exactly.
        return int16_t(std::clamp(std::nearbyint(v * 32768.0f), -32768.0f, 32767.0f));
    };
    for (qsizetype k = 0; k < count; ++k) {
        // Left samples go to even places, right to odd ones.
        out[2 * k] = sample(left[size_t(k)]);
        out[2 * k + 1] = sample(right[size_t(k)]);
    }
}

} // namespace lyr
