/*
 * Tests the signal-and-masking scheme dialog against a registry kept in a per-test TestHome. SetUp
 * stores two schemes with hot keys and makes "Kind" current. Each test opens the dialog, drives
 * its widgets directly or with QTest events, then reads back what the registry or the raw settings
 * store holds. Schemes are built and compared as byte lists, so a field's position in the list is
 * its place in the stored bytes. ModalAnswerer closes the message boxes raised for rejected
 * combinations and refused names, which would otherwise block the test in their own event loop.
 * HotKeyEdit's key capture and the dialog's stored window position are covered as well.
 */
#include "ModalAnswerer.h"
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "tone/AudiogramSignalSchemeForm.h"
#include "tone/HotKeyEdit.h"
#include "tone/RadioGroup.h"
#include "tone/SignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// The name the dialog uses when it stores settings that match no named scheme.
const QString kUnnamed = QStringLiteral("[unbenanntes Schema]");
// Bit n stands for transducer code n, as in the set built in
// ItemsThatWouldBeRejectedAreGreyButSelectable.
const TransducerSet kAllPhones = 0x2FE; // 1..7 and 9

// One byte per listed value, in list order, handed to setBytes.
AudiogramSignalScheme scheme(std::initializer_list<int> fields)
{
    AudiogramSignalScheme s;
    QByteArray b;
    for (int v : fields)
        b.append(char(v));
    s.setBytes(b);
    return s;
}

class SchemeDialog : public testing::Test
{
protected:
    // home is declared before registry, so it is constructed first and destroyed last.
    void SetUp() override
    {
        registry.writeScheme(QStringLiteral("Kind"), kind);
        registry.writeShortcut(QStringLiteral("Kind"), QKeySequence(Qt::CTRL | Qt::Key_3));
        registry.writeScheme(QStringLiteral("Alpha"), alpha);
        registry.writeShortcut(QStringLiteral("Alpha"), QKeySequence(Qt::CTRL | Qt::Key_A));
        registry.writeCurrentName(QStringLiteral("Kind"));
    }
    // The equipped transducers are set before the dialog is shown. By default all phones are
    // equipped, so no item is grey for lack of equipment.
    std::unique_ptr<AudiogramSignalSchemeForm> dialog(TransducerSet phones = kAllPhones)
    {
        auto d = std::make_unique<AudiogramSignalSchemeForm>();
        d->setEquippedPhones(phones);
        d->show();
        return d;
    }
    // Returns an empty array when the name cannot be read, so a comparison with expected bytes
    // fails.
    QByteArray stored(const QString &name)
    {
        AudiogramSignalScheme s;
        return registry.readScheme(name, s) ? s.bytes() : QByteArray();
    }

    test::TestHome home;
    AudiogramSignalSchemeRegistry registry;
    // Air 3, Q1.4, manual; masked by air 3 with broad-band noise, distanced; PM 2 Hz.
    const AudiogramSignalScheme kind = scheme({3, 2, 1, 0, 3, 4, 2, 5, 0, 0});
    // Free field lateral, sine, hearing aid; air 1 narrow band, calculated; FM 10 % at 8 Hz.
    const AudiogramSignalScheme alpha = scheme({6, 1, 0, 1, 1, 2, 3, 0, 2, 2});
};

} // namespace

