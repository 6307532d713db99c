/*
 * Tests how the workstation keeps its records. Pure rules for the edit period, exam routes and
 * drag data come first. Then a fixture opens one database twice under two user names: db serves
 * the main window, while other checks what was stored and who holds which lock. Forms, patient
 * entry and configuration dialog are supplied through WorkstationParts, and the clock through a
 * member the tests advance. Dialogs are answered by handlers queued before the action that opens
 * them. The last test starts the workstation and lyr-admin as processes, and each fixture test
 * runs on SQLite and PostgreSQL.
 */
#include "DbTestSupport.h"
#include "GuiTestUtil.h"
#include "RecordingForm.h"
#include "app/ExamOwnershipForm.h"
#include "app/ExamRoutes.h"
#include "app/LyrMainForm.h"
#include "platform/SettingsStore.h"
#include "records/DatabaseErrors.h"
#include "records/ExamList.h"
#include "records/RecordDrag.h"
#include "records/RecordLocks.h"
#include "records/ui/DatabaseExplorerForm.h"
#include "records/ui/PatientEntryForm.h"
#include "settings/Configuration.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDataStream>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::OtherRecordingForm;
using lyr::test::RecordingForm;

namespace {

// --- pure rules ---------------------------------------------------------------------

constexpr double kMs = 1.0 / 86400000.0;

// Times are day numbers, so kMs is one millisecond in days. By the cases, an exam still updates at
// an age equal to the period but not one millisecond past it. A negative period never updates,
// even for an age below zero.
TEST(EditPeriod, ChangedExamsReplaceTheirRecordWithinThePeriodOnly)
{
    const struct
    {
        int period;
        double age; // days since the exam was made
        bool updates;
    } cases[] = {
        {2, 1.5, true},
        {2, 2.5, false},
        {2, 2.0, true}, // the period itself still updates
        {2, 2.0 + kMs, false},
        {2, 2.0 - kMs, true},
        {8, 7.9, true},
        {31, 30.5, true},
        {31, 31.5, false},
        {2147483647, 40000.0, true},    // "Bearbeitung immer möglich"
        {-2147483647, 0.0, false},      // "Bearbeitung nie möglich"
        {-2147483647, -40000.0, false}, // even a clock set back
    };
    // Any fixed creation works; only the age added to it differs between cases.
    const double creation = 45000.25;
    for (const auto &c : cases)
        EXPECT_EQ(updatesStoredRecord(c.period, creation + c.age, creation), c.updates)
            << c.period << " " << c.age;
}

// Each exam type has a route for opening as the current exam and one for comparison. Fowler and
// fixed Bekesy stay current even when asked for comparison, and adaptive exams open only as
// current.
TEST(ExamRoutes, EachTypeOpensWhereItsWindowShowsIt)
{
    const struct
    {
        int type;
        ExamRoute current;
        ExamRoute comparison;
    } cases[] = {
        {etUnknown, ExamRoute::Ignore, ExamRoute::Ignore},
        {etAudiogram, ExamRoute::Current, ExamRoute::Comparison},
        {etFowler, ExamRoute::Current, ExamRoute::Current},
        {etCarhart, ExamRoute::Ignore, ExamRoute::Ignore},
        {etSweepBekesy, ExamRoute::Ignore, ExamRoute::Ignore},
        {etFixedBekesy, ExamRoute::Current, ExamRoute::Current},
        {etFreiburg, ExamRoute::Current, ExamRoute::Comparison},
        {etMarburg, ExamRoute::Current, ExamRoute::Comparison},
        {etMainz, ExamRoute::Current, ExamRoute::Comparison},
        {etGoettingen, ExamRoute::Current, ExamRoute::Comparison},
        {etDichotic, ExamRoute::Ignore, ExamRoute::Ignore},
        {etAdaptive, ExamRoute::Current, ExamRoute::Ignore},
        {etUserDefined, ExamRoute::Ignore, ExamRoute::Ignore},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(examRoute(c.type, false), c.current) << c.type;
        EXPECT_EQ(examRoute(c.type, true), c.comparison) << c.type;
    }
    // With only the two audiogram forms set, a Fowler exam finds no form class.
    WorkstationParts parts;
    parts.audiogramForm = &RecordingForm::staticMetaObject;
    parts.hiAudiogramForm = &OtherRecordingForm::staticMetaObject;
    // An audiogram always opens the normal audiogram window.
    EXPECT_EQ(formClassForExamType(parts, etAudiogram), &RecordingForm::staticMetaObject);
    EXPECT_EQ(formClassForExamType(parts, etFowler), nullptr);
}

// The drag data carries no text, so it cannot land as a number in a text field. Plain text, even a
// valid number, reads as nothing, and so does a null pointer.
TEST(RecordDragData, TravelsUnderItsOwnTypeOnly)
{
    QMimeData mime;
    const RecordDrag exam{RecordDrag::Kind::Exam, 17, etFowler};
    exam.write(mime);
    EXPECT_FALSE(mime.hasText());
    EXPECT_EQ(RecordDrag::read(&mime), exam);
    QMimeData text;
    text.setText(QStringLiteral("17"));
    EXPECT_FALSE(RecordDrag::read(&text).has_value());
    EXPECT_FALSE(RecordDrag::read(nullptr).has_value());
}

// --- the window on a database ---------------------------------------------------------

class BookkeepingTest : public test::EngineTest
{
protected:
    // Each test starts with a fresh pair of connections to one database, opened under two user
    // names. db serves the window; other plays a second workstation that checks rows and locks
    // from outside.
    void SetUp() override
    {
        test::EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The in-memory GSettings backend keeps the tests from writing the desktop's stored
        // settings.
        qputenv("GSETTINGS_BACKEND", "memory");
        RecordingForm::log().clear();
        parts.audiogramForm = &RecordingForm::staticMetaObject;
        parts.hiAudiogramForm = &OtherRecordingForm::staticMetaObject;
        // Stub for the entry dialog. It counts its calls and keeps the caption; while enterPatient
        // holds, it fills in a patient named Neu, Nina and accepts, and otherwise it cancels.
        parts.patientEntry = [this](QWidget *, Patient &patient, const QString &caption, QPoint,
                                    const QString &) {
            ++entries;
            lastCaption = caption;
            if (!enterPatient)
                return false;
            patient.LastName = QStringLiteral("Neu");
            patient.FirstName = QStringLiteral("Nina");
            return true;
        };
        db = open(QStringLiteral("Jörg Müller"));
        other = open(QStringLiteral("Anna Schmidt"));
    }

