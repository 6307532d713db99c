// The speech test windows on the simulated audiometer, driven by mouse and
// keys: routing of the CD channels and the input gains, a drag that sets the
// speech level, credits recorded into their groups and slots and stored, the
// ear swap, a Marburg list, competing noise, the discomfort level, and lists
// measured on the simulator's virtual listener.

#include "speech/ui/SpeechForm.h"

#include "DeviceStateLog.h"
#include "EventWait.h"
#include "PrintTestSupport.h"
#include "ShortDisc.h"
#include "SpeechScore.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "gdt/GdtResultLines.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "platform/SettingsStore.h"
#include "platform/cdaudio/SharedCdAudioDevice.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "records/Patient.h"
#include "settings/Configuration.h"
#include "speech/CDIndexFormat.h"
#include "speech/CDIndexLoader.h"
#include "speech/DemoDisc.h"
#include "speech/SpeechHotkeys.h"
#include "speech/ui/CDIndexControl.h"
#include "speech/ui/CDIndexForm.h"
#include "speech/ui/SpeechAudiogramWidget.h"
#include "speech/ui/SpeechChannelStateBox.h"
#include "speech/ui/SpeechPropertiesForm.h"
#include "speech/ui/SpeechSignalSchemeForm.h"
#include "speech/ui/SpeechTables.h"
#include "tone/SignalSchemeRegistry.h"
#include "tone/VisibilityMenu.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::fiftyPercentPoint;
using test::numbers;
using test::ShortList;
using test::SimProcess;

constexpr int kWait = 10000; // ms; only a bound for a hanging test

// A Freiburg disc that plays quickly: three number lists of ten items and
// three monosyllable lists of twenty, on the right CD channel.
std::unique_ptr<CDData> shortFreiburg(int itemFrames = 23)
{
    std::vector<ShortList> lists;
    for (int g = 1; g <= 3; ++g)
        lists.push_back({QStringLiteral("Mehrsilbige Wörter Gruppe %1").arg(g), CDTestType::ttWord,
                         CDTrackType::trTest, CDChannel::ccRightChannel, CDChannel::ccNone,
                         numbers(10, 10 * g), itemFrames});
    for (int g = 1; g <= 3; ++g)
        lists.push_back({QStringLiteral("Einsilbige Wörter Gruppe %1").arg(g),
                         CDTestType::ttSyllable, CDTrackType::trTest, CDChannel::ccRightChannel,
                         CDChannel::ccNone, numbers(20, 100 * g), itemFrames});
    return test::shortIndex(QStringLiteral("37147392"),
                            QStringLiteral("Freiburger Sprachverständnistest (Philips)"), lists);
}

// A Marburg disc: sentence lists on the left channel with the second talker
// on the right, the second list the other way round.
std::unique_ptr<CDData> shortMarburg()
{
    return test::shortIndex(
        QStringLiteral("67871385"), QStringLiteral("Marburger Satzverständnistest (Westra 2)"),
        {ShortList{QStringLiteral("Gruppe 1"), CDTestType::ttSentence, CDTrackType::trTest,
                   CDChannel::ccLeftChannel, CDChannel::ccRightChannel, numbers(10)},
         ShortList{QStringLiteral("Gruppe 2"), CDTestType::ttSentence, CDTrackType::trTest,
                   CDChannel::ccRightChannel, CDChannel::ccLeftChannel, numbers(10, 20)}});
}

SpeechSignalScheme schemeOf(uint8_t signalPhone, uint8_t maskingPhone, uint8_t maskingMode,
                            uint8_t maskingSource = psMaskingNoise)
{
    SpeechSignalScheme s;
    s.signalPhone = signalPhone;
    s.signalSource = psCDROMRight; // "CD ROM"
    s.maskingPhone = maskingPhone;
    s.maskingSource = maskingSource;
    s.maskingMode = maskingMode;
    s.monitorLevel = 63;
    s.signalMonitor = 1;
    return s;
}

