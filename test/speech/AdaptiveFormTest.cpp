// The adaptive sentence test window on the simulated audiometer: the step
// rule with the digit keys, clamped levels, the sentence flow, the six
// conditions' routing, storing in the middle of a list, a lost link, and
// lists measured on the simulator's virtual listener, stored, drawn and
// printed.

#include "speech/ui/AdaptiveForm.h"

#include "DeviceStateLog.h"
#include "EventWait.h"
#include "PrintTestSupport.h"
#include "ShortDisc.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/AudiometerCommands.h"
#include "link/CalibrationData.h"
#include "platform/SettingsStore.h"
#include "print/ExamPrinter.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/Patient.h"
#include "settings/Configuration.h"
#include "speech/AdaptiveDiagram.h"
#include "speech/AdaptiveExamRender.h"
#include "speech/CDIndexFormat.h"
#include "speech/CDIndexLoader.h"
#include "speech/ui/AdaptiveDiagramWidget.h"
#include "speech/ui/AdaptiveSignalSchemeForm.h"
#include "speech/ui/CDIndexControl.h"
#include "speech/ui/CDIndexForm.h"
#include "tone/SignalSchemeRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::ShortList;
using test::SimProcess;

constexpr int kWait = 10000; // ms; only a bound for a hanging test
const std::vector<int32_t> kOlsaSteps = {3, 2, 1, 0, -1, -2};

// An OLSA disc that plays quickly: lists of 30 five-word "sentences" (short
// tones) on the left CD channel with the noise on the right, each with the
// matrix test's step table and list parameters.
std::unique_ptr<CDData> shortOlsa(int lists = 3, int frames = 15)
{
    std::vector<ShortList> made;
    for (int l = 0; l < lists; ++l) {
        QStringList sentences;
        for (int i = 0; i < 30; ++i)
            sentences << QStringLiteral("Satz %1.%2").arg(l + 1).arg(i + 1);
        made.push_back({QStringLiteral("Testliste %1").arg(l + 1), CDTestType::ttAdaptive,
                        CDTrackType::trTest, CDChannel::ccLeftChannel, CDChannel::ccRightChannel,
                        sentences, frames});
    }
    auto index = test::shortIndex(QStringLiteral("146404612"),
                                  QStringLiteral("Oldenburger Satztest (CD1)"), made);
    for (int t = 0; t < index->trackCount(); ++t) {
        CDTrack *track = index->track(t);
        track->progressStart = 51;
        track->progressTarget = 100;
        track->recordLimit = 150;
        for (int e = 0; e < track->entryCount(); ++e)
            track->entry(e)->stepTable = kOlsaSteps;
    }
    return index;
}

AdaptiveSignalScheme schemeOf(uint8_t type, uint8_t signalPhone = tdAC2, uint8_t side = 0,
                              int startLevel = 60, int maskingLevel = 60)
{
    AdaptiveSignalScheme s;
    s.adaptiveTestType = type;
    s.signalPhone = signalPhone;
    s.maskingPhone = adaptiveMaskingPhone(type, signalPhone);
    s.side = side;
    s.startLevel = startLevel;
    s.maskingLevel = maskingLevel;
    return s;
}

void useScheme(const AdaptiveSignalScheme &scheme)
{
    const AdaptiveSignalSchemeRegistry registry;
    registry.writeScheme(QStringLiteral("Test"), scheme);
    registry.writeCurrentName(QStringLiteral("Test"));
}