    // The clock is read through the member, so a test moves time by assigning clock.
    // ownerResolution defaults to 2, under which results without a patient are not stored by any
    // of the four actions in kOwnerCases.
    std::unique_ptr<LyrMainForm> makeWindow(int ownerResolution = 2)
    {
        auto window = std::make_unique<LyrMainForm>(parts);
        window->setDatabase(db.get());
        window->setClock([this] { return clock; });
        window->configuration().OwnerResolution = ownerResolution;
        return window;
    }

    RecordingForm *form(LyrMainForm &window)
    {
        return qobject_cast<RecordingForm *>(window.testForm());
    }

    // Marks the test form changed, which stands for results measured since the last save.
    void measure(LyrMainForm &window) { form(window)->setChanged(true); }

    // Counted through other, so only rows visible to another session count.
    int examCount(int patient)
    {
        int n = 0;
        other->connection().selectFirst(
            QStringLiteral("SELECT COUNT(*) FROM \"Exam\" WHERE \"PATIENT ID\" = ?"), {patient},
            [&](const RowReader &r) { n = r.toInt(0); });
        return n;
    }
    // The audiogram adapter's record count as other sees it, compared before and after an action.
    int allExams() { return other->examAdapter(etAudiogram)->recordCount(); }
    // Returns -1 when no patient has that last name.
    int patientNamed(const QString &lastName)
    {
        int id = -1;
        other->connection().selectFirst(
            QStringLiteral(
                "SELECT \"PATIENT ID\" FROM \"PATIENT\" WHERE \"PATIENT LAST NAME\" = ?"),
            {lastName}, [&](const RowReader &r) { id = r.toInt(0); });
        return id;
    }
    // Lock state as another workstation sees it: a patient for the patient table, an audiogram
    // exam for any other table id.
    LockInfo seenByOther(int table, int id)
    {
        if (table == kPatientTableId) {
            Patient p(&other->registry());
            p.ID = id;
            return p.getLockInfo();
        }
        AudiogramExam e(&other->registry());
        e.ID = id;
        return e.getLockInfo();
    }

