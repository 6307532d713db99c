// Reading a disc digitally and playing it: on a CUE/BIN image, which libcdio
// and its paranoia reader treat like a drive.

#include "CdImage.h"
#include "NoticeFlags.h"
#include "TestHome.h"
#include "platform/cdaudio/CdAudioReader.h"
#include "platform/cdaudio/CdioDrive.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::flagsOf;

using test::CdImage;

// Passed to QSignalSpy::wait, which returns false once this many milliseconds pass, so a missing
// notice fails the test instead of blocking it.
constexpr int kWait = 10000; // ms; only a bound for a hanging test

// Turns each play-log entry into its text, so a whole sequence of calls, results and notices can
// be compared with one list equality.
QStringList logOf(const CdAudioDevice &device)
{
    QStringList lines;
    for (const CdPlayLogEntry &e : device.playLog())
        lines << e.toString();
    return lines;
}

class CdDigital : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tracks at 00:02:00, 00:07:00 and 00:11:00 on the disc; 12 s of sound.
        image = CdImage::write(
            home.path(),
            {QStringLiteral("00:00:00"), QStringLiteral("00:05:00"), QStringLiteral("00:09:00")},
            12 * 75);
        // CdImage::write returns an empty image when a file cannot be written, so an empty cue
        // path leaves nothing to test.
        ASSERT_FALSE(image.cue.isEmpty());
    }

    // Uses EXPECT rather than ASSERT for open, because gtest's ASSERT macros return void and
    // cannot stand in a function that returns a value. The drive is returned even when open
    // failed. Silent output keeps the test quiet.
    std::unique_ptr<CdioDrive> drive()
    {
        auto d = std::make_unique<CdioDrive>(image.cue, CdPlayback::Digital);
        d->setOutput(CdioDrive::Output::Silent);
        EXPECT_EQ(d->open(), CdResult::Ok);
        return d;
    }

    test::TestHome home;
    CdImage image;
};