// The window on the simulated audiometer with the listener in the booth and
// the short OLSA disc in the drive.
class AdaptiveFormOnTheDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString patient = QDir(home.path()).filePath(QStringLiteral("patient.json"));
        QFile file(patient);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The matrix test's steep slope; speech in quiet is understood from
        // 0 dB on, so the noise alone decides in the measurements against it.
        file.write(R"({"right": {"air": {"1000": 10}}, "left": {"air": {"1000": 10}},
                       "speech": {"right": {"srt": 0, "snr": -6, "slope": 15},
                                  "left": {"srt": 0, "snr": -6, "slope": 15}},
                       "reactionTimeMs": 0, "seed": 18})");
        file.close();
        stateLog = QDir(home.path()).filePath(QStringLiteral("state.jsonl"));
        ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), patient,
                               QStringLiteral("--state-log"), stateLog}));
        UploadOffsets(sim.portPath());
        UploadCalibration(sim.portPath());
        model.setPort(sim.portPath());
        configuration.EquippedPhones = 0x03FE;
        configuration.UseCDDigital = true;

        const QString changer = QDir(home.path()).filePath(QStringLiteral("changer"));
        std::unique_ptr<CDData> index = shortOlsa();
        const QString cdx = QDir(home.path()).filePath(QStringLiteral("CD_OLSA.cdx"));
        QFile out(cdx);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        writeCDIndex(out, *index);
        out.close();
        SetCDIndexFile(QStringLiteral("CD_OLSA"), cdx);
        test::writeShortDisc(*index, QDir(changer).filePath(QStringLiteral("CD_OLSA")));
        test::insertDisc(changer, QStringLiteral("CD_OLSA"));
        Registry registry;
        ASSERT_TRUE(registry.openKey(kRegistryRoot + QStringLiteral("\\Configuration"), true));
        registry.writeString(QStringLiteral("CDDevice"), changer);
    }
    void TearDown() override
    {
        model.setOnError({});
        SetCDIndexFile(QStringLiteral("CD_OLSA"), QString());
        model.setMode(BasicAudiometer::ModeOff);
    }

    // As the main window hands the audiometer over.
    void takeOver(AdaptiveForm &form)
    {
        form.resize(900, 624);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.setAudiometer(&model);
        form.applyConfiguration(configuration);
        form.attachSchemeButton(&schemeButton);
        form.attachTestModeButton(&testButton);
        form.transport().setAskForCD(false);
    }

    QJsonValue deviceState(int channel, const QString &field)
    {
        return test::lastDeviceState(stateLog, channel, field);
    }
    bool deviceReaches(int channel, const QString &field, const QJsonValue &value)
    {
        return test::deviceReaches(stateLog, channel, field, value, 4 * kWait);
    }

    // How many of the five words the listener repeats of the sentence now
    // presented (the speech on the CD's left channel, pre-selector 2).
    int wordsRepeated(int signalChannel)
    {
        EXPECT_TRUE(deviceReaches(signalChannel, QStringLiteral("output"), true));
        EXPECT_TRUE(deviceReaches(signalChannel, QStringLiteral("preselector"), int(psCDROMLeft)));
        EXPECT_TRUE(deviceReaches(signalChannel, QStringLiteral("hearingLevel"),
                                  model.level(signalChannel)));
        const int asked = int(sim.log(QStringLiteral("control")).size());
        sim.send(QStringLiteral("speech 5 %1").arg(int(psCDROMLeft)));
        EXPECT_TRUE(sim.waitForEvent(QStringLiteral("control"), asked + 1));
        const QJsonObject answer = sim.log(QStringLiteral("control")).value(asked);
        EXPECT_EQ(answer.value(QStringLiteral("speechLevel")).toInt(-100),
                  model.level(signalChannel))
            << QJsonDocument(answer).toJson().constData();
        return answer.value(QStringLiteral("repeated")).toInt(-1);
    }

    void digit(AdaptiveForm &form, int k) { QTest::keyClick(&form, Qt::Key(Qt::Key_0 + k)); }

    test::TestHome home;
    SimProcess sim;
    QString stateLog;
    Audiometer model;
    Configuration configuration;
    QToolButton schemeButton;
    QToolButton testButton;
};

TEST(AdaptiveFormLayout, PartsFollowTheHeight)
{
    // u = 20 in a bevel of 800 x 400.
    const AdaptiveFormLayout l = adaptiveFormLayout(800, 400);
    EXPECT_EQ(l.binaural, QRect(8, 72, 180, 320));
    EXPECT_EQ(l.monaural, QRect(200, 72, 160, 320));
    EXPECT_EQ(l.interaural, QRect(552, 72, 240, 320));
    EXPECT_EQ(l.stateBox[0], QRect(8, 20, 200, 40));
    EXPECT_EQ(l.stateBox[1], QRect(592, 20, 200, 40));
}