    WorkstationParts parts;
    std::unique_ptr<Database> db;
    std::unique_ptr<Database> other;
    // A day number; tests add fractions of days to it.
    double clock = 45000.5;
    int entries = 0;
    bool enterPatient = true;
    QString lastCaption;
};

enum class Action { Close, NewExam, Save, DropPatient };

struct OwnerCase
{
    // The site's OwnerResolution setting, 0 to 3.
    int resolution;
    int dialogChoice; // with resolution 3: the radio chosen with OK, -1 Escape
    Action action;
    // Whether the patient entry stub ran, as counted by entries.
    bool entryShown;
    int storedForNew;     // exams stored for the patient entered in the dialog
    int storedForDropped; // exams stored for the dropped patient
    const char *current;  // "new", "dropped" or "none" afterwards
};

// Results measured without a patient, then one of the four ways of deciding
// their owner, for every setting of the site.
const OwnerCase kOwnerCases[] = {
    {0, 0, Action::Close, true, 1, 0, "new"},
    {0, 0, Action::NewExam, true, 1, 0, "new"},
    {0, 0, Action::Save, true, 1, 0, "new"},
    {0, 0, Action::DropPatient, true, 1, 0, "dropped"},
    {1, 0, Action::Close, true, 1, 0, "new"},
    // Kept for an existing patient: the entry dialog offers the stored ones.
    {1, 0, Action::NewExam, true, 1, 0, "new"},
    {1, 0, Action::Save, false, 0, 0, "none"},
    // The results now belong to the dropped patient, still unsaved.
    {1, 0, Action::DropPatient, false, 0, 0, "dropped"},
    {2, 0, Action::Close, false, 0, 0, "none"},
    {2, 0, Action::NewExam, false, 0, 0, "none"},
    {2, 0, Action::Save, false, 0, 0, "none"},
    {2, 0, Action::DropPatient, false, 0, 0, "dropped"},
    {3, -1, Action::Close, false, 0, 0, "none"},
    {3, -1, Action::DropPatient, false, 0, 0, "dropped"},
    {3, 0, Action::Save, true, 1, 0, "new"},
    {3, 1, Action::DropPatient, false, 0, 0, "dropped"},
    {3, 2, Action::NewExam, false, 0, 0, "none"},
};

// One patient to drop is stored for all cases. Worked example, the fourth case: resolution 0 with
// a dropped patient shows the entry once. It stores the one exam for the patient entered as Neu,
// none for the dropped one, and leaves the dropped patient current.
TEST_P(BookkeepingTest, ResultsWithoutPatientGoWhereTheSiteSays)
{
    const int dropped = test::storePatient(*other, QStringLiteral("Gezogen"))->ID;
    int caseNo = 0;
    for (const OwnerCase &c : kOwnerCases) {
        SCOPED_TRACE(::testing::Message() << "case " << caseNo++);
        entries = 0;
        auto window = makeWindow(c.resolution);
        measure(*window);
        bool dialogShown = false;
        // Only resolution 3 asks through the ownership dialog, and the handler is queued before
        // the action that opens it. The third choice is preselected; Escape declines, and
        // otherwise the given choice is clicked and confirmed with OK.
        if (c.resolution == 3)
            test::whenModal([&](QWidget *modal) {
                auto *ownership = qobject_cast<ExamOwnershipForm *>(modal);
                ASSERT_NE(ownership, nullptr);
                dialogShown = true;
                EXPECT_TRUE(
                    modal->findChild<QRadioButton *>(QStringLiteral("rbChoice2"))->isChecked());
                if (c.dialogChoice < 0) {
                    QTest::keyClick(modal, Qt::Key_Escape);
                    return;
                }
                modal->findChild<QRadioButton *>(QStringLiteral("rbChoice%1").arg(c.dialogChoice))
                    ->click();
                modal->findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
            });
        // Counted before the action, so the difference below is what the action stored.
        const int before = allExams();
        switch (c.action) {
        case Action::Close:
            window->close();
            break;
        case Action::NewExam:
            window->action(QStringLiteral("miNewExam"))->trigger();
            break;
        case Action::Save:
            window->action(QStringLiteral("miExplicitSave"))->trigger();
            break;
        case Action::DropPatient:
            window->dropPatient(dropped);
            break;
        }
        EXPECT_EQ(dialogShown, c.resolution == 3);
        EXPECT_EQ(entries, c.entryShown ? 1 : 0);
        const int entered = patientNamed(QStringLiteral("Neu"));
        EXPECT_EQ(entered == -1 ? 0 : examCount(entered), c.storedForNew);
        EXPECT_EQ(examCount(dropped), c.storedForDropped);
        EXPECT_EQ(allExams() - before, c.storedForNew + c.storedForDropped);
        const QString current = QString::fromLatin1(c.current);
        const int expected = current == QStringLiteral("new")       ? entered
                             : current == QStringLiteral("dropped") ? dropped
                                                                    : -1;
        // The current patient is checked only for actions that leave the window open.
        if (c.action != Action::Close) {
            EXPECT_EQ(window->currentPatient(), expected);
        }
        if (expected != -1 && c.action != Action::Close) {
            // The current patient is locked here, whichever way it came.
            EXPECT_EQ(seenByOther(kPatientTableId, expected),
                      (LockInfo{true, QStringLiteral("Jörg Müller")}));
            EXPECT_EQ(window->statusPanel(0)->text(), expected == dropped
                                                          ? QStringLiteral("Gezogen, ")
                                                          : QStringLiteral("Neu, Nina"));
        }
        // Each case starts from an empty exam table and without the patient Neu, so the next
        // case's counts start at zero and patientNamed finds only that case's entry.
        window.reset();
        other->run(QStringLiteral("DELETE FROM \"Exam\"")).finish();
        if (entered != -1)
            other
                ->run(QStringLiteral("DELETE FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {entered})
                .finish();
    }
}

// Worked example with start as the first save. At start + 1.5 days, the save updates the same
// record. At start + 2.5, it stores a new record with its own creation time, moves the lock to it
// and leaves the first record as it was.
TEST_P(BookkeepingTest, AChangedExamIsUpdatedWithinTheEditPeriodAndStoredAnewAfter)
{
    const int patient = test::storePatient(*other, QStringLiteral("Zeit"))->ID;
    auto window = makeWindow();
    window->configuration().UpdatePeriod = 2; // "1 Tag"
    ASSERT_TRUE(window->loadPatient(patient));
    const double start = clock;
    measure(*window);
    window->action(QStringLiteral("miExplicitSave"))->trigger();
    ASSERT_EQ(examCount(patient), 1);
    const int first = form(*window)->examNumber();
    ASSERT_NE(first, -1);
    EXPECT_EQ(seenByOther(kExamTableId, first).Locked, true);

    clock = start + 1.5;
    measure(*window);
    window->action(QStringLiteral("miExplicitSave"))->trigger();
    EXPECT_EQ(examCount(patient), 1);
    EXPECT_EQ(form(*window)->examNumber(), first);

    clock = start + 2.5;
    measure(*window);
    window->action(QStringLiteral("miExplicitSave"))->trigger();
    EXPECT_EQ(examCount(patient), 2);
    const int second = form(*window)->examNumber();
    EXPECT_NE(second, first);
    // The new record is shown and locked; the old one stays as it was and is
    // no longer held.
    EXPECT_EQ(seenByOther(kExamTableId, second), (LockInfo{true, QStringLiteral("Jörg Müller")}));
    EXPECT_EQ(seenByOther(kExamTableId, first), LockInfo{});
    AudiogramExam old(&other->registry());
    old.ID = first;
    old.load();
    EXPECT_DOUBLE_EQ(old.Creation, start);
    AudiogramExam now(&other->registry());
    now.ID = second;
    now.load();
    EXPECT_DOUBLE_EQ(now.Creation, start + 2.5);
    AudiogramExam onOther(&other->registry());
    onOther.ID = second;
    // The record is held through db, so deleting it through other throws.
    EXPECT_THROW(onOther.deleteRecord(), EPdxRecordLocked);
}

// The administrator's delete leaves the window holding an exam number with no row. The next save
// adds a new row under a new number, locked as before.
TEST_P(BookkeepingTest, AnExamDeletedMeanwhileIsStoredAnew)
{
    const int patient = test::storePatient(*other, QStringLiteral("Weg"))->ID;
    auto window = makeWindow();
    ASSERT_TRUE(window->loadPatient(patient));
    measure(*window);
    window->action(QStringLiteral("miExplicitSave"))->trigger();
    const int first = form(*window)->examNumber();
    // An administrator removes the row behind the locks' back.
    other->run(QStringLiteral("DELETE FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {first}).finish();
    measure(*window);
    window->action(QStringLiteral("miExplicitSave"))->trigger();
    EXPECT_EQ(examCount(patient), 1);
    const int second = form(*window)->examNumber();
    EXPECT_NE(second, first);
    EXPECT_TRUE(seenByOther(kExamTableId, second).Locked);
}

// other locks one patient first. The refused load must leave everything as it was, including the
// unsaved result, and take no hold on the refused patient.
TEST_P(BookkeepingTest, LoadingAPatientHeldElsewhereNamesTheHolderAndChangesNothing)
{
    const int mine = test::storePatient(*other, QStringLiteral("Meiner"))->ID;
    const int held = test::storePatient(*other, QStringLiteral("Gehalten"))->ID;
    Patient onOther(&other->registry());
    onOther.ID = held;
    onOther.lock();
    auto window = makeWindow();
    ASSERT_TRUE(window->loadPatient(mine));
    measure(*window);
    window->collectExam();
    QString text;
    // The handler is queued before the load that shows the box.
    test::whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QStringLiteral("LoadRefused"));
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_FALSE(window->loadPatient(held));
    EXPECT_EQ(text, QStringLiteral("Das Laden dieses Probanden ist zur Zeit nicht möglich,\nda "
                                   "seine Daten im Moment an einem anderen Arbeitsplatz\nvon Anna "
                                   "Schmidt eingesehen werden."));
    EXPECT_EQ(window->currentPatient(), mine);
    EXPECT_EQ(window->statusPanel(0)->text(), QStringLiteral("Meiner, "));
    EXPECT_EQ(window->currentExams().count(), 1);
    EXPECT_EQ(examCount(mine), 0); // nothing stored on the way
    EXPECT_TRUE(seenByOther(kPatientTableId, mine).Locked);
    // Counted in db's locks, so 0 shows the refusal took no hold.
    EXPECT_EQ(db->locks().holdCount(kPatientTableId, held), 0);

    // Once it is free, loading stores the previous patient's results and
    // lets that patient go.
    onOther.unlock();
    // Loading a free patient stores the previous patient's results first, then releases that
    // patient.
    ASSERT_TRUE(window->loadPatient(held));
    EXPECT_EQ(examCount(mine), 1);
    EXPECT_EQ(seenByOther(kPatientTableId, mine), LockInfo{});
    EXPECT_EQ(window->currentExams().count(), 0);
    EXPECT_TRUE(window->findChild<QToolButton *>(QStringLiteral("tbtnGDTExport"))->isEnabled());
}

// An ID with no row is refused with a box named PatientGone, and the window stays without a
// patient.
TEST_P(BookkeepingTest, ADeletedPatientIsNotLoaded)
{
    auto window = makeWindow();
    QString name;
    test::whenModal([&](QWidget *modal) {
        name = modal->objectName();
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
    });
    EXPECT_FALSE(window->loadPatient(987654));
    EXPECT_EQ(name, QStringLiteral("PatientGone"));
    EXPECT_EQ(window->currentPatient(), -1);
    EXPECT_EQ(window->statusPanel(0)->text(), QStringLiteral("kein Proband"));
}

// Runs interact on the next modal dialog of that object name.
void whenModalNamed(const QString &name, std::function<void(QWidget *)> interact)
{
    // The function lives on the heap and captures its own shared_ptr, so it survives the copies
    // handed to the timer. It polls every 10 ms until a modal widget with that name is active, and
    // keeps polling as long as none shows.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [name, interact, poll] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == name) {
            interact(modal);
            // Clearing *poll inside the running function would destroy its captures while they are
            // in use, so it is cleared on the next turn of the event loop. That also breaks the
            // self-reference that kept it alive.
            QTimer::singleShot(0, [poll] { *poll = nullptr; });
        } else {
            QTimer::singleShot(10, *poll);
        }
    };
    QTimer::singleShot(0, *poll);
}

// The real patient entry is used. A last name spelled differently from the stored one, but with
// the stored additional ID, makes the entry offer the stored patient in a selection dialog. The
// lock is checked before that choice, after it while the entry is still open, and after cancel or
// confirm.
TEST_P(BookkeepingTest, ASimilarPatientChosenInThePatientEntryStaysLockedUntilItIsCurrent)
{
    parts.patientEntry = [](QWidget *parent, Patient &patient, const QString &caption,
                            QPoint position, const QString &gdtImportFile) {
        return executePatientEntry(parent, patient, caption, position, gdtImportFile);
    };
    auto stored = test::storePatient(*other, QStringLiteral("Müller"), QStringLiteral("Hans"));
    stored->AdditionalID = QStringLiteral("A123");
    stored->update();
    // True when other can take and give back the lock on the stored patient; false when taking it
    // fails because someone holds it.
    const auto otherCanLock = [&] {
        Patient p(&other->registry());
        p.ID = stored->ID;
        try {
            p.lock();
        } catch (const ERecordLockFailed &) {
            return false;
        }
        p.unlock();
        return true;
    };
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        auto window = makeWindow();
        LockInfo beforeChoice, afterChoice;
        bool otherCouldLock = true;
        whenModalNamed(QStringLiteral("PatientEntryForm"), [&](QWidget *entry) {
            entry->findChild<QLineEdit *>(QStringLiteral("edtLastName"))
                ->setText(QStringLiteral("Mueller"));
            entry->findChild<QLineEdit *>(QStringLiteral("edtInsuranceID"))
                ->setText(QStringLiteral("A123"));
            // Queued inside the entry handler, before the entry's OK opens the selection dialog,
            // so it catches that nested dialog.
            whenModalNamed(QStringLiteral("SelectPatientForm"), [&](QWidget *select) {
                beforeChoice = seenByOther(kPatientTableId, stored->ID);
                select->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            });
            entry->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            // The stored patient is shown, and held while the user looks.
            afterChoice = seenByOther(kPatientTableId, stored->ID);
            otherCouldLock = otherCanLock();
            entry
                ->findChild<QPushButton *>(confirm ? QStringLiteral("btnOK")
                                                   : QStringLiteral("btnCancel"))
                ->click();
        });
        window->miNewPatientClick();
        EXPECT_EQ(beforeChoice, LockInfo{});
        EXPECT_EQ(afterChoice, (LockInfo{true, QStringLiteral("Jörg Müller")}));
        EXPECT_FALSE(otherCouldLock);
        // Choosing the stored patient adds no second row for the same person.
        EXPECT_EQ(other->patients().recordCount(), 1); // no twin
        if (confirm) {
            EXPECT_EQ(window->currentPatient(), stored->ID);
            EXPECT_EQ(db->locks().holdCount(kPatientTableId, stored->ID), 1);
            EXPECT_FALSE(otherCanLock());
        } else {
            EXPECT_EQ(window->currentPatient(), -1);
            EXPECT_EQ(db->locks().holdCount(kPatientTableId, stored->ID), 0);
            EXPECT_TRUE(otherCanLock());
        }
        window->close();
        if (confirm)
            db->locks().unlock(kPatientTableId, stored->ID);
    }
}

// With OldExamForComparison off, the dropped exam opens as the current exam. The unsaved results
// are stored first, once, giving two exams. With edits always allowed, the next save updates the
// opened exam instead of adding a third.
TEST_P(BookkeepingTest, OpeningAStoredExamStoresTheShownResultsOnceAndShowsIt)
{
    const int patient = test::storePatient(*other, QStringLiteral("Offen"))->ID;
    const int stored = test::storeAudiogram(*other, patient)->ID;
    auto window = makeWindow();
    window->configuration().OldExamForComparison = false;
    window->configuration().UpdatePeriod = 2147483647; // "Bearbeitung immer möglich"
    ASSERT_TRUE(window->loadPatient(patient));
    measure(*window);
    window->dropRecord({RecordDrag::Kind::Exam, stored, etAudiogram});
    EXPECT_EQ(examCount(patient), 2); // the measured results, once
    EXPECT_EQ(form(*window)->examNumber(), stored);
    EXPECT_EQ(window->currentExams().count(), 1);
    EXPECT_EQ(window->currentExams().at(0)->ID, stored);
    // The next change updates the opened exam.
    measure(*window);
    window->action(QStringLiteral("miExplicitSave"))->trigger();
    EXPECT_EQ(examCount(patient), 2);
    EXPECT_EQ(form(*window)->examNumber(), stored);
}

TEST_P(BookkeepingTest, AnExamOfAnotherPatientLoadsThatPatient)
{
    const int first = test::storePatient(*other, QStringLiteral("Erster"))->ID;
    const int second = test::storePatient(*other, QStringLiteral("Zweiter"))->ID;
    const int exam = test::storeAudiogram(*other, second)->ID;
    auto window = makeWindow();
    ASSERT_TRUE(window->loadPatient(first));
    window->switchTest(&OtherRecordingForm::staticMetaObject);
    // Dropped for comparison, while the high-frequency window is shown: the
    // normal audiogram window opens with it.
    window->dropRecord({RecordDrag::Kind::Exam, exam, etAudiogram});
    EXPECT_EQ(window->currentPatient(), second);
    EXPECT_EQ(window->testForm()->metaObject(), &RecordingForm::staticMetaObject);
    EXPECT_EQ(window->testForm()->comparisonExamNumber(), exam);
    EXPECT_EQ(window->statusPanel(0)->text(), QStringLiteral("Zweiter, "));
    EXPECT_TRUE(seenByOther(kExamTableId, exam).Locked);
    // Shown also as the current exam, it stays locked until both let go.
    window->configuration().OldExamForComparison = false;
    window->dropRecord({RecordDrag::Kind::Exam, exam, etAudiogram});
    // db holds the record twice, once per list, and the row stays locked until the last hold is
    // released.
    EXPECT_EQ(db->locks().holdCount(kExamTableId, exam), 2);
    window->comparisonExams().clear();
    EXPECT_TRUE(seenByOther(kExamTableId, exam).Locked);
    window->currentExams().clear();
    EXPECT_FALSE(seenByOther(kExamTableId, exam).Locked);
}

// Three drags from outside: the record format with a foreign 16-byte token, the record format
// without a token, and text alone. Each must be refused at enter and at drop, on both the test
// form and the main window.
TEST_P(BookkeepingTest, RecordsFromOutsideTheExplorerAreRefused)
{
    const int patient = test::storePatient(*other, QStringLiteral("Fremd"))->ID;
    auto window = makeWindow();
    window->show();
    // What another program (or another run of the workstation) could drop:
    // a record with a token of its own, one without a token, a number as text.
    const auto record = [&](const QByteArray &token, bool withToken) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Three 32-bit integers with the patient ID in the middle, followed by the token when
        // withToken is set.
        out << qint32(0) << qint32(patient) << qint32(0);
        if (withToken)
            out << token;
        auto mime = std::make_unique<QMimeData>();
        mime->setData(RecordDrag::kMimeType, bytes);
        mime->setText(QString::number(patient));
        return mime;
    };
    std::unique_ptr<QMimeData> outside[] = {record(QByteArray(16, 'x'), true),
                                            record(QByteArray(), false), record({}, false)};
    outside[2]->removeFormat(RecordDrag::kMimeType);
    for (const auto &mime : outside) {
        for (QWidget *target :
             {static_cast<QWidget *>(window->testForm()), static_cast<QWidget *>(window.get())}) {
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            // Acceptance is cleared before sending, so only a handler that accepts can make the
            // check fail.
            enter.setAccepted(false);
            QApplication::sendEvent(target, &enter);
            EXPECT_FALSE(enter.isAccepted());
            QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton,
                            Qt::NoModifier);
            drop.setAccepted(false);
            QApplication::sendEvent(target, &drop);
            EXPECT_FALSE(drop.isAccepted());
        }
    }
    // Drop work runs after the drop event, so pending events are processed before checking that no
    // patient was loaded.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->currentPatient(), -1);
}

