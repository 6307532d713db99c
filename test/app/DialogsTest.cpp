/*
 * Tests the smaller dialogs and the settings behind them: the examiner form and its stored name
 * list, the owner information with its length limits, the maintenance and version texts, and the
 * about box with its hidden line. The dialogs run modally, so each test queues its interaction
 * with whenModal before it calls the function that opens the dialog. It then checks the returned
 * result and what was written to the store. Each test builds a fresh TestHome and a store at the
 * default path, and the helpers below write or read the examiner and owner values directly.
 */
#include "GuiTestUtil.h"
#include "TestHome.h"
#include "app/AboutBox.h"
#include "app/ExaminerForm.h"
#include "app/MaintenanceForm.h"
#include "app/OwnerInfo.h"
#include "app/VersionInfo.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::typeText;
using lyr::test::whenModal;

namespace {

// The examiner list lives under this key as a dword count, hiExaminerNameCount, and the strings
// EN1 to ENn, numbered from one.
const QString kExaminerKey = kRegistryRoot + QStringLiteral("\\ExaminerName");
// The owner values Name1, Name2, Street and City live under this key.
const QString kOwnerKey = kRegistryRoot + QStringLiteral("\\OwnerInfo");

// Finds a push button by its exact text. A missing button is recorded as a non-fatal failure and
// yields nullptr.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Writes the count first and then the names; entries numbered beyond the list keep their old
// values.
void storeNames(SettingsStore &store, const QStringList &names)
{
    store.setValue(kExaminerKey, QStringLiteral("hiExaminerNameCount"),
                   RegistryValue::fromDword(uint32_t(names.size())));
    for (int i = 0; i < names.size(); ++i)
        store.setValue(kExaminerKey, QStringLiteral("EN%1").arg(i + 1),
                       RegistryValue::fromString(names[i]));
}

// The "<absent>" marker tells a missing value apart from an empty string.
QString storedString(SettingsStore &store, const QString &key, const QString &name)
{
    const auto v = store.value(key, name);
    return v ? v->string : QStringLiteral("<absent>");
}

class DialogsTest : public ::testing::Test
{
protected:
    test::TestHome home;
    // Declared after home, so the store is built after the test home and destroyed before it.
    SettingsStore store{SettingsStore::defaultPath()};
};

TEST_F(DialogsTest, ExaminerFirstUseStoresTheTypedName)
{
    // A fresh store has no names, so the combo box starts empty.
    EXPECT_TRUE(loadExaminerNames(store).isEmpty());
    whenModal([](QWidget *dialog) {
        auto *form = qobject_cast<ExaminerForm *>(dialog);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Prüfer"));
        EXPECT_EQ(form->nameBox()->count(), 0);
        // typeText sends one key event per character, so the umlauts and the ß arrive as typed
        // text.
        typeText(form->nameBox()->lineEdit(), QStringLiteral("Dr. Jürgen Weiß"));
        button(form, QStringLiteral("OK"))->click();
    });
    QString name;
    // The third argument is the parent widget; there is none here.
    EXPECT_EQ(editExaminer(name, store, nullptr), QDialog::Accepted);
    EXPECT_EQ(name, QStringLiteral("Dr. Jürgen Weiß"));
    // Accepting stores the list as a count of 1 with the name in EN1.
    EXPECT_EQ(store.value(kExaminerKey, QStringLiteral("hiExaminerNameCount"))->dword, 1u);
    EXPECT_EQ(storedString(store, kExaminerKey, QStringLiteral("EN1")),
              QStringLiteral("Dr. Jürgen Weiß"));
}

TEST_F(DialogsTest, ExaminerChosenNameMovesToTheFront)
{
    storeNames(store, {QStringLiteral("Anna"), QStringLiteral("Bernd"), QStringLiteral("Carla")});
    whenModal([](QWidget *dialog) {
        auto *form = qobject_cast<ExaminerForm *>(dialog);
        ASSERT_TRUE(form);
        // The combo box lists the names in their stored order and preselects the first.
        EXPECT_EQ(form->nameBox()->currentText(), QStringLiteral("Anna")); // first preselected
        form->nameBox()->setFocus();
        // Two Down presses move the selection from Anna to Bernd and then to Carla.
        QTest::keyClick(form->nameBox(), Qt::Key_Down);
        QTest::keyClick(form->nameBox(), Qt::Key_Down);
        EXPECT_EQ(form->nameBox()->currentText(), QStringLiteral("Carla"));
        button(form, QStringLiteral("OK"))->click();
    });
    QString name;
    editExaminer(name, store, nullptr);
    EXPECT_EQ(name, QStringLiteral("Carla"));
    // The chosen name moves to the front, and the others keep their order behind it.
    EXPECT_EQ(
        loadExaminerNames(store),
        QStringList({QStringLiteral("Carla"), QStringLiteral("Anna"), QStringLiteral("Bernd")}));
}

TEST_F(DialogsTest, ExaminerTypedNamesGoInFrontEvenWhenTheyEqualAStoredOne)
{
    storeNames(store, {QStringLiteral("Anna"), QStringLiteral("Bernd")});
    // Clears the field, types the name and accepts with Enter.
    const auto typeAndOk = [](const QString &text) {
        whenModal([text](QWidget *dialog) {
            auto *form = qobject_cast<ExaminerForm *>(dialog);
            ASSERT_TRUE(form);
            QLineEdit *edit = form->nameBox()->lineEdit();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            typeText(edit, text);
            // Enter in the field accepts the dialog without picking the stored name.
            QTest::keyClick(edit, Qt::Key_Return);
        });
    };
    QString name;
    typeAndOk(QStringLiteral("Müller"));
    ASSERT_EQ(editExaminer(name, store, nullptr), QDialog::Accepted);
    // A new name is put in front of the stored list.
    EXPECT_EQ(
        loadExaminerNames(store),
        QStringList({QStringLiteral("Müller"), QStringLiteral("Anna"), QStringLiteral("Bernd")}));

    typeAndOk(QStringLiteral("Bernd"));
    ASSERT_EQ(editExaminer(name, store, nullptr), QDialog::Accepted);
    EXPECT_EQ(name, QStringLiteral("Bernd"));
    // A typed name that is already stored is added in front again rather than moved. Bernd now
    // appears both first and last, and the list grows to four.
    EXPECT_EQ(loadExaminerNames(store),
              QStringList({QStringLiteral("Bernd"), QStringLiteral("Müller"),
                           QStringLiteral("Anna"), QStringLiteral("Bernd")}));
}

TEST_F(DialogsTest, ExaminerDeleteRemovesTheSelectedEntry)
{
    storeNames(store, {QStringLiteral("Anna"), QStringLiteral("Bernd"), QStringLiteral("Carla")});
    whenModal([](QWidget *dialog) {
        auto *form = qobject_cast<ExaminerForm *>(dialog);
        ASSERT_TRUE(form);
        // Delete removes the current entry from the combo box and clears the edit text.
        form->deleteButton()->click(); // Anna, the preselected entry
        EXPECT_TRUE(form->nameBox()->currentText().isEmpty());
        EXPECT_EQ(form->entries(), QStringList({QStringLiteral("Bernd"), QStringLiteral("Carla")}));
        typeText(form->nameBox()->lineEdit(), QStringLiteral("Dora"));
        button(form, QStringLiteral("OK"))->click();
    });
    QString name;
    editExaminer(name, store, nullptr);
    // The deletion is stored together with the accepted name: Dora goes in front of the two names
    // left.
    EXPECT_EQ(
        loadExaminerNames(store),
        QStringList({QStringLiteral("Dora"), QStringLiteral("Bernd"), QStringLiteral("Carla")}));
}

TEST_F(DialogsTest, ExaminerCancelStoresNothing)
{
    storeNames(store, {QStringLiteral("Anna")});
    whenModal([](QWidget *dialog) {
        typeText(qobject_cast<ExaminerForm *>(dialog)->nameBox()->lineEdit(), QStringLiteral("X"));
        button(dialog, QStringLiteral("Abbrechen"))->click();
    });
    QString name = QStringLiteral("vorher");
    // Cancel returns Rejected and leaves both the name argument and the stored list as they were.
    EXPECT_EQ(editExaminer(name, store, nullptr), QDialog::Rejected);
    EXPECT_EQ(name, QStringLiteral("vorher"));
    EXPECT_EQ(loadExaminerNames(store), QStringList({QStringLiteral("Anna")}));
}

TEST_F(DialogsTest, ExaminerListReadingRules)
{
    // A count stored as a string is no count.
    store.setValue(kExaminerKey, QStringLiteral("hiExaminerNameCount"),
                   RegistryValue::fromString(QStringLiteral("3")));
    store.setValue(kExaminerKey, QStringLiteral("EN1"), RegistryValue::fromString("Anna"));
    // Without a usable count not even EN1 is read.
    EXPECT_TRUE(loadExaminerNames(store).isEmpty());

    // Empty and missing entries are skipped; those beyond the count are ignored.
    store.setValue(kExaminerKey, QStringLiteral("hiExaminerNameCount"),
                   RegistryValue::fromDword(4));
    // With count 4, EN1 Anna, EN2 empty, EN3 missing and EN4 Dora give Anna and Dora. EN5 lies
    // beyond the count.
    store.setValue(kExaminerKey, QStringLiteral("EN2"), RegistryValue::fromString(QString()));
    store.setValue(kExaminerKey, QStringLiteral("EN4"), RegistryValue::fromString("Dora"));
    store.setValue(kExaminerKey, QStringLiteral("EN5"), RegistryValue::fromString("Egon"));
    EXPECT_EQ(loadExaminerNames(store),
              QStringList({QStringLiteral("Anna"), QStringLiteral("Dora")}));

    // A shorter list leaves the older values beyond it in place.
    storeExaminerNames(store, {QStringLiteral("Zoe")});
    // Storing one name writes count 1 and EN1 only.
    EXPECT_EQ(store.value(kExaminerKey, QStringLiteral("hiExaminerNameCount"))->dword, 1u);
    // EN4 still holds Dora, but the count keeps it from being read.
    EXPECT_EQ(storedString(store, kExaminerKey, QStringLiteral("EN4")), QStringLiteral("Dora"));
    EXPECT_EQ(loadExaminerNames(store), QStringList({QStringLiteral("Zoe")}));
}

TEST_F(DialogsTest, OwnerInfoReadsCutsAndFallsBack)
{
    // An empty store gives the default OwnerInfo with all fields empty.
    EXPECT_EQ(loadOwnerInfo(store), OwnerInfo{});

    // Saving and then loading keeps umlauts and ß unchanged.
    saveOwnerInfo(store, {QStringLiteral("HNO-Praxis Dr. Öztürk"), QStringLiteral("Dr. Öztürk"),
                          QStringLiteral("Hauptstraße 5"), QStringLiteral("München")});
    EXPECT_EQ(loadOwnerInfo(store),
              (OwnerInfo{QStringLiteral("HNO-Praxis Dr. Öztürk"), QStringLiteral("Dr. Öztürk"),
                         QStringLiteral("Hauptstraße 5"), QStringLiteral("München")}));

    // Each value gets 50 characters, which is longer than every limit.
    store.setValue(kOwnerKey, QStringLiteral("Name1"), RegistryValue::fromString(QString(50, 'a')));
    store.setValue(kOwnerKey, QStringLiteral("Name2"), RegistryValue::fromString(QString(50, 'b')));
    store.setValue(kOwnerKey, QStringLiteral("Street"),
                   RegistryValue::fromString(QString(50, 'c')));
    store.setValue(kOwnerKey, QStringLiteral("City"), RegistryValue::fromString(QString(50, 'd')));
    const OwnerInfo cut = loadOwnerInfo(store);
    // Loading cuts Name1 to 40 characters, Name2 and City to 30 and Street to 35. These are the
    // same limits as the dialog's fields.
    EXPECT_EQ(cut.name1, QString(40, 'a'));
    EXPECT_EQ(cut.name2, QString(30, 'b'));
    EXPECT_EQ(cut.street, QString(35, 'c'));
    EXPECT_EQ(cut.city, QString(30, 'd'));

    // One value of another type empties all four.
    store.setValue(kOwnerKey, QStringLiteral("Street"), RegistryValue::fromDword(7));
    // One value stored as a dword makes the whole record read as empty, not just that field.
    EXPECT_EQ(loadOwnerInfo(store), OwnerInfo{});

    // A missing value is empty, the others stay.
    store.deleteValue(kOwnerKey, QStringLiteral("Street"));
    // A missing value is not a wrong type: only that field is empty, and City is still cut to 30.
    EXPECT_EQ(loadOwnerInfo(store).street, QString());
    EXPECT_EQ(loadOwnerInfo(store).city, QString(30, 'd'));
}

TEST_F(DialogsTest, OwnerInfoDialogCopiesBackOnOkOnly)
{
    // Name2 and Street start empty.
    OwnerInfo info{QStringLiteral("Praxis"), QString(), QString(), QStringLiteral("Ulm")};
    whenModal([](QWidget *dialog) {
        auto *form = qobject_cast<OwnerInfoForm *>(dialog);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Aufstellungsort"));
        // The field limits match the lengths that loadOwnerInfo cuts to.
        EXPECT_EQ(form->name1Edit()->maxLength(), 40);
        EXPECT_EQ(form->name2Edit()->maxLength(), 30);
        EXPECT_EQ(form->streetEdit()->maxLength(), 35);
        EXPECT_EQ(form->cityEdit()->maxLength(), 30);
        // The street field was empty, so the typed text becomes its whole value.
        typeText(form->streetEdit(), QStringLiteral("Münsterplatz 1"));
        button(form, QStringLiteral("OK"))->click();
    });
    // OK copies the form's fields into info; fields left untouched keep their values.
    ASSERT_EQ(editOwnerInfo(info, nullptr), QDialog::Accepted);
    EXPECT_EQ(info.street, QStringLiteral("Münsterplatz 1"));
    EXPECT_EQ(info.name1, QStringLiteral("Praxis"));

    whenModal([](QWidget *dialog) {
        typeText(qobject_cast<OwnerInfoForm *>(dialog)->cityEdit(), QStringLiteral("xyz"));
        button(dialog, QStringLiteral("Abbrechen"))->click();
    });
    // Cancel leaves info as it was, so City is still Ulm despite the typing.
    ASSERT_EQ(editOwnerInfo(info, nullptr), QDialog::Rejected);
    EXPECT_EQ(info.city, QStringLiteral("Ulm"));
}

// The fraction of the day value is the time of day: 0.76041666667 × 24 = 18.25 hours, which is
// 18:15:00.
TEST(Maintenance, AllZeroRecordShowsMidnight)
{
    // A default MaintenanceInfo has every field at zero, so each date shows midnight.
    MaintenanceForm form(MaintenanceInfo{});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Wartungsinformationen"));
    EXPECT_EQ(form.lastLabel()->text(), QStringLiteral("Letzte Wartung: 00:00:00"));
    EXPECT_EQ(form.nextLabel()->text(), QStringLiteral("NächsteWartung: 00:00:00"));
    EXPECT_EQ(form.commissioningLabel()->text(), QStringLiteral("Inbetriebnahme: 00:00:00"));
    EXPECT_EQ(form.maintainedByLabel()->text(), QStringLiteral("Wartung durchgeführt von: "));
    // A quarter past six in the evening of some day.
    EXPECT_EQ(maintenanceTimeText(45000.76041666667), QStringLiteral("18:15:00"));
}

TEST(Version, LineUsesMajorMinorAndPatchBuild)
{
    // The build part joins patch and tweak, so {3, 1, 0, 42} gives "Build 0.42".
    EXPECT_EQ(versionLine({3, 1, 0, 42}), QStringLiteral("Version 3.1 (Build 0.42)"));
    const VersionNumber v = buildVersion();
    // All four parts of buildVersion must match the LYR_VERSION string.
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.patch).arg(v.tweak),
              QStringLiteral(LYR_VERSION));
}