// The window on the simulated audiometer with the listener in the booth, a
// changer holding the short discs, and arrow keys as control keys.
class SpeechFormOnTheDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString patient = QDir(home.path()).filePath(QStringLiteral("patient.json"));
        QFile file(patient);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"right": {"air": {"1000": 15}}, "left": {"air": {"1000": 40}},
                       "speech": {"right": {"srt": 35, "slope": 8}, "left": {"srt": 60}},
                       "reactionTimeMs": 0, "seed": 11})");
        file.close();
        stateLog = QDir(home.path()).filePath(QStringLiteral("state.jsonl"));
        ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), patient,
                               QStringLiteral("--state-log"), stateLog}));
        UploadOffsets(sim.portPath());
        UploadCalibration(sim.portPath());
        model.setPort(sim.portPath());
        configuration.EquippedPhones = 0x03FE;
        configuration.SignalLevelStep = 5;
        configuration.MaskingLevelStep = 5;
        configuration.UseCDDigital = true;
        configuration.VUValues[3] = {1700, 1650};

        changer = QDir(home.path()).filePath(QStringLiteral("changer"));
        useDisc(QStringLiteral("CD_FREIBURG"), shortFreiburg());
        useDisc(QStringLiteral("CD_MARBURG"), shortMarburg());
        test::insertDisc(changer, QStringLiteral("CD_FREIBURG"));
        Registry registry;
        ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\Configuration"), true));
        registry.writeString(QStringLiteral("CDDevice"), changer);

        SpeechHotkeys keys;
        keys.signalUp = 0x26;    // up: one step softer
        keys.signalDown = 0x28;  // down: one step louder
        keys.signalLeft = 0x25;  // left: withdraw
        keys.signalRight = 0x27; // right: credit
        keys.maskingUp = 0x21;   // page up: masking softer
        keys.maskingDown = 0x22; // page down: masking louder
        keys.write();
    }
    void TearDown() override
    {
        model.setOnError({});
        SetCDIndexFile(QStringLiteral("CD_FREIBURG"), QString());
        SetCDIndexFile(QStringLiteral("CD_MARBURG"), QString());
        model.setMode(BasicAudiometer::ModeOff);
    }

    // The short disc stands in for the test's CD: its index replaces the
    // built-in one, its virtual disc goes into the changer, and its input
    // gains are calibrated.
    void useDisc(const QString &name, std::unique_ptr<CDData> index)
    {
        const QString file = QDir(home.path()).filePath(name + QStringLiteral(".cdx"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        writeCDIndex(out, *index);
        out.close();
        SetCDIndexFile(name, file);
        test::writeShortDisc(*index, QDir(changer).filePath(name));
        index->rightInputLevel = 3000;
        index->leftInputLevel = 2000;
        index->saveInputLevels();
    }

    void useScheme(const SpeechSignalScheme &scheme)
    {
        const SpeechSignalSchemeRegistry registry;
        registry.writeScheme(QStringLiteral("Test"), scheme);
        registry.writeCurrentName(QStringLiteral("Test"));
    }

    // As the main window hands the audiometer over. A link that fails
    // (a byte late on a busy machine) is taken again at once and the
    // device is given the model's state, so the measurement goes on where
    // it was.
    void takeOver(SpeechForm &form)
    {
        model.setOnError([this](BasicAudiometer *, const LyrError &error) {
            qWarning("Audiometer link failed: %s", error.what());
            QTimer::singleShot(0, &linkRepair, [this] {
                AudiometerState state;
                model.saveState(state);
                state.flags = AudiometerState::All;
                model.setPort(sim.portPath());
                model.setMode(BasicAudiometer::ModeTable);
                model.restoreState(state);
            });
        });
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

    // A drag in a diagram from one level to another, released there.
    void drag(SpeechForm &form, int ear, int fromLevel, int toLevel)
    {
        SpeechAudiogramWidget *d = form.diagram(ear);
        QTest::mousePress(d, Qt::LeftButton, {}, d->plotPoint(50, fromLevel));
        QTest::mouseMove(d, d->plotPoint(50, toLevel));
        QTest::mouseRelease(d, Qt::LeftButton, {}, d->plotPoint(50, toLevel));
    }
    void key(SpeechForm &form, Qt::Key k) { QTest::keyClick(&form, k); }

    test::TestHome home;
    SimProcess sim;
    QString stateLog;
    QString changer;
    Audiometer model;
    Configuration configuration;
    QToolButton schemeButton;
    QToolButton testButton;
    QObject linkRepair; // a repair still queued ends with the fixture
};

TEST(SpeechFormLayout, PartsFollowTheHeight)
{
    // u = 20 in an area of 800 x 400.
    const SpeechFormLayout l = speechFormLayout(800, 400);
    EXPECT_EQ(l.diagram[0], QRect(16, 20, 160, 320));
    EXPECT_EQ(l.diagram[1], QRect(624, 20, 160, 320));
    EXPECT_EQ(l.stateBox[0], QRect(8, 356, 200, 40));
    EXPECT_EQ(l.stateBox[1], QRect(592, 356, 200, 40));
    EXPECT_EQ(l.audiogram[0], QRect(278, 220, 120, 120));
    EXPECT_EQ(l.audiogram[1], QRect(402, 220, 120, 120));
    EXPECT_EQ(l.weberRinne, QRect(368, 20, 64, 48));
    EXPECT_EQ(l.maskingTable, QRect(330, 80, 140, 96));
    // u = 18.5: 3.2u = 59.2, 4.8u = 88.8, 7u = 129.5 (a tie, to even: 130).
    const SpeechFormLayout odd = speechFormLayout(558, 370);
    EXPECT_EQ(odd.maskingTable, QRect(214, 74, 130, 89));
    EXPECT_EQ(odd.weberRinne, QRect(249, 18, 59, 44));
}

TEST_F(SpeechFormOnTheDevice, FreiburgRoutesTheCdAndStoresTenCredits)
{
    useScheme(schemeOf(tdAC2, tdAC2, SpeechSignalScheme::mmNormal));
    FreiburgForm form;
    takeOver(form);
    EXPECT_EQ(form.examType(), etFreiburg);
    EXPECT_EQ(form.cdWindow()->windowTitle(),
              QStringLiteral("Freiburger Sprachverständnistest (Philips)"));
    EXPECT_TRUE(form.cdWindow()->isVisible());

    // Pre-selected sources: the list's right CD channel at the digital input
    // on the speech channel, the internal noise on the masking channel, with
    // the disc's calibrated input gains and the monitor.
    EXPECT_EQ(model.signalType(0), stPreSelect);
    EXPECT_EQ(model.signalType(1), stPreSelect);
    EXPECT_EQ(model.preselector(0), psCDROMRight);
    EXPECT_EQ(model.preselector(1), psMaskingNoise);
    EXPECT_EQ(model.vuTable(psCDROMRight, 0), 3000);
    EXPECT_EQ(model.vuTable(psCDROMLeft, 1), 2000);
    EXPECT_EQ(model.vuTable(psMaskingNoise, 0), 4095);
    EXPECT_EQ(model.vuTable(psMicrophone, 1), 1650);
    EXPECT_TRUE(model.output(1)); // masking "normal"
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("signalType"), 6));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("preselector"), 1));
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("preselector"), 7));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("vu"), 3000));
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("vu"), 4095));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("monitor"), true));
    EXPECT_TRUE(deviceReaches(-1, QStringLiteral("monitorLevel"), 63));
    EXPECT_EQ(form.stateBox(0)->signalLabel()->text(),
              QStringLiteral("Signal:") + PreselectorName(psCDROMRight));
    EXPECT_EQ(form.diagram(0)->displayFlags(), 1);
    EXPECT_EQ(form.diagram(1)->displayFlags(), 2);

    // A drag sets the level in steps of 5 dB with the output off, and the
    // output comes on when the button is let go.
    SpeechAudiogramWidget *right = form.diagram(0);
    QTest::mousePress(right, Qt::LeftButton, {}, right->plotPoint(50, 37));
    EXPECT_FALSE(model.output(0));
    EXPECT_EQ(model.level(0), 35);
    QTest::mouseMove(right, right->plotPoint(50, 52));
    EXPECT_EQ(model.level(0), 50);
    EXPECT_FALSE(model.output(0));
    QTest::mouseRelease(right, Qt::LeftButton, {}, right->plotPoint(50, 52));
    EXPECT_TRUE(model.output(0));
    EXPECT_TRUE(right->cursorLit());
    EXPECT_EQ(form.stateBox(0)->levelLabel()->text(), QStringLiteral("Pegel:50 dB HL"));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("output"), true));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("hearingLevel"), 50));

    // The list plays; every item is credited while it sounds. The eleventh
    // credit changes nothing any more.
    CDIndexTransport &t = form.transport();
    QSignalSpy started(&t, &CDIndexTransport::itemStarted);
    QTest::mouseClick(form.cdWindow()->control()->transportButton(CDIndexControl::Play),
                      Qt::LeftButton);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return started.count() > i; }, kWait)) << i;
        key(form, Qt::Key_Right);
    }
    ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Stopped; }, kWait));
    EXPECT_EQ(right->percent(), 100);
    key(form, Qt::Key_Right);
    EXPECT_EQ(t.markCount(), 10);
    EXPECT_EQ(right->percent(), 100);
    EXPECT_EQ(form.diagram(1)->percent(), 100);

    Exam *none = nullptr;
    FreiburgExam stored;
    form.storeExam(stored);
    EXPECT_TRUE(stored.Modified);
    EXPECT_EQ(stored.ID, -1);
    const QByteArray block = stored.getData();
    EXPECT_EQ(speech::cdNumber(block), 37147392);
    // Numbers on air conduction: kind 28 in slot 0 of group 1.
    const speech::ResultRecord r = speech::readRecord(block, speech::recordOffset(0, 1, 0, 0));
    EXPECT_EQ(r.type, 28);
    EXPECT_EQ(r.score, 100);
    EXPECT_EQ(r.signalLevel, 50);
    EXPECT_EQ(r.maskingLevel, model.level(1));
    EXPECT_EQ(r.listNumber, 0);
    EXPECT_EQ(r.items[0], 0xFE); // items 1..7
    EXPECT_EQ(r.items[1], 0x07); // items 8..10
    EXPECT_EQ(speech::readRecord(block, speech::recordOffset(0, 1, 0, 1)).type, 0);
    EXPECT_EQ(speech::readRecord(block, speech::recordOffset(1, 1, 0, 0)).type, 0);

    // Through the stored form and another window: the same bytes, unchanged.
    FreiburgExam reloaded;
    reloaded.ID = 12;
    reloaded.setData(examrecord::readSpeech(examrecord::writeSpeech(block)));
    FreiburgForm second;
    second.showExam(&reloaded);
    FreiburgExam again;
    second.storeExam(again);
    EXPECT_FALSE(again.Modified);
    EXPECT_EQ(again.ID, 12);
    EXPECT_EQ(again.getData(), block);
    second.showExam(none);
    EXPECT_EQ(second.examNumber(), -1);

    // What goes to the practice software.
    const GDTLines lines = gdt::speechResultLines(etFreiburg, block);
    QStringList fields;
    for (const QByteArray &line : lines)
        fields << QString::fromLatin1(line.mid(3, 4));
    EXPECT_TRUE(fields.contains(QStringLiteral("9538")));
    EXPECT_TRUE(fields.contains(QStringLiteral("9566"))) << qPrintable(fields.join(' '));
}