// Drags the record's item out of the explorer's list with the mouse, as the
// user does; hands back the data the drag carries. (On the offscreen
// platform Qt's drag loop ends at once; the drag object stays until the
// event loop deletes it.)
std::unique_ptr<QMimeData> dragFromExplorer(DatabaseExplorerForm &explorer, int number)
{
    // Returns nullptr when the row cannot be selected or no drag started from the view.
    if (!explorer.selectRow(number))
        return nullptr;
    QAbstractItemView *view = explorer.listView();
    const QPoint at = view->visualRect(view->currentIndex()).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    // A move past the start-drag distance with the left button held starts the drag; the QDrag is
    // then found as a child of the view.
    const QPoint to = at + QPoint(QApplication::startDragDistance() + 4, 2);
    QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    const QList<QDrag *> drags = view->findChildren<QDrag *>();
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    if (drags.isEmpty() || drags.last()->source() != view)
        return nullptr;
    // The data is copied format by format, so the caller owns it after the drag object is deleted.
    auto copy = std::make_unique<QMimeData>();
    for (const QString &format : drags.last()->mimeData()->formats())
        copy->setData(format, drags.last()->mimeData()->data(format));
    return copy;
}

// Enters, moves over and drops on the target; true when the drop was taken.
bool dropOn(QWidget *target, const QMimeData &mime)
{
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent over(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &over);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Acceptance is cleared before the drop; a true result needs enter, move and drop each
    // accepted by the target.
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() && over.isAccepted() && drop.isAccepted();
}