TEST_F(AdaptiveFormOnTheDevice, DigitsStepTheLevelOnePerSentenceWithinTheLimits)
{
    useScheme(schemeOf(atQuiet, tdAC2, 0, 60));
    AdaptiveForm form;
    takeOver(form);
    // In quiet: the list's left CD channel on the speech channel, the noise
    // channel silent, the monaural diagram armed.
    EXPECT_EQ(model.preselector(0), psCDROMLeft);
    EXPECT_TRUE(model.output(0));
    EXPECT_FALSE(model.output(1));
    EXPECT_EQ(model.level(0), 60);
    AdaptiveDiagram *d = form.currentDiagram();
    ASSERT_EQ(d, &form.monauralDiagram()->diagram());
    EXPECT_TRUE(d->active());
    EXPECT_TRUE(d->needsInit());
    AdaptiveTestData *track = d->track(0);
    ASSERT_TRUE(track);

    // A digit before any sentence changes nothing.
    digit(form, 5);
    EXPECT_EQ(model.level(0), 60);
    EXPECT_EQ(track->levelCount(), 0);

    CDIndexTransport &t = form.transport();
    t.clickItem(0);
    EXPECT_EQ(track->Levels, std::vector<int32_t>({60})); // recorded as the sentence starts
    EXPECT_EQ(track->Progress, 0);
    EXPECT_EQ(track->ProgressTarget, 100);
    EXPECT_FALSE(d->scored());
    digit(form, 7);                                        // beyond the table of five words
    QTest::keyClick(&form, Qt::Key_3, Qt::KeypadModifier); // the keypad does not score
    EXPECT_EQ(model.level(0), 60);
    digit(form, 5);
    EXPECT_EQ(model.level(0), 58);
    EXPECT_TRUE(d->scored());
    digit(form, 0); // a second digit for the same sentence
    EXPECT_EQ(model.level(0), 58);
    EXPECT_EQ(track->Levels, std::vector<int32_t>({60, 58}));
    EXPECT_EQ(track->Progress, 5);

    // Nothing understood, sentence after sentence: 3 dB up each time until
    // the transducer's limit, where the level is recorded again.
    const int max = model.maxLevel(0);
    ASSERT_GT(max, 70);
    ASSERT_LT(max, 150);
    int expected = 58;
    for (int i = 1; i < 30 && expected < max; ++i) {
        t.clickItem(i);
        digit(form, 0);
        expected = std::min(expected + 3, max);
        EXPECT_EQ(model.level(0), expected) << i;
        EXPECT_EQ(track->Levels.back(), expected) << i;
    }
    const int count = track->levelCount();
    t.clickItem(count);
    digit(form, 0);
    EXPECT_EQ(track->Levels.back(), max);
    EXPECT_EQ(track->Levels[size_t(count - 1)], max);
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("hearingLevel"), max));
}

TEST_F(AdaptiveFormOnTheDevice, TheSentenceFlowWaitsForTheScore)
{
    useScheme(schemeOf(atQuiet));
    AdaptiveForm form;
    takeOver(form);
    CDIndexTransport &t = form.transport();
    QSignalSpy started(&t, &CDIndexTransport::itemStarted);
    QSignalSpy ended(&t, &CDIndexTransport::itemEnded);
    AdaptiveDiagram *d = form.currentDiagram();
    ASSERT_TRUE(d);
    QTest::mouseClick(form.cdWindow()->control()->transportButton(CDIndexControl::Play),
                      Qt::LeftButton);
    ASSERT_EQ(started.count(), 1);
    // Not scored while it sounds: the list holds after the sentence.
    ASSERT_TRUE(ended.wait(kWait));
    EXPECT_EQ(t.state(), CDTransportState::Paused);
    EXPECT_EQ(started.count(), 1);
    // Scored after its end: the next sentence starts at once.
    digit(form, 4);
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(t.currentItem(), 1);
    EXPECT_FALSE(d->scored());
    // Scored while it sounds: the next one follows when it ends.
    digit(form, 3);
    EXPECT_TRUE(d->scored());
    EXPECT_EQ(t.state(), CDTransportState::Playing);
    ASSERT_TRUE(test::waitUntil([&] { return started.count() == 3; }, kWait));
    EXPECT_EQ(t.currentItem(), 2);
    EXPECT_EQ(d->track(0)->Levels, std::vector<int32_t>({60, 59, 59}));
    QTest::mouseClick(form.cdWindow()->control()->transportButton(CDIndexControl::Stop),
                      Qt::LeftButton);
}

struct ConditionCase
{
    uint8_t type;
    uint8_t signalPhone;
    uint8_t side;
    int startChannel; // the signal channel before the scheme is applied
    int signalChannel;
    uint8_t signalTransducer;
    uint8_t maskingTransducer;
    bool maskingOutput;
    int mixed; // the channel that mixes, -1 none
    const char *diagram;
};

