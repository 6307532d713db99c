/*
 * Tests the records explorer form against each database engine. A fixture opens a fresh database,
 * and its hooks write down the patient loads and exam openings the form asks for instead of
 * opening windows. Each test stores patients and exams, then drives a shown explorer the way a
 * user would: typing, header clicks, keys and context menus. It checks the tree, the list, the
 * status panel, the dialogs, the column widths kept in the settings store and the exported GDT
 * files. Free helpers answer the next context menu, imitate a right click on a row, and turn icons
 * into images for pixel comparison.
 */
#include "../app/GuiTestUtil.h"
#include "DbTestSupport.h"
#include "platform/OleDate.h"
#include "platform/SettingsStore.h"
#include "records/RecordDrag.h"
#include "records/ui/DatabaseExplorerForm.h"
#include "records/ui/ExplorerIcons.h"
#include "records/ui/PatientEntryForm.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::typeText;
using lyr::test::whenModal;

namespace {

// Each test gets a database from EngineTest and hooks that add to `loaded` and `opened`
// ("type/number", or "cmp type/number" for a comparison). Tests then assert what the explorer
// asked for without any real exam or patient window being opened.
class ExplorerTest : public test::EngineTest
{
protected:
    void SetUp() override
    {
        test::EngineTest::SetUp();
        // When the base setup skipped or failed fatally no database is opened, and gtest does not
        // run the test body.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The user name given here is the one this workstation's locks carry, as the GDT edit test
        // checks while its dialog is open.
        db = open(QStringLiteral("Jörg Müller"));
        hooks.loadPatient = [this](int p) { loaded << p; };
        hooks.openExam = [this](int type, int n) {
            opened << QStringLiteral("%1/%2").arg(type).arg(n);
        };
        hooks.openComparisonExam = [this](int type, int n) {
            opened << QStringLiteral("cmp %1/%2").arg(type).arg(n);
        };
    }
    // The form is shown so that header layout, focus and key and mouse events behave as on screen.
    std::unique_ptr<DatabaseExplorerForm> makeExplorer()
    {
        auto e = std::make_unique<DatabaseExplorerForm>(*db, hooks);
        // The unique_ptr owns the form, so closing it (as the column-width test does) must not
        // also delete it.
        e->setAttribute(Qt::WA_DeleteOnClose, false);
        e->show();
        return e;
    }
    // Reads the list model in its current row order, so after a header click it returns the sorted
    // order.
    QStringList column(DatabaseExplorerForm &e, int c)
    {
        QStringList out;
        for (int r = 0; r < e.listModel()->rowCount(); ++r)
            out << e.listModel()->item(r, c)->text();
        return out;
    }