// A patient dragged from the explorer and dropped on the test form is loaded once the event loop
// runs. An exam dragged from the exam list and dropped on the status bar opens in the form. The
// copied patient data is then reused for the tool bar.
TEST_P(BookkeepingTest, RecordsDraggedFromTheExplorerAreTakenWhereTheyAreDropped)
{
    auto p = test::storePatient(*other, QStringLiteral("Gezogen"), QStringLiteral("Greta"));
    const int exam = test::storeAudiogram(*other, p->ID)->ID;
    auto window = makeWindow();
    window->configuration().OldExamForComparison = false;
    window->show();
    window->miOpenDBExplorerClick();
    auto *explorer = window->findChild<DatabaseExplorerForm *>();
    ASSERT_NE(explorer, nullptr);

    const std::unique_ptr<QMimeData> patient = dragFromExplorer(*explorer, p->ID);
    ASSERT_NE(patient, nullptr);
    EXPECT_FALSE(patient->hasText()); // lands in no text field
    EXPECT_EQ(RecordDrag::read(patient.get()), (RecordDrag{RecordDrag::Kind::Patient, p->ID, 0}));
    EXPECT_TRUE(dropOn(window->testForm(), *patient));
    // The drop's work comes after the drag has ended.
    EXPECT_EQ(window->currentPatient(), -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->currentPatient() == p->ID; }, 3000));
    EXPECT_EQ(window->statusPanel(0)->text(), QStringLiteral("Gezogen, Greta"));

    // Switches the list to that patient's exams so the exam row can be selected.
    explorer->showExams(p->ID);
    const std::unique_ptr<QMimeData> audiogram = dragFromExplorer(*explorer, exam);
    ASSERT_NE(audiogram, nullptr);
    EXPECT_EQ(RecordDrag::read(audiogram.get()),
              (RecordDrag{RecordDrag::Kind::Exam, exam, etAudiogram}));
    EXPECT_TRUE(dropOn(window->statusBar(), *audiogram));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form(*window)->examNumber() == exam; }, 3000));
    // The tool bar takes records as well.
    auto *toolBar = window->findChild<QToolBar *>();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_TRUE(dropOn(toolBar, *patient));
}