TEST_F(AdaptiveFormOnTheDevice, TheSixConditionsRouteTheDevice)
{
    const ConditionCase cases[] = {
        {atQuiet, tdAC2, 0, 0, 0, tdAC2, tdNone, false, -1, "MonauralDiagram"},
        {atQuiet, tdAC1, 1, 0, 1, tdAC1, tdNone, false, -1, "MonauralDiagram"},
        {atILD0, tdAC2, 0, 0, 0, tdAC2, tdAC2, true, 0, "ILDDiagram"},
        // The noise mixed into the left ear, whichever ear the speech had.
        {atILD0, tdAC3, 1, 0, 1, tdAC3, tdAC3, true, 1, "ILDDiagram"},
        {atILD0, tdAC3, 1, 1, 1, tdAC3, tdAC3, true, 1, "ILDDiagram"},
        {atILDMinus90, tdFFLateral, 1, 1, 0, tdFFLateral, tdFFLateral, true, -1, "ILDDiagram"},
        {atILDPlus90, tdFFLateral, 0, 0, 1, tdFFLateral, tdFFLateral, true, -1, "ILDDiagram"},
        {atBILDMinus90, tdFFFrontal, 0, 1, 0, tdFFFrontal, tdFFLateral, true, -1, "BILDDiagram"},
        {atBILDPlus90, tdFFLateral, 0, 0, 1, tdFFLateral, tdFFLateral, true, -1, "BILDDiagram"},
    };
    AdaptiveForm form;
    takeOver(form);
    for (const ConditionCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " side " << int(c.side)
                                        << " from channel " << c.startChannel);
        if (model.signalChannel() != c.startChannel)
            model.setSignalChannel(c.startChannel);
        const int mixFrames = int(sim.log(QStringLiteral("command")).size());
        const bool wasMixed =
            c.mixed >= 0 && deviceState(c.mixed, QStringLiteral("mixed")) == QJsonValue(true);
        form.applyScheme(schemeOf(c.type, c.signalPhone, c.side, 50, 65));
        const int s = c.signalChannel;
        EXPECT_EQ(model.signalChannel(), s);
        EXPECT_EQ(model.transducer(s), c.signalTransducer);
        EXPECT_EQ(model.transducer(1 - s), c.maskingTransducer);
        EXPECT_EQ(model.preselector(s), psCDROMLeft);      // the list's speech
        EXPECT_EQ(model.preselector(1 - s), psCDROMRight); // its noise
        EXPECT_TRUE(model.output(s));
        EXPECT_EQ(model.output(1 - s), c.maskingOutput);
        EXPECT_EQ(model.level(s), 50);
        ASSERT_TRUE(form.currentDiagram());
        EXPECT_TRUE(form.currentDiagram()->active());
        EXPECT_EQ(form.currentDiagram()->activeTrack(), c.type);
        EXPECT_EQ(form.currentDiagram() == &form.binauralDiagram()->diagram() ? "BILDDiagram"
                  : form.currentDiagram() == &form.interauralDiagram()->diagram()
                      ? "ILDDiagram"
                      : "MonauralDiagram",
                  std::string(c.diagram));
        // The device mixes on the channel the condition needs.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE(deviceReaches(ch, QStringLiteral("mixed"), c.mixed == ch)) << ch;
        if (c.mixed >= 0) {
            bool sent = false;
            const QList<QJsonObject> frames = sim.log(QStringLiteral("command"));
            const Command mixing = mixedCommand(c.mixed, Transducer(c.signalTransducer));
            for (const QList<int> &f : SimProcess::commandTriples(frames.mid(mixFrames)))
                sent = sent || (f[0] == 0x36 && f[1] == mixing.hi && f[2] == mixing.lo);
            // A channel that mixes already is left as it is.
            EXPECT_TRUE(sent || wasMixed);
        }
        EXPECT_TRUE(deviceReaches(s, QStringLiteral("preselector"), int(psCDROMLeft)));
        EXPECT_TRUE(deviceReaches(s, QStringLiteral("output"), true));
    }
}

TEST_F(AdaptiveFormOnTheDevice, StoringInTheMiddleOfAListLeavesTheMeasurementAlone)
{
    useScheme(schemeOf(atILD0));
    AdaptiveForm form;
    takeOver(form);
    CDIndexTransport &t = form.transport();
    for (int i = 0; i < 6; ++i) {
        t.clickItem(i);
        digit(form, i % 2 == 0 ? 2 : 4);
    }
    AdaptiveDiagram *d = form.currentDiagram();
    const std::vector<int32_t> levels = d->track(atILD0)->Levels;
    ASSERT_EQ(levels.size(), 7u);
    const int level = model.level(0);

    // For storing, printing and export alike.
    AdaptiveExam stored;
    form.storeExam(stored);
    EXPECT_TRUE(stored.Modified);
    EXPECT_EQ(stored.track(atILD0).levelCount(), 0); // the unfinished list is not a result
    EXPECT_EQ(d->track(atILD0)->Levels, levels);
    EXPECT_EQ(model.level(0), level);
    EXPECT_TRUE(d->active());
    EXPECT_FALSE(d->needsInit());
    ExamPrinterPtr printer = form.createExamPrinter();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->printType(), 12);

    // The list goes on where it was.
    t.clickItem(6);
    digit(form, 3);
    EXPECT_EQ(d->track(atILD0)->levelCount(), 8);
    EXPECT_EQ(d->track(atILD0)->Levels.back(), level);

    // Another condition in the middle of a list empties the unfinished one.
    form.applyScheme(schemeOf(atILDMinus90, tdFFLateral));
    EXPECT_EQ(form.interauralDiagram()->diagram().track(atILD0)->levelCount(), 0);
    EXPECT_TRUE(form.currentDiagram()->needsInit());
    EXPECT_EQ(form.currentDiagram()->activeTrack(), atILDMinus90);
}

