#include "platform/cdaudio/VirtualDiscDevice.h"

#include "NoticeFlags.h"
#include "TestHome.h"
#include "platform/cdaudio/SoundOutput.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace lyr {
namespace {

using test::flagsOf;

constexpr int kWait = 10000; // ms; only a bound for a hanging test, never a timing check

// A disc of two tracks with a recorded clip on the right channel and a tone on
// both, as the drive would find it in its folder.
class VirtualDiscTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = QDir(home.path()).filePath(QStringLiteral("disc"));
        QDir().mkpath(folder + QStringLiteral("/clips"));
        WaveData wave;
        wave.sampleRate = 22050;
        wave.channels = 1;
        for (int i = 0; i < 22050 / 5; ++i) // 0.2 s, 440 Hz
            wave.samples.push_back(
                int16_t(12000 * std::sin(2 * std::numbers::pi * 440 * i / 22050.0)));
        ASSERT_TRUE(writeWaveFile(folder + QStringLiteral("/clips/a.wav"), wave));

        VirtualDisc disc;
        disc.identity = QStringLiteral("37147392");
        disc.title = QStringLiteral("Prüf-CD");
        disc.tracks = {Msf{0, 2, 0}, Msf{0, 30, 0}};
        disc.leadOut = Msf{1, 0, 0};
        VirtualDiscClip clip;
        clip.kind = VirtualDiscClip::Kind::Audio;
        clip.channels = VirtualDiscClip::Channels::Right;
        clip.start = Msf{0, 3, 0};
        clip.end = Msf{0, 5, 0};
        clip.file = QStringLiteral("clips/a.wav");
        disc.clips.push_back(clip);
        VirtualDiscClip tone;
        tone.kind = VirtualDiscClip::Kind::Sine;
        tone.frequency = 1000;
        tone.level = -6;
        tone.start = Msf{0, 31, 0};
        tone.end = Msf{0, 40, 0};
        disc.clips.push_back(tone);
        disc.save(folder);
    }

    std::unique_ptr<VirtualDiscDevice>
    device(VirtualDiscDevice::Output output = VirtualDiscDevice::Output::Silent)
    {
        auto d = std::make_unique<VirtualDiscDevice>(folder, output);
        d->open();
        return d;
    }

    test::TestHome home;
    QString folder;
};

