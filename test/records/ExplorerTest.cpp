#include "../app/GuiTestUtil.h"
#include "DbTestSupport.h"
#include "platform/OleDate.h"
#include "records/RecordDrag.h"
#include "records/ui/DatabaseExplorerForm.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::typeText;
using lyr::test::whenModal;

namespace {

class ExplorerTest : public test::EngineTest
{
protected:
    void SetUp() override
    {
        test::EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db = open(QStringLiteral("Jörg Müller"));
        hooks.loadPatient = [this](int p) { loaded << p; };
        hooks.openExam = [this](int type, int n) {
            opened << QStringLiteral("%1/%2").arg(type).arg(n);
        };
        hooks.openComparisonExam = [this](int type, int n) {
            opened << QStringLiteral("cmp %1/%2").arg(type).arg(n);
        };
    }
    std::unique_ptr<DatabaseExplorerForm> makeExplorer()
    {
        auto e = std::make_unique<DatabaseExplorerForm>(*db, hooks);
        e->setAttribute(Qt::WA_DeleteOnClose, false);
        e->show();
        return e;
    }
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

TEST_P(ExplorerTest, TypingFillsTheTreeFromTheName)
{
    db->transaction([&] {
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
    QTest::qWait(300);
    EXPECT_EQ(filled.count(), 1); // one fill for the word, not one per key
    QStandardItem *root = e->treeModel()->item(0);
    EXPECT_EQ(root->text(), QStringLiteral("Probanden ab Sch"));
    ASSERT_EQ(root->rowCount(), 20);
    EXPECT_EQ(root->child(0)->text(), QStringLiteral("Sch00 Hans"));
    EXPECT_EQ(e->statusPanel(0)->text(), QStringLiteral("20 von 33 Probanden"));
    EXPECT_EQ(column(*e, 0).first(), QStringLiteral("Sch00, Hans"));

    e->nameEdit()->setText(QStringLiteral("Meier,Hans"));
    ASSERT_TRUE(filled.wait(5000));
    EXPECT_EQ(e->treeModel()->item(0)->child(0)->text(), QStringLiteral("Meier Hans"));
    e->nameEdit()->setText(QStringLiteral("Meier, Hans"));
    ASSERT_TRUE(filled.wait(5000));
    // The first name is looked for as typed, blank included.
    EXPECT_EQ(e->treeModel()->item(0)->child(0)->text(), QStringLiteral("Meier Anna"));
}

TEST_P(ExplorerTest, ListsShowTheirColumnsAndSortByClicks)
{
    auto p = test::storePatient(*db, QStringLiteral("Älter"), QStringLiteral("Eva"),
                                int(oledate::fromDate(QDate(1950, 3, 5))));
    p->Street = QStringLiteral("Hauptstr. 1");
    p->City = QStringLiteral("Musterstadt");
    p->update();
    test::storePatient(*db, QStringLiteral("Berg"));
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
    EXPECT_EQ(column(*e, 0), (QStringList{QStringLiteral("Älter, Eva"), QStringLiteral("Berg, ")}));
    EXPECT_EQ(column(*e, 1), (QStringList{QStringLiteral("5.März 1950"), QString()}));
    EXPECT_EQ(column(*e, 2).first(), QStringLiteral("Hauptstr. 1,  Musterstadt"));

    e->showExams(p->ID);
    EXPECT_EQ(e->findChild<QLabel *>(QStringLiteral("ListHeader"))->text(),
              QStringLiteral("Untersuchungen von Eva Älter  05.03.1950  Hauptstr. 1 Musterstadt"));
    e->setViewStyle(DatabaseExplorerForm::Details);
    auto *details = qobject_cast<QTreeView *>(e->listView());
    ASSERT_NE(details, nullptr);
    QTest::qWait(20); // the header is laid out
    EXPECT_EQ(details->objectName(), RecordDrag::kSourceName);
    const QPoint datum(details->header()->sectionViewportPosition(2) + 5, 5);
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {}, datum);
    EXPECT_EQ(column(*e, 2),
              (QStringList{QStringLiteral("30.Jun.2023 08:00"), QStringLiteral("5.Mrz.2024 09:07"),
                           QStringLiteral("1.Sep.2024 14:30")}));
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {}, datum);
    EXPECT_EQ(column(*e, 2),
              (QStringList{QStringLiteral("1.Sep.2024 14:30"), QStringLiteral("5.Mrz.2024 09:07"),
                           QStringLiteral("30.Jun.2023 08:00")}));
    EXPECT_EQ(column(*e, 0).first(), QStringLiteral("Audiogramm 01.09.2024"));

    // Double-click opens the exam as the current one.
    ASSERT_TRUE(e->selectRow(e->listModel()->item(0)->data(Qt::UserRole + 2).toInt()));
    e->defaultAction();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("1/")));
}

TEST_P(ExplorerTest, DeletingAsksRefusesHeldRecordsAndRefills)
{
    auto kept = test::storePatient(*db, QStringLiteral("Bleibt"));
    auto gone = test::storePatient(*db, QStringLiteral("Geht"));
    auto held = test::storePatient(*db, QStringLiteral("Gehalten"));
    auto other = open(QStringLiteral("Anna Schmidt"));
    Patient onOther(&other->registry());
    onOther.ID = held->ID;
    onOther.lock();
    kept->lock();
    auto e = makeExplorer();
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
        whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            name = box->objectName();
            if (c.confirm == QMessageBox::Yes && QString::fromUtf8(c.refusal).size() > 0)
                test::answerNextMessage(QMessageBox::Ok, &refusalName, &refusal);
            box->button(c.confirm)->click();
        });
        QTest::keyClick(e->listView(), Qt::Key_Delete);
        EXPECT_EQ(name, QStringLiteral("ConfirmDelete"));
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << qPrintable(refusal);
        Patient check(&db->registry());
        check.ID = c.patient;
        EXPECT_EQ(!check.getLockInfo().Locked && db->patients().recordCount() == 2, c.deleted);
    }
    // The list was rebuilt from the new tree: sorting and a double-click
    // touch only rows that exist.
    EXPECT_FALSE(e->selectRow(gone->ID));
    e->setViewStyle(DatabaseExplorerForm::Details);
    auto *details = qobject_cast<QTreeView *>(e->listView());
    QTest::qWait(20);
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {},
                      QPoint(details->header()->sectionViewportPosition(0) + 5, 5));
    ASSERT_TRUE(e->selectRow(kept->ID));
    e->defaultAction();
    EXPECT_EQ(loaded, QList<int>{kept->ID});
}

INSTANTIATE_TEST_SUITE_P(Engines, ExplorerTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);

} // namespace
