// The audiogram properties dialog: showing and reading back the settings,
// the fixed 1 kHz, the track bar's floor, key fields and the warning about
// keys given twice, Cancel, and where the dialog appears.

#include "ModalAnswerer.h"
#include "TestHome.h"
#include "tone/AudiogramPropertiesForm.h"
#include "tone/RadioGroup.h"
#include "tone/ShortcutEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Built without showSettings, so only what the constructor sets is checked: four tabs in a fixed
// order, frequency boxes counted from 1 (box 1 is 125 Hz, box 15 is 11.2 kHz), a track bar of 50
// to 110 dB moving 5 per page, three SISI interval choices, and OK as the default button.
TEST(AudiogramPropertiesForm, PagesAndCaptions)
{
    AudiogramPropertiesForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Audiogramm Eigenschaften"));
    ASSERT_EQ(form.pages()->count(), 4);
    EXPECT_EQ(form.pages()->tabText(0), QStringLiteral("Audiogramm"));
    EXPECT_EQ(form.pages()->tabText(1), QStringLiteral("Hot Keys"));
    EXPECT_EQ(form.pages()->tabText(2), QStringLiteral("Test"));
    EXPECT_EQ(form.pages()->tabText(3), QStringLiteral("Kontrolltasten"));
    EXPECT_EQ(form.frequencyBox(1)->text(), QStringLiteral("125 Hz"));
    EXPECT_EQ(form.frequencyBox(15)->text(), QStringLiteral("11.2 kHz"));
    EXPECT_EQ(form.cbVoiceOver()->text(), QStringLiteral("mögliches Übersprechen darstellen"));
    // QSlider keeps its value inside this range, which is how a stored level of 0 comes back as 50
    // in OkReadsBackAndCancelChangesNothing.
    EXPECT_EQ(form.tbrMaxAutomaticLevel()->minimum(), 50);
    EXPECT_EQ(form.tbrMaxAutomaticLevel()->maximum(), 110);
    EXPECT_EQ(form.tbrMaxAutomaticLevel()->pageStep(), 5);
    EXPECT_EQ(form.rgSISIAcceptInterval()->count(), 3);
    EXPECT_EQ(form.btnOK()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(form.btnOK()->isDefault());
    EXPECT_EQ(form.btnCancel()->text(), QStringLiteral("Abbrechen"));
}

// Even from a default record, showSettings ticks box 5 and disables it so the user cannot clear
// it, and readSettings returns that box as the mask bit 0x10.
TEST(AudiogramPropertiesForm, FreshSettingsComeBackWithOneKilohertzAndFiftyDecibels)
{
    AudiogramPropertiesForm form;
    form.showSettings(AudiogramSettings());
    EXPECT_TRUE(form.frequencyBox(5)->isChecked());
    EXPECT_FALSE(form.frequencyBox(5)->isEnabled());
    EXPECT_EQ(form.tbrMaxAutomaticLevel()->value(), 50);
    // The label follows even though the track bar never moved.
    EXPECT_EQ(form.lblMaxAutomaticLevel()->text(), QStringLiteral("50 dB"));
    // The default record opens on the first tab, Audiogramm.
    EXPECT_EQ(form.pages()->currentIndex(), 0);
    AudiogramSettings back;
    form.readSettings(back);
    EXPECT_EQ(back.AutoTestFrequencies, 0x10u);
    EXPECT_EQ(back.MaxAutomaticLevel, 50);

    // The label also tracks later moves of the track bar, here from 50 to 75.
    form.tbrMaxAutomaticLevel()->setValue(75);
    EXPECT_EQ(form.lblMaxAutomaticLevel()->text(), QStringLiteral("75 dB"));
}

// Round trip of every field set away from its default; the position is copied into the result
// before the whole record is compared, so only the form's fields are judged.
TEST(AudiogramPropertiesForm, ShowsAndReadsBackEveryField)
{
    AudiogramSettings s;
    // This mask already includes 0x10, the forced box 5, so it must come back unchanged.
    s.AutoTestFrequencies = 0x2A5F0;
    s.MaxTestLevelIndex = 1;
    s.SISIAcceptIntervalIndex = 2;
    s.VoiceOverDetection = true;
    s.UnheardMaskingVisible = true;
    s.Use30dBStepDown = true;
    s.FirstClickActivation = true;
    s.MaxAutomaticLevel = 95;
    s.SwapSidesShortCut = 0x4053;
    s.CalculatedMaskingShortCut = 0x0079;
    s.PMFrequencyIndex = 1;
    s.FMDeviationIndex = 1;
    s.FMFrequencyIndex = 2;
    s.SignalUpShortCut = 0x0026;
    s.SignalDownShortCut = 0x0028;
    s.SignalLeftShortCut = 0x0025;
    s.SignalRightShortCut = 0x0027;
    s.MaskingUpShortCut = 0x006D;
    // Index 2 opens the Test tab, the third caption in PagesAndCaptions.
    s.ActivePageIndex = 2;
    AudiogramPropertiesForm form;
    form.showSettings(s);
    EXPECT_EQ(form.pages()->currentIndex(), 2);
    EXPECT_EQ(form.keyField(AudiogramPropertiesForm::kfSwapSides)->shortcut(), 0x4053);
    EXPECT_FALSE(form.keyField(AudiogramPropertiesForm::kfSwapSides)->text().isEmpty());
    AudiogramSettings back;
    form.readSettings(back);
    back.Left = s.Left;
    back.Top = s.Top;
    EXPECT_EQ(back, s);
}

// Typed keys are stored as 16-bit words with the key in the low byte and the modifiers above it:
// Ctrl+S gives 0x4053 and plain F9 gives 0x0078. Backspace and Delete clear the field to 0, and
// keypad minus keeps its own code, 0x006D.
TEST(AudiogramPropertiesForm, KeyFieldsRecordKeysAsTheStoreKeepsThem)
{
    AudiogramPropertiesForm form;
    form.showSettings(AudiogramSettings());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ShortcutEdit *swap = form.keyField(AudiogramPropertiesForm::kfSwapSides);
    ShortcutEdit *up = form.keyField(AudiogramPropertiesForm::kfSignalUp);
    QTest::keyClick(swap, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(swap->shortcut(), 0x4053);
    QTest::keyClick(swap, Qt::Key_F9);
    EXPECT_EQ(swap->shortcut(), 0x0078);
    QTest::keyClick(swap, Qt::Key_Backspace);
    EXPECT_EQ(swap->shortcut(), 0);
    // A control key matches only without modifiers: it is recorded without.
    QTest::keyClick(up, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(up->shortcut(), 0x0026);
    QTest::keyClick(up, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(up->shortcut(), 0x006D);
    QTest::keyClick(up, Qt::Key_Delete);
    EXPECT_EQ(up->shortcut(), 0);
}

// A duplicate is checked when the focus leaves a key field, not while typing. Tabbing out raises a
// modal message box, and its answer decides the next step: OK returns the focus to the field, and
// Ignore moves on and keeps the duplicate.
TEST(AudiogramPropertiesForm, AKeyGivenTwiceIsReportedWhenLeavingTheField)
{
    test::TestHome home;
    AudiogramSettings s;
    // Preset so that F9 typed into the swap field is already taken.
    s.NoMaskingShortCut = 0x0078; // F9
    AudiogramPropertiesForm form;
    form.showSettings(s);
    form.pages()->setCurrentIndex(1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ShortcutEdit *swap = form.keyField(AudiogramPropertiesForm::kfSwapSides);
    ShortcutEdit *noMasking = form.keyField(AudiogramPropertiesForm::kfNoMasking);
    swap->setFocus(Qt::TabFocusReason);
    QTest::keyClick(swap, Qt::Key_F9);

    // OK: the focus returns to the field.
    QStringList texts;
    int answer = QMessageBox::Ok;
    // The message box runs its own modal loop, so a 5 ms timer polls for the active modal widget,
    // records its text and clicks the button held in answer. Because answer is read on each tick,
    // changing it later steers the next box.
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->button(QMessageBox::StandardButton(answer))->click();
        }
    });
    answering.start(5);
    QTest::keyClick(swap, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 1; }, 3000));
    EXPECT_EQ(texts.first(), QStringLiteral("Dieser HotKey ist bereits belegt."));
    // The offscreen platform makes no window active again after a box: as a
    // window manager does, the dialog is activated, and the field has the
    // focus.
    const auto reactivate = [&] {
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return !QApplication::activeModalWidget() ||
                       QApplication::activeModalWidget()->isHidden();
            },
            3000));
        // After the box has gone, a 20 ms pause comes before the dialog is activated and the test
        // waits until it is the active window.
        QTest::qWait(20);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    };
    reactivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return swap->hasFocus(); }, 3000));

    // Ignore keeps both keys and the focus moves on; the other field reports
    // it too when it is left.
    answer = QMessageBox::Ignore;
    QTest::keyClick(swap, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 2; }, 3000));
    reactivate();
    EXPECT_FALSE(swap->hasFocus());
    noMasking->setFocus(Qt::TabFocusReason);
    // Leaving the NoMasking field raises the third box, since the swap field now holds the same
    // F9.
    QTest::keyClick(noMasking, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 3; }, 3000));
    reactivate();
    AudiogramSettings back;
    form.readSettings(back);
    // Both fields read back as F9, because Ignore kept the duplicate.
    EXPECT_EQ(back.SwapSidesShortCut, 0x0078);
    EXPECT_EQ(back.NoMaskingShortCut, 0x0078);

    // The window's own F5 .. F8 count as taken too.
    ShortcutEdit *pm = form.keyField(AudiogramPropertiesForm::kfPMToggle);
    pm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pm, Qt::Key_F5);
    QTest::keyClick(pm, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 4; }, 3000));
    reactivate();

    // A distinct key is not reported.
    ShortcutEdit *fm = form.keyField(AudiogramPropertiesForm::kfFMToggle);
    fm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fm, Qt::Key_F11);
    QTest::keyClick(fm, Qt::Key_Tab);
    // No box is expected here, so a fixed 100 ms pause gives one the chance to appear before the
    // count is checked.
    QTest::qWait(100);
    EXPECT_EQ(texts.size(), 4);
}

