// lyr-admin cdx: read, author and play CD indexes, and make demo discs.
#include "AdminCommand.h"
#include "platform/cdaudio/CdAudioDevice.h"
#include "platform/cdaudio/CdAudioReader.h"
#include "platform/cdaudio/CdioDrive.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"
#include "platform/cdaudio/WaveFile.h"
#include "speech/CDIndexFormat.h"
#include "speech/CDIndexJson.h"
#include "speech/CDIndexLoader.h"
#include "speech/DemoDisc.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace lyr::admin {

namespace {

const char *const kSynopsis =
    "cdx dump NAME|FILE [--json] [--readable]  a CD index as JSON (built-in name or .cdx file)\n"
    "cdx compile IN.json OUT.cdx              write a CD index file from its JSON form\n"
    "cdx make-demo-disc NAME|FILE DIR [--parallel N]\n"
    "                                         a virtual disc for an index, items spoken\n"
    "cdx make-demo-disc --all DIR [--parallel N]\n"
    "                                         the eight built-in discs in DIR/<NAME>, only\n"
    "                                         those missing or outdated; DIR becomes a changer\n"
    "cdx insert-disc CHANGER NAME             put the disc CHANGER/NAME into a changer folder\n"
    "cdx identify [--device DEV]              the index of the inserted CD\n"
    "cdx play FROM TO [--device DEV] [--notify] [--analog]\n"
    "                                         play mm:ss:ff to mm:ss:ff and wait for the end\n"
    "                                         (with --notify: for the completion notice); a\n"
    "                                         drive is read digitally unless --analog\n"
    "cdx rip --drive DEV DIR [--index NAME|FILE]\n"
    "                                         copy a CD (drive or CUE/BIN image) into a\n"
    "                                         virtual disc folder: identity, tracks and the\n"
    "                                         items of its index (the whole tracks of a CD\n"
    "                                         without one)";

// An index from a file (when the argument names one) or a built-in index.
std::unique_ptr<CDData> loadIndex(const QString &nameOrFile)
{
    if (!QFileInfo(nameOrFile).isFile())
        return GetCDIndex(nameOrFile);
    QFile file(nameOrFile);
    if (!file.open(QIODevice::ReadOnly))
        throw OSError(nameOrFile + QStringLiteral(": ") + file.errorString(), 0);
    std::unique_ptr<CDData> data;
    try {
        data = readCDIndex(file);
    } catch (const EReadError &) {
        throw EReadError(
            QStringLiteral("Der CD-Index \"%1\" ist unvollständig: Die Datei endet vorzeitig.")
                .arg(nameOrFile));
    }
    if (!data)
        throw ECDIndexFormat(QStringLiteral("%1 ist kein CD-Index.").arg(nameOrFile));
    data->loadInputLevels();
    return data;
}

std::unique_ptr<CdAudioDevice> deviceFrom(Arguments &args)
{
    const std::optional<QString> name = args.option(QStringLiteral("device"));
    const CdPlayback playback = args.flag(QStringLiteral("analog"))
                                    ? CdPlayback::Analog
                                    : CdAudioDevice::configuredPlayback();
    return CdAudioDevice::create(name.value_or(CdAudioDevice::configuredName()), playback);
}

int dump(Arguments &args, const QStringList &pos)
{
    if (pos.size() != 2)
        return usageError(QStringLiteral("cdx dump NAME|FILE"));
    const auto data = loadIndex(pos.at(1));
    const JsonLayout layout =
        args.flag(QStringLiteral("readable")) ? JsonLayout::Readable : JsonLayout::Compact;
    QByteArray text = cdIndexToJsonText(*data, layout);
    if (!text.endsWith('\n'))
        text += '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return ExitOk;
}

int compile(const QStringList &pos)
{
    if (pos.size() != 3)
        return usageError(QStringLiteral("cdx compile IN.json OUT.cdx"));
    QFile in(pos.at(1));
    if (!in.open(QIODevice::ReadOnly))
        throw OSError(pos.at(1) + QStringLiteral(": ") + in.errorString(), 0);
    const auto data = cdIndexFromJsonText(in.readAll());
    QSaveFile out(pos.at(2));
    if (!out.open(QIODevice::WriteOnly))
        throw OSError(pos.at(2) + QStringLiteral(": ") + out.errorString(), 0);
    writeCDIndex(out, *data);
    if (!out.commit())
        throw OSError(pos.at(2) + QStringLiteral(": ") + out.errorString(), 0);
    printJson(QJsonObject{{QStringLiteral("file"), pos.at(2)},
                          {QStringLiteral("identity"), data->identity},
                          {QStringLiteral("tracks"), data->trackCount()},
                          {QStringLiteral("testTracks"), data->testTrackCount()}});
    return ExitOk;
}

QJsonObject makeDisc(const QString &nameOrFile, const QString &folder,
                     const DemoDiscOptions &options, bool onlyWhenOutdated)
{
    const auto data = loadIndex(nameOrFile);
    const bool current = onlyWhenOutdated && IsDemoDiscCurrent(*data, folder);
    if (!current)
        MakeDemoDisc(*data, folder, options);
    return QJsonObject{{QStringLiteral("index"), nameOrFile},
                       {QStringLiteral("folder"), QDir(folder).absolutePath()},
                       {QStringLiteral("identity"), data->identity},
                       {QStringLiteral("made"), !current}};
}

void insertDisc(const QString &changer, const QString &name)
{
    if (!QDir(changer).exists(name + QLatin1Char('/') +
                              QLatin1String(VirtualDisc::kDescriptionFile)))
        throw EVirtualDisc(QStringLiteral("%1 enthält keine Disc \"%2\".").arg(changer, name));
    QSaveFile file(QDir(changer).filePath(QLatin1String(VirtualDisc::kInsertedFile)));
    const QByteArray bytes = name.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw OSError(file.fileName() + QStringLiteral(": ") + file.errorString(), 0);
}

int makeDemoDisc(Arguments &args, const QStringList &pos)
{
    DemoDiscOptions options;
    if (const auto parallel = args.option(QStringLiteral("parallel"))) {
        bool ok = false;
        options.parallel = parallel->toInt(&ok);
        if (!ok || options.parallel < 1)
            return usageError(QStringLiteral("--parallel needs a positive number"));
    }
    if (args.flag(QStringLiteral("all"))) {
        if (pos.size() != 2)
            return usageError(QStringLiteral("cdx make-demo-disc --all DIR"));
        const QDir changer(pos.at(1));
        QJsonArray discs;
        for (const QString &name : BuiltInCDIndexNames())
            discs.append(makeDisc(name, changer.filePath(name), options, true));
        if (!changer.exists(QLatin1String(VirtualDisc::kInsertedFile)))
            insertDisc(changer.path(), QStringLiteral("CD_FREIBURG"));
        printJson(QJsonObject{{QStringLiteral("discs"), discs}});
        return ExitOk;
    }
    if (pos.size() != 3)
        return usageError(QStringLiteral("cdx make-demo-disc NAME|FILE DIR"));
    printJson(makeDisc(pos.at(1), pos.at(2), options, false));
    return ExitOk;
}

int identify(Arguments &args)
{
    const auto device = deviceFrom(args);
    const QString identity = GetCDIdentity(*device);
    const auto data = IdentifyInsertedCD(*device);
    printJson(
        QJsonObject{{QStringLiteral("identity"), identity},
                    {QStringLiteral("title"), data ? QJsonValue(data->title) : QJsonValue()}});
    return ExitOk;
}

int play(Arguments &args, const QStringList &pos)
{
    Msf from, to;
    if (pos.size() != 3 || !Msf::parse(pos.at(1), &from) || !Msf::parse(pos.at(2), &to))
        return usageError(QStringLiteral("cdx play FROM TO (mm:ss:ff)"));
    const auto device = deviceFrom(args);
    const bool notify = args.flag(QStringLiteral("notify"));
    device->open();
    QEventLoop loop;
    int flags = 0;
    QObject::connect(device.get(), &CdAudioDevice::notified, &loop, [&](int f) {
        flags = f;
        loop.quit();
    });
    const CdResult result = device->play(from, to, notify ? CdNotify::With : CdNotify::Without);
    if (result != CdResult::Ok)
        return fail(QStringLiteral("Das Abspielen scheiterte (Fehler %1).").arg(int(result)),
                    QStringLiteral("ECdAudio"));
    // Without a notice the end shows only as the device no longer playing.
    QTimer watch;
    if (!notify) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (!device->isPlaying())
                loop.quit();
        });
        watch.start(50);
    }
    loop.exec();
    QJsonObject out{{QStringLiteral("flags"), flags},
                    {QStringLiteral("position"), device->position().toString()}};
    if (const auto *disc = dynamic_cast<const VirtualDiscDevice *>(device.get()))
        out.insert(QStringLiteral("audible"), disc->playsAudibly());
    if (const auto *drive = dynamic_cast<const CdioDrive *>(device.get());
        drive && drive->playback() == CdPlayback::Digital)
        out.insert(QStringLiteral("audible"), drive->playsAudibly());
    printJson(out);
    device->close();
    return ExitOk;
}