TEST_F(SchemeDialog, OpensWithTheCurrentSchemeItsHotkeyAndAllNames)
{
    auto d = dialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Signal + Vertäubung"));
    EXPECT_EQ(d->cmbScheme()->currentText(), QStringLiteral("Kind"));
    ASSERT_EQ(d->cmbScheme()->count(), 2);
    // The names are listed sorted: "Alpha" comes before "Kind" even though "Kind" was stored
    // first.
    EXPECT_EQ(d->cmbScheme()->itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(d->cmbScheme()->itemText(1), QStringLiteral("Kind"));
    EXPECT_EQ(d->hkScheme()->hotKey(), QKeySequence(Qt::CTRL | Qt::Key_3));
    // Kind's signal transducer code 3 maps to item 2, as the phoneItemOf table in
    // TransducerCodesWithoutAnItemShowAirConduction2 gives.
    EXPECT_EQ(d->cmbSignalPhone()->currentIndex(), 2);
    EXPECT_EQ(d->cmbSignalType()->currentIndex(), 1);
    EXPECT_EQ(d->rgSignalMode()->itemIndex(), 1);
    EXPECT_EQ(d->cmbMaskingPhone()->currentText(), QStringLiteral("Luftleitung 3 (EARTone)"));
    EXPECT_EQ(d->cmbMaskingSignalType()->currentText(), QStringLiteral("Breitbrandrauschen"));
    EXPECT_EQ(d->rgMaskingMode()->itemIndex(), 2);
    EXPECT_EQ(d->rgPMFrequency()->itemIndex(), 1);
    // Reading the shown widgets back must reproduce the stored bytes exactly.
    EXPECT_EQ(d->createScheme()->bytes(), kind.bytes());
    EXPECT_EQ(d->btnSaveScheme()->text(), QStringLiteral("Schema speichern "));
    EXPECT_TRUE(d->btnOK()->isDefault());
}

TEST_F(SchemeDialog, ChoosingANameShowsThatSchemeAndItsHotkey)
{
    auto d = dialog();
    const int index = d->cmbScheme()->findText(QStringLiteral("Alpha"));
    d->cmbScheme()->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the signal
    // is emitted by hand to run the dialog's handler.
    Q_EMIT d->cmbScheme()->activated(index);
    EXPECT_EQ(d->hkScheme()->hotKey(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(d->createScheme()->bytes(), alpha.bytes());
    // Alpha's transducer code 6 maps to item 5, one of the two items for which the hearing-aid box
    // is enabled.
    EXPECT_TRUE(d->cbHearingAid()->isChecked());
    EXPECT_TRUE(d->cbHearingAid()->isEnabled());
    EXPECT_FALSE(d->rgPMFrequency()->isEnabled());
    EXPECT_TRUE(d->rgFMFrequency()->isEnabled());
}

TEST_F(SchemeDialog, SavingWithoutANameStoresTheUnnamedScheme)
{
    auto d = dialog();
    // With an empty name, the scheme is saved as kUnnamed and keeps Kind's hot key Ctrl+3.
    d->cmbScheme()->setEditText(QString());
    d->rgMaskingMode()->setItemIndex(3);
    QTest::mouseClick(d->btnSaveScheme(), Qt::LeftButton);
    EXPECT_EQ(d->cmbScheme()->currentText(), kUnnamed);
    EXPECT_NE(d->cmbScheme()->findText(kUnnamed), -1);
    EXPECT_EQ(stored(kUnnamed), d->createScheme()->bytes());
    EXPECT_EQ(registry.readShortcut(kUnnamed), QKeySequence(Qt::CTRL | Qt::Key_3));
}

TEST_F(SchemeDialog, SavingUnderANameStoresItWithTheHotkey)
{
    auto d = dialog();
    d->cmbScheme()->setEditText(QStringLiteral("Neu & besser"));
    d->hkScheme()->setHotKey(QKeySequence(Qt::CTRL | Qt::Key_F5));
    QTest::mouseClick(d->btnSaveScheme(), Qt::LeftButton);
    // The new name stores the settings being shown, which are still Kind's, under the new hot key.
    EXPECT_EQ(stored(QStringLiteral("Neu & besser")), kind.bytes());
    EXPECT_EQ(registry.readShortcut(QStringLiteral("Neu & besser")),
              QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_EQ(d->cmbScheme()->count(), 3);
}

TEST_F(SchemeDialog, TypingAStoredNameDoesNotReplaceTheSettingsShown)
{
    auto d = dialog();
    d->activateWindow();
    // Expected result: Kind's bytes with byte 6 changed from 2 to 0. Byte 6 holds the masking-mode
    // item index, which is 2 for Kind.
    d->rgMaskingMode()->setItemIndex(0); // a change, then overwrite "Alpha" with it
    QLineEdit *name = d->cmbScheme()->lineEdit();
    name->setFocus();
    name->selectAll();
    // Typing a stored name, rather than choosing it from the list, must leave the changed settings
    // in the widgets.
    QTest::keyClicks(name, QStringLiteral("Alpha"));
    QTest::mouseClick(d->btnSaveScheme(), Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("Alpha")), scheme({3, 2, 1, 0, 3, 4, 0, 5, 0, 0}).bytes());
    QImage shot(d->size(), QImage::Format_ARGB32);
    d->render(&shot);
    shot.save(qEnvironmentVariable("LYR_BINARY_DIR", QStringLiteral("/tmp")) +
              QStringLiteral("/scheme-dialog.png"));
}

TEST_F(SchemeDialog, OkWithAnUnchangedStoredSchemeMakesItCurrentAndDropsTheUnnamedOne)
{
    // The unnamed scheme is given an empty hot key. readShortcut would return empty whether that
    // value exists or not, so the end of the test checks the raw "_Shortcut" value directly.
    registry.writeScheme(kUnnamed, alpha);
    registry.writeShortcut(kUnnamed, QKeySequence());
    auto d = dialog();
    QTest::mouseClick(d->btnOK(), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("Kind"));
    EXPECT_FALSE(registry.schemeExists(kUnnamed));
    EXPECT_FALSE(SettingsStore::userStore()
                     .value(registry.keyPath(), kUnnamed + QStringLiteral("_Shortcut"))
                     .has_value());
}

TEST_F(SchemeDialog, OkWithAChangedFieldStoresTheUnnamedSchemeAndKeepsTheNamedOne)
{
    auto d = dialog();
    // Masking mode 3 ends up in byte 6 of the unnamed scheme, and Kind's stored bytes stay as they
    // were.
    d->rgMaskingMode()->setItemIndex(3);
    d->btnOK()->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(registry.readCurrentName(), kUnnamed);
    EXPECT_EQ(stored(kUnnamed), scheme({3, 2, 1, 0, 3, 4, 3, 5, 0, 0}).bytes());
    EXPECT_EQ(registry.readShortcut(kUnnamed), QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_EQ(stored(QStringLiteral("Kind")), kind.bytes());
}

TEST_F(SchemeDialog, OkWithANameThatIsNoSchemeStoresTheUnnamedScheme)
{
    auto d = dialog();
    // OK with a name that belongs to no scheme stores the settings as kUnnamed; no scheme under
    // the typed name is created.
    d->cmbScheme()->setEditText(QStringLiteral("gibt es nicht"));
    d->btnOK()->click();
    EXPECT_EQ(registry.readCurrentName(), kUnnamed);
    EXPECT_FALSE(registry.schemeExists(QStringLiteral("gibt es nicht")));
}

TEST_F(SchemeDialog, ARejectedCombinationBlocksOkAndSavingWithItsMessage)
{
    auto d = dialog();
    // This combination is refused: air 1 as the signal with air 2 as masking.
    d->cmbSignalPhone()->setCurrentIndex(0);  // Luftleitung 1
    d->cmbMaskingPhone()->setCurrentIndex(1); // Luftleitung 2
    {
        // The answerer is scoped so its timer stops before the next step. click() returns only
        // after the answerer has closed the modal message box.
        ModalAnswerer answerer;
        d->btnOK()->click();
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_EQ(answerer.texts.at(0),
                  QString::fromUtf8("Die von Ihnen gewählte Kombination kann nicht gesetzt "
                                    "werden.\nBitte verändern sie die Einstellung für den "
                                    "Kopfhörer."));
    }
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("Kind"));
    EXPECT_FALSE(registry.schemeExists(kUnnamed));

    // Saving the same combination under a name is refused in the same way, so no scheme of that
    // name appears.
    d->cmbScheme()->setEditText(QStringLiteral("Falsch"));
    {
        ModalAnswerer answerer;
        d->btnSaveScheme()->click();
        EXPECT_EQ(answerer.texts.size(), 1);
    }
    EXPECT_FALSE(registry.schemeExists(QStringLiteral("Falsch")));
}

TEST_F(SchemeDialog, DeletingNeedsNoConfirmationAndClearsTheName)
{
    auto d = dialog();
    // No answerer exists here, so a confirmation dialog would block the test. Only Alpha remains
    // in the list afterwards.
    d->btnDeleteScheme()->click();
    EXPECT_FALSE(registry.schemeExists(QStringLiteral("Kind")));
    EXPECT_TRUE(registry.readShortcut(QStringLiteral("Kind")).isEmpty());
    EXPECT_EQ(d->cmbScheme()->currentText(), QString());
    EXPECT_EQ(d->cmbScheme()->count(), 1);
}

TEST_F(SchemeDialog, NamesEndingInShortcutAreRefused)
{
    auto d = dialog();
    // The store keeps a hot key under the scheme name plus "_Shortcut", so "Alpha_Shortcut" would
    // land on Alpha's hot-key value. The refusal must leave that value as Ctrl+A.
    d->cmbScheme()->setEditText(QStringLiteral("Alpha_Shortcut"));
    ModalAnswerer answerer;
    d->btnSaveScheme()->click();
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(registry.readShortcut(QStringLiteral("Alpha")), QKeySequence(Qt::CTRL | Qt::Key_A));
}

TEST_F(SchemeDialog, PulseAndFrequencyModulationExcludeEachOther)
{
    auto d = dialog();
    struct Step
    {
        int pm, fm;
        bool fmEnabled, pmEnabled, rateEnabled;
    };
    // Each step sets the pulse item first, then the deviation item. A nonzero pulse item disables
    // the deviation; a nonzero deviation item disables pulses and enables the rate.
    const Step steps[] = {
        {0, 0, true, true, false},
        {1, 0, false, true, false}, // 2 Hz pulses: no deviation
        {0, 0, true, true, false},
        {0, 2, true, false, true}, // 10 % deviation: no pulses, a rate
    };
    for (const Step &s : steps) {
        d->rgPMFrequency()->setItemIndex(s.pm);
        d->rgFMDeviation()->setItemIndex(s.fm);
        EXPECT_EQ(d->rgFMDeviation()->isEnabled(), s.fmEnabled) << s.pm << "/" << s.fm;
        EXPECT_EQ(d->rgPMFrequency()->isEnabled(), s.pmEnabled) << s.pm << "/" << s.fm;
        EXPECT_EQ(d->rgFMFrequency()->isEnabled(), s.rateEnabled) << s.pm << "/" << s.fm;
    }
    // Of the seven signal items, only 5 and 6 allow a hearing aid. By the phoneItemOf table these
    // are transducer codes 6 and 7.
    for (int item = 0; item < 7; ++item) {
        d->cmbSignalPhone()->setCurrentIndex(item);
        EXPECT_EQ(d->cbHearingAid()->isEnabled(), item == 5 || item == 6) << item;
    }
}

TEST_F(SchemeDialog, ItemsThatWouldBeRejectedAreGreyButSelectable)
{
    // Codes 1, 2, 4, 5 and 9 are equipped. Code 3, which is item 2, is missing, so that item is
    // grey. Code 9 is masking item 7.
    const TransducerSet phones = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 9);
    auto d = dialog(phones);
    d->cmbSignalPhone()->setCurrentIndex(0);  // Luftleitung 1
    d->cmbMaskingPhone()->setCurrentIndex(0); // Luftleitung 1
    d->cmbSignalType()->setCurrentIndex(1);   // Q1.4
    d->cmbMaskingSignalType()->setCurrentIndex(1);
    using F = AudiogramSignalSchemeForm;
    EXPECT_FALSE(F::isGrey(d->cmbSignalPhone(), 0));
    EXPECT_TRUE(F::isGrey(d->cmbSignalPhone(), 1)); // air 2 with air 1 masking
    EXPECT_TRUE(F::isGrey(d->cmbSignalPhone(), 2)); // not equipped
    EXPECT_FALSE(F::isGrey(d->cmbSignalPhone(), 4));
    EXPECT_TRUE(F::isGrey(d->cmbMaskingPhone(), 7)); // air 4 masking air 1
    EXPECT_FALSE(F::isGrey(d->cmbMaskingPhone(), 3));
    EXPECT_TRUE(F::isGrey(d->cmbSignalType(), 2)); // Q3.4 against Q1.4
    EXPECT_TRUE(F::isGrey(d->cmbMaskingSignalType(), 2));
    EXPECT_FALSE(F::isGrey(d->cmbMaskingSignalType(), 3));
    d->cmbSignalPhone()->setCurrentIndex(4); // bone: air 4 becomes possible
    EXPECT_FALSE(F::isGrey(d->cmbMaskingPhone(), 7));
    d->cmbSignalPhone()->setCurrentIndex(1); // grey items stay selectable
    EXPECT_EQ(d->cmbSignalPhone()->currentIndex(), 1);
}

TEST_F(SchemeDialog, TransducerCodesWithoutAnItemShowAirConduction2)
{
    // Codes 0 and 8 have no item of their own and show item 1, the same as code 2.
    const int items[] = {1, 0, 1, 2, 3, 4, 5, 6, 1, 7};
    for (int code = 0; code <= 9; ++code)
        EXPECT_EQ(AudiogramSignalSchemeForm::phoneItemOf(code), items[code]) << code;
    auto d = dialog();
    // A default-constructed scheme shows item 1 for both transducers, signal type 0 and masking
    // type 1.
    AudiogramSignalScheme zero; // never written by the dialog: shown, not validated
    d->showScheme(zero);
    EXPECT_EQ(d->cmbSignalPhone()->currentIndex(), 1);
    EXPECT_EQ(d->cmbMaskingPhone()->currentIndex(), 1);
    EXPECT_EQ(d->cmbSignalType()->currentIndex(), 0);
    EXPECT_EQ(d->cmbMaskingSignalType()->currentIndex(), 1);
    // Code 9 shows item 7 in the masking list but item 1 in the signal list.
    d->showScheme(scheme({9, 1, 0, 0, 9, 1}));
    EXPECT_EQ(d->cmbSignalPhone()->currentIndex(), 1);
    EXPECT_EQ(d->cmbMaskingPhone()->currentIndex(), 7);
}

TEST_F(SchemeDialog, PositionIsKeptWhenItFitsOnTheScreen)
{
    // The dialog stores its position as Left and Top dword values under this key when it is
    // rejected, and reads them when a new dialog is created.
    const QString key = kRegistryRoot + QStringLiteral("\\SchemeFormState");
    SettingsStore &store = SettingsStore::userStore();
    {
        auto d = dialog();
        d->move(23, 17);
        d->reject();
    }
    EXPECT_EQ(store.value(key, QStringLiteral("Left"))->dword, 23u);
    EXPECT_EQ(store.value(key, QStringLiteral("Top"))->dword, 17u);
    {
        auto d = std::make_unique<AudiogramSignalSchemeForm>();
        EXPECT_EQ(d->pos(), QPoint(23, 17));
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A stored Left equal to the screen width would put the dialog off screen, so it must not be
    // used as the x position.
    store.setValue(key, QStringLiteral("Left"), RegistryValue::fromDword(uint32_t(screen.width())));
    {
        auto d = std::make_unique<AudiogramSignalSchemeForm>();
        EXPECT_NE(d->pos().x(), screen.width());
    }
}

TEST(HotKeyEdit, AnyKeyBecomesCtrlPlusThatKey)
{
    HotKeyEdit edit;
    edit.show();
    // Any key with any modifiers is stored as Ctrl plus that key. A bare modifier press keeps the
    // previous key, and Backspace clears both the key and the text.
    QTest::keyClick(&edit, Qt::Key_1, Qt::ShiftModifier);
    EXPECT_EQ(edit.hotKey(), QKeySequence(Qt::CTRL | Qt::Key_1));
    QTest::keyClick(&edit, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(edit.hotKey(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    QTest::keyClick(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.hotKey(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit.hotKey().isEmpty());
    EXPECT_EQ(edit.text(), QString());
    QTest::keyClick(&edit, Qt::Key_Escape); // left to the dialog
    EXPECT_TRUE(edit.hotKey().isEmpty());
}

TEST_F(SchemeDialog, EscapeInTheHotkeyFieldCancelsTheDialog)
{
    auto d = dialog();
    d->activateWindow();
    d->hkScheme()->setFocus();
    // Escape is not consumed by the hot-key field, so it reaches the dialog and rejects it without
    // changing the current scheme.
    QTest::keyClick(d->hkScheme(), Qt::Key_Escape);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("Kind"));
}