// editAudiogramSettings runs the form modally. ModalAnswerer hands the modal widget to the
// callback, which ticks voice-over, switches to tab 3 and presses Cancel on the first pass and OK
// on the second.
TEST(AudiogramPropertiesForm, OkReadsBackAndCancelChangesNothing)
{
    AudiogramSettings s;
    s.Left = 12;
    s.Top = 34;
    // A level of 0 is below the track bar's minimum, so after OK it reads back as 50.
    s.MaxAutomaticLevel = 0;
    for (const bool ok : {false, true}) {
        // Each pass edits a fresh copy of s, so the Cancel pass cannot leak into the OK pass.
        AudiogramSettings edited = s;
        ModalAnswerer answerer([ok](QWidget *modal) {
            auto *form = qobject_cast<AudiogramPropertiesForm *>(modal);
            ASSERT_NE(form, nullptr);
            form->cbVoiceOver()->setChecked(true);
            form->pages()->setCurrentIndex(3);
            (ok ? form->btnOK() : form->btnCancel())->click();
        });
        const int result = editAudiogramSettings(edited, nullptr);
        EXPECT_EQ(result, ok ? QDialog::Accepted : QDialog::Rejected);
        if (ok) {
            EXPECT_TRUE(edited.VoiceOverDetection);
            EXPECT_EQ(edited.ActivePageIndex, 3);
            EXPECT_EQ(edited.MaxAutomaticLevel, 50);
            // The mask comes back as the single forced bit 0x10.
            EXPECT_EQ(edited.AutoTestFrequencies, 0x10u);
        } else {
            EXPECT_EQ(edited, s); // the position too
        }
    }
}

// storedPositionFits takes the stored left and top, a width of 400 and a 1024x768 screen, and the
// cases bracket each edge. Left fits from -399 to 1024, so at least one of the 400 columns stays
// on the screen. Top fits at 10 and 768 but not at 0 or 769.
TEST(AudiogramPropertiesForm, StoredPositionIsUsedOnlyOnTheScreen)
{
    struct Case
    {
        int left, top;
        bool fits;
    };
    const Case cases[] = {{100, 100, true}, {100, 0, false},   {1024, 10, true}, {1025, 10, false},
                          {-399, 10, true}, {-400, 10, false}, {10, 768, true},  {10, 769, false}};
    for (const Case &c : cases)
        EXPECT_EQ(storedPositionFits(c.left, c.top, 400, 1024, 768), c.fits)
            << c.left << ", " << c.top;
}

} // namespace
