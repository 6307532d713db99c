#include "app/CardReaderStartup.h"

#include "GuiTestUtil.h"
#include "app/WorkstationParts.h"
#include "platform/CardReader.h"
#include "records/Patient.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

struct EntrySeen
{
    bool enabledAtFirst = true;
    bool enabledLater = false;
    QString lastName;
};

// Opens the workstation's patient entry; while it is open, waits for the
// card button and reads a card with it when it comes.
EntrySeen enterPatientWithCard(int waitMs)
{
    EntrySeen seen;
    test::whenModal([&seen, waitMs](QWidget *entry) {
        auto *button = entry->findChild<QPushButton *>(QStringLiteral("btnReadCard"));
        auto *lastName = entry->findChild<QLineEdit *>(QStringLiteral("edtLastName"));
        seen.enabledAtFirst = button->isEnabled();
        seen.enabledLater = QTest::qWaitFor([&] { return button->isEnabled(); }, waitMs);
        if (seen.enabledLater) {
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::qWaitFor([&] { return !lastName->text().isEmpty(); }, 10000);
            seen.lastName = lastName->text();
        }
        entry->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    Patient patient(nullptr);
    patient.ID = -1;
    const bool entered = defaultWorkstationParts().patientEntry(
        nullptr, patient, QStringLiteral("Probandendaten erfassen"), QPoint(40, 40), QString());
    EXPECT_FALSE(entered);
    return seen;
}

TEST(CardReaderStartup, InitRunsBesideTheStartAndTheCardButtonFollowsItsOutcome)
{
    qputenv("LYR_FAKE_CARD_INIT_MS", "700");
    qputenv("LYR_FAKE_CARD", "full");
    cardreaderstartup::start(QStringLiteral(LYR_FAKE_CARD_LIBRARY));
    // The start does not wait for the reader: Init is still asleep.
    EXPECT_EQ(cardreaderstartup::reader(), nullptr);
    const EntrySeen ready = enterPatientWithCard(5000);
    EXPECT_FALSE(ready.enabledAtFirst);
    EXPECT_TRUE(ready.enabledLater);
    EXPECT_TRUE(ready.lastName.startsWith(QStringLiteral("Öztürk"))) << qPrintable(ready.lastName);
    ASSERT_NE(cardreaderstartup::reader(), nullptr);
    EXPECT_TRUE(cardreaderstartup::reader()->isAvailable());

    // A reader whose Init fails leaves the button disabled.
    qputenv("LYR_FAKE_CARD_INIT_MS", "100");
    qputenv("LYR_FAKE_CARD", "initfail");
    cardreaderstartup::start(QStringLiteral(LYR_FAKE_CARD_LIBRARY));
    // (Init has long ended when the wait is over.)
    const EntrySeen failed = enterPatientWithCard(1000);
    EXPECT_FALSE(failed.enabledAtFirst);
    EXPECT_FALSE(failed.enabledLater);
    ASSERT_NE(cardreaderstartup::reader(), nullptr);
    EXPECT_FALSE(cardreaderstartup::reader()->isAvailable());

    // An Init that has not ended when the program ends is not waited for.
    qputenv("LYR_FAKE_CARD_INIT_MS", "3000");
    qputenv("LYR_FAKE_CARD", "full");
    cardreaderstartup::start(QStringLiteral(LYR_FAKE_CARD_LIBRARY));
    cardreaderstartup::finish();
    EXPECT_EQ(cardreaderstartup::reader(), nullptr);
    qunsetenv("LYR_FAKE_CARD_INIT_MS");
    qunsetenv("LYR_FAKE_CARD");
}

} // namespace