// The stub dialog turns off delete confirmation and sets the GDT paths and two file names. The
// open explorer must take these at once and keep the other file names from the configuration.
TEST_P(BookkeepingTest, AChangedConfigurationReachesTheOpenExplorer)
{
    const QString folder = m_home.path() + QStringLiteral("/neu/");
    ASSERT_TRUE(QDir().mkpath(folder));
    parts.configurationDialog = [&](QWidget *, Configuration &c, Audiometer *) {
        c.DeleteConfirmation = false;
        c.GDTExportPath = folder;
        c.GDTImportPath = folder;
        c.GDTPatientFilename = QStringLiteral("praxis.gdt");
        c.GDTAudiogramFilename = QStringLiteral("ton.gdt");
        return true;
    };
    auto gone = test::storePatient(*other, QStringLiteral("Geloescht"));
    auto kept = test::storePatient(*other, QStringLiteral("Bleibt"));
    auto window = makeWindow();
    window->miOpenDBExplorerClick();
    auto *explorer = window->findChild<DatabaseExplorerForm *>();
    ASSERT_NE(explorer, nullptr);
    EXPECT_TRUE(explorer->settings().deleteConfirmation);
    window->action(QStringLiteral("miAudiometerSetup"))->trigger();
    ExplorerSettings expected;
    expected.deleteConfirmation = false;
    expected.exportPath = folder;
    expected.importPath = folder;
    expected.patientFile = QStringLiteral("praxis.gdt");
    expected.audiogramFile = QStringLiteral("ton.gdt");
    const Configuration &c = window->configuration();
    expected.fowlerFile = c.GDTFowlerFilename;
    expected.fixedBekesyFile = c.GDTFixedBekesyFilename;
    expected.speechFile = c.GDTSpeechaudiogramFilename;
    EXPECT_EQ(explorer->settings(), expected);

    // Deleting asks no more; exporting writes where the configuration says.
    QString asked;
    // Any message box would be answered No. asked stays empty because no dialog appears, and the
    // patient is deleted.
    test::whenModal([&](QWidget *modal) {
        asked = modal->objectName();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::No)->click();
    });
    ASSERT_TRUE(explorer->selectRow(gone->ID));
    QTest::keyClick(explorer->listView(), Qt::Key_Delete);
    EXPECT_EQ(asked, QString());
    EXPECT_EQ(other->patients().recordCount(), 1);
    ASSERT_TRUE(explorer->selectRow(kept->ID));
    explorer->exportSelected();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("praxis.gdt")));
    QApplication::processEvents();
}