TEST_F(SpeechFormOnTheDevice, AClickInTheOtherDiagramSwapsTheEars)
{
    useScheme(schemeOf(tdAC2, tdAC2, SpeechSignalScheme::mmNormal));
    FreiburgForm form;
    takeOver(form);
    drag(form, 1, 60, 60);
    EXPECT_EQ(model.signalChannel(), 1);
    // The CD's channel went with the speech to channel 1.
    EXPECT_EQ(model.preselector(1), psCDROMRight);
    EXPECT_EQ(model.preselector(0), psMaskingNoise);
    EXPECT_EQ(form.diagram(1)->displayFlags(), 1);
    EXPECT_EQ(form.diagram(0)->displayFlags(), 2);
    EXPECT_EQ(model.level(1), 60);
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("preselector"), 1));

    form.transport().setAskForCD(false);
    form.transport().clickItem(0);
    key(form, Qt::Key_Right);
    EXPECT_EQ(form.diagram(1)->results().slot(sgNumbers, 0).count(), 1);
    EXPECT_TRUE(form.diagram(0)->results().slot(sgNumbers, 0).isEmpty());
    EXPECT_EQ(form.diagram(1)->results().slot(sgNumbers, 0).at(0).side, 1);
    // The masking keys act on the diagram with the masking cross.
    const int masking = model.level(0);
    key(form, Qt::Key_PageDown);
    EXPECT_EQ(model.level(0), masking + 5);
}