TEST_F(AdaptiveFormOnTheDevice, ALostLinkIsTakenAgainWithTheRouting)
{
    useScheme(schemeOf(atILD0, tdAC2, 1));
    AdaptiveForm form;
    takeOver(form);
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("preselector"), int(psCDROMLeft)));
    bool failed = false;
    model.setOnError([&](BasicAudiometer *, const LyrError &) { failed = true; });
    sim.setFault(QStringLiteral("silent"));
    model.setLevel(1, 55);
    ASSERT_TRUE(test::waitUntil([&] { return failed; }, kWait));
    sim.setFault(QStringLiteral("none"));
    // What the main window does: the port again, then the window takes the
    // audiometer once more.
    model.setPort(sim.portPath());
    form.setAudiometer(&model);
    EXPECT_EQ(model.signalChannel(), 1);
    EXPECT_EQ(model.preselector(1), psCDROMLeft);
    EXPECT_EQ(model.preselector(0), psCDROMRight);
    EXPECT_TRUE(model.output(1));
    EXPECT_TRUE(model.output(0));
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("mixed"), true));
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("output"), true));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("output"), true));
    EXPECT_TRUE(deviceReaches(1, QStringLiteral("preselector"), int(psCDROMLeft)));
    EXPECT_TRUE(deviceReaches(0, QStringLiteral("preselector"), int(psCDROMRight)));
}

