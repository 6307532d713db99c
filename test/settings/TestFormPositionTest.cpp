/*
 * Checks that the test form's position is saved to and restored from the TestFormState key. Each
 * case gets its own TestHome, so the store starts empty and holds only the values that case
 * writes.
 */
#include "settings/TestFormPosition.h"

#include "TestHome.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace lyr {
namespace {

const QString kKey = kRegistryRoot + QStringLiteral("\\TestFormState");

TEST(TestFormPosition, RestoresOnlyAPositionOnThePrimaryScreen)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ASSERT_GT(screen.width(), 300);
    const struct
    {
        std::optional<RegistryValue> left;
        std::optional<RegistryValue> top;
        int expectedLeft;
        int expectedTop;
    } cases[] = {
        {RegistryValue::fromDword(10), RegistryValue::fromDword(20), 10, 20},
        {RegistryValue::fromDword(2000), RegistryValue::fromDword(20), 5, 6}, // off the screen
        {RegistryValue::fromDword(uint32_t(screen.width() - 101)), RegistryValue::fromDword(20),
         screen.width() - 101, 20},
        {RegistryValue::fromDword(uint32_t(screen.width() - 100)), RegistryValue::fromDword(20), 5,
         6}, // right edge on the screen's edge
        {RegistryValue::fromDword(10), std::nullopt, 5, 6},
        {RegistryValue::fromString(QStringLiteral("10")), RegistryValue::fromDword(20), 5, 6},
        {std::nullopt, std::nullopt, 5, 6},
    };
    for (const auto &c : cases) {
        test::TestHome home;
        SettingsStore &store = SettingsStore::userStore();
        if (c.left)
            store.setValue(kKey, QStringLiteral("Left"), *c.left);
        if (c.top)
            store.setValue(kKey, QStringLiteral("Top"), *c.top);
        int left = 5;
        int top = 6;
        // A window of 100 x 80: a stored position is used only if Left and Top are both DWORDs and
        // the window ends before the screen's right edge, otherwise the 5, 6 passed in stay;
        // screen width - 100 + 100 touches the edge and is refused.
        RestoreTestFormPosition(left, top, 100, 80);
        EXPECT_EQ(left, c.expectedLeft);
        EXPECT_EQ(top, c.expectedTop);
        // Reading never creates the store.
        EXPECT_EQ(QFile::exists(store.filePath()), c.left || c.top);
    }
}

TEST(TestFormPosition, SavesTheWindowsPosition)
{
    test::TestHome home;
    QWidget window;
    window.resize(120, 90);
    window.move(30, 40);
    window.show();
    SaveTestFormPosition(window);
    SettingsStore &store = SettingsStore::userStore();
    EXPECT_EQ(store.value(kKey, QStringLiteral("Left")), RegistryValue::fromDword(30));
    EXPECT_EQ(store.value(kKey, QStringLiteral("Top")), RegistryValue::fromDword(40));

    int left = 0;
    int top = 0;
    RestoreTestFormPosition(left, top, 120, 90);
    // The saved position restores unchanged for a window of the same size.
    EXPECT_EQ(QPoint(left, top), QPoint(30, 40));
}

} // namespace
} // namespace lyr