TEST_F(SpeechFormOnTheDevice, AMarburgListIsASentenceList)
{
    test::insertDisc(changer, QStringLiteral("CD_MARBURG"));
    MarburgForm form;
    takeOver(form); // no scheme stored: the CD on air conduction 2, masking off
    EXPECT_EQ(form.examType(), etMarburg);
    EXPECT_EQ(model.preselector(0), psCDROMLeft);
    EXPECT_FALSE(model.output(1));
    drag(form, 0, 40, 40);
    form.transport().setAskForCD(false);
    form.transport().clickItem(0);
    key(form, Qt::Key_Right);
    key(form, Qt::Key_Right);
    const SpeechMarkerList &sentences = form.diagram(0)->results().slot(sgSentences, 0);
    ASSERT_EQ(sentences.count(), 1);
    EXPECT_EQ(sentences.at(0).kind, 36);
    EXPECT_EQ(sentences.at(0).percent(), 20); // 10 % a credit on a list of ten
    EXPECT_EQ(form.diagram(0)->percent(), 20);

    // The next list starts again at 0 % and routes its own channel.
    QTest::mouseClick(form.cdWindow()->control()->transportButton(CDIndexControl::Next),
                      Qt::LeftButton);
    EXPECT_EQ(form.diagram(0)->percent(), 0);
    EXPECT_EQ(model.preselector(0), psCDROMRight);
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("preselector"), 1));
}

TEST_F(SpeechFormOnTheDevice, CompetingNoiseRecordsPairs)
{
    // Speech and noise from the CD on one transducer: it carries both.
    useScheme(schemeOf(tdAC2, tdAC2, SpeechSignalScheme::mmNoiseField, psCDROMRight));
    test::insertDisc(changer, QStringLiteral("CD_MARBURG"));
    MarburgForm form;
    takeOver(form);
    EXPECT_EQ(model.preselector(0), psCDROMLeft);  // the sentences
    EXPECT_EQ(model.preselector(1), psCDROMRight); // the second talker
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("mixed"), true));
    EXPECT_EQ(form.diagram(0)->displayFlags(), 3);
    EXPECT_EQ(form.diagram(1)->displayFlags(), 0);

    drag(form, 0, 60, 60);
    const int noise = model.level(1);
    form.transport().setAskForCD(false);
    form.transport().clickItem(0);
    key(form, Qt::Key_Right);
    SpeechResults &results = form.diagram(0)->results();
    ASSERT_EQ(results.slot(sgSentences, 8).count(), 1);
    ASSERT_EQ(results.slot(sgSentences, 9).count(), 1);
    EXPECT_EQ(results.slot(sgSentences, 9).at(0).kind, 44);
    EXPECT_EQ(results.slot(sgSentences, 9).at(0).level, noise);
    // Each result's masking level is its partner's level.
    EXPECT_EQ(results.slot(sgSentences, 8).at(0).maskingLevel, noise);
    EXPECT_EQ(results.slot(sgSentences, 9).at(0).maskingLevel, 60);

    // Only the noise changes: a second pair at the same speech level.
    key(form, Qt::Key_PageDown);
    EXPECT_EQ(form.diagram(0)->percent(), 0);
    form.transport().clickItem(1);
    key(form, Qt::Key_Right);
    EXPECT_EQ(results.slot(sgSentences, 8).count(), 1);
    EXPECT_EQ(results.slot(sgSentences, 9).count(), 2);
    // From now on a click brings the speech back to its recorded level.
    drag(form, 0, 80, 80);
    EXPECT_EQ(model.level(0), 60);
    // Delete takes the noise result at the present noise level; the speech
    // result goes over to the remaining one.
    key(form, Qt::Key_Delete);
    ASSERT_EQ(results.slot(sgSentences, 9).count(), 1);
    EXPECT_EQ(results.slot(sgSentences, 9).at(0).level, noise);
    EXPECT_EQ(results.slot(sgSentences, 8).at(0).maskingLevel, noise);
}

