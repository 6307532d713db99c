// The dichotic test window on the simulated audiometer: the scheme's input
// pairs, both halves of every item as buttons, both ears sounding while a
// list plays, and nothing ever stored.

#include "speech/ui/DichoticForm.h"

#include "DeviceStateLog.h"
#include "EventWait.h"
#include "ShortDisc.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "platform/SettingsStore.h"
#include "print/ExamPrinter.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "speech/CDIndexFormat.h"
#include "speech/CDIndexLoader.h"
#include "speech/ui/CDIndexControl.h"
#include "speech/ui/DichoticSignalSchemeForm.h"
#include "speech/ui/SpeechChannelStateBox.h"
#include "tone/SignalSchemeRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Milliseconds; the fixture's deviceReaches waits four times as long, 40000 ms, for the device's
// state log to catch up.
constexpr int kWait = 10000;

// Each test gets its own simulator, a two-list dichotic index registered under CD_DICHOTIC, and a
// changer holding its tone disc; the fixture's model drives the simulator's port.
class DichoticFormOnTheDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stateLog = QDir(home.path()).filePath(QStringLiteral("state.jsonl"));
        // The simulator runs fast without a patient and logs device states to state.jsonl, which
        // deviceState and deviceReaches read.
        ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"),
                               QStringLiteral("none"), QStringLiteral("--state-log"), stateLog}));
        UploadOffsets(sim.portPath());
        UploadCalibration(sim.portPath());
        model.setPort(sim.portPath());
        // One bit per transducer code: 0x03FE sets bits 1 to 9 and leaves bit 0 clear.
        configuration.EquippedPhones = 0x03FE;
        configuration.UseCDDigital = true;

        // Two short dichotic lists: the right CD channel's item before the
        // "#", the left channel's after it.
        const std::vector<test::ShortList> lists = {
            {QStringLiteral("Zahlen 1"),
             CDTestType::ttWord,
             CDTrackType::trDichotic,
             CDChannel::ccRightChannel,
             CDChannel::ccLeftChannel,
             {QStringLiteral("22#98"), QStringLiteral("35#61"), QStringLiteral("47#13")}},
            {QStringLiteral("Zahlen 2"),
             CDTestType::ttWord,
             CDTrackType::trDichotic,
             CDChannel::ccRightChannel,
             CDChannel::ccLeftChannel,
             {QStringLiteral("11#76"), QStringLiteral("84#29")}},
        };
        // With shortIndex's layout the first list starts at frame 150 with items at 158–181,
        // 189–212 and 220–243, ending its track at 251; the second list's items follow at 259–282
        // and 290–313.
        std::unique_ptr<CDData> index =
            test::shortIndex(QStringLiteral("55512345"),
                             QStringLiteral("Dichotische Sprachtests (Westra 5)"), lists);
        const QString cdx = QDir(home.path()).filePath(QStringLiteral("CD_DICHOTIC.cdx"));
        QFile out(cdx);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        writeCDIndex(out, *index);
        out.close();
        // The loader now reads this file for CD_DICHOTIC instead of its built-in index; TearDown
        // undoes this with an empty path.
        SetCDIndexFile(QStringLiteral("CD_DICHOTIC"), cdx);
        const QString changer = QDir(home.path()).filePath(QStringLiteral("changer"));
        test::writeShortDisc(*index, QDir(changer).filePath(QStringLiteral("CD_DICHOTIC")));
        test::insertDisc(changer, QStringLiteral("CD_DICHOTIC"));
        Registry registry;
        ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\Configuration"), true));
        // Points the configured CD device at the changer folder.
        registry.writeString(QStringLiteral("CDDevice"), changer);
    }
    void TearDown() override
    {
        SetCDIndexFile(QStringLiteral("CD_DICHOTIC"), QString());
        // Runs before the fixture's members are destroyed, so the model is switched off while the
        // simulator still runs.
        model.setMode(BasicAudiometer::ModeOff);
    }

    // The window is exposed before it gets the audiometer, and the configuration is applied before
    // the buttons are attached; a failed ASSERT here returns from takeOver only, not from the
    // test.
    void takeOver(DichoticForm &form)
    {
        form.resize(900, 624);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.setAudiometer(&model);
        form.applyConfiguration(configuration);
        form.attachSchemeButton(&schemeButton);
        form.attachTestModeButton(&testButton);
    }

    QJsonValue deviceState(int channel, const QString &field)
    {
        return test::lastDeviceState(stateLog, channel, field);
    }
    bool deviceReaches(int channel, const QString &field, const QJsonValue &value)
    {
        return test::deviceReaches(stateLog, channel, field, value, 4 * kWait);
    }

    test::TestHome home;
    test::SimProcess sim;
    QString stateLog;
    Audiometer model;
    Configuration configuration;
    QToolButton schemeButton;
    QToolButton testButton;
};