// --- rip ---------------------------------------------------------------------------

// A bar on the terminal while a disc is read: redrawn in place when standard
// error is a terminal, otherwise one line per tenth.
class ProgressBar
{
public:
    explicit ProgressBar(qint64 total)
        : m_total(std::max<qint64>(total, 1))
        , m_terminal(::isatty(STDERR_FILENO) == 1)
    {}

    void show(qint64 done, const QString &what)
    {
        const int percent = int(done * 100 / m_total);
        if (!m_terminal && percent / 10 == m_lastTenth && done < m_total)
            return;
        m_lastTenth = percent / 10;
        constexpr int kWidth = 30;
        const int filled = int(done * kWidth / m_total);
        const QString bar =
            QStringLiteral("[%1%2] %3 %  %4")
                .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('-')))
                .arg(percent, 3)
                .arg(what.left(40));
        const QByteArray line = bar.toUtf8();
        if (m_terminal)
            std::fprintf(stderr, "\r%-80s", line.constData());
        else
            std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    }
    void done()
    {
        if (m_terminal)
            std::fputc('\n', stderr);
    }

private:
    qint64 m_total;
    bool m_terminal;
    int m_lastTenth = -1;
};

// A stretch of the disc to copy, in frames from the start of the disc.
struct RipRange
{
    int first;
    int last; // exclusive
    QString what;
};