TEST_F(SpeechFormOnTheDevice, AnUncomfortableLevelAloneIsStored)
{
    FreiburgForm form;
    takeOver(form);
    QTest::mouseClick(form.discomfortButton(), Qt::LeftButton);
    EXPECT_TRUE(form.diagram(0)->discomfortMode());
    drag(form, 0, 90, 95);
    FreiburgExam stored;
    form.storeExam(stored);
    EXPECT_TRUE(stored.Modified);
    EXPECT_EQ(speech::discomfortLevel(stored.getData(), 0), 95);
    EXPECT_EQ(speech::discomfortLevel(stored.getData(), 1), 255);
    // Credits are ignored meanwhile; Delete clears the level.
    key(form, Qt::Key_Right);
    EXPECT_EQ(form.diagram(0)->percent(), 0);
    key(form, Qt::Key_Delete);
    form.storeExam(stored);
    EXPECT_EQ(speech::discomfortLevel(stored.getData(), 0), 255);
}

TEST_F(SpeechFormOnTheDevice, TheMaskingTableShowsTheExamShownOnly)
{
    FreiburgForm form;
    takeOver(form);
    QByteArray block = speech::emptyBlock();
    SpeechResults bone;
    bone.setGroup(sgNumbers);
    SpeechMarker m;
    static_cast<Marker &>(m) = Marker::create(0, 50, 60, 0, 29);
    m.maskingLevel = 45;
    bone.add(m);
    bone.store(block, 0, 0);
    FreiburgExam first;
    first.ID = 1;
    first.setData(block);
    form.showExam(&first);
    EXPECT_EQ(form.maskingTable()->table().text(0, 0), QStringLiteral("45"));
    FreiburgExam second;
    second.ID = 2;
    second.setData(speech::emptyBlock());
    form.showExam(&second);
    EXPECT_TRUE(form.maskingTable()->table().text(0, 0).isEmpty());

    // The patient's latest audiogram beside the diagrams.
    ExamList list;
    auto audiogram = std::make_unique<AudiogramExam>();
    QByteArray audiogramBlock(kAudiogramBlockSize, '\0');
    audiogram::WeberRinne wr;
    wr.weber = 1;
    wr.rinne = {1, 2};
    wr.texts = {QStringLiteral("4m"), QStringLiteral("6m"), QString(), QString()};
    audiogram::writeWeberRinne(audiogramBlock, wr);
    audiogram->setData(audiogramBlock);
    list.add(std::move(audiogram));
    form.setExamLists(&list, nullptr);
    EXPECT_EQ(form.weberRinneTable()->text(0, 0), QStringLiteral(" <"));
    EXPECT_EQ(form.weberRinneTable()->text(1, 2), QStringLiteral(" - "));
    EXPECT_EQ(form.weberRinneTable()->text(2, 0), QStringLiteral("4m"));
    form.setExamLists(nullptr, nullptr);
    EXPECT_TRUE(form.weberRinneTable()->text(2, 0).isEmpty());
}