TEST(About, ShowsTitleAndBuildVersion)
{
    AboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Über Lyr KX40"));
    // The dialog's size is fixed by its two constants.
    EXPECT_EQ(box.size(), QSize(AboutBox::kClientWidth, AboutBox::kClientHeight));
    // With no argument, versionLine uses the build version.
    EXPECT_EQ(box.versionLabel()->text(), versionLine());
    EXPECT_EQ(box.versionLabel()->text(), QStringLiteral("Version 0.9 (Build 0.1)"));
}

// Maps the letters A to Z onto Qt::Key_A onwards, because Qt's letter keys are consecutive; it
// expects capital letters.
void altKeys(QWidget *target, const char *letters)
{
    for (const char *c = letters; *c; ++c)
        QTest::keyClick(target, Qt::Key(Qt::Key_A + (*c - 'A')), Qt::AltModifier);
}

TEST(About, HiddenLineNeedsTheKeysThenADoubleClick)
{
    AboutBox box;
    box.show();
    // The key presses go to the dialog's push button, which holds the focus.
    QWidget *focus = box.findChild<QPushButton *>();
    ASSERT_TRUE(focus);

    // Without the key sequence a double-click on the picture does nothing.
    QTest::mouseDClick(box.pictureLabel(), Qt::LeftButton);
    EXPECT_FALSE(box.scrolling());

    // Alt with other letters does not unlock the line.
    altKeys(focus, "MOTXD");
    QTest::mouseDClick(box.pictureLabel(), Qt::LeftButton);
    EXPECT_FALSE(box.scrolling());

    // Alt with L, Y, R and A completes the sequence, and the double-click after it starts the
    // scrolling line.
    altKeys(focus, "LYRA");
    EXPECT_TRUE(box.keySequenceComplete());
    QTest::mouseDClick(box.pictureLabel(), Qt::LeftButton);
    EXPECT_TRUE(box.scrolling());
    EXPECT_TRUE(box.hiddenLabel()->isVisible());
    // The scrolling window starts as 22 blanks.
    EXPECT_EQ(box.hiddenLabel()->text(), QString(22, QLatin1Char(' ')));
    // The next tick moves the text one character along.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.hiddenLabel()->text() != QString(22, ' '); }));
    // After one tick the line is still 22 characters long: 21 blanks and the first character of
    // the text.
    EXPECT_EQ(box.hiddenLabel()->text().size(), 22);
    EXPECT_TRUE(box.hiddenLabel()->text().startsWith(QString(21, ' ')));
}

} // namespace