// The Details view and a width of 111 for section 1 are saved when the window closes. PatientsCols
// holds 12 bytes read as little-endian 32-bit integers, and the one at offset 4 is section 1's
// width.
TEST_P(BookkeepingTest, TheOpenExplorerKeepsItsStateWhenTheWorkstationCloses)
{
    test::storePatient(*other, QStringLiteral("Spalte"));
    auto window = makeWindow();
    window->miOpenDBExplorerClick();
    auto *explorer = window->findChild<DatabaseExplorerForm *>();
    ASSERT_NE(explorer, nullptr);
    explorer->setViewStyle(DatabaseExplorerForm::Details);
    qobject_cast<QTreeView *>(explorer->listView())->header()->resizeSection(1, 111);
    window->close();
    EXPECT_EQ(window->findChild<DatabaseExplorerForm *>(), nullptr);
    const QString key = kRegistryRoot + QStringLiteral("\\DBExplState");
    const std::optional<RegistryValue> style =
        SettingsStore::userStore().value(key, QStringLiteral("ViewStyle"));
    ASSERT_TRUE(style.has_value());
    EXPECT_EQ(style->dword, 3u);
    const std::optional<RegistryValue> columns =
        SettingsStore::userStore().value(key, QStringLiteral("PatientsCols"));
    ASSERT_TRUE(columns.has_value());
    ASSERT_EQ(columns->binary.size(), 12);
    EXPECT_EQ(qFromLittleEndian<qint32>(columns->binary.constData() + 4), 111);
}

// The window watches the configured import folder. A file with a new external number adds and
// loads that patient, locks it and removes the file. The same number again finds the stored
// patient. A damaged file leaves the current patient, is reported in the status bar and is removed
// as well.
TEST_P(BookkeepingTest, PracticeSoftwareHandsAPatientOver)
{
    const QString folder = m_home.path() + QStringLiteral("/gdt-in");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/patient.gdt");
    const int before = test::storePatient(*other, QStringLiteral("Vorher"))->ID;
    auto window = std::make_unique<LyrMainForm>(parts);
    window->configuration().GDTImportPath = folder + QStringLiteral("/");
    window->configuration().GDTPatientFilename = QStringLiteral("patient.gdt");
    window->setDatabase(db.get());
    ASSERT_TRUE(window->loadPatient(before));
    // Each GDT line is a three-digit length, a four-digit field id, the content and CRLF, with the
    // length counting all of them. For example, line("3102", "Hans") is 3 + 4 + 4 + 2 = 13 bytes,
    // so it starts with "013".
    const auto line = [](const QByteArray &id, const QByteArray &content) {
        return QByteArray::number(content.size() + 9).rightJustified(3, '0') + id + content +
               "\r\n";
    };
    // Code page 437, as older practice software writes it; written the way
    // practice software does, in one go under another name.
    const QByteArray record = line("8000", "6302") + line("9206", "2") + line("3000", "P-17") +
                              line("3101", "M\x81ller") + line("3102", "Hans") +
                              line("3103", "01021950");
    // Written under a temporary name and then renamed, so the watched name appears only with the
    // whole file.
    const auto handOver = [&] {
        QFile f(file + QStringLiteral(".tmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(record);
        f.close();
        ASSERT_TRUE(QFile::rename(file + QStringLiteral(".tmp"), file));
    };
    QTest::qWait(50);
    handOver();
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->currentPatient() != before; }, 3000));
    EXPECT_LT(waited.elapsed(), 3000);
    const int taken = window->currentPatient();
    EXPECT_EQ(patientNamed(QStringLiteral("Müller")), taken);
    EXPECT_EQ(window->statusPanel(0)->text(), QStringLiteral("Müller, Hans"));
    EXPECT_FALSE(QFileInfo::exists(file)); // not taken twice
    EXPECT_TRUE(seenByOther(kPatientTableId, taken).Locked);

    // The same practice number again finds the stored patient.
    ASSERT_TRUE(window->loadPatient(before));
    handOver();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->currentPatient() == taken; }, 3000));
    int named = 0;
    other->connection().selectFirst(
        QStringLiteral("SELECT COUNT(*) FROM \"PATIENT\" WHERE \"PATIENT EXTERNAL ID\" = ?"),
        {QStringLiteral("P-17")}, [&](const RowReader &r) { named = r.toInt(0); });
    EXPECT_EQ(named, 1);

    // A damaged file leaves the current patient and says why.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A hand-written second line that line() would not produce.
    damaged.write(line("8000", "6302") + "99x3101Kaputt\r\n");
    damaged.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->statusBar()->currentMessage().contains(QStringLiteral("Incorrect")); },
        3000));
    EXPECT_EQ(window->currentPatient(), taken);
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Runs lyr-admin and hands back its standard output.
QByteArray admin(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(test::toolPath("LYR_ADMIN"), arguments);
    if (!p.waitForFinished(60000))
        return {};
    return p.readAllStandardOutput();
}

