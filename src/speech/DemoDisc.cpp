/*
 * Builds a virtual disc from a CD index. Each entry of each track becomes one or more clips timed
 * by the entry's start and end: spoken text, noise, sine, warble, band noise or a sweep, on
 * channels taken from the track. Speech texts are only registered while the clips are built;
 * SpeechBatch gives each distinct text a file name at once and records all of them at the end by
 * running the synthesiser in parallel batches. The disc description is saved after the recordings,
 * and the stamp holding the fingerprint is written last, so a folder counts as current only after
 * a complete run.
 */
#include "DemoDisc.h"

#include "CDIndexFormat.h"
#include "platform/AtomicFile.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/WaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>

namespace lyr {

namespace {

// Raised whenever the layout of demo discs changes, so old ones are made again.
constexpr int kDemoDiscVersion = 2;
// Holds the fingerprint; MakeDemoDisc removes it first and writes it again only at the very end.
constexpr const char *kStampFile = "demo.stamp";
// Speech starts a little after the item's start, as on the real discs.
constexpr int kSpeechDelayFrames = 15;
constexpr double kNoiseLevel = -20;
constexpr double kCompetingNoiseLevel = -30;
constexpr double kToneLevel = -12;

Msf toMsf(const CDTime &t)
{
    return Msf{t.minute, t.second, t.frame};
}

} // namespace

// ccNone and ccBothChannels leave the switch and reach the return below, as does any value outside
// the listed cases, so they all map to Both.
VirtualDiscClip::Channels channelsOf(CDChannel c)
{
    switch (c) {
    case CDChannel::ccRightChannel:
        return VirtualDiscClip::Channels::Right;
    case CDChannel::ccLeftChannel:
        return VirtualDiscClip::Channels::Left;
    case CDChannel::ccNone:
    case CDChannel::ccBothChannels:
        break;
    }
    return VirtualDiscClip::Channels::Both;
}

namespace {

// The first number in a text ("Sinuston 1000 Hz", "250"), 0 if none.
double frequencyIn(const QString &text)
{
    // Digits with an optional decimal part after a point or comma, then an optional lower-case "k"
    // that multiplies by 1000: "Terz 2,5 kHz" gives 2.5, then 2500, while "Sinuston 1000 Hz" gives
    // 1000.
    static const QRegularExpression number(QStringLiteral("(\\d+(?:[.,]\\d+)?)\\s*(k?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    double f = QString(m.captured(1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    if (!m.captured(2).isEmpty())
        f *= 1000;
    return f;
}

// The synthesiser speaks many texts per process, separated by long breaks,
// and the recording is cut at those breaks; starting it once per word would
// cost far more than the speaking. A batch whose recording does not cut into
// exactly its texts (a text with a long pause of its own, a silent text) is
// spoken again one text at a time.
class SpeechBatch
{
public:
    SpeechBatch(const DemoDiscOptions &options, const QString &folder)
        : m_options(options)
        , m_folder(folder)
    {}

    // The file (relative to the disc folder) that will hold the text spoken.
    QString fileFor(const QString &text)
    {
        // A text seen before gets its earlier file back, which is how identical texts share one
        // recording.
        auto it = m_files.constFind(text);
        if (it != m_files.constEnd())
            return it.value();
        // Numbering follows the map's size, which only grows, so names never repeat: the first
        // text gets speech/0001.wav and the twelfth speech/0012.wav.
        const QString file =
            QStringLiteral("speech/%1.wav").arg(m_files.size() + 1, 4, 10, QLatin1Char('0'));
        m_files.insert(text, file);
        m_order.push_back(text);
        return file;
    }

    // Cuts the texts, in the order first seen, into batches of kBatchSize: 95 texts give batch-0
    // and batch-1 with 40 each and batch-2 with 15.
    void run()
    {
        const QDir dir(m_folder);
        dir.mkpath(QStringLiteral("speech"));
        std::vector<Batch> batches;
        for (size_t i = 0; i < m_order.size(); i += kBatchSize) {
            Batch b;
            b.texts.assign(m_order.begin() + qsizetype(i),
                           m_order.begin() + qsizetype(std::min(m_order.size(), i + kBatchSize)));
            b.base = dir.filePath(QStringLiteral("speech/batch-%1").arg(batches.size()));
            batches.push_back(std::move(b));
        }
        std::deque<Batch *> running;
        size_t next = 0;
        while (next < batches.size() || !running.empty()) {
            // Keeps up to `parallel` synthesisers running, and at least one even when the option
            // is zero or negative; the oldest batch is always the next one waited for.
            while (next < batches.size() && int(running.size()) < std::max(1, m_options.parallel)) {
                Batch &b = batches[next++];
                start(b);
                running.push_back(&b);
            }
            // The pointers stay valid because `batches` is fully built before the loop and never
            // resized inside it.
            Batch &b = *running.front();
            running.pop_front();
            finish(b);
            // If the recording cannot be cut into exactly one piece per text, each text of the
            // batch is spoken on its own straight into its file.
            if (!split(b)) {
                for (const QString &text : b.texts)
                    speakAlone(text);
            }
            QFile::remove(b.base + QStringLiteral(".wav"));
            QFile::remove(b.base + QStringLiteral(".ssml"));
        }
    }

private:
    static constexpr size_t kBatchSize = 40;
    // A break of 1500 ms is longer than the 1000 ms cut threshold, so every break between texts
    // yields a cut.
    static constexpr int kBreakMilliseconds = 1500;
    // Breaks are cut where at least this much is (nearly) silent; pauses inside
    // a sentence are far shorter.
    static constexpr int kCutMilliseconds = 1000;
    static constexpr int kSilence = 64;            // sample magnitude
    static constexpr int kMarginMilliseconds = 40; // kept around each text

    struct Batch
    {
        std::vector<QString> texts;
        QString base;
        std::unique_ptr<QProcess> process;
    };

    static QString escaped(const QString &text) { return text.toHtmlEscaped(); }

    // The voice option always comes first, before the caller's arguments; the child's error output
    // is forwarded, and a process that fails to start throws EDemoDisc.
    std::unique_ptr<QProcess> startSynthesizer(const QStringList &args)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(m_options.synthesizer,
                       QStringList{QStringLiteral("-v"), m_options.voice} + args);
        if (!process->waitForStarted())
            throw EDemoDisc(QStringLiteral("%1 lässt sich nicht starten: %2")
                                .arg(m_options.synthesizer, process->errorString()));
        return process;
    }

    void waitFor(QProcess &process, const QString &what)
    {
        // Waits without a timeout; a crash or a non-zero exit code throws, naming the text passed
        // in (for a batch, its first text).
        process.waitForFinished(-1);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw EDemoDisc(
                QStringLiteral("%1 scheiterte an \"%2\"").arg(m_options.synthesizer, what));
    }

    void start(Batch &b)
    {
        // The texts are HTML-escaped and joined by break elements into one SSML document, which is
        // written atomically before the synthesiser reads it.
        QString ssml = QStringLiteral("<speak>");
        for (size_t i = 0; i < b.texts.size(); ++i) {
            if (i > 0)
                ssml += QStringLiteral("<break time=\"%1ms\"/>").arg(kBreakMilliseconds);
            ssml += escaped(b.texts[i]);
        }
        ssml += QStringLiteral("</speak>");
        AtomicFile::write(b.base + QStringLiteral(".ssml"), ssml.toUtf8());
        b.process = startSynthesizer({QStringLiteral("-m"), QStringLiteral("-w"),
                                      b.base + QStringLiteral(".wav"), QStringLiteral("-f"),
                                      b.base + QStringLiteral(".ssml")});
    }

    void finish(Batch &b) { waitFor(*b.process, b.texts.front()); }

    // Cuts the batch's recording into one file per text.
    bool split(const Batch &b)
    {
        // Only a readable mono recording can be cut; anything else returns false, which sends the
        // batch down the one-by-one path.
        WaveData wave;
        if (!readWaveFile(b.base + QStringLiteral(".wav"), &wave) || wave.channels != 1)
            return false;
        const qsizetype n = wave.frameCount();
        // Both lengths are in samples: at 22050 Hz, cut is 22050 and margin 882.
        const qsizetype cut = qsizetype(wave.sampleRate) * kCutMilliseconds / 1000;
        const qsizetype margin = qsizetype(wave.sampleRate) * kMarginMilliseconds / 1000;
        std::vector<std::pair<qsizetype, qsizetype>> pieces; // first and last loud sample
        qsizetype lastLoud = -1;
        // Samples whose magnitude is at most kSilence are skipped; a loud sample more than `cut`
        // samples after the previous loud one opens a new piece, any other extends the current
        // piece.
        for (qsizetype i = 0; i < n; ++i) {
            if (std::abs(int(wave.samples[size_t(i)])) <= kSilence)
                continue;
            if (pieces.empty() || i - lastLoud > cut)
                pieces.push_back({i, i});
            pieces.back().second = i;
            lastLoud = i;
        }
        // The pieces are matched to the texts by order, so the counts have to agree.
        if (pieces.size() != b.texts.size())
            return false;
        for (size_t k = 0; k < pieces.size(); ++k) {
            // The margins are clamped to the recording's bounds; since pieces are more than a
            // second apart, the 40 ms margins of neighbouring pieces cannot overlap.
            const qsizetype first = std::max<qsizetype>(0, pieces[k].first - margin);
            const qsizetype last = std::min<qsizetype>(n - 1, pieces[k].second + margin);
            WaveData piece;
            piece.sampleRate = wave.sampleRate;
            piece.channels = 1;
            piece.samples.assign(wave.samples.begin() + first, wave.samples.begin() + last + 1);
            if (!writeWaveFile(QDir(m_folder).filePath(m_files.value(b.texts[k])), piece))
                throw EDemoDisc(QStringLiteral("%1 lässt sich nicht schreiben.")
                                    .arg(m_files.value(b.texts[k])));
        }
        return true;
    }

    // The text goes to the synthesiser on standard input and its output goes straight to the
    // text's file, with no SSML and no cutting.
    void speakAlone(const QString &text)
    {
        auto process =
            startSynthesizer({QStringLiteral("-w"), QDir(m_folder).filePath(m_files.value(text)),
                              QStringLiteral("--stdin")});
        process->write(text.toUtf8());
        process->closeWriteChannel();
        waitFor(*process, text);
    }

    // A reference, so the options passed in must outlive the batch, as MakeDemoDisc's parameter
    // does.
    const DemoDiscOptions &m_options;
    QString m_folder;
    QHash<QString, QString> m_files;
    std::vector<QString> m_order;
};

// Blank texts add no clip and register no file. Speech starts kSpeechDelayFrames after the entry's
// start but never after its end: an entry only 10 frames long gets a clip that starts at its end.
void addSpeech(VirtualDisc &disc, SpeechBatch &speech, const QString &text, const Msf &start,
               const Msf &end, VirtualDiscClip::Channels channels)
{
    if (text.trimmed().isEmpty())
        return;
    VirtualDiscClip clip;
    clip.kind = VirtualDiscClip::Kind::Audio;
    clip.channels = channels;
    clip.start =
        Msf::fromFrames(std::min(start.totalFrames() + kSpeechDelayFrames, end.totalFrames()));
    clip.end = end;
    clip.file = speech.fileFor(text);
    disc.clips.push_back(clip);
}

// toFrequency is passed only for sweeps; every other caller leaves it at 0.
void addSignal(VirtualDisc &disc, VirtualDiscClip::Kind kind, double frequency, double level,
               const Msf &start, const Msf &end, VirtualDiscClip::Channels channels,
               double toFrequency = 0)
{
    VirtualDiscClip clip;
    clip.kind = kind;
    clip.channels = channels;
    clip.start = start;
    clip.end = end;
    clip.frequency = frequency;
    clip.toFrequency = toFrequency;
    clip.level = level;
    disc.clips.push_back(clip);
}

// The frequency comes from the entry's text, or failing that from the track's name. "Terz"
// together with a frequency gives band noise at that frequency; "Gleitfrequenz" or "Sweep" gives a
// sweep from 63 to 16000; anything else gives a warble tone at the frequency, or at 1000 without
// one. A "Terz" item without a frequency is therefore checked as a sweep and otherwise becomes a
// warble.
void addSound(VirtualDisc &disc, const CDTrack &track, const CDIndexEntry &e, const Msf &start,
              const Msf &end, VirtualDiscClip::Channels channels)
{
    const QString what = e.text + QLatin1Char(' ') + track.name;
    const double f = frequencyIn(e.text) > 0 ? frequencyIn(e.text) : frequencyIn(track.name);
    if (what.contains(QLatin1String("Terz"), Qt::CaseInsensitive) && f > 0)
        addSignal(disc, VirtualDiscClip::Kind::BandNoise, f, kNoiseLevel, start, end, channels);
    else if (what.contains(QLatin1String("Gleitfrequenz"), Qt::CaseInsensitive) ||
             what.contains(QLatin1String("Sweep"), Qt::CaseInsensitive))
        addSignal(disc, VirtualDiscClip::Kind::Sweep, 63, kToneLevel, start, end, channels, 16000);
    else
        addSignal(disc, VirtualDiscClip::Kind::Warble, f > 0 ? f : 1000, kToneLevel, start, end,
                  channels);
}

} // namespace

// SHA-1 over the decimal version number followed by the index's serialised bytes, as hex text;
// raising kDemoDiscVersion or changing the index changes it.
QByteArray DemoDiscFingerprint(const CDData &index)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(kDemoDiscVersion));
    hash.addData(cdIndexBytes(index));
    return hash.result().toHex();
}