// Monitor on at level 72, which the routing test expects on the shared channel (-1) and on channel
// 0.
DichoticSignalScheme schemeOf(uint8_t phone, uint8_t source)
{
    DichoticSignalScheme s;
    s.signalPhone = phone;
    s.signalSource = source;
    s.monitorLevel = 72;
    s.signalMonitor = 1;
    return s;
}

TEST_F(DichoticFormOnTheDevice, TheSchemeRoutesAnInputPairToBothEars)
{
    // Each case pairs a scheme source and the digital setting with the preselectors expected on
    // channel 0 (right) and channel 1 (left): one source stands for its right/left pair.
    const struct
    {
        uint8_t source;
        bool digital;
        Preselector right, left;
    } cases[] = {
        {psCDROMRight, true, psCDROMRight, psCDROMLeft},
        {psCDROMRight, false, psCDRight, psCDLeft}, // the drive wired to the analog input
        {psCDRight, true, psCDRight, psCDLeft},
        {psAUXRight, true, psAUXRight, psAUXLeft},
    };
    DichoticForm form;
    takeOver(form);
    // 10 is the dichotic exam type; after attaching, the form leaves the test-mode button
    // disabled.
    EXPECT_EQ(form.examType(), 10);
    EXPECT_FALSE(testButton.isEnabled());
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.source) << " digital " << c.digital);
        // The configuration is reapplied before the scheme in every pass, since the same CD ROM
        // source routes to different inputs depending on UseCDDigital, as the first two cases
        // show.
        configuration.UseCDDigital = c.digital;
        form.applyConfiguration(configuration);
        form.applyScheme(schemeOf(tdAC3, c.source));
        EXPECT_EQ(model.transducer(0), tdAC3);
        EXPECT_EQ(model.transducer(1), tdAC3);
        EXPECT_EQ(model.signalType(0), stPreSelect);
        EXPECT_EQ(model.preselector(0), c.right);
        EXPECT_EQ(model.preselector(1), c.left);
        EXPECT_TRUE(deviceReaches(0, QStringLiteral("preselector"), int(c.right)));
        EXPECT_TRUE(deviceReaches(1, QStringLiteral("preselector"), int(c.left)));
    }
    EXPECT_TRUE(deviceReaches(-1, QStringLiteral("monitorLevel"), 72));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("monitor"), true));
}

