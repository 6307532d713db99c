/*
 * Runs the admin program's cdx subcommand as a child process and judges it by exit code and JSON
 * output. SetUp finds the program through LYR_ADMIN or skips, and cdx() starts it with "cdx" put
 * before the arguments, collecting both output streams. Exit 1 marks a failure reported as JSON
 * with an error class, and exit 2 a usage error. The play tests start a private PulseAudio server
 * with a null sink, record its monitor while cdx plays, and judge the recording by its per-channel
 * peaks. The rip test writes a disc image and an index for it, rips, then renders the virtual disc
 * to compare samples.
 */
#include "CdImage.h"
#include "SpeechTestSupport.h"
#include "TestHome.h"
#include "platform/cdaudio/CdioDrive.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/WaveFile.h"
#include "speech/CDIndexFormat.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// exitCode stays -1 only when no run result was filled in.
struct CdxRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class CdxCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Empty when the variable is unset, as outside ctest, and then every test of this fixture
        // is skipped.
        admin = test::toolPath("LYR_ADMIN");
        if (admin.isEmpty())
            GTEST_SKIP() << "LYR_ADMIN is not set (run through ctest)";
    }

    CdxRun cdx(const QStringList &args)
    {
        QProcess p;
        p.start(admin, QStringList{QStringLiteral("cdx")} + args);
        // Waits up to two minutes for the child; its streams are read only after that.
        p.waitForFinished(120000);
        return CdxRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // Files live in the test's own home folder, so runs do not share them.
    QString path(const QString &name) const { return QDir(home.path()).filePath(name); }

    test::TestHome home;
    QString admin;
};

