// lyr-admin cdx: read, author and play CD indexes, and make demo discs.
#include "AdminCommand.h"
#include "platform/AtomicFile.h"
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

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lyr::admin {

namespace {

// A CD drive or virtual disc that cannot serve the command.
LYR_DECLARE_ERROR(ECdAudio, LyrError);

// An index from a file (when the argument names a path) or a built-in index.
// Anything that is not a regular file is refused, never read (a named pipe
// would block the tool).
std::unique_ptr<CDData> loadIndex(const QString &nameOrFile)
{
    const bool isPath = QFileInfo::exists(nameOrFile) || nameOrFile.contains(QLatin1Char('/')) ||
                        nameOrFile.endsWith(QLatin1String(".cdx"), Qt::CaseInsensitive);
    if (!isPath) {
        const QStringList builtIn = BuiltInCDIndexNames();
        if (!builtIn.contains(nameOrFile))
            throw EResNotFound(QStringLiteral("Einen eingebauten CD-Index \"%1\" gibt es nicht und "
                                              "auch keine Datei dieses Namens; eingebaut sind %2.")
                                   .arg(nameOrFile, builtIn.join(QStringLiteral(", "))));
        return GetCDIndex(nameOrFile);
    }
    // The file is read with a size cap of 16 << 20 bytes, that is 16 MiB.
    const QByteArray bytes = readRegularFile(nameOrFile, qint64(16) << 20);
    std::unique_ptr<CDData> data;
    // Only an EReadError from the parser is replaced, by a message that names the file and says it
    // ends early. Every other exception passes through unchanged.
    try {
        data = readCDIndex(bytes);
    } catch (const EReadError &) {
        throw EReadError(
            QStringLiteral("Der CD-Index \"%1\" ist unvollständig: Die Datei endet vorzeitig.")
                .arg(nameOrFile));
    }
    // A null result means the bytes are not a CD index at all. That is reported as ECDIndexFormat
    // rather than as a truncated file.
    if (!data)
        throw ECDIndexFormat(QStringLiteral("%1 ist kein CD-Index.").arg(nameOrFile));
    // Only indexes read from a file get loadInputLevels here. Built-in ones are returned exactly
    // as GetCDIndex gives them.
    data->loadInputLevels();
    return data;
}

// The name of the device a command uses: the one given, else the configured.
QString deviceName(Arguments &args)
{
    // When neither --device nor a configured name exists, the empty string is passed on, and
    // deviceFrom then skips its checks on the name.
    return args.option(QStringLiteral("device")).value_or(CdAudioDevice::configuredName());
}

// The drive or virtual disc a command plays or identifies. Only a block
// device (a drive) or a folder (a virtual disc) is opened: anything else
// would at best give no answer, and a named pipe would block the tool.
std::unique_ptr<CdAudioDevice> deviceFrom(Arguments &args)
{
    const QString name = deviceName(args);
    if (!name.isEmpty()) {
        // Absolute paths and existing folders are used as given; any other name is taken as a
        // device under /dev. So "sr0" becomes "/dev/sr0", while "disc" names a folder only if one
        // by that name exists in the working directory.
        const QString path = name.startsWith(QLatin1Char('/')) || QFileInfo(name).isDir()
                                 ? name
                                 : QStringLiteral("/dev/") + name;
        // stat follows symbolic links, so a link to a block device or to a folder passes the test
        // below.
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            throw ECdAudio(QStringLiteral("Das CD-Laufwerk \"%1\" gibt es nicht.").arg(path));
        // An empty name from fileKindName is worded as an ordinary file in the German message.
        if (!S_ISBLK(st.st_mode) && !S_ISDIR(st.st_mode)) {
            const QString kind = fileKindName(st.st_mode);
            throw ECdAudio(QStringLiteral("\"%1\" ist kein CD-Laufwerk und keine virtuelle CD, "
                                          "sondern %2.")
                               .arg(path, kind.isEmpty() ? QStringLiteral("eine gewöhnliche Datei")
                                                         : kind));
        }
    }
    // --analog forces analog playback. Without it the configured playback mode is used, for a
    // drive as well as a virtual disc.
    const CdPlayback playback = args.flag(QStringLiteral("analog"))
                                    ? CdPlayback::Analog
                                    : CdAudioDevice::configuredPlayback();
    return CdAudioDevice::create(name, playback);
}

int dump(Arguments &args)
{
    // The registration demands exactly one positional argument, so first() always has one to
    // return once dispatch has checked the count.
    const auto data = loadIndex(args.positional().first());
    const JsonLayout layout =
        args.flag(QStringLiteral("readable")) ? JsonLayout::Readable : JsonLayout::Compact;
    // The text is written raw to standard output instead of through printJson, because it is
    // already JSON in the chosen layout. The trailing newline keeps the one-line-per-result
    // convention.
    QByteArray text = cdIndexToJsonText(*data, layout);
    if (!text.endsWith('\n'))
        text += '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return ExitOk;
}

int compile(Arguments &args)
{
    const QStringList pos = args.positional();
    // The JSON file is read with the same 16 MiB cap and fully converted before OUT.cdx is
    // touched.
    const auto data = cdIndexFromJsonText(readRegularFile(pos.at(0), qint64(16) << 20));
    // The target is checked first, and the index is serialised into an in-memory buffer. Nothing
    // reaches OUT.cdx unless writeCDIndex finished.
    const AtomicFile out(pos.at(1));
    out.checkTarget();
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    writeCDIndex(bytes, *data);
    out.write(bytes.data());
    printJson(QJsonObject{{QStringLiteral("file"), pos.at(1)},
                          {QStringLiteral("identity"), data->identity},
                          {QStringLiteral("tracks"), data->trackCount()},
                          {QStringLiteral("testTracks"), data->testTrackCount()}});
    return ExitOk;
}

QJsonObject makeDisc(const QString &nameOrFile, const QString &folder,
                     const DemoDiscOptions &options, bool onlyWhenOutdated)
{
    const auto data = loadIndex(nameOrFile);
    // The up-to-date check runs only when asked (the --all path), so a single named disc is always
    // remade. "made" in the result reports whether MakeDemoDisc ran.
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
    // A disc counts as present in the changer only when its folder holds the description file.
    // Inserting then means writing the disc name plus a newline to the changer's inserted-disc
    // file.
    if (!QDir(changer).exists(name + QLatin1Char('/') +
                              QLatin1String(VirtualDisc::kDescriptionFile)))
        throw EVirtualDisc(QStringLiteral("%1 enthält keine Disc \"%2\".").arg(changer, name));
    AtomicFile::write(QDir(changer).filePath(QLatin1String(VirtualDisc::kInsertedFile)),
                      name.toUtf8() + '\n');
}

int makeDemoDisc(Arguments &args)
{
    const QStringList pos = args.positional();
    DemoDiscOptions options;
    // A value that is not a number, or is below 1 (for example "0" or "abc"), is a usage error
    // with exit 2. Without the option the DemoDiscOptions default stays.
    if (const auto parallel = args.option(QStringLiteral("parallel"))) {
        bool ok = false;
        options.parallel = parallel->toInt(&ok);
        if (!ok || options.parallel < 1)
            return usageError(QStringLiteral("--parallel braucht eine positive Zahl."));
    }
    // With --all only DIR may be given. Each built-in index goes to DIR/NAME and is rebuilt only
    // when IsDemoDiscCurrent says it is outdated.
    if (args.flag(QStringLiteral("all"))) {
        if (pos.size() != 1)
            return usageError(QStringLiteral("cdx make-demo-disc --all erwartet DIR."));
        const QDir changer(pos.at(0));
        QJsonArray discs;
        for (const QString &name : BuiltInCDIndexNames())
            discs.append(makeDisc(name, changer.filePath(name), options, true));
        // When the changer has no inserted-disc file yet, CD_FREIBURG is inserted, so the new
        // changer starts with a disc in it. An existing choice is left alone.
        if (!changer.exists(QLatin1String(VirtualDisc::kInsertedFile)))
            insertDisc(changer.path(), QStringLiteral("CD_FREIBURG"));
        printJson(QJsonObject{{QStringLiteral("discs"), discs}});
        return ExitOk;
    }
    // The registration accepts one or two arguments because --all takes only DIR, so without --all
    // a single argument is refused here.
    if (pos.size() != 2)
        return usageError(QStringLiteral("cdx make-demo-disc erwartet NAME|FILE DIR."));
    printJson(makeDisc(pos.at(0), pos.at(1), options, false));
    return ExitOk;
}

int insertDiscCommand(Arguments &args)
{
    const QStringList pos = args.positional();
    insertDisc(pos.at(0), pos.at(1));
    printJson(QJsonObject{{QStringLiteral("inserted"), pos.at(1)}});
    return ExitOk;
}

// A device without a readable audio CD gives no identity: that is a failure
// with its cause, not an empty answer.
int identify(Arguments &args)
{
    // deviceFrom validates the name before anything is opened. An empty identity then becomes an
    // ECdAudio failure naming the device, or "the first CD drive" when no name was given.
    const auto device = deviceFrom(args);
    const QString identity = GetCDIdentity(*device);
    if (identity.isEmpty()) {
        const QString name = deviceName(args);
        throw ECdAudio(QStringLiteral("In %1 liegt keine lesbare Audio-CD.")
                           .arg(name.isEmpty() ? QStringLiteral("dem ersten CD-Laufwerk")
                                               : QLatin1Char('"') + name + QLatin1Char('"')));
    }
    // The title is JSON null when IdentifyInsertedCD finds no index for the disc.
    const auto data = IdentifyInsertedCD(*device);
    printJson(
        QJsonObject{{QStringLiteral("identity"), identity},
                    {QStringLiteral("title"), data ? QJsonValue(data->title) : QJsonValue()}});
    return ExitOk;
}

int play(Arguments &args)
{
    const QStringList pos = args.positional();
    Msf from, to;
    // Both times must parse as mm:ss:ff before the device is looked up or opened.
    if (!Msf::parse(pos.at(0), &from) || !Msf::parse(pos.at(1), &to))
        return usageError(QStringLiteral("cdx play erwartet FROM und TO als mm:ss:ff."));
    const auto device = deviceFrom(args);
    const bool notify = args.flag(QStringLiteral("notify"));
    device->open();
    // The loop ends either on the notified signal, which stores its flags, or through the polling
    // timer below. When polling ends it, "flags" stays 0.
    QEventLoop loop;
    int flags = 0;
    QObject::connect(device.get(), &CdAudioDevice::notified, &loop, [&](int f) {
        flags = f;
        loop.quit();
    });
    const CdResult result = device->play(from, to, notify ? CdNotify::With : CdNotify::Without);
    // The numeric value of the CdResult goes into the message.
    if (result != CdResult::Ok)
        throw ECdAudio(QStringLiteral("Das Abspielen scheiterte (Fehler %1).").arg(int(result)));
    // Without a notice the end shows only as the device no longer playing.
    QTimer watch;
    // Every 50 ms the device is asked whether it still plays; the first answer of no ends the
    // loop.
    if (!notify) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (!device->isPlaying())
                loop.quit();
        });
        watch.start(50);
    }
    // This blocks until one of the two quit paths above fires.
    loop.exec();
    QJsonObject out{{QStringLiteral("flags"), flags},
                    {QStringLiteral("position"), device->position().toString()}};
    // "audible" appears only for a virtual disc or for a drive playing digitally. A drive playing
    // through its analog output gives no such field.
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
    // The total is raised to at least 1, so the divisions in show never divide by zero, even for a
    // rip with no ranges.
    explicit ProgressBar(qint64 total)
        : m_total(std::max<qint64>(total, 1))
        , m_terminal(::isatty(STDERR_FILENO) == 1)
    {}

    void show(qint64 done, const QString &what)
    {
        // Example: 750 frames done of 3000 gives 25 percent and tenth 2, and the bar gets 750 * 30
        // / 3000 = 7 '#' and 23 '-'.
        const int percent = int(done * 100 / m_total);
        // Off a terminal a line is printed only when the tenth changes, plus the final one once
        // done reaches the total. That gives at most about eleven lines for 0, 10, ..., 100
        // percent.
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
        // On a terminal the line starts with a carriage return and is padded to 80 columns, so a
        // shorter line fully covers a longer one before it.
        if (m_terminal)
            std::fprintf(stderr, "\r%-80s", line.constData());
        else
            std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    }
    // On a terminal this ends the redrawn line; elsewhere every line already ended with a newline.
    void done()
    {
        if (m_terminal)
            std::fputc('\n', stderr);
    }

