// How long the patient waits between two items of a list: the time from the
// completion notice of one item to the first sound of the next, as the CD
// control plays a list on its own. Measured on a virtual disc and on a disc
// read digitally (a CUE/BIN image through libcdio's paranoia reader), each
// silent and, where a sound server can be started (a private PulseAudio with
// a null sink), through the sound output. Prints median and 99th percentile
// in milliseconds; the items last 0.2 s.

#include "platform/cdaudio/CdioDrive.h"
#include "platform/cdaudio/SoundOutput.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"
#include "speech/CDIndexTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace lyr;

namespace {

constexpr int kItemFrames = 15; // 0.2 s
constexpr int kGapFrames = 8;
constexpr int kFirstItem = 150 + 75; // 00:03:00

// One list of n items from 00:03:00 on.
std::unique_ptr<CDData> benchIndex(int items, const QString &identity)
{
    auto index = std::make_unique<CDData>();
    index->identity = identity;
    index->title = QStringLiteral("Messliste");
    CDTrack &track = index->addTrack();
    track.name = QStringLiteral("Liste");
    track.trackType = CDTrackType::trTest;
    track.testType = CDTestType::ttWord;
    for (int i = 0; i < items; ++i) {
        CDIndexEntry &e = track.addEntry();
        e.text = QString::number(i + 1);
        const int start = kFirstItem + i * (kItemFrames + kGapFrames);
        e.startTime = CDTime::fromFrames(start);
        e.endTime = CDTime::fromFrames(start + kItemFrames);
    }
    index->updateTestTracks();
    return index;
}

// The disc's length in frames after its lead-in.
int discFrames(int items)
{
    return kFirstItem - 150 + items * (kItemFrames + kGapFrames) + 75;
}

QString writeVirtualDisc(const QString &folder, int items)
{
    VirtualDisc disc;
    disc.identity = QStringLiteral("4242");
    disc.title = QStringLiteral("Messliste");
    disc.tracks = {Msf{0, 2, 0}};
    disc.leadOut = Msf::fromFrames(150 + discFrames(items));
    for (int i = 0; i < items; ++i) {
        VirtualDiscClip tone;
        tone.kind = VirtualDiscClip::Kind::Sine;
        tone.frequency = 1000;
        tone.level = -20;
        const int start = kFirstItem + i * (kItemFrames + kGapFrames);
        tone.start = Msf::fromFrames(start);
        tone.end = Msf::fromFrames(start + kItemFrames);
        disc.clips.push_back(tone);
    }
    disc.save(folder);
    return folder;
}

// A silent CUE/BIN image of one track.
QString writeImage(const QString &folder, int items)
{
    QFile bin(QDir(folder).filePath(QStringLiteral("disc.bin")));
    if (!bin.open(QIODevice::WriteOnly) || !bin.resize(qint64(discFrames(items)) * 2352))
        return QString();
    QFile cue(QDir(folder).filePath(QStringLiteral("disc.cue")));
    if (!cue.open(QIODevice::WriteOnly))
        return QString();
    cue.write("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    return cue.fileName();
}

struct Figures
{
    double median = 0;
    double p99 = 0;
    int samples = 0;
    bool audible = false;
};

// Plays the list once and measures, from the device's play log, each
// successful notice to the next first sound.
Figures measure(CdAudioDevice &device, int items)
{
    CDIndexTransport transport(&device);
    transport.setCDData(benchIndex(items, device.identity()));
    device.open();
    device.clearPlayLog();
    transport.play();
    QElapsedTimer deadline;
    deadline.start();
    while (transport.state() != CDTransportState::Stopped && deadline.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::vector<double> waits;
    qint64 notice = -1;
    for (const CdPlayLogEntry &e : device.playLog()) {
        if (e.kind == CdPlayLogEntry::Kind::Notice && e.flags == CdNotifySuccessful) {
            notice = e.atUs;
        } else if (e.kind == CdPlayLogEntry::Kind::FirstSound && notice >= 0) {
            waits.push_back(double(e.atUs - notice) / 1000.0);
            notice = -1;
        }
    }
    Figures f;
    f.samples = int(waits.size());
    if (waits.empty())
        return f;
    std::sort(waits.begin(), waits.end());
    f.median = waits[waits.size() / 2];
    f.p99 = waits[std::min(waits.size() - 1, size_t(double(waits.size()) * 0.99))];
    return f;
}

void print(const char *what, const Figures &f)
{
    std::printf("%-44s median %7.2f ms  p99 %7.2f ms  (%d items%s)\n", what, f.median, f.p99,
                f.samples, f.audible ? ", heard" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());

    // A sound server of its own, when there is one to start.
    QProcess server;
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    if (!pulseaudio.isEmpty()) {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        server.start(pulseaudio,
                     {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("-n"), QStringLiteral("--load=module-native-protocol-unix"),
                      QStringLiteral("--load=module-null-sink sink_name=bench")});
        QElapsedTimer wait;
        wait.start();
        while (!QFile::exists(runtime + QStringLiteral("/pulse/native")) && wait.elapsed() < 10000)
            QThread::msleep(50);
    }
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::max(5, atoi(argv[1])) : 60;

    const QString disc = writeVirtualDisc(home.filePath(QStringLiteral("disc")), items);
    const QString image = writeImage(home.path(), items);

    std::printf("From an item's notice to the next item's first sound, %d items of 0.2 s\n", items);
    {
        VirtualDiscDevice device(disc, VirtualDiscDevice::Output::Silent);
        print("virtual disc, silent", measure(device, items));
    }
    const bool sound = soundOutputModule() && soundOutputModule()->hasOutput();
    if (sound) {
        VirtualDiscDevice device(disc, VirtualDiscDevice::Output::Automatic);
        Figures f = measure(device, items);
        f.audible = device.playsAudibly();
        print("virtual disc, through the sound output", f);
    }
    {
        CdioDrive drive(image, CdPlayback::Digital);
        drive.setOutput(CdioDrive::Output::Silent);
        print("disc read digitally, silent", measure(drive, items));
    }
    if (sound) {
        CdioDrive drive(image, CdPlayback::Digital);
        Figures f = measure(drive, items);
        f.audible = drive.playsAudibly();
        print("disc read digitally, through the sound output", f);
    }
    if (!sound)
        std::printf("(no sound output: the audible cases are left out)\n");
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
