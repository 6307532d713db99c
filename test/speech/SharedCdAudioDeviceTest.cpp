// One CD device per process: users share it, and each notice reaches the user
// whose play it ends.

#include "platform/cdaudio/SharedCdAudioDevice.h"

#include "NoticeFlags.h"
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "platform/cdaudio/VirtualDisc.h"
#include "platform/cdaudio/VirtualDiscDevice.h"
#include "speech/CDIndexLoader.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::flagsOf;

constexpr int kWait = 10000; // ms; only a bound for a hanging test

class SharedCdDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VirtualDisc disc;
        disc.identity = QStringLiteral("37147392");
        disc.tracks = {Msf{0, 2, 0}};
        disc.leadOut = Msf{2, 0, 0};
        folder = QDir(home.path()).filePath(QStringLiteral("disc"));
        disc.save(folder);
        Registry registry;
        ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\Configuration"), true));
        registry.writeString(QStringLiteral("CDDevice"), folder);
    }

    static CdAudioDevice &shared(const std::unique_ptr<CdAudioDevice> &user)
    {
        return dynamic_cast<SharedCdAudioDevice &>(*user).device();
    }

    test::TestHome home;
    QString folder;
};

TEST_F(SharedCdDevice, ConfiguredUsersShareOneDevice)
{
    auto control = CdAudioDevice::createConfigured();
    auto dialog = CdAudioDevice::createConfigured();
    ASSERT_TRUE(dynamic_cast<SharedCdAudioDevice *>(control.get()));
    EXPECT_EQ(&shared(control), &shared(dialog));
    EXPECT_TRUE(dynamic_cast<VirtualDiscDevice *>(&shared(control)));
    EXPECT_EQ(dynamic_cast<SharedCdAudioDevice &>(*control).userCount(), 2);
    EXPECT_EQ(dialog->identity(), QStringLiteral("37147392"));
    control->open();
    EXPECT_TRUE(dialog->isOpen());
    dialog.reset();
    EXPECT_EQ(dynamic_cast<SharedCdAudioDevice &>(*control).userCount(), 1);
}

TEST_F(SharedCdDevice, EachNoticeReachesTheUserWhosePlayItEnds)
{
    auto a = CdAudioDevice::createConfigured();
    auto b = CdAudioDevice::createConfigured();
    a->open();
    QSignalSpy spyA(a.get(), &CdAudioDevice::notified);
    QSignalSpy spyB(b.get(), &CdAudioDevice::notified);

    // b's play replaces a's: a hears "superseded" at once, b its success.
    ASSERT_EQ(a->play(Msf{0, 3, 0}, Msf{1, 0, 0}, CdNotify::With), CdResult::Ok);
    ASSERT_EQ(b->play(Msf{0, 3, 0}, Msf{0, 3, 15}, CdNotify::With), CdResult::Ok);
    ASSERT_TRUE(spyB.wait(kWait));
    EXPECT_EQ(flagsOf(spyA), QList<int>{CdNotifySuperseded});
    EXPECT_EQ(flagsOf(spyB), QList<int>{CdNotifySuccessful});

    // A play without notice by b aborts a's play; b hears nothing.
    spyA.clear();
    spyB.clear();
    ASSERT_EQ(a->play(Msf{0, 3, 0}, Msf{1, 0, 0}, CdNotify::With), CdResult::Ok);
    ASSERT_EQ(b->play(Msf{0, 4, 0}, Msf{0, 4, 5}, CdNotify::Without), CdResult::Ok);
    ASSERT_TRUE(spyA.wait(kWait));
    EXPECT_EQ(flagsOf(spyA), QList<int>{CdNotifyAborted});
    EXPECT_FALSE(spyB.wait(300));

    // A user that is gone gets nothing, and the next user's notice is its own.
    ASSERT_EQ(a->play(Msf{0, 3, 0}, Msf{1, 0, 0}, CdNotify::With), CdResult::Ok);
    a.reset();
    ASSERT_EQ(b->play(Msf{0, 5, 0}, Msf{0, 5, 5}, CdNotify::With), CdResult::Ok);
    ASSERT_TRUE(spyB.wait(kWait));
    EXPECT_EQ(flagsOf(spyB), QList<int>{CdNotifySuccessful});
}

TEST_F(SharedCdDevice, CloseByAnotherUserIsAnsweredByOpeningAgain)
{
    auto control = CdAudioDevice::createConfigured();
    auto handOver = CdAudioDevice::createConfigured();
    control->open();
    QSignalSpy spy(control.get(), &CdAudioDevice::notified);
    ASSERT_EQ(control->play(Msf{0, 3, 0}, Msf{1, 0, 0}, CdNotify::With), CdResult::Ok);
    // The hearing-field hand-over closes the device: the running play ends.
    handOver->close();
    ASSERT_TRUE(spy.wait(kWait));
    EXPECT_EQ(flagsOf(spy), QList<int>{CdNotifyAborted});
    EXPECT_FALSE(control->isOpen());

    // The next play with notice finds the device closed, opens it and plays
    // once.
    spy.clear();
    shared(control).clearPlayLog();
    CDTrack track;
    CDIndexEntry &item = track.addEntry();
    item.startTime = CDTime{0, 6, 0};
    item.endTime = CDTime{0, 6, 10};
    EXPECT_EQ(PlayCDRange(*control, &item, CdNotify::With), CdResult::Ok);
    ASSERT_TRUE(spy.wait(kWait));
    EXPECT_EQ(flagsOf(spy), QList<int>{CdNotifySuccessful});
    int plays = 0;
    int refused = 0;
    for (const CdPlayLogEntry &e : shared(control).playLog()) {
        if (e.kind != CdPlayLogEntry::Kind::Play)
            continue;
        plays += e.result == CdResult::Ok ? 1 : 0;
        refused += e.result == CdResult::NotifyOnAutoOpen ? 1 : 0;
    }
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(refused, 1);
}

} // namespace
} // namespace lyr