private:
    qint64 m_total;
    bool m_terminal;
    // Starting at -1 makes the first call print even off a terminal.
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
            // The frame field is capped at 74, the last frame of a CD second at 75 frames per
            // second. An end written with a larger frame number therefore does not reach into the
            // next second.
            end.frame = std::min<uint8_t>(end.frame, 74);
            // Each range is clipped to [discStart, leadOut), and ranges left empty or inverted are
            // dropped.
            const int first = std::max(entry->startTime.totalFrames(), discStart);
            const int last = std::min(end.totalFrames(), leadOut);
            if (last > first)
                ranges.push_back({first, last, track->name});
        }
    }
    // After sorting by start, a range whose start is at or before the previous end is merged into
    // it. For example, [100,200) and [200,250) become [100,250) under the first range's name.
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
    // --index wins. Otherwise every built-in index is loaded and compared by identity, and null
    // means none matched.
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
    // The samples are interleaved left, right, so channel 0 takes the even indices and channel 1
    // the odd ones. The whole channel is collected before deciding whether it is silent.
    for (size_t i = size_t(channel); i < stereo.size(); i += 2) {
        wave.samples.push_back(stereo[i]);
        sound = sound || stereo[i] != 0;
    }
    if (!sound)
        return false;
    QString error;
    // A write failure becomes an OSError carrying the path and the writer's message, with error
    // number 0.
    if (!writeWaveFile(path, wave, &error))
        throw OSError(path + QStringLiteral(": ") + error, 0);
    return true;
}

