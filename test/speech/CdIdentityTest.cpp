/*
 * Covers the disc identity built from a table of track starts, its reading from a CUE image by
 * CdioDrive, and the choice of the configured CD device. cdIdentityFromToc is checked against sums
 * packed by hand. writeImage makes a silent image whose table CdioDrive reads, and play results
 * are checked with and without a disc. The ConfiguredDevice test writes the CDDevice and
 * CDDigitalPlayback settings through Registry, then checks which device
 * CdAudioDevice::createConfigured wraps in a SharedCdAudioDevice.
 */
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "platform/cdaudio/CdioDrive.h"
#include "platform/cdaudio/SharedCdAudioDevice.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// 75 frames per second: frames(0, 2, 0) is 150 and frames(2, 13, 25) is 133 * 75 + 25 = 10000.
int frames(int m, int s, int f)
{
    return (m * 60 + s) * 75 + f;
}

TEST(CdIdentity, SumOfTrackStartsFromTheTableOfContents)
{
    // In the third case the lead-out is frames(6, 40, 0) = 30000, so 30000 - 150 = 29850 is added.
    // In the fourth, 0x000221 is 00:02:33, and 33 plus 4650 - 183 = 4467 is added.
    const struct
    {
        std::vector<int> starts;
        int leadOut;
        uint32_t identity;
    } cases[] = {
        // Three tracks and more: minute << 16 | second << 8 | frame, summed.
        {{frames(0, 2, 0), frames(2, 13, 25), frames(4, 26, 50)},
         frames(6, 40, 0),
         0x000200u + 0x020D19u + 0x041A32u},
        {{frames(0, 2, 0), frames(10, 0, 0), frames(20, 0, 0), frames(30, 59, 74)},
         frames(40, 0, 0),
         0x000200u + 0x0A0000u + 0x140000u + 0x1E3B4Au},
        // Fewer than three: plus the first track's frame and the length in frames.
        {{frames(0, 2, 0), frames(2, 13, 25)},
         frames(6, 40, 0),
         0x000200u + 0x020D19u + 0u + uint32_t(frames(6, 40, 0) - frames(0, 2, 0))},
        {{frames(0, 2, 33)},
         frames(1, 2, 0),
         0x000221u + 33u + uint32_t(frames(1, 2, 0) - frames(0, 2, 33))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cdIdentityFromToc(c.starts, c.leadOut), c.identity);

    // 99 tracks late on a disc: the sum carries between the bytes.
    std::vector<int> many;
    uint32_t sum = 0;
    // Starts lie 3556 frames apart, so the last is at 150 + 98 * 3556 = 348638, or 77:28:38.
    // Summed over 99 tracks, the second and minute fields overflow their bytes, and the expected
    // sum packs and adds each start the same way so the carries agree.
    for (int t = 0; t < 99; ++t) {
        const int start = frames(0, 2, 0) + t * frames(0, 47, 31);
        many.push_back(start);
        sum += uint32_t(start / 4500) << 16 | uint32_t(start / 75 % 60) << 8 | uint32_t(start % 75);
    }
    EXPECT_EQ(cdIdentityFromToc(many, many.back() + 1000), sum);
    // An empty table gives 0.
    EXPECT_EQ(cdIdentityFromToc({}, 0), 0u);
}

// A disc image libcdio reads like a drive: CUE sheet and raw audio sectors.
QString writeImage(const QString &dir, const QStringList &indexes, int sectors)
{
    // The bin is only sized with resize, so it holds zero bytes, which is silence. An empty string
    // is returned when either file cannot be written.
    QFile bin(QDir(dir).filePath(QStringLiteral("disc.bin")));
    if (!bin.open(QIODevice::WriteOnly) || !bin.resize(qint64(sectors) * 2352))
        return QString();
    QByteArray cue = "FILE \"disc.bin\" BINARY\n";
    for (int i = 0; i < indexes.size(); ++i) {
        // Tracks are numbered from 01 with two digits, each with its INDEX 01 at the given image
        // position.
        cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2\n")
                   .arg(i + 1, 2, 10, QLatin1Char('0'))
                   .arg(indexes.at(i))
                   .toLatin1();
    }
    QFile file(QDir(dir).filePath(QStringLiteral("disc.cue")));
    if (!file.open(QIODevice::WriteOnly) || file.write(cue) != cue.size())
        return QString();
    return file.fileName();
}

TEST(CdIdentity, DriveReadsItFromTheTableOfContents)
{
    test::TestHome home;
    // A two-minute image of 9000 sectors. On the disc the starts gain the 150-frame lead-in and
    // become 00:02:00, 00:12:00 and 01:02:37, with the lead-out at 02:02:00.
    const QString cue = writeImage(
        home.path(),
        {QStringLiteral("00:00:00"), QStringLiteral("00:10:00"), QStringLiteral("01:00:37")},
        frames(2, 0, 0));
    ASSERT_FALSE(cue.isEmpty());
    CdioDrive drive(cue);
    const std::vector<int> starts = {frames(0, 2, 0), frames(0, 12, 0), frames(1, 2, 37)};
    EXPECT_EQ(drive.identity(), QString::number(cdIdentityFromToc(starts, frames(2, 2, 0))));
    // The same value packed by hand: 00:12:00 is 0x000C00 and 01:02:37 is 0x010225.
    EXPECT_EQ(drive.identity(), QString::number(0x000200 + 0x000C00 + 0x010225));
    EXPECT_FALSE(drive.isOpen()); // asked without opening, the drive stays closed

    // An image cannot play through an analog output; nothing is notified.
    ASSERT_EQ(drive.open(), CdResult::Ok);
    EXPECT_NE(drive.play(Msf{0, 2, 0}, Msf{0, 3, 0}, CdNotify::With), CdResult::Ok);
    EXPECT_FALSE(drive.isPlaying());
    // A start after the end is refused as out of range, while the forward range above fails for
    // the image itself.
    EXPECT_EQ(drive.play(Msf{0, 3, 0}, Msf{0, 2, 0}, CdNotify::Without), CdResult::OutOfRange);
    drive.close();

    // A path with no disc behind it: no identity, and the play result depends on whether a notice
    // was asked for.
    CdioDrive none(QDir(home.path()).filePath(QStringLiteral("no-drive")));
    EXPECT_TRUE(none.identity().isEmpty());
    EXPECT_EQ(none.play(Msf{0, 2, 0}, Msf{0, 3, 0}, CdNotify::Without), CdResult::NoDisc);
    EXPECT_EQ(none.play(Msf{0, 2, 0}, Msf{0, 3, 0}, CdNotify::With), CdResult::NotifyOnAutoOpen);
}

TEST(CdIdentity, ConfiguredDevice)
{
    test::TestHome home;
    VirtualDisc disc;
    disc.identity = QStringLiteral("67871385");
    const QString folder = QDir(home.path()).filePath(QStringLiteral("disc"));
    // The folder is then named as the device, and this identity must come back through the
    // configured device.
    disc.save(folder);

    Registry registry;
    ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\Configuration"), true));
    registry.writeString(QStringLiteral("CDDevice"), folder);
    EXPECT_EQ(CdAudioDevice::configuredName(), folder);
    // The configured device is the process's one, shared by its users.
    auto device = CdAudioDevice::createConfigured();
    auto *user = dynamic_cast<SharedCdAudioDevice *>(device.get());
    ASSERT_TRUE(user);
    // A folder holding a virtual disc is served by a VirtualDiscDevice inside the shared wrapper.
    ASSERT_TRUE(dynamic_cast<VirtualDiscDevice *>(&user->device()));
    EXPECT_EQ(device->identity(), QStringLiteral("67871385"));

    registry.writeString(QStringLiteral("CDDevice"), QStringLiteral("sr7"));
    device = CdAudioDevice::createConfigured();
    user = dynamic_cast<SharedCdAudioDevice *>(device.get());
    ASSERT_TRUE(user);
    auto *drive = dynamic_cast<CdioDrive *>(&user->device());
    ASSERT_TRUE(drive);
    // A bare name such as sr7 is taken as a device under /dev.
    EXPECT_EQ(drive->deviceName(), QStringLiteral("/dev/sr7"));
    // A physical disc is read digitally unless the drive is to play it.
    EXPECT_EQ(drive->playback(), CdPlayback::Digital);
    // No identity is expected from /dev/sr7 here.
    EXPECT_TRUE(device->identity().isEmpty());
    // Writing 0 to CDDigitalPlayback selects analog playback. A new device is created so that the
    // changed setting is read.
    registry.writeInteger(QStringLiteral("CDDigitalPlayback"), 0);
    EXPECT_EQ(CdAudioDevice::configuredPlayback(), CdPlayback::Analog);
    device = CdAudioDevice::createConfigured();
    // The reference cast throws std::bad_cast if the configured device is not a
    // SharedCdAudioDevice.
    drive = dynamic_cast<CdioDrive *>(&dynamic_cast<SharedCdAudioDevice &>(*device).device());
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->playback(), CdPlayback::Analog);
}

} // namespace
} // namespace lyr