TEST_F(DichoticFormOnTheDevice, ListsPlayOnBothEarsAndNothingIsStored)
{
    DichoticForm form;
    takeOver(form);
    CDIndexTransport &t = form.transport();
    CDIndexControl *control = form.cdControl();
    // Both halves of every item, side by side in two columns.
    ASSERT_EQ(control->itemButtonCount(), 6);
    const QStringList captions = {"22", "98", "35", "61", "47", "13"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(control->itemButton(i)->text(), captions[i]) << i;
    // An item's two halves share a row with the right-channel half leftmost; the next item starts
    // a lower row.
    EXPECT_EQ(control->itemButton(0)->y(), control->itemButton(1)->y());
    EXPECT_LT(control->itemButton(0)->x(), control->itemButton(1)->x());
    EXPECT_GT(control->itemButton(2)->y(), control->itemButton(0)->y());

    // Silent until a list plays, both ears while it plays, silent again when
    // it is stopped.
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(model.output(1));
    EXPECT_EQ(model.level(0), DichoticForm::kStartLevel);
    // button(ear, n): on each ear n = 2 raises and n = 1 lowers the level by 5 dB, set before any
    // list plays.
    QTest::mouseClick(form.button(0, 2), Qt::LeftButton); // right ear "+5dB"
    QTest::mouseClick(form.button(1, 1), Qt::LeftButton); // left ear "-5dB"
    EXPECT_EQ(model.level(0), DichoticForm::kStartLevel + 5);
    EXPECT_EQ(model.level(1), DichoticForm::kStartLevel - 5);
    EXPECT_FALSE(form.button(0, 0)->isEnabled()); // the percentages keep no results
    QSignalSpy started(&t, &CDIndexTransport::itemStarted);
    QTest::mouseClick(control->transportButton(CDIndexControl::Play), Qt::LeftButton);
    // Outputs are checked only after the first itemStarted, since the form switches them on when a
    // list starts.
    ASSERT_TRUE(test::waitUntil([&] { return started.count() > 0; }, kWait));
    EXPECT_TRUE(model.output(0));
    EXPECT_TRUE(model.output(1));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("output"), true));
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("output"), true));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("hearingLevel"), DichoticForm::kStartLevel + 5));
    // Three starts mean Play ran through the first list's three items and stopped instead of going
    // on to the second list.
    ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Stopped; }, kWait));
    EXPECT_EQ(started.count(), 3);
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(model.output(1));
    EXPECT_EQ(form.stateBox(0)->levelLabel()->text(), QStringLiteral("Pegel: AUS"));

    // Storing after showing an exam leaves it unmodified and keeps its ID, 7, so the form writes
    // no results; its printer has print type 0.
    DichoticExam shown;
    shown.ID = 7;
    form.showExam(&shown);
    DichoticExam stored;
    form.storeExam(stored);
    EXPECT_FALSE(stored.Modified);
    EXPECT_EQ(stored.ID, 7);
    EXPECT_EQ(form.createExamPrinter()->printType(), 0);
}

TEST(DichoticFormDialogs, SchemeDialogKeepsTheStoredInput)
{
    test::TestHome home;
    DichoticSignalSchemeForm dialog;
    dialog.setEquippedPhones(0x03FE & ~(1u << tdAC1));
    dialog.showScheme(schemeOf(tdAC3, psAUXRight));
    // tdAC3 is the phone entry at index 2.
    EXPECT_EQ(dialog.cmbSignalType()->currentText(), QStringLiteral("Zusatzeingang (Aux)"));
    EXPECT_EQ(dialog.cmbSignalPhone()->currentIndex(), 2);
    const auto created = dialog.createScheme();
    EXPECT_EQ(dynamic_cast<const DichoticSignalScheme &>(*created), schemeOf(tdAC3, psAUXRight));
    dialog.showScheme(schemeOf(tdAC2, psCDRight));
    EXPECT_EQ(dialog.cmbSignalType()->currentText(), QStringLiteral("externe CD"));
    // A headphone that is not fitted is grey and refused.
    EXPECT_TRUE(dialog.cmbSignalPhone()->itemData(0, Qt::ForegroundRole).isValid());
    // The grey entry at index 0 makes checkCombination return a message naming the headphone;
    // entry 1 gives an empty message, meaning the combination is accepted.
    dialog.cmbSignalPhone()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.checkCombination().contains(QStringLiteral("Kopfhörer")));
    dialog.cmbSignalPhone()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.checkCombination().isEmpty());
}

} // namespace
} // namespace lyr