TEST_F(CdxCommandTest, DumpOfABuiltInIndex)
{
    const CdxRun r =
        cdx({QStringLiteral("dump"), QStringLiteral("CD_FREIBURG"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // With --json the whole dump is one line ending in a newline.
    EXPECT_EQ(r.out.count('\n'), 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value(QLatin1String("identity")).toString(), QStringLiteral("37147392"));
    const QJsonArray tracks = o.value(QLatin1String("tracks")).toArray();
    ASSERT_EQ(tracks.size(), 32);
    // The first entry of the first track, checked by text, start and end.
    const QJsonObject item =
        tracks.at(0).toObject().value(QLatin1String("entries")).toArray().at(0).toObject();
    EXPECT_EQ(item.value(QLatin1String("text")).toString(), QStringLiteral("98"));
    EXPECT_EQ(item.value(QLatin1String("start")).toString(), QStringLiteral("00:15:49"));
    EXPECT_EQ(item.value(QLatin1String("end")).toString(), QStringLiteral("00:20:48"));
    EXPECT_EQ(o.value(QLatin1String("testTracks")).toArray().size(), 31);
}

TEST_F(CdxCommandTest, CompileAndDumpRoundTrip)
{
    // The round trip dumps the sample index to JSON text, compiles that text back, and requires
    // byte-for-byte equality with the original file.
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    const QString original = test::writeFile(path(QStringLiteral("a.cdx")), bytes);
    const CdxRun dumped = cdx({QStringLiteral("dump"), original});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err.constData();
    test::writeFile(path(QStringLiteral("a.json")), dumped.out);

    const CdxRun compiled = cdx(
        {QStringLiteral("compile"), path(QStringLiteral("a.json")), path(QStringLiteral("b.cdx"))});
    // On failure both streams are printed, since the JSON error report goes to standard output.
    ASSERT_EQ(compiled.exitCode, 0) << compiled.out.constData() << compiled.err.constData();
    QFile b(path(QStringLiteral("b.cdx")));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), bytes);
}

TEST_F(CdxCommandTest, Failures)
{
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    // Failing runs exit 1 and print a JSON object naming the error class; usage errors exit 2 and
    // only their code is checked.
    const struct
    {
        QStringList args;
        int exitCode;
        const char *errorClass; // nullptr: a usage error
    } cases[] = {
        {{"dump", test::writeFile(path("text.cdx"), "plain text")}, 1, "ECDIndexFormat"},
        {{"dump", test::writeFile(path("cut.cdx"), bytes.left(20))}, 1, "EReadError"},
        {{"dump", "CD_NONE"}, 1, "EResNotFound"},
        {{"compile", test::writeFile(path("bad.json"), "{\"identity\":1}"), path("x.cdx")},
         1,
         "ECDIndexFormat"},
        {{"dump"}, 2, nullptr},
        {{"compile", path("bad.json")}, 2, nullptr},
        {{"dump", "CD_FREIBURG", "--nonsense"}, 2, nullptr},
        {{"spin"}, 2, nullptr},
    };
    for (const auto &c : cases) {
        const CdxRun r = cdx(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(c.args.join(' '));
        if (!c.errorClass)
            continue;
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(o.value(QLatin1String("class")).toString(), QLatin1String(c.errorClass))
            << r.out.constData();
        EXPECT_FALSE(o.value(QLatin1String("error")).toString().isEmpty());
    }
    // The failed compile must not leave its output file behind.
    EXPECT_FALSE(QFile::exists(path("x.cdx")));
}

TEST_F(CdxCommandTest, DemoDiscOfAnIdentificationDisc)
{
    // The Würzburg disc holds no speech: quick to make, and it identifies.
    const QString folder = path(QStringLiteral("discs/CD_WUERZBURG"));
    // make-demo-disc writes into discs/CD_WUERZBURG. insert-disc then selects that disc in the
    // discs folder, and identify reads it from there as a device.
    const CdxRun made =
        cdx({QStringLiteral("make-demo-disc"), QStringLiteral("CD_WUERZBURG"), folder});
    ASSERT_EQ(made.exitCode, 0) << made.out.constData() << made.err.constData();
    const CdxRun inserted = cdx({QStringLiteral("insert-disc"), path(QStringLiteral("discs")),
                                 QStringLiteral("CD_WUERZBURG")});
    ASSERT_EQ(inserted.exitCode, 0) << inserted.out.constData();
    const CdxRun identified = cdx(
        {QStringLiteral("identify"), QStringLiteral("--device"), path(QStringLiteral("discs"))});
    ASSERT_EQ(identified.exitCode, 0) << identified.out.constData();
    const QJsonObject o = QJsonDocument::fromJson(identified.out).object();
    EXPECT_EQ(o.value(QLatin1String("identity")).toString(), QStringLiteral("154305536"));
    EXPECT_EQ(o.value(QLatin1String("title")).toString(), QStringLiteral("Hörfeld"));

    // Inserting a disc the folder does not hold exits 1.
    const CdxRun missing = cdx(
        {QStringLiteral("insert-disc"), path(QStringLiteral("discs")), QStringLiteral("CD_NONE")});
    EXPECT_EQ(missing.exitCode, 1);
}

// A sound server of its own with a null sink, recorded from its monitor.
class SoundServer
{
public:
    // Any missing tool or failed start sets m_skip instead of failing, so tests can skip.
    explicit SoundServer(const QString &home)
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        m_parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (pulseaudio.isEmpty() || m_parec.isEmpty()) {
            m_skip = "pulseaudio and parec are not installed";
            return;
        }
        // The runtime folder gets owner-only access before the server uses it.
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        // XDG_RUNTIME_DIR and HOME point the server and its clients at this test's folders, so
        // they find this server's socket.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_env.insert(QStringLiteral("HOME"), home);
        m_server.setProcessEnvironment(m_env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the foreground, never exits when idle, and with -n loads only the native
        // protocol and a null sink named lyrtest.
        m_server.start(pulseaudio,
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("-n"), QStringLiteral("--load=module-native-protocol-unix"),
                        QStringLiteral("--load=module-null-sink sink_name=lyrtest")});
        const QString socket = m_runtime.filePath(QStringLiteral("pulse/native"));
        // Ready once the socket file appears; the wait also ends early if the server stops, and it
        // is bounded by 20 seconds.
        const bool up =
            m_server.waitForStarted() &&
            QTest::qWaitFor(
                [&] { return QFile::exists(socket) || m_server.state() != QProcess::Running; },
                20000);
        // The merged output of a server that did not come up becomes the skip reason.
        if (!up || m_server.state() != QProcess::Running)
            m_skip = "the sound server did not start: " + m_server.readAll().toStdString();
    }
    ~SoundServer()
    {
        // Stops the server before its runtime folder is removed.
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

    // Why the tests cannot use it, empty when they can.
    std::string skipReason() const { return m_skip; }
    const QProcessEnvironment &environment() const { return m_env; }

    // Runs the program while the monitor of the sink is recorded to a file.
    QProcess &playAndRecord(const QString &program, const QStringList &args,
                            const QString &recording)
    {
        // The recorder starts first, so the player's sound is captured from the beginning. It is
        // stopped only after the player exits or 60 seconds pass, which closes the recording.
        m_recorder.setProcessEnvironment(m_env);
        m_recorder.start(m_parec, {QStringLiteral("-d"), QStringLiteral("lyrtest.monitor"),
                                   QStringLiteral("--file-format=wav"), recording});
        m_recorder.waitForStarted();
        m_player.setProcessEnvironment(m_env);
        m_player.start(program, args);
        m_player.waitForFinished(60000);
        m_recorder.terminate();
        m_recorder.waitForFinished(10000);
        return m_player;
    }

private:
    // Declared before the QProcess members, so it exists before the server starts and is removed
    // only after the processes are destroyed.
    QTemporaryDir m_runtime{QStringLiteral("/tmp/lyr-pulse-XXXXXX")};
    QProcessEnvironment m_env;
    QString m_parec;
    QProcess m_server;
    QProcess m_recorder;
    QProcess m_player;
    std::string m_skip;
};

struct Peaks
{
    int left = 0;
    int right = 0;
};

// Samples are interleaved stereo, left at even indexes. Each channel keeps its largest absolute
// value.
Peaks peaksOf(const WaveData &wave)
{
    Peaks p;
    for (qsizetype i = 0; i < wave.frameCount(); ++i) {
        p.left = std::max(p.left, std::abs(int(wave.samples[size_t(2 * i)])));
        p.right = std::max(p.right, std::abs(int(wave.samples[size_t(2 * i + 1)])));
    }
    return p;
}

// cdx play of 00:03:00 to 00:04:00 ended with its notice, was heard, and
// left a stereo recording; its loudest samples per channel.
::testing::AssertionResult playedToTheEnd(QProcess &player, const QString &recording, Peaks *peaks)
{
    // A nonzero exit reports standard error. Otherwise the JSON must show flags 1, the position at
    // the range end and an audible play.
    if (player.exitCode() != 0)
        return ::testing::AssertionFailure() << player.readAllStandardError().constData();
    const QByteArray out = player.readAllStandardOutput();
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    if (o.value(QLatin1String("flags")).toInt() != 1 ||
        o.value(QLatin1String("position")).toString() != QStringLiteral("00:04:00") ||
        !o.value(QLatin1String("audible")).toBool())
        return ::testing::AssertionFailure() << out.constData();
    WaveData wave;
    if (!readWaveFile(recording, &wave) || wave.channels != 2)
        return ::testing::AssertionFailure() << "no stereo recording";
    *peaks = peaksOf(wave);
    return ::testing::AssertionSuccess();
}

TEST_F(CdxCommandTest, PlaysThroughASoundServer)
{
    // The virtual disc must reach a real sound output, on the right channel.
    SoundServer server(home.path());
    if (!server.skipReason().empty())
        GTEST_SKIP() << server.skipReason();

    // One track at 00:02:00 and a lead-out at 00:10:00, with a right-only 1 kHz sine clip from
    // 00:03:00 to 00:04:00.
    VirtualDisc disc;
    disc.identity = QStringLiteral("1");
    disc.tracks = {Msf{0, 2, 0}};
    disc.leadOut = Msf{0, 10, 0};
    VirtualDiscClip tone;
    tone.kind = VirtualDiscClip::Kind::Sine;
    tone.channels = VirtualDiscClip::Channels::Right;
    tone.frequency = 1000;
    tone.level = -6;
    tone.start = Msf{0, 3, 0};
    tone.end = Msf{0, 4, 0};
    disc.clips.push_back(tone);
    const QString folder = path(QStringLiteral("disc"));
    disc.save(folder);

    const QString recording = path(QStringLiteral("recording.wav"));
    QProcess &player =
        server.playAndRecord(admin,
                             {QStringLiteral("cdx"), QStringLiteral("play"),
                              QStringLiteral("00:03:00"), QStringLiteral("00:04:00"),
                              QStringLiteral("--device"), folder, QStringLiteral("--notify")},
                             recording);
    Peaks peaks;
    ASSERT_TRUE(playedToTheEnd(player, recording, &peaks));
    // The left channel must stay silent and the right must pass 32767 / 4 = 8191.
    EXPECT_EQ(peaks.left, 0);
    EXPECT_GT(peaks.right, 32767 / 4);
}

TEST_F(CdxCommandTest, PlaysADiscDigitallyThroughASoundServer)
{
    // A disc in a drive (here its image) is read and played through the
    // sound output: the image's tone on the left, sector numbers on the right.
    SoundServer server(home.path());
    if (!server.skipReason().empty())
        GTEST_SKIP() << server.skipReason();
    // A ten-second image of 750 sectors with tracks at image 00:00:00 and 00:05:00.
    const test::CdImage image = test::CdImage::write(
        home.path(), {QStringLiteral("00:00:00"), QStringLiteral("00:05:00")}, 10 * 75);
    ASSERT_FALSE(image.cue.isEmpty());

    const QString recording = path(QStringLiteral("recording.wav"));
    QProcess &player =
        server.playAndRecord(admin,
                             {QStringLiteral("cdx"), QStringLiteral("play"),
                              QStringLiteral("00:03:00"), QStringLiteral("00:04:00"),
                              QStringLiteral("--device"), image.cue, QStringLiteral("--notify")},
                             recording);
    Peaks peaks;
    ASSERT_TRUE(playedToTheEnd(player, recording, &peaks));
    // The image's left tone has an amplitude of 10000, so a peak above 8000 shows it was heard.
    EXPECT_GT(peaks.left, 8000);
    // Sectors 75 to 149 of the image (the sound server may mix the very last
    // ones away at the end).
    EXPECT_GE(peaks.right, 130);
    EXPECT_LE(peaks.right, 149);

    // The drive itself plays only when told so, and an image cannot.
    const CdxRun analog =
        cdx({QStringLiteral("play"), QStringLiteral("00:03:00"), QStringLiteral("00:04:00"),
             QStringLiteral("--device"), image.cue, QStringLiteral("--analog")});
    // Asking for analog playback of an image exits 1.
    EXPECT_EQ(analog.exitCode, 1);
}

// A small index for an image: two lists whose items lie in the image's
// tracks, two of them overlapping.
void writeImageIndex(const QString &file, const QString &identity)
{
    // Times are disc positions. Zahlen's items 00:03:00 to 00:03:40 and 00:03:30 to 00:04:10
    // overlap, while Worte's end at frames 74 and 90.
    CDData index;
    index.identity = identity;
    index.title = QStringLiteral("Prüf-CD für rip");
    const struct
    {
        const char *name;
        std::vector<std::pair<CDTime, CDTime>> items;
    } tracks[] = {
        {"Zahlen", {{CDTime{0, 3, 0}, CDTime{0, 3, 40}}, {CDTime{0, 3, 30}, CDTime{0, 4, 10}}}},
        {"Worte", {{CDTime{0, 8, 0}, CDTime{0, 8, 74}}, {CDTime{0, 10, 0}, CDTime{0, 10, 90}}}},
    };
    for (const auto &t : tracks) {
        CDTrack &track = index.addTrack();
        track.name = QString::fromUtf8(t.name);
        track.trackType = CDTrackType::trTest;
        track.testType = CDTestType::ttWord;
        track.signalChannel = CDChannel::ccRightChannel;
        for (const auto &[from, to] : t.items) {
            CDIndexEntry &e = track.addEntry();
            e.text = QStringLiteral("x");
            e.startTime = from;
            e.endTime = to;
        }
    }
    index.updateTestTracks();
    QFile out(file);
    // A failed open ends this void helper through ASSERT and writes nothing.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    writeCDIndex(out, index);
}

TEST_F(CdxCommandTest, RipCopiesTheItemsOfADiscIntoAVirtualDisc)
{
    const test::CdImage image = test::CdImage::write(
        home.path(),
        {QStringLiteral("00:00:00"), QStringLiteral("00:05:00"), QStringLiteral("00:09:00")},
        12 * 75);
    ASSERT_FALSE(image.cue.isEmpty());
    // The identity is read from the image, and the index carries it so that rip can match the
    // index to the disc.
    const QString identity = CdioDrive(image.cue).identity();
    ASSERT_FALSE(identity.isEmpty());
    const QString indexFile = path(QStringLiteral("pruef.cdx"));
    writeImageIndex(indexFile, identity);

    const QString folder = path(QStringLiteral("ripped"));
    const CdxRun r = cdx({QStringLiteral("rip"), QStringLiteral("--drive"), image.cue, folder,
                          QStringLiteral("--index"), indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    // Progress is written to standard error and must reach 100 %.
    EXPECT_TRUE(r.err.contains("100 %")) << r.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value(QLatin1String("identity")).toString(), identity);
    EXPECT_TRUE(o.value(QLatin1String("index")).toBool());
    // Three ranges (the overlapping items joined), each with both channels.
    EXPECT_EQ(o.value(QLatin1String("clips")).toInt(), 6);

    const VirtualDisc disc = VirtualDisc::load(folder);
    EXPECT_EQ(disc.identity, identity);
    EXPECT_EQ(disc.title, QStringLiteral("Prüf-CD für rip"));
    // The image starts 00:00, 00:05 and 00:09 gain the 150-frame lead-in. The lead-out is 150 +
    // 900 = 1050 frames, which is 00:14:00.
    EXPECT_EQ(disc.tracks, (std::vector<Msf>{Msf{0, 2, 0}, Msf{0, 7, 0}, Msf{0, 11, 0}}));
    EXPECT_EQ(disc.leadOut, (Msf{0, 14, 0}));

    // The virtual disc sounds like the disc within the items and is silent
    // between them; the end frame 90 counts as 74, as when playing.
    VirtualDiscRenderer renderer(disc, folder);
    // Renders one frame, 588 stereo pairs, from sample offset frame * 588. Each checked sample
    // must equal the image's value at that frame inside an item, or 0 outside.
    const auto check = [&](const Msf &at, bool inside) {
        std::vector<int16_t> out(2 * 588);
        renderer.render(qint64(at.totalFrames()) * 588, 588, out.data());
        for (int i : {0, 1, 200, 587}) {
            EXPECT_EQ(out[size_t(2 * i)],
                      inside ? test::CdImage::leftSample(at.totalFrames(), i) : 0)
                << qPrintable(at.toString()) << " " << i;
            EXPECT_EQ(out[size_t(2 * i + 1)],
                      inside ? test::CdImage::rightSample(at.totalFrames()) : 0)
                << qPrintable(at.toString());
        }
    };
    // 00:03:35 lies in the overlap and 00:04:09 is the joined range's last frame. The end 00:04:10
    // is excluded, and so is 00:08:74, the end of Worte's first item. 00:05:00, a track start
    // outside any item, is silent.
    check(Msf{0, 3, 0}, true);
    check(Msf{0, 3, 35}, true);
    check(Msf{0, 4, 9}, true);
    check(Msf{0, 4, 10}, false);
    check(Msf{0, 8, 74}, false);
    check(Msf{0, 10, 73}, true);
    check(Msf{0, 10, 74}, false);
    check(Msf{0, 5, 0}, false);

    // A disc without an index is copied track by track.
    const QString whole = path(QStringLiteral("whole"));
    // Without --index the three tracks give 3 ranges of two channels each, 900 sectors / 75 = 12
    // seconds, and a title made from the identity.
    const CdxRun w = cdx({QStringLiteral("rip"), QStringLiteral("--drive"), image.cue, whole});
    ASSERT_EQ(w.exitCode, 0) << w.out.constData() << w.err.constData();
    const QJsonObject wo = QJsonDocument::fromJson(w.out).object();
    EXPECT_FALSE(wo.value(QLatin1String("index")).toBool());
    EXPECT_EQ(wo.value(QLatin1String("clips")).toInt(), 6);
    EXPECT_EQ(wo.value(QLatin1String("seconds")).toDouble(), 12.0);
    EXPECT_EQ(VirtualDisc::load(whole).title, QStringLiteral("Audio-CD %1").arg(identity));

    // No disc, or a virtual disc instead of a drive: exit 1 with a message.
    for (const QString &drive : {path(QStringLiteral("no-drive")), folder}) {
        const CdxRun bad =
            cdx({QStringLiteral("rip"), QStringLiteral("--drive"), drive, path("x")});
        EXPECT_EQ(bad.exitCode, 1) << qPrintable(drive);
        EXPECT_EQ(QJsonDocument::fromJson(bad.out).object().value(QLatin1String("class")),
                  QStringLiteral("ECdAudio"));
    }
    // Leaving out the target folder is a usage error.
    EXPECT_EQ(cdx({QStringLiteral("rip"), QStringLiteral("--drive"), image.cue}).exitCode, 2);
}

} // namespace
} // namespace lyr
