// lyr-admin cdx: read, author and play CD indexes, and make demo discs.
#include "AdminCommand.h"
#include "platform/cdaudio/CdAudioDevice.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"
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
#include <cstdio>
#include <memory>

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
    "cdx play FROM TO [--device DEV] [--notify]\n"
    "                                         play mm:ss:ff to mm:ss:ff and wait for the end\n"
    "                                         (with --notify: for the completion notice)";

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
    return name ? CdAudioDevice::create(*name) : CdAudioDevice::createConfigured();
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
    printJson(out);
    device->close();
    return ExitOk;
}

int run(Arguments &args)
{
    args.declareValueOption(QStringLiteral("device"));
    args.declareValueOption(QStringLiteral("parallel"));
    const QStringList unknown = args.unknownOptions(
        {QStringLiteral("json"), QStringLiteral("readable"), QStringLiteral("all"),
         QStringLiteral("parallel"), QStringLiteral("device"), QStringLiteral("notify")});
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
    return usageError(QStringLiteral("cdx: unknown subcommand \"%1\"").arg(sub));
}

const AdminCommandRegistration registration(QStringLiteral("cdx"), QString::fromUtf8(kSynopsis),
                                            run);

} // namespace

} // namespace lyr::admin