TEST_F(SpeechFormOnTheDevice, TheWindowAsItLooks)
{
    useScheme(schemeOf(tdAC2, tdAC2, SpeechSignalScheme::mmNormal));
    FreiburgForm form;
    takeOver(form);
    drag(form, 0, 45, 45);
    form.transport().setAskForCD(false);
    form.transport().clickItem(0);
    for (int i = 0; i < 6; ++i)
        key(form, Qt::Key_Right);
    drag(form, 0, 30, 30);
    form.transport().clickItem(1);
    key(form, Qt::Key_Right);
    key(form, Qt::Key_Right);
    QApplication::processEvents();
    const QImage window = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage cd = form.cdWindow()->grab().toImage();
    if (qEnvironmentVariableIsSet("LYR_PICTURES")) {
        window.save(qEnvironmentVariable("LYR_PICTURES") + QStringLiteral("/speech-window.png"));
        cd.save(qEnvironmentVariable("LYR_PICTURES") + QStringLiteral("/cd-window.png"));
    }
    // The lime level line across the right diagram at 30 dB, the lit cursor
    // at 20 %, and the masking cross (white) in the left diagram.
    SpeechAudiogramWidget *right = form.diagram(0);
    const QPoint origin = right->mapTo(&form, QPoint(0, 0));
    const QPoint level = origin + right->plotPoint(60, 30);
    EXPECT_EQ(window.pixelColor(level), QColor(0x00, 0xFF, 0x00));
    const QPoint cursor = origin + right->plotPoint(20, 80);
    EXPECT_EQ(window.pixelColor(cursor), QColor(0xFF, 0xFF, 0x00));
    SpeechAudiogramWidget *left = form.diagram(1);
    const QPoint cross = left->mapTo(&form, left->plotPoint(left->percent(), model.level(1)));
    EXPECT_EQ(window.pixelColor(cross), QColor(0xFF, 0xFF, 0xFF));
}


TEST_F(SpeechFormOnTheDevice, ListsOnTheVirtualListenerFindItsThreshold)
{
    // Each item is scored by what the listener says it repeated; the lists
    // are measured 5 dB below, at and 5 dB above its threshold of 35 dB.
    useScheme(schemeOf(tdAC2, tdAC2, SpeechSignalScheme::mmOff));
    // Longer items leave the question time to be answered while they sound.
    useDisc(QStringLiteral("CD_FREIBURG"), shortFreiburg(38));
    FreiburgForm form;
    takeOver(form);
    CDIndexTransport &t = form.transport();
    QSignalSpy started(&t, &CDIndexTransport::itemStarted);
    CDIndexControl *control = form.cdWindow()->control();

    const auto measureList = [&](int list) {
        while (t.currentTestTrackIndex() != list)
            QTest::mouseClick(control->transportButton(CDIndexControl::Next), Qt::LeftButton);
        const int items = int(t.items().size());
        // The examiner starts the list once the speech sounds.
        ASSERT_TRUE(deviceReaches(0, QStringLiteral("output"), true));
        ASSERT_TRUE(deviceReaches(0, QStringLiteral("hearingLevel"), model.level(0)));
        started.clear();
        QTest::mouseClick(control->transportButton(CDIndexControl::Play), Qt::LeftButton);
        for (int i = 0; i < items; ++i) {
            ASSERT_TRUE(test::waitUntil([&] { return started.count() > i; }, kWait)) << i;
            const int asked = int(sim.log(QStringLiteral("control")).size());
            sim.send(QStringLiteral("speech 1"));
            ASSERT_TRUE(sim.waitForEvent(QStringLiteral("control"), asked + 1));
            const QJsonObject answer = sim.log(QStringLiteral("control")).value(asked);
            ASSERT_EQ(answer.value(QStringLiteral("speechChannel")).toInt(-1), 0)
                << QJsonDocument(answer).toJson().constData()
                << deviceState(0, QStringLiteral("output")).toBool()
                << deviceState(0, QStringLiteral("preselector")).toInt();
            if (answer.value(QStringLiteral("repeated")).toInt() == 1)
                key(form, Qt::Key_Right);
        }
        ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Stopped; }, kWait));
    };
    drag(form, 0, 30, 30);
    for (int step = 0; step < 3; ++step) {
        if (step > 0)
            key(form, Qt::Key_Down); // 5 dB louder
        EXPECT_EQ(model.level(0), 30 + 5 * step);
        measureList(step);     // numbers
        measureList(3 + step); // monosyllables
    }

    FreiburgExam stored;
    form.storeExam(stored);
    SpeechResults results;
    results.load(stored.getData(), 0, 0);
    const SpeechMarkerList &numberResults = results.slot(sgNumbers, 0);
    const SpeechMarkerList &wordResults = results.slot(sgMonosyllables, 0);
    ASSERT_EQ(numberResults.count(), 3);
    ASSERT_EQ(wordResults.count(), 3);
    for (const SpeechMarkerList *list : {&numberResults, &wordResults}) {
        const double point = fiftyPercentPoint(*list);
        EXPECT_NEAR(point, 35, 5) << list->at(0).percent() << " " << list->at(1).percent() << " "
                                  << list->at(2).percent();
    }

    // The printout of the "Drucken" button shows the six results where the
    // diagram has them: the right ear's plot lies in (23, 40)-(62, 140) mm,
    // 0 % to 100 % across and -10 dB to 120 dB down.
    PrintSetup setup;
    setup.append(std::unique_ptr<ExamPrinter>(form.createExamPrinter().release()));
    PrintContext context;
    context.current = [&](int type) -> Exam * { return type == etFreiburg ? &stored : nullptr; };
    context.patientOf = [](const Exam &) { return std::unique_ptr<Patient>(); };
    const QString pdf = home.path() + QStringLiteral("/freiburg.pdf");
    ASSERT_EQ(writePrintSetupPdf(pdf, QStringLiteral("Freiburg"), setup, context), 1);
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Freiburger Sprachtest")));
    constexpr int kDpi = 150;
    const QImage page = test::rasterPage(pdf, 1, kDpi);
    const auto coloured = [](QRgb c) {
        return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) >
               80;
    };
    for (const SpeechMarkerList *list : {&numberResults, &wordResults}) {
        for (const SpeechMarker &m : list->results()) {
            const QPoint at =
                test::mmPixel(23 + 0.39 * m.percent(), 40 + 100.0 * (m.level + 10) / 130, kDpi);
            int count = 0;
            for (int y = at.y() - 12; y <= at.y() + 12; ++y)
                for (int x = at.x() - 12; x <= at.x() + 12; ++x)
                    count += coloured(page.pixel(x, y)) ? 1 : 0;
            EXPECT_GT(count, 0) << m.level << " dB " << m.percent() << " %";
        }
    }
}

