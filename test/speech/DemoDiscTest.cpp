#include "speech/DemoDisc.h"

#include "SpeechTestSupport.h"
#include "TestHome.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"
#include "platform/cdaudio/WaveFile.h"
#include "speech/CDIndexLoader.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <cmath>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Loudness of one channel of a stretch of the disc.
double rms(VirtualDiscRenderer &r, const Msf &from, int frames, int channel)
{
    const qint64 count = qint64(frames) * kCdSamplesPerFrame;
    std::vector<int16_t> buffer(size_t(2 * count));
    r.render(qint64(from.totalFrames()) * kCdSamplesPerFrame, count, buffer.data());
    double sum = 0;
    for (qint64 i = 0; i < count; ++i)
        sum += double(buffer[size_t(2 * i + channel)]) * buffer[size_t(2 * i + channel)];
    return std::sqrt(sum / double(count));
}

constexpr int kLeft = 0;
constexpr int kRight = 1;

TEST(DemoDisc, SpeaksItemsOnTheirChannelsAndPlays)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    test::TestHome home;
    const auto index = test::sampleIndex();
    const QString folder = QDir(home.path()).filePath(QStringLiteral("disc"));
    EXPECT_FALSE(IsDemoDiscCurrent(*index, folder));
    MakeDemoDisc(*index, folder);
    EXPECT_TRUE(IsDemoDiscCurrent(*index, folder));

    const VirtualDisc disc = VirtualDisc::load(folder);
    EXPECT_EQ(disc.identity, QStringLiteral("424242"));
    EXPECT_EQ(disc.title, index->title);
    ASSERT_EQ(disc.tracks.size(), 4u);
    EXPECT_EQ(disc.tracks.front(), (Msf{0, 2, 0}));
    // "98" twice (list and dichotic item) is spoken once.
    EXPECT_EQ(QDir(QDir(folder).filePath(QStringLiteral("speech"))).entryList(QDir::Files).size(),
              4);
    for (const VirtualDiscClip &c : disc.clips) {
        if (c.kind != VirtualDiscClip::Kind::Audio)
            continue;
        WaveData wave;
        ASSERT_TRUE(readWaveFile(QDir(folder).filePath(c.file), &wave)) << qPrintable(c.file);
        EXPECT_GT(wave.frameCount(), wave.sampleRate / 10) << qPrintable(c.file);
    }

    VirtualDiscRenderer renderer(disc, folder);
    // The number list is on the right channel, the left stays silent.
    EXPECT_GT(rms(renderer, Msf{0, 4, 10}, 75, kRight), 300);
    EXPECT_EQ(rms(renderer, Msf{0, 4, 10}, 75, kLeft), 0);
    // The adaptive list speaks on the left with competing noise on the right.
    EXPECT_GT(rms(renderer, Msf{0, 32, 0}, 150, kLeft), 300);
    EXPECT_GT(rms(renderer, Msf{0, 32, 0}, 150, kRight), 100);
    // The dichotic item speaks on both, the noise track is noise.
    EXPECT_GT(rms(renderer, Msf{1, 12, 0}, 75, kLeft), 300);
    EXPECT_GT(rms(renderer, Msf{1, 12, 0}, 75, kRight), 300);
    EXPECT_GT(rms(renderer, Msf{1, 22, 0}, 75, kLeft), 300);
    // Between items the disc is silent.
    EXPECT_EQ(rms(renderer, Msf{0, 2, 10}, 75, kLeft), 0);
    EXPECT_EQ(rms(renderer, Msf{0, 2, 10}, 75, kRight), 0);

    // Played with the silent output, the identified disc reports the item's end.
    VirtualDiscDevice device(folder, VirtualDiscDevice::Output::Silent);
    const auto identified = IdentifyInsertedCD(device);
    EXPECT_EQ(identified, nullptr); // not one of the built-in discs
    QSignalSpy spy(&device, &CdAudioDevice::notified);
    CDTrack track;
    CDIndexEntry &short98 = track.addEntry();
    short98.startTime = CDTime{0, 4, 10};
    short98.endTime = CDTime{0, 4, 40};
    ASSERT_EQ(PlayCDRange(device, &short98, CdNotify::With), CdResult::Ok);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), CdNotifySuccessful);

    // A changed index makes the disc outdated.
    index->track(0)->entry(0)->text = QStringLiteral("77");
    EXPECT_FALSE(IsDemoDiscCurrent(*index, folder));
}

TEST(DemoDisc, TextsThatDoNotCutCleanlyAreSpokenAlone)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    test::TestHome home;
    CDData index;
    index.identity = QStringLiteral("1");
    CDTrack &t = index.addTrack();
    t.trackType = CDTrackType::trTest;
    t.testType = CDTestType::ttSyllable;
    t.startTime = CDTime{0, 2, 0};
    t.endTime = CDTime{0, 30, 0};
    // A text without a sound leaves one piece too few in the batch recording.
    const char *texts[] = {"Haus", "...", "Baum"};
    for (int i = 0; i < 3; ++i) {
        CDIndexEntry &e = t.addEntry();
        e.text = QString::fromLatin1(texts[i]);
        e.startTime = CDTime{0, uint8_t(3 + 3 * i), 0};
        e.endTime = CDTime{0, uint8_t(5 + 3 * i), 0};
    }
    index.updateTestTracks();
    const QString folder = QDir(home.path()).filePath(QStringLiteral("disc"));
    MakeDemoDisc(index, folder);
    const VirtualDisc disc = VirtualDisc::load(folder);
    ASSERT_EQ(disc.clips.size(), 3u);
    for (int i : {0, 2}) {
        WaveData wave;
        ASSERT_TRUE(readWaveFile(QDir(folder).filePath(disc.clips[size_t(i)].file), &wave));
        EXPECT_GT(wave.frameCount(), wave.sampleRate / 5) << texts[i];
        EXPECT_LT(wave.frameCount(), wave.sampleRate * 2) << texts[i];
    }
    // No batch files are left behind.
    EXPECT_EQ(QDir(QDir(folder).filePath(QStringLiteral("speech")))
                  .entryList({QStringLiteral("batch-*")}, QDir::Files)
                  .size(),
              0);
}

TEST(DemoDisc, MissingSynthesizerIsReported)
{
    test::TestHome home;
    DemoDiscOptions options;
    options.synthesizer = QDir(home.path()).filePath(QStringLiteral("no-such-synthesizer"));
    EXPECT_THROW(MakeDemoDisc(*test::sampleIndex(), QDir(home.path()).filePath(QStringLiteral("d")),
                              options),
                 EDemoDisc);
}

} // namespace
} // namespace lyr
