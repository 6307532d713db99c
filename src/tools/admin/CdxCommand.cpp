// lyr-admin cdx: read, author and play CD indexes, and make demo discs.
#include "AdminCommand.h"
#include "platform/AtomicFile.h"
#include "platform/cdaudio/CdAudioDevice.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"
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
#include <cstdio>
#include <memory>
#include <sys/stat.h>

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
    const QByteArray bytes = readRegularFile(nameOrFile, qint64(16) << 20);
    std::unique_ptr<CDData> data;
    try {
        data = readCDIndex(bytes);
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

// The name of the device a command uses: the one given, else the configured.
QString deviceName(Arguments &args)
{
    return args.option(QStringLiteral("device")).value_or(CdAudioDevice::configuredName());
}

// The drive or virtual disc a command plays or identifies. Only a block
// device (a drive) or a folder (a virtual disc) is opened: anything else
// would at best give no answer, and a named pipe would block the tool.
std::unique_ptr<CdAudioDevice> deviceFrom(Arguments &args)
{
    const QString name = deviceName(args);
    if (!name.isEmpty()) {
        const QString path = name.startsWith(QLatin1Char('/')) || QFileInfo(name).isDir()
                                 ? name
                                 : QStringLiteral("/dev/") + name;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            throw ECdAudio(QStringLiteral("Das CD-Laufwerk \"%1\" gibt es nicht.").arg(path));
        if (!S_ISBLK(st.st_mode) && !S_ISDIR(st.st_mode)) {
            const QString kind = fileKindName(st.st_mode);
            throw ECdAudio(QStringLiteral("\"%1\" ist kein CD-Laufwerk und keine virtuelle CD, "
                                          "sondern %2.")
                               .arg(path, kind.isEmpty() ? QStringLiteral("eine gewöhnliche Datei")
                                                         : kind));
        }
    }
    return CdAudioDevice::create(name);
}

int dump(Arguments &args)
{
    const auto data = loadIndex(args.positional().first());
    const JsonLayout layout =
        args.flag(QStringLiteral("readable")) ? JsonLayout::Readable : JsonLayout::Compact;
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
    const auto data = cdIndexFromJsonText(readRegularFile(pos.at(0), qint64(16) << 20));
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
    AtomicFile::write(QDir(changer).filePath(QLatin1String(VirtualDisc::kInsertedFile)),
                      name.toUtf8() + '\n');
}

int makeDemoDisc(Arguments &args)
{
    const QStringList pos = args.positional();
    DemoDiscOptions options;
    if (const auto parallel = args.option(QStringLiteral("parallel"))) {
        bool ok = false;
        options.parallel = parallel->toInt(&ok);
        if (!ok || options.parallel < 1)
            return usageError(QStringLiteral("--parallel braucht eine positive Zahl."));
    }
    if (args.flag(QStringLiteral("all"))) {
        if (pos.size() != 1)
            return usageError(QStringLiteral("cdx make-demo-disc --all erwartet DIR."));
        const QDir changer(pos.at(0));
        QJsonArray discs;
        for (const QString &name : BuiltInCDIndexNames())
            discs.append(makeDisc(name, changer.filePath(name), options, true));
        if (!changer.exists(QLatin1String(VirtualDisc::kInsertedFile)))
            insertDisc(changer.path(), QStringLiteral("CD_FREIBURG"));
        printJson(QJsonObject{{QStringLiteral("discs"), discs}});
        return ExitOk;
    }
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
    const auto device = deviceFrom(args);
    const QString identity = GetCDIdentity(*device);
    if (identity.isEmpty()) {
        const QString name = deviceName(args);
        throw ECdAudio(QStringLiteral("In %1 liegt keine lesbare Audio-CD.")
                           .arg(name.isEmpty() ? QStringLiteral("dem ersten CD-Laufwerk")
                                               : QLatin1Char('"') + name + QLatin1Char('"')));
    }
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
    if (!Msf::parse(pos.at(0), &from) || !Msf::parse(pos.at(1), &to))
        return usageError(QStringLiteral("cdx play erwartet FROM und TO als mm:ss:ff."));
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
        throw ECdAudio(QStringLiteral("Das Abspielen scheiterte (Fehler %1).").arg(int(result)));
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
    printJson(out);
    device->close();
    return ExitOk;
}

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
                jsonOption()},
    .minArguments = 2,
    .maxArguments = 2,
    .run = play,
});

} // namespace

} // namespace lyr::admin