TEST_F(SpeechFormOnTheDevice, SmokeRunOnTheFreiburgDemoDisc)
{
    // The real built-in index and its demo disc, whose items last seconds.
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    SetCDIndexFile(QStringLiteral("CD_FREIBURG"), QString());
    const QString folder = QDir(home.path()).filePath(QStringLiteral("demo"));
    MakeDemoDisc(*GetCDIndex(QStringLiteral("CD_FREIBURG")), folder);
    Registry registry;
    ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\Configuration"), true));
    registry.writeString(QStringLiteral("CDDevice"), folder);

    FreiburgForm form;
    takeOver(form);
    drag(form, 0, 60, 60);
    CDIndexTransport &t = form.transport();
    ASSERT_EQ(t.cdData()->testTrackCount(), 31);
    EXPECT_EQ(t.items().front().caption, QStringLiteral("98"));
    auto &user = dynamic_cast<SharedCdAudioDevice &>(form.cdWindow()->control()->device());
    user.device().clearPlayLog();
    QSignalSpy ended(&t, &CDIndexTransport::itemEnded);
    // Play, and hold after the first item.
    CDIndexControl *control = form.cdWindow()->control();
    QTest::mouseClick(control->transportButton(CDIndexControl::Play), Qt::LeftButton);
    QTest::mouseClick(control->transportButton(CDIndexControl::Pause), Qt::LeftButton);
    key(form, Qt::Key_Right);
    ASSERT_TRUE(ended.wait(kWait));
    QStringList log;
    for (const CdPlayLogEntry &e : user.device().playLog())
        log << e.toString();
    EXPECT_TRUE(log.contains(QStringLiteral("play 00:15:49 00:20:48 notify -> 0")))
        << qPrintable(log.join(QLatin1Char('|')));
    EXPECT_TRUE(log.contains(QStringLiteral("notice 1"))) << qPrintable(log.join(QLatin1Char('|')));
    EXPECT_EQ(t.state(), CDTransportState::Paused);
    FreiburgExam stored;
    form.storeExam(stored);
    const speech::ResultRecord r =
        speech::readRecord(stored.getData(), speech::recordOffset(0, 1, 0, 0));
    EXPECT_EQ(r.type, 28);
    EXPECT_EQ(r.score, 10);
    EXPECT_EQ(r.signalLevel, 60);
}