    std::unique_ptr<Database> db;
    ExplorerHooks hooks;
    QList<int> loaded;
    QStringList opened;
};

// 30 "SchNN" patients plus Meier Hans, Meier Anna and Abel make 33 records. Typing "Sch" must fill
// the tree from that prefix on, stop at 20 names and report "20 von 33".
TEST_P(ExplorerTest, TypingFillsTheTreeFromTheName)
{
    db->transaction([&] {
        // Padding to two digits (Sch00 … Sch29) makes text order match number order, so the first
        // child is Sch00.
        for (int i = 0; i < 30; ++i)
            test::storePatient(*db, QStringLiteral("Sch%1").arg(i, 2, 10, QLatin1Char('0')),
                               QStringLiteral("Hans"));
        test::storePatient(*db, QStringLiteral("Meier"), QStringLiteral("Hans"));
        test::storePatient(*db, QStringLiteral("Meier"), QStringLiteral("Anna"));
        test::storePatient(*db, QStringLiteral("Abel"));
    });
    auto e = makeExplorer();
    QSignalSpy filled(e.get(), &DatabaseExplorerForm::filled);
    e->nameEdit()->setFocus();
    typeText(e->nameEdit(), QStringLiteral("Sch"));
    ASSERT_TRUE(filled.wait(5000));
    // Waiting a further 300 ms lets any fill for a later key arrive before the count is checked.
    QTest::qWait(300);
    EXPECT_EQ(filled.count(), 1); // one fill for the word, not one per key
    QStandardItem *root = e->treeModel()->item(0);
    EXPECT_EQ(root->text(), QStringLiteral("Probanden ab Sch"));
    ASSERT_EQ(root->rowCount(), 20);
    EXPECT_EQ(root->child(0)->text(), QStringLiteral("Sch00 Hans"));
    EXPECT_EQ(e->statusPanel(0)->text(), QStringLiteral("20 von 33 Probanden"));
    EXPECT_EQ(column(*e, 0).first(), QStringLiteral("Sch00, Hans"));

    // The comma splits the text into last name and first name, so the tree starts at Meier Hans
    // and not at Meier Anna.
    e->nameEdit()->setText(QStringLiteral("Meier,Hans"));
    ASSERT_TRUE(filled.wait(5000));
    EXPECT_EQ(e->treeModel()->item(0)->child(0)->text(), QStringLiteral("Meier Hans"));
    // With the blank, " Hans" is the first-name key, and a blank sorts before letters, so the tree
    // starts at the first Meier, Anna.
    e->nameEdit()->setText(QStringLiteral("Meier, Hans"));
    ASSERT_TRUE(filled.wait(5000));
    // The first name is looked for as typed, blank included.
    EXPECT_EQ(e->treeModel()->item(0)->child(0)->text(), QStringLiteral("Meier Anna"));
}

TEST_P(ExplorerTest, ListsShowTheirColumnsAndSortByClicks)
{
    // The date of birth is stored as a whole OLE date number.
    auto p = test::storePatient(*db, QStringLiteral("Älter"), QStringLiteral("Eva"),
                                int(oledate::fromDate(QDate(1950, 3, 5))));
    p->Street = QStringLiteral("Hauptstr. 1");
    p->City = QStringLiteral("Musterstadt");
    p->update();
    test::storePatient(*db, QStringLiteral("Berg"));
    // The creation times are deliberately out of order (March 2024, September 2024, June 2023), so
    // each sort below produces a different order.
    const double times[] = {oledate::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7))),
                            oledate::fromDateTime(QDateTime(QDate(2024, 9, 1), QTime(14, 30))),
                            oledate::fromDateTime(QDateTime(QDate(2023, 6, 30), QTime(8, 0)))};
    for (double t : times) {
        auto e = test::storeAudiogram(*db, p->ID);
        e->Creation = t;
        e->Examiner = QStringLiteral("Zoe");
        e->Modified = true;
        e->update();
    }
    auto e = makeExplorer();
    // "Älter" comes before "Berg", so the umlaut sorts as its base letter; a missing first name
    // still leaves the comma and blank.
    EXPECT_EQ(column(*e, 0), (QStringList{QStringLiteral("Älter, Eva"), QStringLiteral("Berg, ")}));
    // Berg has no stored date of birth, so that cell is empty.
    EXPECT_EQ(column(*e, 1), (QStringList{QStringLiteral("5.März 1950"), QString()}));
    EXPECT_EQ(column(*e, 2).first(), QStringLiteral("Hauptstr. 1,  Musterstadt"));

    e->showExams(p->ID);
    EXPECT_EQ(e->findChild<QLabel *>(QStringLiteral("ListHeader"))->text(),
              QStringLiteral("Untersuchungen von Eva Älter  05.03.1950  Hauptstr. 1 Musterstadt"));
    e->setViewStyle(DatabaseExplorerForm::Details);
    auto *details = qobject_cast<QTreeView *>(e->listView());
    ASSERT_NE(details, nullptr);
    // Until the header is laid out, sectionViewportPosition may not give the real section
    // positions.
    QTest::qWait(20); // the header is laid out
    EXPECT_EQ(details->objectName(), RecordDrag::kSourceName);
    // A point 5 px inside the header of column 2, the exam date column.
    const QPoint datum(details->header()->sectionViewportPosition(2) + 5, 5);
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {}, datum);
    // The first click sorts ascending by time, not by text: "30.Jun.2023" comes before
    // "5.Mrz.2024" although '3' sorts after '5' only as a digit, not as a date.
    EXPECT_EQ(column(*e, 2),
              (QStringList{QStringLiteral("30.Jun.2023 08:00"), QStringLiteral("5.Mrz.2024 09:07"),
                           QStringLiteral("1.Sep.2024 14:30")}));
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {}, datum);
    EXPECT_EQ(column(*e, 2),
              (QStringList{QStringLiteral("1.Sep.2024 14:30"), QStringLiteral("5.Mrz.2024 09:07"),
                           QStringLiteral("30.Jun.2023 08:00")}));
    // After the descending sort the first row is the newest exam, named by its type and date.
    EXPECT_EQ(column(*e, 0).first(), QStringLiteral("Audiogramm 01.09.2024"));

    // Double-click opens the exam as the current one.
    ASSERT_TRUE(e->selectRow(e->listModel()->item(0)->data(Qt::UserRole + 2).toInt()));
    // On an exam row the default action opens the exam through openExam; audiograms have exam type
    // 1, hence "1/".
    e->defaultAction();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("1/")));
}

