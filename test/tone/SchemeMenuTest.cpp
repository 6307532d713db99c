/*
 * Tests the menu of named audiogram signal schemes. The fixture seeds three schemes, two with Ctrl
 * hotkeys, and makes "beta" current. Each test then builds a SchemeMenu through factory lambdas
 * and checks its radio actions, hotkeys, button attachment and the dialog started by the button.
 * The apply callback records each applied scheme's bytes in `applied`, so tests compare that list
 * with images built by `scheme`. `home` is declared before `registry`, so it is constructed before
 * it and destroyed after it.
 */
#include "tone/SchemeMenu.h"

#include "ModalAnswerer.h"
#include "TestHome.h"
#include "tone/AudiogramSignalSchemeForm.h"
#include "tone/RadioGroup.h"
#include "tone/SignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Signal and masking share one phone, with signal type 1 and masking type 2. Fixture entries
// therefore differ only in phone and masking mode, and bytes() of the result is the image tests
// compare against what was applied.
AudiogramSignalScheme scheme(int signalPhone, int maskingMode)
{
    AudiogramSignalScheme s;
    s.signalPhone = uint8_t(signalPhone);
    s.signalType = 1;
    s.maskingPhone = uint8_t(signalPhone);
    s.maskingSignalType = 2;
    s.maskingMode = uint8_t(maskingMode);
    return s;
}

class SchemeMenuFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // The three names mix case and include an ampersand. Together they exercise
        // case-insensitive sorting (A&B, beta, Zeta) and the escaping of & in captions.
        registry.writeScheme(QStringLiteral("Zeta"), scheme(1, 0));
        registry.writeScheme(QStringLiteral("A&B"), scheme(2, 1));
        // A&B gets Ctrl+2 and beta gets Ctrl+1. Zeta gets no hotkey, and the tests check it as the
        // empty shortcut of the third action.
        registry.writeShortcut(QStringLiteral("A&B"), QKeySequence(Qt::CTRL | Qt::Key_2));
        registry.writeScheme(QStringLiteral("beta"), scheme(3, 2));
        registry.writeShortcut(QStringLiteral("beta"), QKeySequence(Qt::CTRL | Qt::Key_1));
        registry.writeCurrentName(QStringLiteral("beta"));
    }
    std::unique_ptr<SchemeMenu> makeMenu()
    {
        // The menu creates its own registry, empty schemes and parented forms through these
        // factories. The tests confirm it reads the schemes the fixture wrote.
        return std::make_unique<SchemeMenu>(
            [] { return std::make_unique<AudiogramSignalSchemeRegistry>(); },
            [] { return std::make_unique<AudiogramSignalScheme>(); },
            [](QWidget *parent) { return std::make_unique<AudiogramSignalSchemeForm>(parent); },
            [this](const SignalScheme &s) { applied << s.bytes(); });
    }
    // Returns action texts in menu order, escaping included.
    QStringList captions(const SchemeMenu &m) const
    {
        QStringList out;
        for (QAction *a : m.menu()->actions())
            out << a->text();
        return out;
    }
    // Returns the data, meaning the raw stored name, of the first checked action, or an empty
    // string when none is checked.
    QString checked(const SchemeMenu &m) const
    {
        for (QAction *a : m.menu()->actions())
            if (a->isChecked())
                return a->data().toString();
        return QString();
    }

    test::TestHome home;
    AudiogramSignalSchemeRegistry registry;
    QList<QByteArray> applied;
};

} // namespace

TEST_F(SchemeMenuFixture, SortedRadioItemsWithTheCurrentOneMarkedAndTheirHotkeys)
{
    auto menu = makeMenu();
    // The caption doubles the ampersand so Qt does not treat it as a mnemonic. The action's data
    // keeps the raw name.
    EXPECT_EQ(captions(*menu), (QStringList{QStringLiteral("A&&B"), QStringLiteral("beta"),
                                            QStringLiteral("Zeta")}));
    EXPECT_EQ(menu->menu()->actions().at(0)->data().toString(), QStringLiteral("A&B"));
    EXPECT_EQ(checked(*menu), QStringLiteral("beta"));
    for (QAction *a : menu->menu()->actions())
        EXPECT_TRUE(a->isCheckable());
    // After sorting, index 1 is beta with Ctrl+1 and index 2 is Zeta, which has no hotkey.
    EXPECT_EQ(menu->menu()->actions().at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_TRUE(menu->menu()->actions().at(2)->shortcut().isEmpty());
}

TEST_F(SchemeMenuFixture, ChoosingAnItemAppliesItAndMakesItCurrent)
{
    auto menu = makeMenu();
    // Action 0 is A&B. Triggering it applies scheme(2, 1), stores A&B as the current name and
    // moves the radio check.
    menu->menu()->actions().at(0)->trigger();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.at(0), scheme(2, 1).bytes());
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("A&B"));
    EXPECT_EQ(checked(*menu), QStringLiteral("A&B"));
}

