/*
 * Tests the text helpers behind patient entry, then the PatientEntryForm dialog on both database
 * engines. The helpers parse typed dates of birth against a given today, capitalise the first
 * keystroke and format dates with the workstation's patterns. Each dialog test builds a shown form
 * through makeForm, with a context whose today is pinned to kToday, and finds widgets by object
 * name. The answer to a message box or modal dialog is arranged before the click that raises it,
 * since those calls block until answered. Results are read back by writing the form into a fresh
 * patient.
 */
#include "../app/GuiTestUtil.h"
#include "DbTestSupport.h"
#include "platform/CardReader.h"
#include "platform/OleDate.h"
#include "records/PatientText.h"
#include "records/RecordLocks.h"
#include "records/ui/PatientEntryForm.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::typeText;
using lyr::test::whenModal;

namespace {

// A fixed today makes two-digit years and the future check repeatable.
const QDate kToday(2024, 6, 15);

TEST(PatientText, DatesOfBirthAsTyped)
{
    // A two-digit year goes to 20yy unless that year lies after today's year, then to 19yy: with
    // today in 2024, 30 gives 1930, 24 gives 2024 and 25 gives 1925, and a later day this year is
    // left to the future check. Only day, month and a two- or four-digit year split by dots are
    // accepted, with surrounding blanks dropped.
    const struct
    {
        const char *text;
        QDate date; // invalid: refused
    } cases[] = {
        {"01.01.1950", QDate(1950, 1, 1)},
        {"1.1.1950", QDate(1950, 1, 1)},
        {"01.01.30", QDate(1930, 1, 1)}, // never in the future
        {"01.01.24", QDate(2024, 1, 1)},
        {"15.06.24", QDate(2024, 6, 15)},
        {"16.06.24", QDate(2024, 6, 16)}, // this year: the future check tells
        {"31.12.25", QDate(1925, 12, 31)},
        {"1.2.00", QDate(2000, 2, 1)},
        {"1.2.99", QDate(1999, 2, 1)},
        {" 05.03.1950 ", QDate(1950, 3, 5)},
        {"31.02.1950", QDate()},
        {"29.02.1900", QDate()},
        {"29.02.2000", QDate(2000, 2, 29)},
        {"1.1", QDate()}, // no year: not "this year"
        {"01.01.195", QDate()},
        {"01/01/1950", QDate()},
        {"01.01.1950x", QDate()},
        {"001.01.1950", QDate()},
        {"", QDate()},
        {"19500101", QDate()},
    };
    for (const auto &c : cases) {
        const std::optional<QDate> parsed =
            patienttext::parseDate(QString::fromUtf8(c.text), kToday);
        // A refused text must give no value at all, not an invalid date.
        if (c.date.isValid())
            EXPECT_EQ(parsed, c.date) << c.text;
        else
            EXPECT_FALSE(parsed.has_value()) << c.text;
    }
    // The century follows today: by 2031, 30 gives 2030.
    EXPECT_EQ(patienttext::parseDate(QStringLiteral("01.01.30"), QDate(2031, 1, 1)),
              QDate(2030, 1, 1));
}

TEST(PatientText, TheFirstKeystrokeIsCapitalised)
{
    // Only a one-character text is uppercased, so later keystrokes stay as typed ("mü"); ß stays
    // ß, and blanks and digits pass through.
    const struct
    {
        const char *text;
        const char *result;
    } cases[] = {
        {"m", "M"}, {"ä", "Ä"}, {"ß", "ß"}, {"M", "M"}, {"mü", "mü"},
        {"1", "1"}, {"", ""},   {"é", "É"}, {" ", " "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(patienttext::capitalised(QString::fromUtf8(c.text)), QString::fromUtf8(c.result))
            << c.text;
}

TEST(PatientText, DatesInTheWorkstationsFormats)
{
    // In these patterns d and dd are the day, mm the two-digit month, mmm the German short month
    // (Mrz, Sep) and mmmm its full name, hh the hour and nn the minutes.
    const struct
    {
        QDateTime when;
        const char *pattern;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7)), "d.mm yyyy", "5.03 2024"},
        {QDateTime(QDate(1950, 3, 5), QTime()), "d.mmmm yyyy", "5.März 1950"},
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7)), "d.mmm.yyyy hh:nn", "5.Mrz.2024 09:07"},
        {QDateTime(QDate(2024, 6, 30), QTime(14, 30)), "d.mmm.yyyy hh:nn", "30.Jun.2024 14:30"},
        {QDateTime(QDate(2024, 9, 28), QTime(14, 30)), "d. mmmm yyyy hh:nn",
         "28. September 2024 14:30"},
        {QDateTime(QDate(2024, 9, 1), QTime()), "d.mmm.yyyy", "1.Sep.2024"},
        {QDateTime(QDate(2024, 12, 1), QTime()), "dd.mm.yyyy", "01.12.2024"},
        {QDateTime(QDate(2024, 1, 1), QTime()), "d.mmm.yyyy", "1.Jan.2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(patienttext::formatDateTime(c.when, QString::fromUtf8(c.pattern)),
                  QString::fromUtf8(c.text))
            << c.pattern;
}