// Deleting a patient asks first. It is refused while this workstation holds the record or another
// workstation does, and the list is rebuilt after a real deletion.
TEST_P(ExplorerTest, DeletingAsksRefusesHeldRecordsAndRefills)
{
    auto kept = test::storePatient(*db, QStringLiteral("Bleibt"));
    auto gone = test::storePatient(*db, QStringLiteral("Geht"));
    auto held = test::storePatient(*db, QStringLiteral("Gehalten"));
    // A second connection under another user name locks `held`, so that deletion is refused with
    // that user named.
    auto other = open(QStringLiteral("Anna Schmidt"));
    Patient onOther(&other->registry());
    onOther.ID = held->ID;
    onOther.lock();
    // This workstation's own lock on `kept` gives the refusal about viewing its exams.
    kept->lock();
    auto e = makeExplorer();
    // The cases run in order against the same records: first "No" leaves `gone`; the two locked
    // patients are refused; only then is `gone` deleted, leaving 2 of the 3 records.
    const struct
    {
        int patient;
        QMessageBox::StandardButton confirm;
        const char *refusal; // empty: none
        bool deleted;
    } cases[] = {
        {gone->ID, QMessageBox::No, "", false},
        {kept->ID, QMessageBox::Yes,
         "Solange Sie Untersuchungen dieses Probanden einsehen,\nist ein Löschen der persönlichen "
         "Daten nicht möglich.",
         false},
        {held->ID, QMessageBox::Yes, "Anna Schmidt", false},
        {gone->ID, QMessageBox::Yes, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.patient);
        ASSERT_TRUE(e->selectRow(c.patient));
        QString name, text, refusalName, refusal;
        // Runs when the confirmation box opens. When a refusal is expected, the answer to the
        // following message is arranged before "Yes" is clicked, so the refusal box is answered
        // and its text kept.
        whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            name = box->objectName();
            if (c.confirm == QMessageBox::Yes && QString::fromUtf8(c.refusal).size() > 0)
                test::answerNextMessage(QMessageBox::Ok, &refusalName, &refusal);
            box->button(c.confirm)->click();
        });
        QTest::keyClick(e->listView(), Qt::Key_Delete);
        EXPECT_EQ(name, QStringLiteral("ConfirmDelete"));
        // For cases without a refusal the expected text is empty, and QString::contains of an
        // empty string is true.
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << qPrintable(refusal);
        Patient check(&db->registry());
        check.ID = c.patient;
        // A record counts as deleted only when it holds no lock and the table has shrunk from 3 to
        // 2.
        EXPECT_EQ(!check.getLockInfo().Locked && db->patients().recordCount() == 2, c.deleted);
    }
    // The list was rebuilt from the new tree: sorting and a double-click
    // touch only rows that exist.
    EXPECT_FALSE(e->selectRow(gone->ID));
    e->setViewStyle(DatabaseExplorerForm::Details);
    auto *details = qobject_cast<QTreeView *>(e->listView());
    QTest::qWait(20);
    // Sorting the rebuilt list by column 0 and then running the default action must reach `kept`'s
    // real row; it loads that patient.
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {},
                      QPoint(details->header()->sectionViewportPosition(0) + 5, 5));
    ASSERT_TRUE(e->selectRow(kept->ID));
    e->defaultAction();
    EXPECT_EQ(loaded, QList<int>{kept->ID});
}