// The item ranges of an index, overlapping and touching ones joined (clips of
// a virtual disc must not overlap, their sounds would add up), within the disc.
std::vector<RipRange> itemRanges(const CDData &index, int discStart, int leadOut)
{
    std::vector<RipRange> ranges;
    for (int t = 0; t < index.trackCount(); ++t) {
        const CDTrack *track = index.track(t);
        for (int e = 0; e < track->entryCount(); ++e) {
            const CDIndexEntry *entry = track->entry(e);
            CDTime end = entry->endTime;
            end.frame = std::min<uint8_t>(end.frame, 74);
            const int first = std::max(entry->startTime.totalFrames(), discStart);
            const int last = std::min(end.totalFrames(), leadOut);
            if (last > first)
                ranges.push_back({first, last, track->name});
        }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const RipRange &a, const RipRange &b) { return a.first < b.first; });
    std::vector<RipRange> joined;
    for (const RipRange &r : ranges) {
        if (!joined.empty() && r.first <= joined.back().last)
            joined.back().last = std::max(joined.back().last, r.last);
        else
            joined.push_back(r);
    }
    return joined;
}

// The index a disc is copied with: the one named, or the built-in one of its
// identity; null for a disc without one.
std::unique_ptr<CDData> ripIndex(Arguments &args, const QString &identity)
{
    if (const std::optional<QString> name = args.option(QStringLiteral("index")))
        return loadIndex(*name);
    for (const QString &name : BuiltInCDIndexNames()) {
        std::unique_ptr<CDData> data = GetCDIndex(name);
        if (data->identity == identity)
            return data;
    }
    return nullptr;
}

// One channel of interleaved stereo samples as a mono clip file; false when
// the channel is silent throughout (nothing is written).
bool writeChannel(const std::vector<int16_t> &stereo, int channel, const QString &path)
{
    WaveData wave;
    wave.sampleRate = kCdSampleRate;
    wave.channels = 1;
    wave.samples.reserve(stereo.size() / 2);
    bool sound = false;
    for (size_t i = size_t(channel); i < stereo.size(); i += 2) {
        wave.samples.push_back(stereo[i]);
        sound = sound || stereo[i] != 0;
    }
    if (!sound)
        return false;
    QString error;
    if (!writeWaveFile(path, wave, &error))
        throw OSError(path + QStringLiteral(": ") + error, 0);
    return true;
}