// --- the dialog --------------------------------------------------------------------------

class PatientEntryTest : public test::EngineTest
{
protected:
    void SetUp() override
    {
        test::EngineTest::SetUp();
        // Stops early when the base class skipped the engine or failed, then opens the database as
        // user Jörg Müller.
        if (IsSkipped() || HasFatalFailure())
            return;
        db = open(QStringLiteral("Jörg Müller"));
        context.today = [] { return kToday; };
    }

    std::unique_ptr<PatientEntryForm> makeForm(const Patient &patient, const QString &gdt = {})
    {
        // The form is shown because the tests check visibility and focus; gdt is the file the
        // import button reads.
        auto form = std::make_unique<PatientEntryForm>(patient, gdt, context);
        form->show();
        return form;
    }
    std::unique_ptr<Patient> newPatient()
    {
        auto p = std::make_unique<Patient>(&db->registry());
        // ID -1 marks a patient not yet stored; such patients also serve as targets of writeTo.
        p->ID = -1;
        return p;
    }
    template <class T> T *child(QWidget &form, const char *name)
    {
        // Looks a widget up by object name; a missing one gives null.
        return form.findChild<T *>(QString::fromLatin1(name));
    }
    // Answers the next message box with the button and hands back its name and text.

    std::unique_ptr<Database> db;
    // Shared by every form the test makes, so a card reader set here before makeForm reaches the
    // form.
    PatientEntryContext context;
};

TEST_P(PatientEntryTest, NamesStartWithACapitalAndFieldsKeepTheirStoredLengths)
{
    auto form = makeForm(*newPatient());
    auto *last = child<QLineEdit>(*form, "edtLastName");
    last->setFocus();
    // typeText sends key events, so only the first keystroke is capitalised, and a ß at the start
    // of a street stays.
    typeText(last, QStringLiteral("müller"));
    EXPECT_EQ(last->text(), QStringLiteral("Müller"));
    auto *street = child<QLineEdit>(*form, "edtStreet");
    typeText(street, QStringLiteral("ßweg"));
    EXPECT_EQ(street->text(), QStringLiteral("ßweg"));
    const struct
    {
        const char *name;
        int length;
    } limits[] = {{"edtLastName", 30},  {"edtFirstName", 20},  {"edtDOB", 10},
                  {"edtStreet", 30},    {"edtZIPCode", 5},     {"edtCity", 24},
                  {"edtInsurance", 28}, {"edtInsuranceID", 20}};
    // The card test relies on these lengths to cut card data.
    for (const auto &l : limits)
        EXPECT_EQ(child<QLineEdit>(*form, l.name)->maxLength(), l.length) << l.name;
    // The context has no card reader here, so the button is off.
    EXPECT_FALSE(child<QPushButton>(*form, "btnReadCard")->isEnabled());
}