int rip(Arguments &args)
{
    const QStringList pos = args.positional();
    const QString drive =
        args.option(QStringLiteral("drive")).value_or(CdAudioDevice::configuredName());
    // A folder is refused with exit 1, because a virtual disc cannot be read as a drive.
    if (!drive.isEmpty() && QFileInfo(drive).isDir())
        return fail(QStringLiteral("%1 ist eine virtuelle CD, kein Laufwerk.").arg(drive),
                    QStringLiteral("ECdAudio"));
    const QDir folder(pos.at(0));

    CdAudioReader reader(drive);
    QString error;
    std::vector<int> starts;
    int leadOut = 0;
    // The table of contents gives each track's start and the lead-out in frames. A failure ends
    // the command with the reader's own message.
    if (!reader.tableOfContents(&starts, &leadOut, &error))
        return fail(error, QStringLiteral("ECdAudio"));
    // The identity is the TOC-derived number as a decimal string; ripIndex compares it with the
    // identities of the built-in indexes.
    const QString identity = QString::number(cdIdentityFromToc(starts, leadOut));
    const std::unique_ptr<CDData> index = ripIndex(args, identity);

    std::vector<RipRange> ranges;
    if (index) {
        // With an index only its entries are copied, clipped to the first track's start and the
        // lead-out.
        ranges = itemRanges(*index, starts.front(), leadOut);
    } else {
        // Without an index each track becomes one range up to the next track's start, and the last
        // one runs to the lead-out, named "Titel 1", "Titel 2", and so on.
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
    // The clips folder is created with its parents before any audio is read.
    if (!QDir().mkpath(folder.filePath(QStringLiteral("clips"))))
        throw OSError(folder.filePath(QStringLiteral("clips")) +
                          QStringLiteral(": der Ordner lässt sich nicht anlegen"),
                      0);

    // The sum of all range lengths in frames drives the progress bar and the "seconds" in the
    // result.
    qint64 total = 0;
    for (const RipRange &r : ranges)
        total += r.last - r.first;
    ProgressBar progress(total);
    qint64 done = 0;
    progress.show(0, ranges.empty() ? QString() : ranges.front().what);
    // 75 frames is one second of CD audio, so the bar is updated after every second read.
    constexpr int kPiece = 75; // one second between two looks at the bar
    for (size_t i = 0; i < ranges.size(); ++i) {
        const RipRange &r = ranges[i];
        // One buffer holds the whole range. Each piece lands at its offset from the range start,
        // times the values per frame.
        std::vector<int16_t> samples(size_t(r.last - r.first) * CdAudioReader::kValuesPerFrame);
        for (int at = r.first; at < r.last; at += kPiece) {
            const int n = std::min(kPiece, r.last - at);
            // On a read error the bar's line is ended and the command exits 1. Clips already
            // written stay, and disc.save is not reached.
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
        // Range i gives clips/0001-l.wav and clips/0001-r.wav for i = 0, numbered from 1 with four
        // digits. A silent channel gets neither a file nor a clip.
        for (const auto &side : sides) {
            const QString file = QStringLiteral("clips/%1-%2.wav")
                                     .arg(i + 1, 4, 10, QLatin1Char('0'))
                                     .arg(QLatin1String(side.suffix));
            if (!writeChannel(samples, side.channel, folder.filePath(file)))
                continue;
            VirtualDiscClip clip;
            clip.kind = VirtualDiscClip::Kind::Audio;
            clip.channels = side.channels;
            // Both clips of a range carry the same start and end on the disc, so left and right
            // play together.
            clip.start = Msf::fromFrames(r.first);
            clip.end = Msf::fromFrames(r.last);
            clip.file = file;
            disc.clips.push_back(clip);
        }
    }
    progress.done();
    // The disc description is saved only after every range has been read and written.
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

// This option is shared by identify and play; both resolve it through deviceName and deviceFrom.
AdminOption deviceOption()
{
    return {QStringLiteral("device"), QStringLiteral("DEV"),
            QStringLiteral("Das CD-Laufwerk (/dev/sr0, sr0) oder der Ordner einer virtuellen\n"
                           "CD; ohne die Option das eingestellte.")};
}

const AdminCommandRegistration dumpCommand({
    .words = {QStringLiteral("cdx"), QStringLiteral("dump")},
    .arguments = QStringLiteral("NAME|FILE"),
    .description =
        QStringLiteral("Ein CD-Index als JSON: ein eingebauter (NAME) oder eine .cdx-Datei."),
    .options = {jsonOption(),
                {QStringLiteral("readable"), QString(),
                 QStringLiteral("Eine Zeile je Liste und Eintrag.")}},
    .minArguments = 1,
    .maxArguments = 1,
    .run = dump,
});

const AdminCommandRegistration compileCommand({
    .words = {QStringLiteral("cdx"), QStringLiteral("compile")},
    .arguments = QStringLiteral("IN.json OUT.cdx"),
    .description = QStringLiteral(
        "Schreibt eine CD-Index-Datei aus ihrer JSON-Form. Die JSON-Form wird vorher ganz\n"
        "geprüft: nur bekannte Felder, Positionen auf der CD, Enden nicht vor den Anfängen."),
    .options = {jsonOption()},
    .minArguments = 2,
    .maxArguments = 2,
    .run = compile,
});

// One to two arguments are accepted because --all takes only DIR; makeDemoDisc checks the exact
// count for each form.
const AdminCommandRegistration makeDemoDiscCommand({
    .words = {QStringLiteral("cdx"), QStringLiteral("make-demo-disc")},
    .arguments = QStringLiteral("NAME|FILE DIR"),
    .description = QStringLiteral(
        "Eine virtuelle CD zu einem Index, die Einträge gesprochen. Mit --all (nur DIR)\n"
        "die acht eingebauten in DIR/<NAME>, nur fehlende oder veraltete; DIR wird ein\n"
        "Wechsler."),
    .options = {{QStringLiteral("all"), QString(), QStringLiteral("Alle eingebauten Indizes.")},
                {QStringLiteral("parallel"), QStringLiteral("N"),
                 QStringLiteral("Wie viele Einträge gleichzeitig gesprochen werden.")},
                jsonOption()},
    .minArguments = 1,
    .maxArguments = 2,
    .run = makeDemoDisc,
});

const AdminCommandRegistration insertDiscRegistration({
    .words = {QStringLiteral("cdx"), QStringLiteral("insert-disc")},
    .arguments = QStringLiteral("CHANGER NAME"),
    .description = QStringLiteral("Legt die CD CHANGER/NAME in einen Wechsler-Ordner ein."),
    .options = {jsonOption()},
    .minArguments = 2,
    .maxArguments = 2,
    .run = insertDiscCommand,
});

// No arguments text and no counts are given, so identify takes no positional arguments.
const AdminCommandRegistration identifyCommand({
    .words = {QStringLiteral("cdx"), QStringLiteral("identify")},
    .description = QStringLiteral("Die Kennung und der Index der eingelegten CD."),
    .options = {deviceOption(), jsonOption()},
    .run = identify,
});

const AdminCommandRegistration playCommand({
    .words = {QStringLiteral("cdx"), QStringLiteral("play")},
    .arguments = QStringLiteral("FROM TO"),
    .description = QStringLiteral(
        "Spielt von mm:ss:ff bis mm:ss:ff und wartet auf das Ende (mit --notify auf die\n"
        "Abschlussmeldung)."),
    .options = {deviceOption(),
                {QStringLiteral("notify"), QString(),
                 QStringLiteral("Spielt mit Abschlussmeldung.")},
                {QStringLiteral("analog"), QString(),
                 QStringLiteral("Das Laufwerk spielt selbst über seinen Analogausgang; ohne die\n"
                                "Option wird ein Laufwerk digital gelesen und über die\n"
                                "Tonausgabe gespielt.")},
                jsonOption()},
    .minArguments = 2,
    .maxArguments = 2,
    .run = play,
});

// --drive is checked inside rip rather than through deviceFrom, since the reader also takes a
// CUE/BIN image that is not a block device.
const AdminCommandRegistration ripCommand({
    .words = {QStringLiteral("cdx"), QStringLiteral("rip")},
    .arguments = QStringLiteral("DIR"),
    .description = QStringLiteral(
        "Kopiert eine CD (Laufwerk oder CUE/BIN-Abbild) in den Ordner einer virtuellen CD:\n"
        "Kennung, Titel und die Einträge ihres Index (die ganzen Titel einer CD ohne\n"
        "Index). Der Fortschritt steht als Balken auf der Standardfehlerausgabe."),
    .options = {{QStringLiteral("drive"), QStringLiteral("DEV"),
                 QStringLiteral("Das CD-Laufwerk (/dev/sr0) oder ein CUE/BIN-Abbild; ohne die\n"
                                "Option das eingestellte.")},
                {QStringLiteral("index"), QStringLiteral("NAME|FILE"),
                 QStringLiteral("Der Index der CD; ohne die Option der eingebaute ihrer Kennung.")},
                jsonOption()},
    .minArguments = 1,
    .maxArguments = 1,
    .run = rip,
});

} // namespace

} // namespace lyr::admin