TEST(SpeechFormDialogs, SchemeDialogRules)
{
    test::TestHome home;
    SpeechSignalSchemeForm dialog;
    dialog.setEquippedPhones(0x03FE & ~(1u << tdAC3));
    // Bone conduction speech with air conduction 3 masking: allowed, but air
    // conduction 3 is not fitted; no hearing aid, no competing noise.
    dialog.cmbSignalPhone()->setCurrentIndex(3);
    dialog.cmbMaskingPhone()->setCurrentIndex(2);
    EXPECT_FALSE(dialog.cmbHearingAid()->isEnabled());
    EXPECT_FALSE(dialog.rbtnNoiseField()->isEnabled());
    EXPECT_TRUE(SpeechSignalSchemeForm::isGrey(dialog.cmbMaskingPhone(), 2));
    EXPECT_FALSE(SpeechSignalSchemeForm::isGrey(dialog.cmbMaskingPhone(), 0));
    EXPECT_TRUE(SpeechSignalSchemeForm::isGrey(dialog.cmbMaskingPhone(), 3));
    EXPECT_FALSE(dialog.checkCombination().isEmpty());
    // Free field lateral on both: a hearing aid and competing noise are offered.
    dialog.cmbSignalPhone()->setCurrentIndex(4);
    dialog.cmbMaskingPhone()->setCurrentIndex(4);
    EXPECT_TRUE(dialog.cmbHearingAid()->isEnabled());
    EXPECT_TRUE(dialog.rbtnNoiseField()->isEnabled());
    dialog.cmbHearingAid()->setCurrentIndex(2);
    dialog.rbtnNoiseField()->setChecked(true);
    EXPECT_TRUE(dialog.checkCombination().isEmpty());
    auto built = dialog.createScheme();
    const auto &scheme = dynamic_cast<const SpeechSignalScheme &>(*built);
    EXPECT_EQ(scheme.hearingAid, 2);
    EXPECT_EQ(scheme.maskingMode, 2);
    // On earphones the aid's choice is not kept.
    dialog.cmbSignalPhone()->setCurrentIndex(1);
    dialog.cmbMaskingPhone()->setCurrentIndex(1);
    EXPECT_EQ(dynamic_cast<const SpeechSignalScheme &>(*dialog.createScheme()).hearingAid, 0);

    // Showing a scheme: codes without an item show their neighbours.
    SpeechSignalScheme shown;
    shown.signalPhone = tdBCForehead;
    shown.signalSource = 2;
    shown.maskingPhone = tdFFDiffuse;
    shown.maskingSource = 0;
    shown.monitorLevel = 70;
    dialog.showScheme(shown);
    EXPECT_EQ(dialog.cmbSignalPhone()->currentIndex(), 1);
    EXPECT_EQ(dialog.cmbSignalType()->currentText(), QStringLiteral("CD ROM"));
    EXPECT_EQ(dialog.cmbMaskingPhone()->currentText(), QStringLiteral("Freifeld diffus"));
    EXPECT_EQ(dialog.cmbMaskingSignalType()->currentText(), QStringLiteral("internes Rauschen"));
    EXPECT_EQ(dialog.tbrMonitorLevel()->value(), 2); // 63 dB
}

TEST(SpeechFormDialogs, ControlKeysAreSingleKeysAndUnique)
{
    test::TestHome home;
    SpeechHotkeys keys;
    keys.signalRight = 0x27;
    keys.position = QPoint(-5000, 10); // off the screen: centred instead
    SpeechPropertiesForm dialog(keys);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sprachaudiogramm Eigenschaften"));
    EXPECT_NE(dialog.pos(), QPoint(-5000, 10));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    SingleKeyEdit *up = dialog.keyEdit(0);
    EXPECT_EQ(dialog.keyEdit(3)->text(), QStringLiteral("Rechts"));
    // A key with a modifier is refused; a plain one is taken.
    up->setFocus();
    QTest::keyClick(up, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(up->virtualKey(), 0);
    QTest::keyClick(up, Qt::Key_U);
    EXPECT_EQ(up->virtualKey(), 0x55);
    // Leaving a field with a key another field holds brings the question;
    // OK puts the focus back.
    QStringList questions;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer.start(5);
    QTest::keyClick(up, Qt::Key_Right);
    EXPECT_EQ(up->virtualKey(), 0x27);
    dialog.keyEdit(1)->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !questions.isEmpty(); }));
    EXPECT_EQ(questions.first(), QStringLiteral("Dieser HotKey ist bereits belegt."));
    EXPECT_TRUE(test::waitUntil([&] { return dialog.focusWidget() == up; }));
    QTest::keyClick(up, Qt::Key_Backspace);
    EXPECT_EQ(up->virtualKey(), 0);
    QTest::keyClick(up, Qt::Key_Up);
    dialog.accept();
    const SpeechHotkeys stored = SpeechHotkeys::read();
    EXPECT_EQ(stored.signalUp, 0x26);
    EXPECT_EQ(stored.signalRight, 0x27);
    EXPECT_EQ(stored.position, dialog.pos());
}

TEST(SpeechFormDialogs, VisibilityMenuAndTheTestButton)
{
    test::TestHome home;
    FreiburgForm form;
    const QList<QAction *> items = form.visibilityMenu()->actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Luftleitung"));
    EXPECT_EQ(items[4]->text(), QStringLiteral("Störschallfeld"));
    EXPECT_EQ(items[6]->text(), QStringLiteral("Vergleichsdaten"));
    items[2]->trigger(); // Freifeld Monaural: slots 2 to 5
    items[6]->trigger();
    for (int ear = 0; ear < 2; ++ear) {
        EXPECT_EQ(form.diagram(ear)->diagram().markerVisibility(), 0x3FFC3u);
        EXPECT_FALSE(form.diagram(ear)->diagram().comparisonVisible());
    }
    QToolButton button;
    button.setEnabled(false);
    form.attachTestModeButton(&button);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.menu(), nullptr);
    EXPECT_EQ(form.examType(), etFreiburg);
    EXPECT_EQ(MainzForm().examType(), etMainz);
    EXPECT_EQ(GoettingenForm().examType(), etGoettingen);
    EXPECT_EQ(MarburgForm().examType(), etMarburg);
    EXPECT_TRUE(dynamic_cast<MainzExam *>(MainzForm().examClass()().get()));
}

} // namespace
} // namespace lyr