// Current only if the stamp can be read, matches the fingerprint once its trailing newline is
// trimmed, and the disc description exists.
bool IsDemoDiscCurrent(const CDData &index, const QString &folder)
{
    QFile stamp(QDir(folder).filePath(QLatin1String(kStampFile)));
    return stamp.open(QIODevice::ReadOnly) &&
           stamp.readAll().trimmed() == DemoDiscFingerprint(index) &&
           QDir(folder).exists(QLatin1String(VirtualDisc::kDescriptionFile));
}

void MakeDemoDisc(const CDData &index, const QString &folder, const DemoDiscOptions &options)
{
    if (!QDir().mkpath(folder))
        throw EDemoDisc(QStringLiteral("Der Ordner %1 lässt sich nicht anlegen.").arg(folder));
    // The stamp goes first so that a run failing part way leaves the folder not current; old
    // recordings are cleared so none can be picked up by a new file numbering.
    QFile::remove(QDir(folder).filePath(QLatin1String(kStampFile)));
    QDir(QDir(folder).filePath(QStringLiteral("speech"))).removeRecursively();

    VirtualDisc disc;
    disc.identity = index.identity;
    disc.title = index.title;
    SpeechBatch speech(options, folder);
    // Collects the latest end, in frames, over all tracks and entries, for placing the lead-out.
    int discEnd = 0;
    for (int i = 0; i < index.trackCount(); ++i) {
        const CDTrack &track = *index.track(i);
        disc.tracks.push_back(toMsf(track.startTime));
        discEnd = std::max(discEnd, track.endTime.totalFrames());
        const VirtualDiscClip::Channels signal = channelsOf(track.signalChannel);
        const VirtualDiscClip::Channels second = channelsOf(track.secondChannel);
        // A calibration list is one with no test type whose name starts with "Kalibrier"; its test
        // entries get a 1000 Hz sine on both channels instead of speech.
        const bool calibration = track.testType == CDTestType::ttNone &&
                                 track.name.startsWith(QLatin1String("Kalibrier"));
        for (int k = 0; k < track.entryCount(); ++k) {
            const CDIndexEntry &e = *track.entry(k);
            const Msf start = toMsf(e.startTime);
            const Msf end = toMsf(e.endTime);
            discEnd = std::max(discEnd, e.endTime.totalFrames());
            switch (track.trackType) {
            case CDTrackType::trNoise:
                addSignal(disc, VirtualDiscClip::Kind::Noise, 0, kNoiseLevel, start, end, signal);
                break;
            case CDTrackType::trSine: {
                const double f =
                    frequencyIn(e.text) > 0 ? frequencyIn(e.text) : frequencyIn(track.name);
                addSignal(disc, VirtualDiscClip::Kind::Sine, f > 0 ? f : 1000, kToneLevel, start,
                          end, signal);
                break;
            }
            case CDTrackType::trSound:
                addSound(disc, track, e, start, end, signal);
                break;
            case CDTrackType::trDichotic: {
                // The text is split at the first '#': the part before it goes on the signal
                // channel and the part after it on the second channel. Without '#', indexOf gives
                // -1 and left(-1) returns the whole text, so only one clip is added.
                const qsizetype hash = e.text.indexOf(QLatin1Char('#'));
                addSpeech(disc, speech, e.text.left(hash), start, end, signal);
                if (hash >= 0)
                    addSpeech(disc, speech, e.text.mid(hash + 1), start, end, second);
                break;
            }
            case CDTrackType::trTest:
                if (calibration) {
                    addSignal(disc, VirtualDiscClip::Kind::Sine, 1000, kToneLevel, start, end,
                              VirtualDiscClip::Channels::Both);
                    break;
                }
                addSpeech(disc, speech, e.text, start, end, signal);
                // Competing noise is added only when the track has a second channel.
                if (track.secondChannel != CDChannel::ccNone)
                    addSignal(disc, VirtualDiscClip::Kind::Noise, 0, kCompetingNoiseLevel, start,
                              end, second);
                break;
            case CDTrackType::trIntro:
            case CDTrackType::trNone:
                addSpeech(disc, speech, e.text, start, end, signal);
                break;
            }
        }
    }
    // The lead-out is placed two seconds of frames after the latest end found.
    disc.leadOut = Msf::fromFrames(discEnd + 2 * kCdFramesPerSecond);
    // An index without tracks still gets one track, starting at 0:02:00.
    if (disc.tracks.empty())
        disc.tracks.push_back(Msf{0, 2, 0});
    // Track starts are sorted by time, since the index's order is carried over unchanged above.
    std::sort(disc.tracks.begin(), disc.tracks.end(),
              [](const Msf &a, const Msf &b) { return a.totalFrames() < b.totalFrames(); });

    // The recordings are made only now, once every text has been registered by fileFor; the
    // description is saved after them and the stamp last.
    speech.run();
    disc.save(folder);

    AtomicFile::write(QDir(folder).filePath(QLatin1String(kStampFile)),
                      DemoDiscFingerprint(index) + '\n');
}

} // namespace lyr