TEST_F(CdDigital, ReaderGivesTheSamplesOfTheImage)
{
    CdAudioReader reader(image.cue);
    QString error;
    std::vector<int> starts;
    int leadOut = 0;
    ASSERT_TRUE(reader.tableOfContents(&starts, &leadOut, &error)) << qPrintable(error);
    // The image starts at 0, 5 and 9 seconds become disc frames 150 + 0, 150 + 375 and 150 + 675.
    // The lead-out is 150 + 900 = 1050.
    EXPECT_EQ(starts, (std::vector<int>{150, 525, 825}));
    EXPECT_EQ(leadOut, 150 + 12 * 75);

    // Three frames from the middle of the second track, then the next three
    // without a new seek.
    std::vector<int16_t> samples(6 * CdAudioReader::kValuesPerFrame);
    // Frame 600 lies in the second track (525 to 824). The second read continues at 603 and fills
    // the buffer's second half.
    ASSERT_TRUE(reader.read(600, 3, samples.data(), &error)) << qPrintable(error);
    ASSERT_TRUE(reader.read(603, 3, samples.data() + 3 * CdAudioReader::kValuesPerFrame, &error));
    // Indexed as 588 stereo pairs per frame, left at even positions: frame 1, sample 300 sits at
    // (588 + 300) * 2 = 1776 and its right value at 1777.
    for (int f = 0; f < 6; ++f) {
        // The first, second, a middle and the last sample of each frame, so a shift inside a frame
        // shows up.
        for (int i : {0, 1, 300, 587}) {
            const size_t at = (size_t(f) * 588 + size_t(i)) * 2;
            EXPECT_EQ(samples[at], CdImage::leftSample(600 + f, i)) << f << " " << i;
            EXPECT_EQ(samples[at + 1], CdImage::rightSample(600 + f)) << f << " " << i;
        }
    }
    // Before the first track there is nothing to read.
    EXPECT_FALSE(reader.read(100, 1, samples.data(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CdDigital, PlaysARangeAndReportsItsEnd)
{
    auto d = drive();
    QSignalSpy spy(d.get(), &CdAudioDevice::notified);
    // 30 frames past 00:03:00, which is 0.4 s of sound, with a notice asked for at its end.
    ASSERT_EQ(d->play(Msf{0, 3, 0}, Msf{0, 3, 30}, CdNotify::With), CdResult::Ok);
    EXPECT_TRUE(d->isPlaying());
    EXPECT_EQ(spy.count(), 0); // never inside the call
    // The notice arrives only through the event loop, which spy.wait runs.
    ASSERT_TRUE(spy.wait(kWait));
    EXPECT_EQ(flagsOf(spy), QList<int>{CdNotifySuccessful});
    EXPECT_FALSE(d->isPlaying());
    // After a completed play the position stands at the range's end.
    EXPECT_EQ(d->position(), (Msf{0, 3, 30}));
    EXPECT_FALSE(d->playsAudibly());
    // In order: the open, the play request with its result, the sound produced for the range, and
    // the notice.
    EXPECT_EQ(logOf(*d),
              (QStringList{QStringLiteral("open -> 0"),
                           QStringLiteral("play 00:03:00 00:03:30 notify -> 0"),
                           QStringLiteral("sound 00:03:00 00:03:30"), QStringLiteral("notice 1")}));
}

TEST_F(CdDigital, NewPlaySupersedesAndStopAborts)
{
    auto d = drive();
    QSignalSpy spy(d.get(), &CdAudioDevice::notified);
    // The first play runs from the first track to the lead-out; the second, given while it runs,
    // replaces it.
    ASSERT_EQ(d->play(Msf{0, 2, 0}, Msf{0, 12, 0}, CdNotify::With), CdResult::Ok);
    ASSERT_EQ(d->play(Msf{0, 8, 0}, Msf{0, 8, 10}, CdNotify::With), CdResult::Ok);
    // Loops because the two notices may arrive in one wait or in two. A timed-out wait ends the
    // loop, and the list check below then fails.
    while (spy.count() < 2 && spy.wait(kWait)) {
    }
    EXPECT_EQ(flagsOf(spy), (QList<int>{CdNotifySuperseded, CdNotifySuccessful}));
    // Only the second play's end, 00:08:10, counts for the position.
    EXPECT_EQ(d->position(), (Msf{0, 8, 10}));

    spy.clear();
    ASSERT_EQ(d->play(Msf{0, 2, 0}, Msf{0, 12, 0}, CdNotify::With), CdResult::Ok);
    // The stop comes right after the play, so the play ends as aborted.
    EXPECT_EQ(d->stop(), CdResult::Ok);
    ASSERT_TRUE(spy.wait(kWait));
    EXPECT_EQ(flagsOf(spy), QList<int>{CdNotifyAborted});
    EXPECT_FALSE(d->isPlaying());
    // Nothing more comes for the aborted play.
    EXPECT_FALSE(spy.wait(300));
}

TEST_F(CdDigital, PositionsOffTheDiscAreRefused)
{
    auto d = drive();
    // 00:01:00 is in the lead-in before the first track at 00:02:00, and 00:15:00 lies past the
    // lead-out at 00:14:00 (frame 1050). A start after the end is refused too.
    EXPECT_EQ(d->play(Msf{0, 1, 0}, Msf{0, 3, 0}, CdNotify::Without), CdResult::OutOfRange);
    EXPECT_EQ(d->play(Msf{0, 10, 0}, Msf{0, 15, 0}, CdNotify::Without), CdResult::OutOfRange);
    EXPECT_EQ(d->play(Msf{0, 4, 0}, Msf{0, 3, 0}, CdNotify::Without), CdResult::OutOfRange);
    EXPECT_FALSE(d->isPlaying());
}

TEST_F(CdDigital, ADiscThatCannotBeReadEndsThePlayWithAFailure)
{
    auto d = drive();
    QSignalSpy spy(d.get(), &CdAudioDevice::notified);
    // The sound beyond the first second is gone, as from a disc taken out.
    QFile bin(image.bin);
    // 75 sectors is one second, disc 00:02:00 to 00:03:00. The cut comes after drive() opened the
    // full image, so the failure shows while playing, not at open.
    ASSERT_TRUE(bin.resize(2352 * 75));
    ASSERT_EQ(d->play(Msf{0, 2, 0}, Msf{0, 12, 0}, CdNotify::With), CdResult::Ok);
    ASSERT_TRUE(spy.wait(kWait));
    EXPECT_EQ(flagsOf(spy), QList<int>{CdNotifyFailure});
    EXPECT_FALSE(d->isPlaying());
}

TEST_F(CdDigital, AnalogDriveCannotPlayAnImage)
{
    CdioDrive analog(image.cue, CdPlayback::Analog);
    ASSERT_EQ(analog.open(), CdResult::Ok);
    // The same image, but Analog playback leaves the drive to play it, and an image cannot be
    // played that way.
    EXPECT_NE(analog.play(Msf{0, 3, 0}, Msf{0, 3, 30}, CdNotify::With), CdResult::Ok);
    EXPECT_FALSE(analog.isPlaying());
}

} // namespace
} // namespace lyr
