// The stored forms of the Fowler and Bekesy schemes and of the Fowler
// settings: byte images, what a damaged value becomes, and the defaults of a
// fresh installation.

#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "tone/FixedBekesySignalScheme.h"
#include "tone/FowlerSettings.h"
#include "tone/FowlerSignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

TEST(FowlerSignalScheme, FourBytesAndAnEarphoneOfAirConduction)
{
    FowlerSignalScheme s;
    s.signalPhone = tdAC3;
    s.useSecondFrequency = 1;
    EXPECT_EQ(s.bytes(), QByteArray("\x03\x01\x00\x00", 4));
    FowlerSignalScheme back;
    back.setBytes(s.bytes());
    EXPECT_EQ(back.bytes(), s.bytes());
    for (uint8_t phone : {0, 4, 9}) {
        FowlerSignalScheme damaged;
        damaged.signalPhone = phone;
        damaged.useSecondFrequency = 5;
        damaged.validate();
        EXPECT_EQ(damaged.signalPhone, tdAC2) << int(phone);
        EXPECT_EQ(damaged.useSecondFrequency, 1);
    }
    EXPECT_EQ(earphoneCheckCombination(tdAC1, 0x000E), QString());
    EXPECT_EQ(earphoneCheckCombination(tdAC3, 0x0006),
              QStringLiteral("Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\n"
                             "Bitte verändern sie die Einstellung für den Kopfhörer."));
}

TEST(FixedBekesySignalScheme, FourBytesAndOnlyTheOfferedCodes)
{
    FixedBekesySignalScheme s;
    s.signalPhone = tdAC2;
    s.toneMode = tmPulse13;
    s.signalChange = FixedBekesySignalScheme::scFast;
    s.maskingMode = FixedBekesySignalScheme::mmFixed;
    EXPECT_EQ(s.bytes(), QByteArray("\x02\x04\x02\x02", 4));
    FixedBekesySignalScheme damaged;
    damaged.setBytes(QByteArray("\x07\x06\x09\x03", 4));
    damaged.validate();
    EXPECT_EQ(damaged.signalPhone, tdAC1);
    EXPECT_EQ(damaged.toneMode, tmContinuous);
    EXPECT_EQ(damaged.signalChange, 9); // leaves the rate as it is
    EXPECT_EQ(damaged.maskingMode, FixedBekesySignalScheme::mmNone);

    // Through the store: a value shorter than the scheme fills the leading
    // fields only.
    test::TestHome home;
    const FixedBekesySignalSchemeRegistry registry;
    registry.writeScheme(QStringLiteral("Puls"), s);
    FixedBekesySignalScheme read;
    ASSERT_TRUE(registry.readScheme(QStringLiteral("Puls"), read));
    EXPECT_EQ(read.bytes(), s.bytes());
}

// Before the properties were ever saved the limit is 50 dB, not 0: threshold
// + 10 dB must be presentable on a fresh installation. Reading writes
// nothing.
TEST(FowlerSettings, AFreshStoreGivesTheLimitOfFiftyDecibelsAndNoKeys)
{
    test::TestHome home;
    const FowlerSettings fresh = FowlerSettings::read();
    EXPECT_EQ(fresh.maxAutomaticLevel, 50);
    EXPECT_EQ(fresh.keys, FowlerKeys{});
    EXPECT_EQ(fresh.left, 0);
    EXPECT_EQ(fresh.top, 0);
    EXPECT_FALSE(
        SettingsStore::userStore().keyExists(kRegistryRoot + QStringLiteral("\\FowlerProperties")));

    FowlerSettings s;
    s.maxAutomaticLevel = 80;
    s.keys = {0x26, 0x28, 0x20, 0x49, 0x1B, 0x21, 0x22};
    s.activePageIndex = 0;
    s.left = 120;
    s.top = 90;
    s.write();
    EXPECT_EQ(FowlerSettings::read(), s);

    // One missing value: the whole record takes the defaults.
    SettingsStore::userStore().deleteValue(kRegistryRoot + QStringLiteral("\\FowlerProperties"),
                                           QStringLiteral("Top"));
    EXPECT_EQ(FowlerSettings::read(), FowlerSettings{});
    // A stored limit outside the dialog's range is brought into it.
    s.maxAutomaticLevel = 0;
    s.write();
    EXPECT_EQ(FowlerSettings::read().maxAutomaticLevel, 50);
    s.maxAutomaticLevel = 130;
    s.write();
    EXPECT_EQ(FowlerSettings::read().maxAutomaticLevel, 110);
}

} // namespace
} // namespace lyr