TEST_P(PatientEntryTest, OkNeedsALastName)
{
    auto form = makeForm(*newPatient());
    QString name, text;
    // Registered before the click because the message box blocks; Ok leaves the dialog open with
    // no result.
    test::answerNextMessage(QMessageBox::Ok, &name, &text);
    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_EQ(name, QStringLiteral("NoLastName"));
    EXPECT_EQ(text, QStringLiteral("Der Proband kann ohne Nachnamen\nnicht aufgenommen werden"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);
}

TEST_P(PatientEntryTest, DatesAreCheckedWhenLeftAndOnOk)
{
    const struct
    {
        const char *typed;
        // Ok on a warning keeps the dialog open with focus back in the date field. Ignore closes
        // it, storing a future date as typed but no date at all for an impossible one. Today
        // itself and a two-digit year raise no warning.
        QMessageBox::StandardButton answer; // Ok keeps the dialog open
        const char *message;                // empty: none
        bool closes;
        QDate stored; // invalid: no date of birth
    } cases[] = {
        {"01.01.30", QMessageBox::NoButton, "", true, QDate(1930, 1, 1)},
        {"1.1.1950", QMessageBox::NoButton, "", true, QDate(1950, 1, 1)},
        {"15.06.2024", QMessageBox::NoButton, "", true, QDate(2024, 6, 15)}, // today
        {"31.02.1950", QMessageBox::Ok, "31.02.1950 ist kein gültiges Datum", false, QDate()},
        {"31.02.1950", QMessageBox::Ignore, "31.02.1950 ist kein gültiges Datum", true, QDate()},
        {"16.06.2024", QMessageBox::Ok, "16.06.2024 liegt in der Zukunft", false, QDate()},
        {"01.01.2030", QMessageBox::Ignore, "01.01.2030 liegt in der Zukunft", true,
         QDate(2030, 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto form = makeForm(*newPatient());
        child<QLineEdit>(*form, "edtLastName")->setText(QStringLiteral("Datum"));
        auto *date = child<QLineEdit>(*form, "edtDOB");
        date->setFocus();
        typeText(date, QString::fromUtf8(c.typed));
        QString name, text;
        if (c.answer != QMessageBox::NoButton)
            test::answerNextMessage(c.answer, &name, &text);
        // Enter in the field reports the date, then presses OK.
        QTest::keyClick(date, Qt::Key_Return);
        // Lets the events posted by Return run before the result is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(text, QString::fromUtf8(c.message));
        EXPECT_EQ(form->isVisible(), !c.closes);
        if (!c.closes) {
            EXPECT_EQ(form->focusWidget(), date); // the field to correct
            continue;
        }
        auto p = newPatient();
        // The date of birth is held as an OLE date, so it is turned back into a QDate to compare.
        form->writeTo(*p);
        EXPECT_EQ(p->HasDateOfBirth, c.stored.isValid());
        if (c.stored.isValid())
            EXPECT_EQ(oledate::toDate(p->DateOfBirth), c.stored);
    }
}

TEST_P(PatientEntryTest, ASimilarStoredPatientIsOfferedAndTakenOnTheSecondOk)
{
    auto stored = test::storePatient(*db, QStringLiteral("Müller"), QStringLiteral("Hans"));
    // The stored AdditionalID equals the insurance ID typed below, while the stored last name is
    // Müller against the typed Mueller.
    stored->AdditionalID = QStringLiteral("A123");
    stored->Street = QStringLiteral("Hauptstr. 1");
    stored->update();
    auto form = makeForm(*newPatient());
    child<QLineEdit>(*form, "edtLastName")->setText(QStringLiteral("Mueller"));
    child<QLineEdit>(*form, "edtInsuranceID")->setText(QStringLiteral("A123"));
    QStringList labels;
    // Set up before OK, which opens the selection dialog modally; the callback reads its list and
    // four labels, then accepts.
    whenModal([&](QWidget *modal) {
        ASSERT_EQ(modal->objectName(), QStringLiteral("SelectPatientForm"));
        auto *list = modal->findChild<QComboBox *>(QStringLiteral("cbPatients"));
        EXPECT_EQ(list->count(), 1);
        EXPECT_EQ(list->itemText(0), QStringLiteral("Müller Hans "));
        for (int i = 0; i < 4; ++i)
            labels << modal->findChild<QLabel *>(QStringLiteral("lblPatient%1").arg(i))->text();
        modal->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Name: Müller Hans"), QStringLiteral("Geburtsdatum: "),
                           QStringLiteral("Adresse: Hauptstr. 1  "),
                           QStringLiteral("Versicherung:  A123")}));
    // The stored data are shown, and the dialog waits for a second OK.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(child<QLineEdit>(*form, "edtLastName")->text(), QStringLiteral("Müller"));
    child<QPushButton>(*form, "btnOK")->click();
    EXPECT_FALSE(form->isVisible());
    auto p = newPatient();
    form->writeTo(*p);
    // The second OK takes over the stored patient, so writeTo gives its ID instead of a new one.
    EXPECT_EQ(p->ID, stored->ID);
}

TEST_P(PatientEntryTest, OnlyAnotherWorkstationsLockRefusesTheSelection)
{
    auto mine = test::storePatient(*db, QStringLiteral("Eigen"));
    auto held = test::storePatient(*db, QStringLiteral("Fremd"));
    // Two connections act as two workstations: db as Jörg Müller locks mine itself, other as Anna
    // Schmidt locks held.
    auto other = open(QStringLiteral("Anna Schmidt"));
    mine->lock();
    Patient onOther(&other->registry());
    onOther.ID = held->ID;
    onOther.lock();
    std::vector<std::unique_ptr<Patient>> list;
    for (int id : {mine->ID, held->ID}) {
        list.push_back(std::make_unique<Patient>(&db->registry()));
        list.back()->ID = id;
        list.back()->load();
    }
    {
        // Position 0 is mine, locked by this workstation only, so accepting succeeds; the braces
        // close this dialog before the next.
        SelectPatientForm select(list, 0);
        select.show();
        select.accept();
        EXPECT_EQ(select.result(), QDialog::Accepted);
    }
    SelectPatientForm select(list, 1);
    select.show();
    QString name, text;
    test::answerNextMessage(QMessageBox::Ok, &name, &text);
    // The other workstation's lock refuses the load; the message names its user and the dialog
    // stays open.
    select.accept();
    EXPECT_EQ(name, QStringLiteral("LoadRefused"));
    EXPECT_TRUE(text.contains(QStringLiteral("von Anna Schmidt eingesehen werden.")));
    EXPECT_TRUE(select.isVisible());
}

TEST_P(PatientEntryTest, AGdtFileFillsTheFieldsAndKeepsTheEditedPatientsNumber)
{
    // The edited patient has a date of birth so the test can see it is not carried over.
    auto stored = test::storePatient(*db, QStringLiteral("Alt"), QStringLiteral("Anna"),
                                     int(oledate::fromDate(QDate(1960, 5, 4))));
    const QString file = m_home.path() + QStringLiteral("/patient.gdt");
    const auto write = [&](const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const auto line = [](const QByteArray &id, const QByteArray &content) {
        const QByteArray body = id + content;
        // A GDT line is a three-digit length, a four-digit field id, the content and CRLF, and the
        // length counts them all: 8000 plus 6302 is 8 bytes, plus 5 gives 013.
        return QByteArray::number(body.size() + 5).rightJustified(3, '0') + body + "\r\n";
    };
    // The last name holds a single Latin-1 byte for ü; field 3000 ends up as ExternalID.
    write(line("8000", "6302") + line("3000", "4711") + line("3101", "M\xfcller") +
          line("3102", "Hans"));
    auto form = makeForm(*stored, file);
    child<QPushButton>(*form, "btnImportGDT")->click();
    EXPECT_EQ(child<QLineEdit>(*form, "edtLastName")->text(), QStringLiteral("Müller"));
    EXPECT_EQ(child<QLineEdit>(*form, "edtFirstName")->text(), QStringLiteral("Hans"));
    // The file has no date of birth: the edited patient's is not kept for him.
    EXPECT_EQ(child<QLineEdit>(*form, "edtDOB")->text(), QString());
    auto p = newPatient();
    form->writeTo(*p);
    EXPECT_EQ(p->ID, stored->ID);
    EXPECT_EQ(p->ExternalID, QStringLiteral("4711"));

    // The second line's length prefix is not a number, so the import fails with a length error and
    // leaves the fields as they were.
    write(line("8000", "6302") + "99x3101Kaputt\r\n");
    QString name, text;
    test::answerNextMessage(QMessageBox::Ok, &name, &text);
    child<QPushButton>(*form, "btnImportGDT")->click();
    EXPECT_EQ(name, QStringLiteral("GdtImportError"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Incorrect Length"))) << qPrintable(text);
    EXPECT_TRUE(child<QPushButton>(*form, "btnImportGDT")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(*form, "edtLastName")->text(), QStringLiteral("Müller"));
}

TEST_P(PatientEntryTest, ACardFillsTheFieldsCutToTheirLengths)
{
    // The fake card library reads LYR_FAKE_CARD: full gives a card with over-long fields, readfail
    // a failed read.
    qputenv("LYR_FAKE_CARD", "full");
    CardReader reader(QStringLiteral(LYR_FAKE_CARD_LIBRARY));
    ASSERT_TRUE(reader.isAvailable());
    context.cardReader = &reader;
    auto form = makeForm(*newPatient());
    auto *button = child<QPushButton>(*form, "btnReadCard");
    ASSERT_TRUE(button->isEnabled());
    // The read runs in the background and reports success through cardReadFinished; each wait
    // collects one emission.
    QSignalSpy done(form.get(), &PatientEntryForm::cardReadFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.at(0).at(0).toBool(), true);
    EXPECT_TRUE(button->isEnabled());
    // First name, city and insurance end exactly at their limits of 20, 24 and 28 characters; the
    // insurance keeps the blank where it was cut.
    EXPECT_EQ(child<QLineEdit>(*form, "edtFirstName")->text(),
              QStringLiteral("Änne") + QString(16, QLatin1Char('a')));
    EXPECT_EQ(child<QLineEdit>(*form, "edtLastName")->text(),
              QStringLiteral("Öztürk") + QString(23, QLatin1Char('o')));
    EXPECT_EQ(child<QLineEdit>(*form, "edtZIPCode")->text(), QStringLiteral("80331"));
    EXPECT_EQ(child<QLineEdit>(*form, "edtCity")->text(),
              QStringLiteral("München") + QString(17, QLatin1Char('n')));
    EXPECT_EQ(child<QLineEdit>(*form, "edtInsurance")->text(),
              QStringLiteral("Allgemeine Ortskrankenkasse "));
    EXPECT_EQ(child<QLineEdit>(*form, "edtDOB")->text(), QStringLiteral("01.02.1950"));

    // A failed read changes nothing.
    qputenv("LYR_FAKE_CARD", "readfail");
    child<QLineEdit>(*form, "edtLastName")->setText(QStringLiteral("Bleibt"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(done.wait(10000));
    // The second emission carries the failure.
    EXPECT_EQ(done.at(1).at(0).toBool(), false);
    EXPECT_EQ(child<QLineEdit>(*form, "edtLastName")->text(), QStringLiteral("Bleibt"));
    qunsetenv("LYR_FAKE_CARD");
}

// Each test runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, PatientEntryTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);

} // namespace
