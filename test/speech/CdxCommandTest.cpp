#include "SpeechTestSupport.h"
#include "TestHome.h"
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
        admin = test::toolPath("LYR_ADMIN");
        if (admin.isEmpty())
            GTEST_SKIP() << "LYR_ADMIN is not set (run through ctest)";
    }

    CdxRun cdx(const QStringList &args)
    {
        QProcess p;
        p.start(admin, QStringList{QStringLiteral("cdx")} + args);
        p.waitForFinished(120000);
        return CdxRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    QString path(const QString &name) const { return QDir(home.path()).filePath(name); }

    test::TestHome home;
    QString admin;
};

TEST_F(CdxCommandTest, DumpOfABuiltInIndex)
{
    const CdxRun r =
        cdx({QStringLiteral("dump"), QStringLiteral("CD_FREIBURG"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out.count('\n'), 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value(QLatin1String("identity")).toString(), QStringLiteral("37147392"));
    const QJsonArray tracks = o.value(QLatin1String("tracks")).toArray();
    ASSERT_EQ(tracks.size(), 32);
    const QJsonObject item =
        tracks.at(0).toObject().value(QLatin1String("entries")).toArray().at(0).toObject();
    EXPECT_EQ(item.value(QLatin1String("text")).toString(), QStringLiteral("98"));
    EXPECT_EQ(item.value(QLatin1String("start")).toString(), QStringLiteral("00:15:49"));
    EXPECT_EQ(item.value(QLatin1String("end")).toString(), QStringLiteral("00:20:48"));
    EXPECT_EQ(o.value(QLatin1String("testTracks")).toArray().size(), 31);
}

TEST_F(CdxCommandTest, CompileAndDumpRoundTrip)
{
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    const QString original = test::writeFile(path(QStringLiteral("a.cdx")), bytes);
    const CdxRun dumped = cdx({QStringLiteral("dump"), original});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err.constData();
    test::writeFile(path(QStringLiteral("a.json")), dumped.out);

    const CdxRun compiled = cdx(
        {QStringLiteral("compile"), path(QStringLiteral("a.json")), path(QStringLiteral("b.cdx"))});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.out.constData() << compiled.err.constData();
    QFile b(path(QStringLiteral("b.cdx")));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), bytes);
}

TEST_F(CdxCommandTest, Failures)
{
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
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
    EXPECT_FALSE(QFile::exists(path("x.cdx")));
}

TEST_F(CdxCommandTest, DemoDiscOfAnIdentificationDisc)
{
    // The Würzburg disc holds no speech: quick to make, and it identifies.
    const QString folder = path(QStringLiteral("discs/CD_WUERZBURG"));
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

    const CdxRun missing = cdx(
        {QStringLiteral("insert-disc"), path(QStringLiteral("discs")), QStringLiteral("CD_NONE")});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(CdxCommandTest, PlaysThroughASoundServer)
{
    // A sound server of its own with a null sink, recorded from its monitor:
    // the virtual disc must reach a real sound output, on the right channel.
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (pulseaudio.isEmpty() || parec.isEmpty())
        GTEST_SKIP() << "pulseaudio and parec are not installed";
    QTemporaryDir runtime(QStringLiteral("/tmp/lyr-pulse-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), home.path());

    QProcess server;
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(pulseaudio,
                 {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("-n"), QStringLiteral("--load=module-native-protocol-unix"),
                  QStringLiteral("--load=module-null-sink sink_name=lyrtest")});
    ASSERT_TRUE(server.waitForStarted());
    const QString socket = runtime.filePath(QStringLiteral("pulse/native"));
    const bool up = QTest::qWaitFor(
        [&] { return QFile::exists(socket) || server.state() != QProcess::Running; }, 20000);
    if (!up || server.state() != QProcess::Running)
        GTEST_SKIP() << "the sound server did not start: " << server.readAll().constData();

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
    QProcess recorder;
    recorder.setProcessEnvironment(env);
    recorder.start(parec, {QStringLiteral("-d"), QStringLiteral("lyrtest.monitor"),
                           QStringLiteral("--file-format=wav"), recording});
    ASSERT_TRUE(recorder.waitForStarted());

    QProcess player;
    player.setProcessEnvironment(env);
    player.start(admin, {QStringLiteral("cdx"), QStringLiteral("play"), QStringLiteral("00:03:00"),
                         QStringLiteral("00:04:00"), QStringLiteral("--device"), folder,
                         QStringLiteral("--notify")});
    ASSERT_TRUE(player.waitForFinished(60000));
    recorder.terminate();
    recorder.waitForFinished(10000);
    server.terminate();
    server.waitForFinished(10000);

    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().constData();
    const QJsonObject o = QJsonDocument::fromJson(player.readAllStandardOutput()).object();
    EXPECT_EQ(o.value(QLatin1String("flags")).toInt(), 1);
    EXPECT_EQ(o.value(QLatin1String("position")).toString(), QStringLiteral("00:04:00"));
    EXPECT_TRUE(o.value(QLatin1String("audible")).toBool());

    WaveData wave;
    ASSERT_TRUE(readWaveFile(recording, &wave));
    ASSERT_EQ(wave.channels, 2);
    int leftPeak = 0;
    int rightPeak = 0;
    for (qsizetype i = 0; i < wave.frameCount(); ++i) {
        leftPeak = std::max(leftPeak, std::abs(int(wave.samples[size_t(2 * i)])));
        rightPeak = std::max(rightPeak, std::abs(int(wave.samples[size_t(2 * i + 1)])));
    }
    EXPECT_EQ(leftPeak, 0);
    EXPECT_GT(rightPeak, 32767 / 4);
}

} // namespace
} // namespace lyr