// The playing cases run with the silent output and with the automatic choice,
// which is silent on machines without sound and a real sound output elsewhere;
// notices must not depend on which.
class VirtualDiscPlayTest : public VirtualDiscTest,
                            public ::testing::WithParamInterface<VirtualDiscDevice::Output>
{
protected:
    std::unique_ptr<VirtualDiscDevice> device() { return VirtualDiscTest::device(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Outputs, VirtualDiscPlayTest,
                         ::testing::Values(VirtualDiscDevice::Output::Silent,
                                           VirtualDiscDevice::Output::Automatic),
                         [](const auto &info) {
                             return info.param == VirtualDiscDevice::Output::Silent
                                        ? std::string("Silent")
                                        : std::string("Automatic");
                         });

TEST_P(VirtualDiscPlayTest, PlaysARangeAndReportsItsEnd)
{
    auto disc = device();
    QSignalSpy spy(disc.get(), &CdAudioDevice::notified);
    ASSERT_EQ(disc->play(Msf{0, 3, 0}, Msf{0, 3, 20}, CdNotify::With), CdResult::Ok);
    // The notice never arrives inside the call.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(disc->isPlaying());
    ASSERT_TRUE(spy.wait(kWait));
    EXPECT_EQ(flagsOf(spy), QList<int>{CdNotifySuccessful});
    EXPECT_FALSE(disc->isPlaying());
    EXPECT_EQ(disc->position(), (Msf{0, 3, 20}));
}

TEST_P(VirtualDiscPlayTest, NewPlaySupersedesTheRunningOne)
{
    auto disc = device();
    QSignalSpy spy(disc.get(), &CdAudioDevice::notified);
    ASSERT_EQ(disc->play(Msf{0, 5, 0}, Msf{0, 50, 0}, CdNotify::With), CdResult::Ok);
    ASSERT_EQ(disc->play(Msf{0, 3, 0}, Msf{0, 3, 10}, CdNotify::With), CdResult::Ok);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(kWait));
    if (spy.count() < 2) {
        ASSERT_TRUE(spy.wait(kWait));
    }
    EXPECT_EQ(flagsOf(spy), (QList<int>{CdNotifySuperseded, CdNotifySuccessful}));
    EXPECT_EQ(disc->position(), (Msf{0, 3, 10}));
}

TEST_P(VirtualDiscPlayTest, PlayWithoutNoticeAbortsTheRunningNotice)
{
    auto disc = device();
    QSignalSpy spy(disc.get(), &CdAudioDevice::notified);
    ASSERT_EQ(disc->play(Msf{0, 5, 0}, Msf{0, 50, 0}, CdNotify::With), CdResult::Ok);
    ASSERT_EQ(disc->play(Msf{0, 3, 0}, Msf{0, 3, 5}, CdNotify::Without), CdResult::Ok);
    // Its own end is not announced; a later play with notice shows the order.
    ASSERT_EQ(disc->play(Msf{0, 3, 0}, Msf{0, 3, 10}, CdNotify::With), CdResult::Ok);
    while (spy.count() < 2 && spy.wait(kWait)) {
    }
    EXPECT_EQ(flagsOf(spy), (QList<int>{CdNotifyAborted, CdNotifySuccessful}));
}

TEST_P(VirtualDiscPlayTest, StopAndCloseAbort)
{
    for (bool close : {false, true}) {
        auto disc = device();
        QSignalSpy spy(disc.get(), &CdAudioDevice::notified);
        ASSERT_EQ(disc->play(Msf{0, 5, 0}, Msf{0, 50, 0}, CdNotify::With), CdResult::Ok);
        if (close)
            disc->close();
        else
            EXPECT_EQ(disc->stop(), CdResult::Ok);
        EXPECT_FALSE(disc->isPlaying());
        EXPECT_EQ(disc->isOpen(), !close);
        ASSERT_TRUE(spy.wait(kWait));
        EXPECT_EQ(flagsOf(spy), QList<int>{CdNotifyAborted}) << close;
        const int at = disc->position().totalFrames();
        EXPECT_GE(at, (Msf{0, 5, 0}).totalFrames());
        EXPECT_LT(at, (Msf{0, 50, 0}).totalFrames());
        // Nothing is pending any more: a second stop reports nothing.
        disc->stop();
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(VirtualDiscTest, ClosedDeviceOpensItselfButCannotNotify)
{
    VirtualDiscDevice disc(folder, VirtualDiscDevice::Output::Silent);
    QSignalSpy spy(&disc, &CdAudioDevice::notified);
    ASSERT_FALSE(disc.isOpen());
    EXPECT_EQ(disc.play(Msf{0, 3, 0}, Msf{0, 3, 5}, CdNotify::With), CdResult::NotifyOnAutoOpen);
    EXPECT_FALSE(disc.isPlaying());
    EXPECT_EQ(disc.play(Msf{0, 3, 0}, Msf{0, 3, 5}, CdNotify::Without), CdResult::Ok);
    EXPECT_TRUE(disc.isOpen());
    EXPECT_TRUE(disc.isPlaying());
    EXPECT_EQ(disc.identity(), QStringLiteral("37147392"));
}

TEST_P(VirtualDiscPlayTest, RangesOutsideTheDiscAreRefused)
{
    auto disc = device();
    QSignalSpy spy(disc.get(), &CdAudioDevice::notified);
    ASSERT_EQ(disc->play(Msf{0, 5, 0}, Msf{0, 50, 0}, CdNotify::With), CdResult::Ok);
    const struct
    {
        Msf from, to;
    } bad[] = {
        {Msf{0, 4, 0}, Msf{0, 3, 0}},  // end before start
        {Msf{0, 1, 74}, Msf{0, 3, 0}}, // before the first track
        {Msf{0, 50, 0}, Msf{1, 0, 1}}, // past the lead-out
    };
    for (const auto &b : bad)
        EXPECT_EQ(disc->play(b.from, b.to, CdNotify::With), CdResult::OutOfRange);
    // The running play is untouched.
    EXPECT_TRUE(disc->isPlaying());
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);

    // An empty range is over at once, and says so through the event loop.
    ASSERT_EQ(disc->play(Msf{0, 4, 0}, Msf{0, 4, 0}, CdNotify::With), CdResult::Ok);
    ASSERT_TRUE(spy.wait(kWait));
    if (spy.count() < 2) {
        ASSERT_TRUE(spy.wait(kWait));
    }
    EXPECT_EQ(flagsOf(spy), (QList<int>{CdNotifySuperseded, CdNotifySuccessful}));
}

TEST_F(VirtualDiscTest, ChangerAndUnreadableDiscs)
{
    const QString changer = QDir(home.path()).filePath(QStringLiteral("changer"));
    VirtualDisc other;
    other.identity = QStringLiteral("106775787");
    other.save(changer + QStringLiteral("/goettingen"));
    QDir().rename(folder, changer + QStringLiteral("/freiburg"));

    VirtualDiscDevice disc(changer, VirtualDiscDevice::Output::Silent);
    EXPECT_TRUE(disc.identity().isEmpty()); // nothing inserted
    auto insert = [&](const QByteArray &name) {
        QFile f(changer + QStringLiteral("/inserted"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    };
    insert("freiburg\n");
    EXPECT_EQ(disc.identity(), QStringLiteral("37147392"));
    insert("goettingen");
    EXPECT_EQ(disc.identity(), QStringLiteral("106775787"));
    insert("nowhere");
    EXPECT_TRUE(disc.identity().isEmpty());
    EXPECT_EQ(disc.play(Msf{0, 3, 0}, Msf{0, 3, 5}, CdNotify::Without), CdResult::NoDisc);

    QFile damaged(changer + QStringLiteral("/goettingen/disc.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"identity\": \"1\", \"clips\": [{\"start\": \"x\"}]}");
    damaged.close();
    insert("goettingen");
    EXPECT_TRUE(disc.identity().isEmpty());
}

TEST_F(VirtualDiscTest, SoundOfTheDisc)
{
    VirtualDiscRenderer renderer(VirtualDisc::load(folder), folder);
    auto at = [&](const Msf &m, qint64 offset, int count) {
        std::vector<int16_t> out(size_t(2 * count));
        renderer.render(qint64(m.totalFrames()) * kCdSamplesPerFrame + offset, count, out.data());
        return out;
    };
    // The recording, at twice its rate, on the right channel only.
    const std::vector<int16_t> clip = at(Msf{0, 3, 0}, 0, 8820);
    int16_t peak = 0;
    for (int i = 0; i < 8820; ++i) {
        EXPECT_EQ(clip[size_t(2 * i)], 0);
        peak = std::max<int16_t>(peak, clip[size_t(2 * i + 1)]);
    }
    EXPECT_GT(peak, 11000);
    EXPECT_LE(peak, 12001);
    // After its 0.2 s the clip has ended though its stretch goes on; before it,
    // silence too.
    for (int16_t v : at(Msf{0, 3, 0}, 8820, 2000))
        EXPECT_EQ(v, 0);
    for (int16_t v : at(Msf{0, 2, 74}, 0, 588))
        EXPECT_EQ(v, 0);
    // The tone is on both channels at -6 dB.
    const std::vector<int16_t> tone = at(Msf{0, 35, 0}, 0, 441);
    int16_t tonePeak = 0;
    for (int i = 0; i < 441; ++i) {
        EXPECT_EQ(tone[size_t(2 * i)], tone[size_t(2 * i + 1)]);
        tonePeak = std::max<int16_t>(tonePeak, tone[size_t(2 * i)]);
    }
    EXPECT_NEAR(tonePeak, 32767 / 2, 600);
}

// The sound output is a module loaded at run time; the build puts it where the
// programs find it, and it speaks the interface the programs expect.
TEST(SoundOutput, TheBuiltModuleLoads)
{
    SoundOutputModule *output = soundOutputModule();
    ASSERT_NE(output, nullptr) << qPrintable(soundOutputModuleFileName());
    EXPECT_EQ(output, soundOutputModule()); // loaded once
    EXPECT_NE(output->effect(QUrl(QStringLiteral("qrc:/none.wav"))), nullptr);
    // Without a sound device nothing plays and the caller keeps the time.
    if (!output->hasOutput()) {
        auto source = std::make_shared<QFile>(QStringLiteral("/dev/zero"));
        ASSERT_TRUE(source->open(QIODevice::ReadOnly));
        EXPECT_EQ(output->play(source, kCdSampleRate, 2, [](SoundStream::Event) {}), nullptr);
    }
}

TEST(WaveFile, ReadsWhatStreamingWritersLeave)
{
    test::TestHome home;
    const QString path = QDir(home.path()).filePath(QStringLiteral("s.wav"));
    WaveData wave;
    wave.sampleRate = 8000;
    wave.channels = 2;
    wave.samples = {1, -1, 2, -2, 3, -3};
    ASSERT_TRUE(writeWaveFile(path, wave));
    // Sizes left at their maximum and an extra chunk before the data.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes.replace(4, 4, QByteArray("\xff\xff\xff\xff", 4));
    bytes.replace(40, 4, QByteArray("\xff\xff\xff\x7f", 4));
    bytes.insert(36, QByteArray("LIST\x03\x00\x00\x00"
                                "abc\x00",
                                12));
    f.resize(0);
    f.write(bytes);
    f.close();
    WaveData read;
    ASSERT_TRUE(readWaveFile(path, &read));
    EXPECT_EQ(read.sampleRate, 8000);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.samples, wave.samples);
    const std::vector<float> mono = monoAtRate(read, 16000);
    EXPECT_EQ(mono.size(), 6u);

    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("RIFF....WAVEnothing");
    text.close();
    EXPECT_FALSE(readWaveFile(path, &read));
}

} // namespace
} // namespace lyr