// Chooses the item of the context menu that opens next, as the user does
// with the keys.
void chooseFromNextMenu(const QString &itemText, QStringList *shown = nullptr)
{
    // The function sits in a shared_ptr so the lambda can reschedule itself every 10 ms until the
    // menu is open. Each copy handed to the timer keeps the function alive.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        // The menu runs its own event loop, and the timers fire inside it; the helper is armed
        // before the right click, with a zero delay, for that reason.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            QTimer::singleShot(10, *poll);
            return;
        }
        for (QAction *a : menu->actions()) {
            // Every non-separator item is recorded, and disabled ones get " (aus)", so a test can
            // compare the whole menu as shown.
            if (shown && !a->isSeparator())
                *shown << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (aus)"));
            if (a->text() == itemText)
                menu->setActiveAction(a);
        }
        // Return triggers whichever action was made active, as a user choosing with the keys
        // would.
        QTest::keyClick(menu, Qt::Key_Return);
    };
    QTimer::singleShot(0, *poll);
}

// A right click on the list's row of the record, with the context menu
// request the window system makes of it.
void rightClickRow(DatabaseExplorerForm &e, int number)
{
    // Selecting first makes the record's row the current index, whose rectangle gives the click
    // position.
    ASSERT_TRUE(e.selectRow(number));
    QAbstractItemView *view = e.listView();
    const QPoint at = view->visualRect(view->currentIndex()).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    // QTest's mouse click alone does not raise a context menu request, so one is sent to the
    // viewport at the same point.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &request);
}