TEST_F(SchemeMenuFixture, AHotkeySelectsItsSchemeAnywhereInTheMainWindow)
{
    QMainWindow window;
    auto *central = new QWidget(&window);
    // Focus is later placed in this edit, away from the toolbar button. The hotkeys must therefore
    // work while the menu is closed and another widget has focus.
    auto *edit = new QLineEdit(central);
    (new QVBoxLayout(central))->addWidget(edit);
    window.setCentralWidget(central);
    auto *button = new QToolButton;
    window.addToolBar(QStringLiteral("Werkzeuge"))->addWidget(button);
    auto menu = makeMenu();
    menu->attachTo(button);
    EXPECT_EQ(button->menu(), menu->menu());
    window.show();
    window.activateWindow();
    // Qt delivers key events to shortcuts only in the active window, so the test stops here if
    // activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.at(0), scheme(2, 1).bytes());
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("A&B"));
    QTest::keyClick(edit, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("beta"));
    // actionFor returns the action bound to a given key sequence.
    EXPECT_EQ(menu->actionFor(QKeySequence(Qt::CTRL | Qt::Key_1))->data().toString(),
              QStringLiteral("beta"));
}

TEST_F(SchemeMenuFixture, OfTwoEqualHotkeysTheFirstInMenuOrderWins)
{
    // Zeta now also claims Ctrl+2. A&B sorts first and keeps it, and Zeta's action is left without
    // a shortcut.
    registry.writeShortcut(QStringLiteral("Zeta"), QKeySequence(Qt::CTRL | Qt::Key_2));
    auto menu = makeMenu();
    EXPECT_EQ(menu->actionFor(QKeySequence(Qt::CTRL | Qt::Key_2))->data().toString(),
              QStringLiteral("A&B"));
    EXPECT_TRUE(menu->menu()->actions().at(2)->shortcut().isEmpty());
}

TEST_F(SchemeMenuFixture, ClickingTheButtonOpensTheDialogAndOkAppliesItsScheme)
{
    QMainWindow window;
    auto *button = new QToolButton;
    window.addToolBar(QStringLiteral("Werkzeuge"))->addWidget(button);
    auto menu = makeMenu();
    menu->setEquippedPhones(0x2FE);
    menu->attachTo(button);
    window.show();
    {
        // The answerer handles modal widgets that open while button->click() blocks. Here it picks
        // masking mode index 3 and accepts the form.
        ModalAnswerer answerer([](QWidget *modal) {
            if (auto *d = qobject_cast<AudiogramSignalSchemeForm *>(modal)) {
                d->rgMaskingMode()->setItemIndex(3);
                d->accept();
            }
        });
        button->click();
        EXPECT_TRUE(answerer.texts.isEmpty());
    }
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.at(0), scheme(3, 3).bytes()); // "beta" with calculated masking
    // The accepted result has no name, so the menu adds a fourth, checked item with a placeholder
    // caption. No stored scheme is changed.
    EXPECT_EQ(checked(*menu), QStringLiteral("[unbenanntes Schema]"));
    EXPECT_EQ(captions(*menu).size(), 4);

    {
        ModalAnswerer answerer([](QWidget *modal) {
            if (auto *d = qobject_cast<AudiogramSignalSchemeForm *>(modal))
                d->reject();
        });
        // Rejecting the form leaves the apply callback uncalled.
        button->click();
    }
    EXPECT_EQ(applied.size(), 1); // cancel applies nothing
}

TEST_F(SchemeMenuFixture, AttachingReplacesTheButtonsPreviousMenu)
{
    QToolButton button;
    QPointer<QMenu> old = new QMenu;
    button.setMenu(old);
    auto menu = makeMenu();
    menu->attachTo(&button);
    // The replaced menu is deleted through a deferred delete, so posted DeferredDelete events are
    // flushed before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // In MenuButtonPopup mode, a click runs the button's own action and the arrow opens the menu.
    EXPECT_EQ(button.popupMode(), QToolButton::MenuButtonPopup);
}

TEST_F(SchemeMenuFixture, TheCurrentSchemeIsAppliedOnlyWhileItExists)
{
    auto menu = makeMenu();
    // applyCurrent applies and returns true only while the current name refers to an existing
    // scheme. After deleteScheme the name remains but the lookup fails, so it returns false and
    // applies nothing.
    EXPECT_TRUE(menu->applyCurrent());
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.at(0), scheme(3, 2).bytes());
    registry.deleteScheme(QStringLiteral("beta")); // the current name stays behind
    EXPECT_FALSE(menu->applyCurrent());
    EXPECT_EQ(applied.size(), 1);
}