TEST_F(AdaptiveFormOnTheDevice, OlsaListsOnTheVirtualListenerFindItsThreshold)
{
    // ILD 0°: speech and noise in the right ear, the noise at 60 dB. The
    // listener understands half the words at a signal-to-noise ratio of -6 dB
    // (15 % per dB); the rule converges where three of five words are
    // understood, 0.7 dB above that.
    useScheme(schemeOf(atILD0, tdAC2, 0, 60, 60));
    AdaptiveForm form;
    takeOver(form);
    CDIndexTransport &t = form.transport();
    CDIndexControl *control = form.cdWindow()->control();
    QSignalSpy started(&t, &CDIndexTransport::itemStarted);
    AdaptiveDiagram *d = form.currentDiagram();
    ASSERT_EQ(d, &form.interauralDiagram()->diagram());
    const int min = model.minLevel(0), max = model.maxLevel(0);

    std::vector<double> thresholds;
    for (int list = 0; list < 3; ++list) {
        SCOPED_TRACE(testing::Message() << "list " << list + 1);
        while (t.currentTestTrackIndex() != list)
            QTest::mouseClick(control->transportButton(CDIndexControl::Next), Qt::LeftButton);
        EXPECT_EQ(model.level(0), 60);
        EXPECT_TRUE(d->needsInit());
        started.clear();
        QTest::mouseClick(control->transportButton(CDIndexControl::Play), Qt::LeftButton);
        const AdaptiveTestData *track = d->track(atILD0);
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(test::waitUntil([&] { return started.count() > i; }, kWait)) << i;
            // The level of each sentence is recorded as it starts (the first)
            // or as the sentence before is scored (the others).
            ASSERT_EQ(track->levelCount(), i + 1);
            EXPECT_EQ(track->Levels.back(), model.level(0));
            const int before = model.level(0);
            const int k = wordsRepeated(0);
            ASSERT_GE(k, 0);
            ASSERT_LE(k, 5);
            digit(form, k);
            const int expected = std::clamp(before + kOlsaSteps[size_t(k)], min, max);
            EXPECT_EQ(model.level(0), expected) << i;
            EXPECT_EQ(track->Progress, 5 * (i + 1));
            if (i < 29) {
                EXPECT_EQ(track->Levels.back(), expected);
            }
            EXPECT_EQ(track->Finished, i >= 19) << i; // the 20th sentence finishes it
            if (i == 19) {
                EXPECT_EQ(track->levelCount(), 21);
            }
        }
        QTest::mouseClick(control->transportButton(CDIndexControl::Stop), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return t.state() == CDTransportState::Stopped; }, kWait));
        EXPECT_EQ(track->levelCount(), 30); // the 30th score records no 31st level
        EXPECT_EQ(track->NoiseLevel, 60);
        double mean = 0;
        for (int i = 11; i < 30; ++i)
            mean += track->Levels[size_t(i)];
        mean /= 19;
        EXPECT_DOUBLE_EQ(track->Threshold, mean - 60);
        EXPECT_NEAR(track->Threshold, -6, 2.0);
        thresholds.push_back(track->Threshold);
    }
    const auto [lo, hi] = std::minmax_element(thresholds.begin(), thresholds.end());
    std::printf("[ adaptive ] thresholds %.2f %.2f %.2f dB S/N, spread %.2f dB\n", thresholds[0],
                thresholds[1], thresholds[2], *hi - *lo);

    if (qEnvironmentVariableIsSet("LYR_PICTURES"))
        form.grab().save(qEnvironmentVariable("LYR_PICTURES") +
                         QStringLiteral("/adaptive-form.png"));

    // Stored: the finished list of the last run, in its stored form.
    AdaptiveExam stored;
    form.storeExam(stored);
    EXPECT_TRUE(stored.Modified);
    const AdaptiveTestData &result = stored.track(atILD0);
    ASSERT_EQ(result.levelCount(), 30);
    const QByteArray bytes = examrecord::writeAdaptive(stored.toRecord());
    ASSERT_EQ(bytes.size(), 4 + 6 * 4 + 16 + 30 * 4);
    const auto word = [&](int at) { return qFromLittleEndian<int32_t>(bytes.constData() + at); };
    EXPECT_EQ(word(4), 0);   // in quiet: nothing
    EXPECT_EQ(word(8), 30);  // ILD 0°: 30 levels
    EXPECT_EQ(word(12), 60); // the noise level
    EXPECT_EQ(word(16), 51);
    EXPECT_EQ(word(20), 100);
    EXPECT_EQ(word(24), 150);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(word(28 + 4 * i), result.Levels[size_t(i)]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(word(148 + 4 * i), 0) << i; // tracks 2 to 5

    // Read back and shown in another window: the same, not modified.
    AdaptiveExam reloaded;
    reloaded.ID = 31;
    reloaded.applyRecord(examrecord::readAdaptive(bytes));
    AdaptiveForm second;
    second.showExam(&reloaded);
    AdaptiveExam again;
    second.storeExam(again);
    EXPECT_FALSE(again.Modified);
    EXPECT_EQ(again.ID, 31);
    EXPECT_EQ(examrecord::writeAdaptive(again.toRecord()), bytes);
    EXPECT_NEAR(again.track(atILD0).Threshold, result.Threshold, 1e-9);

    // Drawn: the filled yellow bar around the rounded result in the
    // interaural diagram's 0° column, its value written on it.
    const QImage picture = [&] {
        QImage image(1200, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintAdaptiveExam(painter, image.rect(), reloaded);
        return image;
    }();
    LyrAdaptiveILDDiagram ild;
    ild.setTrack(atILD0, reloaded.track(atILD0));
    const AdaptiveFormLayout layout = adaptiveFormLayout(1200, 600 * 20 / 17);
    ild.setBounds(layout.interaural.translated(0, -(600 * 20 / 17 - 600)));
    EdgeRect bar;
    int centre = 0;
    ASSERT_TRUE(ild.barRect(atILD0, &bar, &centre));
    int yellow = 0;
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = bar.left; x < bar.right; ++x)
            yellow += picture.pixel(x, y) == qRgb(255, 255, 0) ? 1 : 0;
    EXPECT_GT(yellow, bar.width() * bar.height() / 2);
    picture.save(home.path() + QStringLiteral("/adaptive.png"));

    // Printed: the bar lies where the interaural plot (130..190 mm across,
    // 50..120 mm down, -13..7 dB) puts it.
    PrintSetup setup;
    setup.append(std::unique_ptr<ExamPrinter>(form.createExamPrinter().release()));
    PrintContext context;
    context.current = [&](int type) -> Exam * { return type == etAdaptive ? &stored : nullptr; };
    context.patientOf = [](const Exam &) { return std::unique_ptr<Patient>(); };
    const QString pdf = home.path() + QStringLiteral("/adaptive.pdf");
    ASSERT_EQ(writePrintSetupPdf(pdf, QStringLiteral("Adaptiv"), setup, context), 1);
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Binaural Intelligibility")) &&
                text.contains(QStringLiteral("In Ruhe")))
        << qPrintable(text);
    constexpr int kDpi = 150;
    const QImage page = test::rasterPage(pdf, 1, kDpi);
    const QPoint at = test::mmPixel(130 + 60.0 * 8 / 16, 50 + 70.0 * (centre + 13) / 20, kDpi);
    int found = 0;
    for (int y = at.y() - 3; y <= at.y() + 3; ++y)
        for (int x = at.x() - 40; x <= at.x() + 40; ++x) {
            const QRgb c = page.pixel(x, y);
            found += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80 ? 1 : 0;
        }
    EXPECT_GT(found, 20);
}