// lyr-admin's lock listing as JSON; output that is not a JSON array yields an empty array.
QJsonArray lockList(const QString &location)
{
    return QJsonDocument::fromJson(
               admin({QStringLiteral("db"), QStringLiteral("locks"), QStringLiteral("--db"),
                      location, QStringLiteral("--json")}))
        .array();
}

// Skipped when either program is not built. Workstation A is a separate workstation process on the
// same database, started with a hand-over file naming the stored patient's external ID;
// workstation B is this test's window.
TEST_P(BookkeepingTest, AnotherWorkstationsPatientIsRefusedAndItsLocksAreListed)
{
    const QString program = test::toolPath("LYR_APP");
    if (program.isEmpty() || test::toolPath("LYR_ADMIN").isEmpty())
        GTEST_SKIP() << "the workstation or lyr-admin is not built";
    auto p = test::storePatient(*other, QStringLiteral("Übergeben"), QStringLiteral("Ida"));
    p->ExternalID = QStringLiteral("A-1");
    p->update();
    // Workstation A: the program itself, on the same database, handed the
    // patient by the practice software at its start.
    const DatabaseConfig config = DatabaseConfig::fromLocation(m_location);
    // A reads its database from the user settings store, so the driver and name are written there,
    // along with a lock lease of 1 and no splash.
    SettingsStore &store = SettingsStore::userStore();
    const QString key = kRegistryRoot + QStringLiteral("\\Database");
    store.setValue(key, QStringLiteral("Driver"),
                   RegistryValue::fromString(config.engine == DatabaseEngine::PostgreSQL
                                                 ? QStringLiteral("QPSQL")
                                                 : QStringLiteral("QSQLITE")));
    store.setValue(key, QStringLiteral("Name"), RegistryValue::fromString(config.name));
    store.setValue(key, QStringLiteral("LockLease"), RegistryValue::fromDword(1));
    store.setValue(kRegistryRoot, QStringLiteral("ShowSplash"), RegistryValue::fromDword(0));
    const QString file = m_home.path() + QStringLiteral("/handed.gdt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("01380006302\r\n0123000A-1\r\n0183101\xdc"
                "bergeben\r\n0123102Ida\r\n");
    }
    QProcess a;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    a.setProcessEnvironment(env);
    a.setProcessChannelMode(QProcess::ForwardedChannels);
    a.start(program, {QStringLiteral("--gdt"), file});
    ASSERT_TRUE(a.waitForStarted());
    // Kills A on any way out of the test, including a failed assertion, so no workstation process
    // outlives it.
    const auto killA = qScopeGuard([&] {
        if (a.state() != QProcess::NotRunning) {
            a.kill();
            a.waitForFinished();
        }
    });
    const QString holder = DatabaseConfig::loginName();
    // Allows up to 30 seconds for A to start, read the file and lock the patient.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seenByOther(kPatientTableId, p->ID).Locked; }, 30000));
    EXPECT_EQ(seenByOther(kPatientTableId, p->ID), (LockInfo{true, holder}));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Workstation B cannot load it and names A's user.
    auto window = makeWindow();
    QString text;
    test::whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_FALSE(window->loadPatient(p->ID));
    EXPECT_TRUE(text.endsWith(QStringLiteral("von %1 eingesehen werden.").arg(holder)))
        << qPrintable(text);
    EXPECT_EQ(window->currentPatient(), -1);

    // lyr-admin lists A's lock, and none once A is gone.
    const QJsonArray locks = lockList(m_location);
    bool listed = false;
    // The lock must be listed for A's user with own set to false.
    for (const QJsonValue &l : locks)
        listed |= l[QStringLiteral("table")] == QStringLiteral("PATIENT") &&
                  l[QStringLiteral("record")] == p->ID && l[QStringLiteral("user")] == holder &&
                  l[QStringLiteral("own")] == false;
    EXPECT_TRUE(listed) << QJsonDocument(locks).toJson().constData();

    // A second start given another hand-over file passes it on to A and
    // ends; A takes that patient and lets the first one go.
    auto second = test::storePatient(*other, QStringLiteral("Zweiter"), QStringLiteral("Zora"));
    second->ExternalID = QStringLiteral("A-2");
    second->update();
    {
        QFile f(m_home.path() + QStringLiteral("/second.gdt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("01380006302\r\n0123000A-2\r\n0163101Zweiter\r\n0133102Zora\r\n");
    }
    QProcess b;
    b.setProcessEnvironment(env);
    b.setProcessChannelMode(QProcess::ForwardedChannels);
    b.setWorkingDirectory(m_home.path());
    // A relative file name, resolved against B's working directory; B passes it to A and ends with
    // status 0.
    b.start(program, {QStringLiteral("--gdt"), QStringLiteral("second.gdt")});
    ASSERT_TRUE(b.waitForFinished(30000));
    EXPECT_EQ(b.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(b.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return seenByOther(kPatientTableId, second->ID) == LockInfo{true, holder};
        },
        30000));
    // The first is let go right after the second is taken.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return seenByOther(kPatientTableId, p->ID) == LockInfo{}; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + QStringLiteral("/second.gdt")));
    a.kill();
    a.waitForFinished();
    // PostgreSQL drops the locks with the session; on SQLite they lapse
    // after the lease, which lyr-admin waits for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockList(m_location).isEmpty(); }, 15000));
}

// Each fixture test runs once per engine, with the instance named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, BookkeepingTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);

} // namespace