int rip(Arguments &args, const QStringList &pos)
{
    if (pos.size() != 2)
        return usageError(QStringLiteral("cdx rip --drive DEV DIR"));
    const QString drive =
        args.option(QStringLiteral("drive")).value_or(CdAudioDevice::configuredName());
    if (!drive.isEmpty() && QFileInfo(drive).isDir())
        return fail(QStringLiteral("%1 ist eine virtuelle CD, kein Laufwerk.").arg(drive),
                    QStringLiteral("ECdAudio"));
    const QDir folder(pos.at(1));

    CdAudioReader reader(drive);
    QString error;
    std::vector<int> starts;
    int leadOut = 0;
    if (!reader.tableOfContents(&starts, &leadOut, &error))
        return fail(error, QStringLiteral("ECdAudio"));
    const QString identity = QString::number(cdIdentityFromToc(starts, leadOut));
    const std::unique_ptr<CDData> index = ripIndex(args, identity);

    std::vector<RipRange> ranges;
    if (index) {
        ranges = itemRanges(*index, starts.front(), leadOut);
    } else {
        for (size_t t = 0; t < starts.size(); ++t)
            ranges.push_back({starts[t], t + 1 < starts.size() ? starts[t + 1] : leadOut,
                              QStringLiteral("Titel %1").arg(t + 1)});
    }

    VirtualDisc disc;
    disc.identity = identity;
    disc.title = index ? index->title : QStringLiteral("Audio-CD %1").arg(identity);
    for (int start : starts)
        disc.tracks.push_back(Msf::fromFrames(start));
    disc.leadOut = Msf::fromFrames(leadOut);
    if (!QDir().mkpath(folder.filePath(QStringLiteral("clips"))))
        throw OSError(folder.filePath(QStringLiteral("clips")) +
                          QStringLiteral(": der Ordner lässt sich nicht anlegen"),
                      0);

    qint64 total = 0;
    for (const RipRange &r : ranges)
        total += r.last - r.first;
    ProgressBar progress(total);
    qint64 done = 0;
    progress.show(0, ranges.empty() ? QString() : ranges.front().what);
    constexpr int kPiece = 75; // one second between two looks at the bar
    for (size_t i = 0; i < ranges.size(); ++i) {
        const RipRange &r = ranges[i];
        std::vector<int16_t> samples(size_t(r.last - r.first) * CdAudioReader::kValuesPerFrame);
        for (int at = r.first; at < r.last; at += kPiece) {
            const int n = std::min(kPiece, r.last - at);
            if (!reader.read(at, n,
                             samples.data() + size_t(at - r.first) * CdAudioReader::kValuesPerFrame,
                             &error)) {
                progress.done();
                return fail(error, QStringLiteral("ECdAudio"));
            }
            done += n;
            progress.show(done, r.what);
        }
        const struct
        {
            int channel;
            VirtualDiscClip::Channels channels;
            const char *suffix;
        } sides[] = {{0, VirtualDiscClip::Channels::Left, "l"},
                     {1, VirtualDiscClip::Channels::Right, "r"}};
        for (const auto &side : sides) {
            const QString file = QStringLiteral("clips/%1-%2.wav")
                                     .arg(i + 1, 4, 10, QLatin1Char('0'))
                                     .arg(QLatin1String(side.suffix));
            if (!writeChannel(samples, side.channel, folder.filePath(file)))
                continue;
            VirtualDiscClip clip;
            clip.kind = VirtualDiscClip::Kind::Audio;
            clip.channels = side.channels;
            clip.start = Msf::fromFrames(r.first);
            clip.end = Msf::fromFrames(r.last);
            clip.file = file;
            disc.clips.push_back(clip);
        }
    }
    progress.done();
    disc.save(folder.path());
    printJson(QJsonObject{{QStringLiteral("folder"), folder.absolutePath()},
                          {QStringLiteral("identity"), identity},
                          {QStringLiteral("title"), disc.title},
                          {QStringLiteral("index"), index != nullptr},
                          {QStringLiteral("tracks"), int(starts.size())},
                          {QStringLiteral("clips"), int(disc.clips.size())},
                          {QStringLiteral("seconds"), double(total) / kCdFramesPerSecond}});
    return ExitOk;
}

int run(Arguments &args)
{
    args.declareValueOption(QStringLiteral("device"));
    args.declareValueOption(QStringLiteral("parallel"));
    args.declareValueOption(QStringLiteral("drive"));
    args.declareValueOption(QStringLiteral("index"));
    const QStringList unknown = args.unknownOptions(
        {QStringLiteral("json"), QStringLiteral("readable"), QStringLiteral("all"),
         QStringLiteral("parallel"), QStringLiteral("device"), QStringLiteral("notify"),
         QStringLiteral("analog"), QStringLiteral("drive"), QStringLiteral("index")});
    if (!unknown.isEmpty())
        return usageError(QStringLiteral("unknown option --%1").arg(unknown.first()));
    const QStringList pos = args.positional();
    const QString sub = pos.value(0);
    if (sub == QLatin1String("dump"))
        return dump(args, pos);
    if (sub == QLatin1String("compile"))
        return compile(pos);
    if (sub == QLatin1String("make-demo-disc"))
        return makeDemoDisc(args, pos);
    if (sub == QLatin1String("insert-disc")) {
        if (pos.size() != 3)
            return usageError(QStringLiteral("cdx insert-disc CHANGER NAME"));
        insertDisc(pos.at(1), pos.at(2));
        printJson(QJsonObject{{QStringLiteral("inserted"), pos.at(2)}});
        return ExitOk;
    }
    if (sub == QLatin1String("identify"))
        return identify(args);
    if (sub == QLatin1String("play"))
        return play(args, pos);
    if (sub == QLatin1String("rip"))
        return rip(args, pos);
    return usageError(QStringLiteral("cdx: unknown subcommand \"%1\"").arg(sub));
}

const AdminCommandRegistration registration(QStringLiteral("cdx"), QString::fromUtf8(kSynopsis),
                                            run);

} // namespace

} // namespace lyr::admin