// Both helpers convert to ARGB32, so an icon and a picture compare pixel by pixel whatever format
// the pixmap had.
QImage iconImage(const QStandardItem *item, int size)
{
    return item->icon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage pictureImage(int index, int size)
{
    return explorericons::picture(index, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Checks the exam type to picture mapping, with unknown types falling back to picture 0. Every
// picture at 16 and 32 px must be mostly drawn and must differ from every other picture at that
// size.
TEST(ExplorerPictures, EachKindHasItsOwnPicture)
{
    // The exam types 0 to 12 and the pictures they show.
    const int expected[] = {0, 2, 3, 4, 5, 6, 7, 7, 7, 7, 8, 10, 9};
    for (int type = 0; type <= 12; ++type)
        EXPECT_EQ(explorericons::indexOfExamType(type), expected[type]) << type;
    EXPECT_EQ(explorericons::indexOfExamType(99), 0);
    for (int size : {16, 32}) {
        QList<QImage> drawn;
        for (int i = 0; i < explorericons::kCount; ++i) {
            const QImage image = pictureImage(i, size);
            EXPECT_EQ(image.size(), QSize(size, size));
            int inked = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    inked += qAlpha(image.pixel(x, y)) > 128;
            // More than an eighth of the pixels must be mostly opaque; at 16 px that is more than
            // 32 of 256.
            EXPECT_GT(inked, size * size / 8) << "picture " << i << " at " << size;
            for (qsizetype j = 0; j < drawn.size(); ++j)
                EXPECT_NE(image, drawn.at(j)) << "pictures " << i << " and " << j;
            drawn << image;
        }
    }
}

// The tree root, the male and female patients, an exam under a patient, and the list rows each
// show their own picture at both sizes.
TEST_P(ExplorerTest, TreeAndListShowTheirPictures)
{
    auto man = test::storePatient(*db, QStringLiteral("Adam"));
    man->SexMale = true;
    man->update();
    auto woman = test::storePatient(*db, QStringLiteral("Berta"));
    woman->SexMale = false;
    woman->update();
    test::storeAudiogram(*db, man->ID);
    auto e = makeExplorer();
    QStandardItem *root = e->treeModel()->item(0);
    ASSERT_EQ(root->rowCount(), 2);
    const struct
    {
        const QStandardItem *item;
        int picture;
    } cases[] = {
        {root, explorericons::Root},
        {root->child(0), explorericons::MalePatient},
        {root->child(1), explorericons::FemalePatient},
        {root->child(0)->child(0), explorericons::Audiogram},
        {e->listModel()->item(0), explorericons::MalePatient},
        {e->listModel()->item(1), explorericons::FemalePatient},
    };
    for (const auto &c : cases)
        for (int size : {16, 32})
            EXPECT_EQ(iconImage(c.item, size), pictureImage(c.picture, size))
                << qPrintable(c.item->text()) << " at " << size;
    e->showExams(man->ID);
    EXPECT_EQ(iconImage(e->listModel()->item(0), 32), pictureImage(explorericons::Audiogram, 32));
    // A picture of the explorer to look at.
    if (const QString shot = qEnvironmentVariable("LYR_EXPLORER_PICTURE"); !shot.isEmpty()) {
        e->showPatients();
        e->resize(656, 440);
        QTest::qWait(50);
        e->grab().save(shot);
        QImage strip(explorericons::kCount * 40, 60, QImage::Format_ARGB32);
        strip.fill(Qt::white);
        QPainter p(&strip);
        for (int i = 0; i < explorericons::kCount; ++i) {
            p.drawPixmap(i * 40 + 4, 4, explorericons::picture(i, 32));
            p.drawPixmap(i * 40 + 12, 40, explorericons::picture(i, 16));
        }
        p.end();
        strip.save(shot + QStringLiteral(".pictures.png"));
    }
}

// The stored widths of a list ("PatientsCols", "ExamsCols").
QList<int> storedColumns(const QString &name)
{
    const std::optional<RegistryValue> v =
        SettingsStore::userStore().value(kRegistryRoot + QStringLiteral("\\DBExplState"), name);
    QList<int> widths;
    // Four bytes per column, little-endian 32-bit; a trailing partial group is ignored, and a
    // missing value gives an empty list.
    for (qsizetype i = 0; v && i + 4 <= v->binary.size(); i += 4)
        widths << qFromLittleEndian<qint32>(v->binary.constData() + i);
    return widths;
}

// Widths are kept separately for the patient list and the exam list. They are kept while switching
// between the two lists, written when the form closes and applied at the next opening, with
// negative values meaning fit rules.
TEST_P(ExplorerTest, ColumnWidthsAreKeptPerListFromOneOpeningToTheNext)
{
    auto p = test::storePatient(*db, QStringLiteral("Breitenbach-Langenfeld"),
                                QStringLiteral("Maximiliane"));
    test::storeAudiogram(*db, p->ID);
    {
        auto e = makeExplorer();
        e->setViewStyle(DatabaseExplorerForm::Details);
        auto *details = qobject_cast<QTreeView *>(e->listView());
        ASSERT_NE(details, nullptr);
        QHeaderView *header = details->header();
        // Never stored: each column fits its header.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(header->sectionSize(c), header->sectionSizeHint(c)) << c;
        // The width set on the patient list must not carry over to the exam list, which starts at
        // its own header hints.
        header->resizeSection(0, 123);
        e->showExams(p->ID);
        EXPECT_EQ(e->listModel()->columnCount(), 4);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(header->sectionSize(c), header->sectionSizeHint(c)) << c;
        header->resizeSection(2, 150);
        e->showPatients();
        EXPECT_EQ(header->sectionSize(0), 123); // remembered while the exams were shown
        // Closing writes both lists' widths to the settings store.
        e->close();
    }
    const QList<int> patients = storedColumns(QStringLiteral("PatientsCols"));
    ASSERT_EQ(patients.size(), 3);
    EXPECT_EQ(patients.at(0), 123);
    EXPECT_GT(patients.at(1), 0); // real widths once applied
    const QList<int> exams = storedColumns(QStringLiteral("ExamsCols"));
    // Five widths are stored for the exams although four columns were shown; the fifth is the
    // comment column.
    ASSERT_EQ(exams.size(), 5);
    EXPECT_EQ(exams.at(2), 150);
    EXPECT_EQ(exams.at(4), -2); // the comment column was never shown

    // -1 fits the contents, -2 the header, below -2 counts as -2.
    const auto bytes = [](std::initializer_list<qint32> widths) {
        QByteArray b;
        for (qint32 w : widths) {
            char le[4];
            qToLittleEndian(w, le);
            b.append(le, 4);
        }
        return b;
    };
    // -1 fits column 0 to its contents, -7 counts as -2 and fits column 1 to its header, and 80 is
    // taken as it is.
    SettingsStore::userStore().setValue(kRegistryRoot + QStringLiteral("\\DBExplState"),
                                        QStringLiteral("PatientsCols"),
                                        RegistryValue::fromBinary(bytes({-1, -7, 80})));
    auto e = makeExplorer();
    // The details view style chosen at the first opening was kept as well.
    EXPECT_EQ(e->viewStyle(), DatabaseExplorerForm::Details);
    auto *details = qobject_cast<QTreeView *>(e->listView());
    QHeaderView *header = details->header();
    EXPECT_EQ(header->sectionSize(0),
              static_cast<QAbstractItemView *>(details)->sizeHintForColumn(0));
    EXPECT_GT(header->sectionSize(0), header->sectionSizeHint(0)); // the long name
    EXPECT_EQ(header->sectionSize(1), header->sectionSizeHint(1));
    EXPECT_EQ(header->sectionSize(2), 80);
    e->showExams(p->ID);
    // The exam list still has the 150 px set in the first session, since only the patient widths
    // were overwritten.
    EXPECT_EQ(header->sectionSize(2), 150);
    // The details button fits every column to its header.
    header->resizeSection(2, 300);
    QTest::mouseClick(e->findChild<QToolButton *>(QStringLiteral("DetailViewSpeedButton")),
                      Qt::LeftButton);
    // The button resets a width changed by hand back to the header hint.
    EXPECT_EQ(header->sectionSize(2), header->sectionSizeHint(2));
}

// The comment column is added and removed on request. It stays empty since comments are not
// stored, and sorting by it must not drop rows.
TEST_P(ExplorerTest, TheExamListShowsCommentsWhenTheColumnIsOn)
{
    auto p = test::storePatient(*db, QStringLiteral("Kommentiert"));
    test::storeAudiogram(*db, p->ID);
    test::storeAudiogram(*db, p->ID);
    auto e = makeExplorer();
    EXPECT_FALSE(e->commentColumn());
    e->showExams(p->ID);
    EXPECT_EQ(e->listModel()->columnCount(), 4);
    e->setCommentColumn(true);
    ASSERT_EQ(e->listModel()->columnCount(), 5);
    EXPECT_EQ(e->listModel()->horizontalHeaderItem(4)->text(), QStringLiteral("Kommentar"));
    // Comments are never stored: the column stays empty, and sorting by it
    // keeps every row.
    EXPECT_EQ(column(*e, 4), (QStringList{QString(), QString()}));
    e->setViewStyle(DatabaseExplorerForm::Details);
    auto *details = qobject_cast<QTreeView *>(e->listView());
    QTest::qWait(20);
    // Sorting by the all-empty column must still leave both exam rows in the list.
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {},
                      QPoint(details->header()->sectionViewportPosition(4) + 5, 5));
    EXPECT_EQ(e->listModel()->rowCount(), 2);
    e->setCommentColumn(false);
    EXPECT_EQ(e->listModel()->columnCount(), 4);
}

TEST_P(ExplorerTest, ContextMenusExportRecordsAndShowAPatientsExams)
{
    auto p = test::storePatient(*db, QStringLiteral("Export"), QStringLiteral("Erna"));
    auto exam = test::storeAudiogram(*db, p->ID);
    // The export folder lives under the test home and is created before the explorer writes to it.
    const QString folder = m_home.path() + QStringLiteral("/export/");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto e = makeExplorer();
    ExplorerSettings settings;
    settings.exportPath = folder;
    settings.patientFile = QStringLiteral("patient.gdt");
    settings.audiogramFile = QStringLiteral("audiogram.gdt");
    e->setSettings(settings);

    QStringList items;
    // The menu chooser is armed before the right click, since the menu blocks until an item is
    // chosen.
    chooseFromNextMenu(QStringLiteral("Patient als GDT exportieren"), &items);
    rightClickRow(*e, p->ID);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Patient laden"), QStringLiteral("Daten ändern"),
                                  QStringLiteral("Untersuchungen anzeigen"),
                                  QStringLiteral("Patient löschen"),
                                  QStringLiteral("Patient als GDT exportieren")}));
    QFile patientFile(folder + QStringLiteral("patient.gdt"));
    ASSERT_TRUE(patientFile.open(QIODevice::ReadOnly));
    const QByteArray patientGdt = patientFile.readAll();
    // The exported file must hold the fixed marker the test expects and the patient's last name on
    // its own CRLF line.
    EXPECT_TRUE(patientGdt.contains("80006302")) << patientGdt.constData();
    EXPECT_TRUE(patientGdt.contains("3101Export\r\n")) << patientGdt.constData();

    chooseFromNextMenu(QStringLiteral("Untersuchungen anzeigen"));
    rightClickRow(*e, p->ID);
    // "Untersuchungen anzeigen" switches the list to the patient's exams; column 1 shows the exam
    // type.
    EXPECT_EQ(e->viewMode(), DatabaseExplorerForm::ViewMode::Exams);
    EXPECT_EQ(column(*e, 1), QStringList{QStringLiteral("Audiogramm")});

    items.clear();
    chooseFromNextMenu(QStringLiteral("Untersuchung als GDT exportieren"), &items);
    rightClickRow(*e, exam->ID);
    // Printing is listed but disabled for this exam.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Untersuchung ändern"),
                                  QStringLiteral("Untersuchung zum Vergleich laden"),
                                  QStringLiteral("Untersuchung drucken (aus)"),
                                  QStringLiteral("Untersuchung löschen"),
                                  QStringLiteral("Untersuchung als GDT exportieren")}));
    QFile examFile(folder + QStringLiteral("audiogram.gdt"));
    ASSERT_TRUE(examFile.open(QIODevice::ReadOnly));
    const QByteArray examGdt = examFile.readAll();
    EXPECT_TRUE(examGdt.contains("80006310")) << examGdt.constData();
    EXPECT_TRUE(examGdt.contains("3101Export\r\n")) << examGdt.constData();

    // A folder that cannot be written says so in German, and nothing else
    // changes.
    settings.exportPath = m_home.path() + QStringLiteral("/missing/");
    e->setSettings(settings);
    QString name, text;
    // The error box is answered in advance, keeping its object name and text for the checks.
    test::answerNextMessage(QMessageBox::Ok, &name, &text);
    chooseFromNextMenu(QStringLiteral("Untersuchung als GDT exportieren"));
    rightClickRow(*e, exam->ID);
    EXPECT_EQ(name, QStringLiteral("ExportFailed"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Die GDT-Datei audiogram.gdt kann im Exportpfad")))
        << qPrintable(text);
    // After the failed export the list still shows the exams.
    EXPECT_EQ(e->viewMode(), DatabaseExplorerForm::ViewMode::Exams);
}

// Editing a patient is refused while another workstation holds the record. Once the record is
// free, the entry dialog imports a GDT file into the same record, keeping its number and exams,
// and locks the record only while the dialog is open.
TEST_P(ExplorerTest, ChangingAPatientsDataFromAGdtFileUpdatesTheSameRecord)
{
    auto p = test::storePatient(*db, QStringLiteral("Alt"), QStringLiteral("Anna"));
    test::storeAudiogram(*db, p->ID);
    const QString folder = m_home.path() + QStringLiteral("/import/");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(folder + QStringLiteral("patient.gdt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file's fields give the name, first name and external ID that the checks below
        // expect.
        f.write("01380006302\r\n0123000P-9\r\n0153101M\xfcller\r\n0133102Hans\r\n");
    }
    auto other = open(QStringLiteral("Anna Schmidt"));
    Patient onOther(&other->registry());
    onOther.ID = p->ID;
    LockInfo seenWhileOpen;
    // The hook runs the real patient entry dialog with the given title and import file, so its
    // buttons can be clicked.
    hooks.editPatient = [&](QWidget *parent, Patient &patient, QPoint position,
                            const QString &gdtImportFile) {
        return executePatientEntry(parent, patient, QStringLiteral("Probandendaten ändern"),
                                   position, gdtImportFile);
    };
    auto e = makeExplorer();
    ExplorerSettings settings;
    settings.importPath = folder;
    settings.patientFile = QStringLiteral("patient.gdt");
    e->setSettings(settings);

    // Refused while another workstation views the patient.
    onOther.lock();
    ASSERT_TRUE(e->selectRow(p->ID));
    auto *edit = e->findChild<QToolButton *>(QStringLiteral("EditPatientSpeedButton"));
    ASSERT_TRUE(edit->isEnabled());
    QString name, text;
    test::answerNextMessage(QMessageBox::Ok, &name, &text);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(name, QStringLiteral("EditRefused"));
    EXPECT_TRUE(text.contains(QStringLiteral("Arbeitsplatz von Anna Schmidt eingesehen werden")))
        << qPrintable(text);
    onOther.unlock();

    whenModal([&](QWidget *modal) {
        ASSERT_EQ(modal->objectName(), QStringLiteral("PatientEntryForm"));
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Probandendaten ändern"));
        // Read through the other connection while the dialog is still open.
        seenWhileOpen = onOther.getLockInfo();
        modal->findChild<QPushButton *>(QStringLiteral("btnImportGDT"))->click();
        modal->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    ASSERT_TRUE(e->selectRow(p->ID));
    QTest::mouseClick(edit, Qt::LeftButton);
    // During the edit the record was locked under this workstation's user name; afterwards the
    // lock is released.
    EXPECT_EQ(seenWhileOpen, (LockInfo{true, QStringLiteral("Jörg Müller")}));
    EXPECT_FALSE(onOther.getLockInfo().Locked);
    // The same record, with the practice software's data and its exams.
    EXPECT_EQ(db->patients().recordCount(), 1);
    Patient stored(&other->registry());
    stored.ID = p->ID;
    stored.load();
    EXPECT_EQ(stored.LastName, QStringLiteral("Müller"));
    EXPECT_EQ(stored.FirstName, QStringLiteral("Hans"));
    EXPECT_EQ(stored.ExternalID, QStringLiteral("P-9"));
    EXPECT_EQ(column(*e, 0).first(), QStringLiteral("Müller, Hans"));
    EXPECT_EQ(e->treeModel()->item(0)->child(0)->rowCount(), 1);
}

// Every ExplorerTest runs once on SQLite and once on PostgreSQL, named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ExplorerTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);

} // namespace