TEST(AdaptiveFormDialogs, SchemeDialogRules)
{
    test::TestHome home;
    AdaptiveSignalSchemeForm dialog;
    dialog.setEquippedPhones(0x03FE);
    // A new dialog: in quiet, air conduction 2, the CD for both.
    EXPECT_TRUE(dialog.rbMonaural()->isChecked());
    EXPECT_EQ(dialog.cmbSignalPhone()->currentText(),
              QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)"));
    EXPECT_EQ(dialog.cmbSignalPreSelector()->currentText(), QStringLiteral("CD ROM"));
    EXPECT_EQ(dialog.cmbMaskingPreSelector()->currentText(), QStringLiteral("CD ROM"));
    EXPECT_FALSE(dialog.rbILD0()->isEnabled());

    // Beyer DT 48 with BILD is refused; in quiet it is accepted, with no
    // noise transducer and both sides.
    dialog.cmbSignalPhone()->setCurrentIndex(0);
    QTest::mouseClick(dialog.rbBILD(), Qt::LeftButton, {},
                      QPoint(4, dialog.rbBILD()->height() / 2));
    EXPECT_EQ(dialog.adaptiveTestType(), atBILDPlus90);
    EXPECT_TRUE(AdaptiveSignalSchemeForm::isGrey(dialog.cmbSignalPhone(), 0));
    EXPECT_FALSE(dialog.checkCombination().isEmpty());
    EXPECT_TRUE(dialog.checkCombination().contains(QStringLiteral("Kopfhörer")));
    EXPECT_FALSE(dialog.rbSignalRight()->isEnabled());
    QTest::mouseClick(dialog.rbMonaural(), Qt::LeftButton, {},
                      QPoint(4, dialog.rbMonaural()->height() / 2));
    EXPECT_TRUE(dialog.checkCombination().isEmpty());
    EXPECT_EQ(dialog.lblMaskingPhoneValue()->text(), QStringLiteral("kein Hörer"));
    EXPECT_TRUE(dialog.rbSignalRight()->isEnabled());
    EXPECT_TRUE(dialog.rbSignalLeft()->isEnabled());

    // ILD 0° with the frontal loudspeaker: no sides, the loudspeaker for the
    // noise as well.
    dialog.cmbSignalPhone()->setCurrentIndex(4);
    QTest::mouseClick(dialog.rbILD(), Qt::LeftButton, {}, QPoint(4, dialog.rbILD()->height() / 2));
    EXPECT_EQ(dialog.adaptiveTestType(), atILD0);
    EXPECT_FALSE(dialog.rbSignalRight()->isEnabled());
    EXPECT_EQ(dialog.lblMaskingPhoneValue()->text(), QStringLiteral("Freifeld frontal"));
    EXPECT_FALSE(dialog.rbBILDM90()->isEnabled());
    EXPECT_TRUE(dialog.rbILDM90()->isEnabled());

    // Shown and created again: the same scheme.
    const AdaptiveSignalScheme s = schemeOf(atILDPlus90, tdFFLateral, 1, 45, 70);
    AdaptiveSignalScheme withSources = s;
    withSources.signalSource = psAUXLeft;
    withSources.maskingSource = psCDRight;
    dialog.showScheme(withSources);
    EXPECT_TRUE(dialog.rbILD()->isChecked());
    EXPECT_TRUE(dialog.rbILDP90()->isChecked());
    const auto created = dialog.createScheme();
    EXPECT_EQ(dynamic_cast<const AdaptiveSignalScheme &>(*created), withSources);
}

TEST(AdaptiveScheme, StoredFormAndDefaults)
{
    const AdaptiveSignalScheme fresh;
    const QByteArray b = fresh.bytes();
    ASSERT_EQ(b.size(), 20);
    EXPECT_EQ(b.toHex(), QByteArray("02010000"
                                    "3c000000"
                                    "00000100"
                                    "3c000000"
                                    "00000000"));
    // A shorter stored value keeps the defaults beyond it.
    AdaptiveSignalScheme s;
    s.setBytes(QByteArray::fromHex("0306000050000000"));
    EXPECT_EQ(s.signalPhone, 3);
    EXPECT_EQ(s.signalSource, 6);
    EXPECT_EQ(s.startLevel, 80);
    EXPECT_EQ(s.side, 0);
    EXPECT_EQ(s.maskingLevel, 60);

    struct Case
    {
        int phone;
        int type;
        bool allowed;
        uint8_t masking;
    } cases[] = {{tdAC1, atQuiet, true, 0},
                 {tdAC2, atILD0, true, tdAC2},
                 {tdAC3, atILDMinus90, false, 6},
                 {tdAC1, atBILDPlus90, false, 6},
                 {tdFFLateral, atBILDMinus90, true, 6},
                 {tdFFFrontal, atILD0, true, tdFFFrontal}};
    for (const Case &c : cases) {
        EXPECT_EQ(adaptivePhoneAllowed(c.phone, c.type, 0x03FE), c.allowed) << c.phone << c.type;
        EXPECT_EQ(adaptiveMaskingPhone(c.type, c.phone), c.masking) << c.phone << c.type;
    }
    // A transducer that is not fitted is refused in any condition.
    EXPECT_FALSE(adaptivePhoneAllowed(tdFFFrontal, atQuiet, 0x03FE & ~(1u << tdFFFrontal)));
}

} // namespace
} // namespace lyr

namespace lyr {
namespace {

// A track as a finished list leaves it: levels from 60 towards `towards`.
void fillTrack(AdaptiveTestData &t, int towards, int noise)
{
    t.NoiseLevel = noise;
    t.ProgressStart = 51;
    t.ProgressTarget = 100;
    t.RecordLimit = 150;
    std::vector<int32_t> levels;
    for (int i = 0; i < 21; ++i)
        levels.push_back(i < 11 ? 60 - (60 - towards) * i / 11 : towards + i % 2);
    t.setProgress(100);
    t.restoreLevels(levels);
}

TEST(AdaptiveRenderCommand, DrawsAStoredAdaptiveExam)
{
    const QString admin = test::toolPath("LYR_ADMIN");
    if (admin.isEmpty())
        GTEST_SKIP() << "LYR_ADMIN is not set: lyr-admin was not built";
    test::TestHome home;
    const QString location =
        QStringLiteral("sqlite:") + home.dataHome() + QStringLiteral("/adaptive.sqlite");
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(admin, args);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), p.readAllStandardOutput());
    };
    ASSERT_EQ(
        run({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--db"), location}).first,
        0);
    AdaptiveExam exam;
    fillTrack(exam.track(atQuiet), 30, 0);
    fillTrack(exam.track(atILD0), 55, 60);
    fillTrack(exam.track(atBILDMinus90), 50, 60);
    int examId = 0;
    {
        Database db(DatabaseConfig::fromLocation(location));
        AdaptiveExam stored(&db.registry());
        stored.assign(exam);
        stored.PatientID = 1;
        stored.insert();
        examId = stored.ID;
    }
    const QString png = QDir(home.path()).filePath(QStringLiteral("adaptive.png"));
    const auto [code, out] =
        run({QStringLiteral("render"), QStringLiteral("--db"), location, QStringLiteral("--exam"),
             QString::number(examId), QStringLiteral("--out"), png});
    ASSERT_EQ(code, 0) << out.constData();
    EXPECT_EQ(QJsonDocument::fromJson(out).object().value(QStringLiteral("ExamType")).toInt(), 11);
    QImage image(png);
    if (qEnvironmentVariableIsSet("LYR_PICTURES"))
        image.save(qEnvironmentVariable("LYR_PICTURES") + QStringLiteral("/adaptive-render.png"));
    ASSERT_EQ(image.size(), QSize(1200, 600));
    image = image.convertToFormat(QImage::Format_RGB32);

    // Each bar where its diagram puts it, in its colour.
    const int bevel = 600 * 20 / 17;
    const AdaptiveFormLayout layout = adaptiveFormLayout(1200, bevel);
    const struct
    {
        std::unique_ptr<AdaptiveDiagram> diagram;
        QRect at;
        int track;
        QRgb colour;
    } bars[] = {
        {std::make_unique<LyrAdaptiveMonauralDiagram>(), layout.monaural, atQuiet,
         qRgb(255, 255, 0)},
        {std::make_unique<LyrAdaptiveILDDiagram>(), layout.interaural, atILD0, qRgb(255, 255, 0)},
        {std::make_unique<LyrAdaptiveBILDDiagram>(), layout.binaural, atBILDMinus90,
         qRgb(255, 64, 64)},
    };
    for (const auto &b : bars) {
        b.diagram->setTrack(b.track, exam.track(b.track));
        b.diagram->setBounds(b.at.translated(0, 600 - bevel));
        EdgeRect r;
        int centre = 0;
        ASSERT_TRUE(b.diagram->barRect(b.track, &r, &centre)) << b.track;
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += image.pixel(x, y) == b.colour ? 1 : 0;
        EXPECT_GT(n, r.width() * r.height() / 2) << b.track;
    }
}

} // namespace
} // namespace lyr
