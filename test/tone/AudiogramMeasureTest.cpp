// Measuring in the audiogram window with pointer, keys and wheel against the
// simulated audiometer: what the device receives and which results the
// diagrams keep.

#include "EventWait.h"
#include "MeasuringWindow.h"
#include "ModalAnswerer.h"
#include "link/ui/PatButtonPanel.h"
#include "platform/SettingsStore.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "tone/AudiogramPropertiesForm.h"
#include "tone/LyrAudiogramWidget.h"
#include "tone/ShortcutEdit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTest>

namespace lyr::test {
namespace {

using Measuring = MeasuringWindow;

const QString kHL = QStringLiteral("hearingLevel");
const QString kFrequency = QStringLiteral("frequency");
const QString kOutput = QStringLiteral("output");

const Marker *result(const LyrAudiogram &d, int list, int frequency)
{
    return d.markers().list(list).find(frequency);
}

TEST_F(Measuring, PointerSetsTheFrequencyOnBothChannelsAndTheLevelOnOne)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    open();
    click(0, 2000, 40); // the right ear becomes the signal ear
    EXPECT_TRUE(diagram(0).isActiveSignalEar());
    EXPECT_EQ(diagram(1).testMode(), AudiogramTestMode::Passive);
    ASSERT_TRUE(waitDevice(0, kFrequency, 2000));
    EXPECT_TRUE(waitDevice(1, kFrequency, 2000));
    EXPECT_TRUE(waitDevice(0, kHL, 40));

    move(0, 4000, 35);
    EXPECT_TRUE(waitDevice(0, kFrequency, 4000));
    EXPECT_TRUE(waitDevice(1, kFrequency, 4000));
    EXPECT_TRUE(waitDevice(0, kHL, 35));
    EXPECT_EQ(device(1, kHL), QJsonValue(0)); // no masking: the left channel keeps its level

    // With a level step of 5 the pointed level goes to the nearest multiple.
    move(0, 4000, 23);
    EXPECT_TRUE(waitDevice(0, kHL, 25));
    move(0, 4000, 22);
    EXPECT_TRUE(waitDevice(0, kHL, 20));

    // Locked, the frequency stays wherever the pointer goes; outside the
    // diagram the pointer counts at the edge of the plot.
    click(0, 4000, 30);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureLevel);
    EXPECT_TRUE(waitDevice(0, kOutput, true)); // automatic: the tone sounds
    move(0, 500, 50);
    EXPECT_TRUE(waitDevice(0, kHL, 50));
    EXPECT_EQ(device(0, kFrequency), QJsonValue(4000));
    move(0, QPoint(form->diagram(0)->width() + 200, form->diagram(0)->height() + 300));
    EXPECT_TRUE(waitDevice(0, kHL, 110)); // the bottom of the plot: the channel's maximum
    EXPECT_EQ(device(0, kFrequency), QJsonValue(4000));

    // Two right clicks end it: tones off, back to 0 dB and 1000 Hz.
    rightClick(0);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureTracking);
    EXPECT_TRUE(waitDevice(0, kOutput, false));
    rightClick(0);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureFree);
    EXPECT_EQ(diagram(1).testMode(), AudiogramTestMode::Audiogram);
    EXPECT_TRUE(waitDevice(0, kFrequency, 1000));
    EXPECT_TRUE(waitDevice(0, kHL, 0));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(Measuring, AClickIntoTheOtherEarSwapsTheChannels)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC3, tdAC2, SignalMode::Automatic), 1, true);
    open();
    ASSERT_TRUE(waitDevice(0, QStringLiteral("transducer"), QStringLiteral("air3")));
    click(1, 500, 45);
    // The left ear gets the test tone with the right ear's former settings.
    EXPECT_EQ(model.signalChannel(), 1);
    EXPECT_TRUE(waitDevice(1, QStringLiteral("transducer"), QStringLiteral("air3")));
    EXPECT_TRUE(waitDevice(0, QStringLiteral("transducer"), QStringLiteral("air2")));
    EXPECT_TRUE(waitDevice(1, kHL, 45));
    EXPECT_TRUE(waitDevice(0, kFrequency, 500));
    EXPECT_TRUE(diagram(1).isActiveSignalEar());
    EXPECT_EQ(diagram(0).roles(), LyrAudiogram::MaskingRole);
}

// An audiogram block with results of one ear.
struct Result
{
    int side, kind, frequency, level;
    uint8_t flags = 0;
};
QByteArray blockWith(std::initializer_list<Result> results)
{
    LyrStaticAudiogram right(0), left(1);
    for (const Result &r : results)
        (r.side == 0 ? right : left)
            .addMarker(
                Marker::create(uint8_t(r.side), r.level, r.frequency, r.flags, uint8_t(r.kind)));
    QByteArray block(kAudiogramBlockSize, '\0');
    right.storeExamBlock(block);
    left.storeExamBlock(block);
    return block;
}

void showResults(AudiogramForm &form, std::initializer_list<Result> results)
{
    AudiogramExam exam;
    exam.setData(blockWith(results));
    form.showExam(&exam);
}

TEST_F(Measuring, MaskingLevelOfEveryMode)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
    storeScheme(QStringLiteral("Knochen"), scheme(tdBCMastoid, tdAC2, SignalMode::Manual), 2,
                false);
    storeSettings(keySettings());
    open();
    struct Case
    {
        const char *what;
        int schemeDigit;
        int modeKey; // F9 .. F12
        std::initializer_list<Result> partner;
        int level;
        int masking;
    };
    const Case cases[] = {
        // Air at 60 dB: 60 + the other ear's air-bone gap (20 - 5) - 30.
        {"calculated air with A' and B'",
         1,
         Qt::Key_F12,
         {{1, 1, 1000, 20}, {1, 3, 1000, 5}},
         60,
         45},
        {"calculated air without the other ear", 1, Qt::Key_F12, {}, 60, 30},
        {"calculated air with A' only", 1, Qt::Key_F12, {{1, 1, 1000, 20}}, 60, 30},
        {"calculated bone with A' and B'",
         2,
         Qt::Key_F12,
         {{1, 1, 1000, 30}, {1, 3, 1000, 10}},
         40,
         70},
        {"calculated bone without the other ear", 2, Qt::Key_F12, {}, 40, 50},
        {"calculated bone with A' above L", 2, Qt::Key_F12, {{1, 1, 1000, 55}}, 40, 65},
        // A masked result of the other ear counts before the unmasked one; a
        // masked no-response result does not count at all.
        {"calculated air with the masked A'",
         1,
         Qt::Key_F12,
         {{1, 1, 1000, 20}, {1, 2, 1000, 40}, {1, 3, 1000, 5}},
         60,
         65},
        {"calculated air with a masked no-response",
         1,
         Qt::Key_F12,
         {{1, 1, 1000, 20}, {1, 2, 1000, 110, mfNoResponse}, {1, 3, 1000, 5}},
         60,
         45},
        {"distanced starts at the signal level", 1, Qt::Key_F11, {}, 35, 35},
        {"manual keeps the masking channel's level", 1, Qt::Key_F10, {}, 70, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        showResults(*form, c.partner);
        key(Qt::Key_0 + c.schemeDigit, Qt::ControlModifier);
        key(c.modeKey);
        settle();
        click(0, 1000, c.level);
        click(0, 1000, c.level);
        EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureLevel);
        EXPECT_TRUE(waitDevice(0, kHL, c.level));
        EXPECT_TRUE(waitDevice(1, kHL, c.masking)) << device(1, kHL).toInt();
        // Masking runs while the frequency is locked; the tone waits for the
        // examiner (manual presentation).
        EXPECT_TRUE(waitDevice(1, kOutput, true));
        EXPECT_EQ(device(0, kOutput), QJsonValue(false));
        rightClick(0);
        rightClick(0);
        EXPECT_TRUE(waitDevice(1, kOutput, false));
    }
}

TEST_F(Measuring, MaskingKeysAndWheelMoveTheMaskingLevel)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
    storeSettings(keySettings());
    open();
    // Manual: the keys and the wheel move the masking channel alone.
    key(Qt::Key_F10);
    click(0, 1000, 50);
    click(0, 1000, 50);
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    EXPECT_TRUE(waitDevice(1, kHL, 10));
    wheel(0, QPoint(0, -120)); // backwards: louder
    EXPECT_TRUE(waitDevice(1, kHL, 15));
    wheel(0, QPoint(0, 120));
    EXPECT_TRUE(waitDevice(1, kHL, 10));
    // A touchpad's small steps add up to one notch; sideways does nothing.
    wheel(0, QPoint(0, 40));
    wheel(0, QPoint(0, 40));
    EXPECT_EQ(model.level(1), 10);
    wheel(0, QPoint(0, 40));
    EXPECT_TRUE(waitDevice(1, kHL, 5));
    wheel(0, QPoint(240, 0));
    EXPECT_EQ(model.level(1), 5);
    // Over the other diagram the wheel still works on the ear under test.
    wheel(1, QPoint(0, -120));
    EXPECT_TRUE(waitDevice(1, kHL, 10));

    // Distanced: the distance grows with the keys and the masking follows
    // the signal level.
    key(Qt::Key_F11);
    EXPECT_TRUE(waitDevice(1, kHL, 50));
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    EXPECT_TRUE(waitDevice(1, kHL, 65));
    move(0, 1000, 40);
    EXPECT_TRUE(waitDevice(0, kHL, 40));
    EXPECT_TRUE(waitDevice(1, kHL, 55));
    // At the channel's limit the presses beyond it are not counted: one
    // press back comes down at once.
    move(0, 1000, 90); // masking would be 105, the noise's limit is 100
    EXPECT_TRUE(waitDevice(1, kHL, 100));
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_PageUp);
    key(Qt::Key_PageDown);
    EXPECT_TRUE(waitDevice(1, kHL, 95));

    // Calculated: without a marked result the keys change nothing.
    key(Qt::Key_F12);
    EXPECT_TRUE(waitDevice(1, kHL, 60));
    key(Qt::Key_PageUp);
    wheel(0, QPoint(0, -120));
    EXPECT_EQ(model.level(1), 60);

    // No masking: the noise is off.
    key(Qt::Key_F9);
    EXPECT_TRUE(waitDevice(1, kOutput, false));
}

TEST_F(Measuring, AutomaticPresentationIsCutOffAboveTheLimitWithoutABurst)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    storeSettings(keySettings()); // cut off above 80 dB
    open();
    click(0, 1000, 75);
    click(0, 1000, 75);
    EXPECT_TRUE(waitDevice(0, kOutput, true));
    EXPECT_EQ(diagram(0).effectiveSignalMode(), SignalMode::Automatic);
    move(0, 1000, 85);
    EXPECT_TRUE(waitDevice(0, kHL, 85));
    EXPECT_TRUE(waitDevice(0, kOutput, false));
    EXPECT_EQ(diagram(0).toneState(), LyrAudiogram::ToneWaiting);
    EXPECT_EQ(diagram(0).effectiveSignalMode(), SignalMode::Manual);
    // Above the limit the examiner presents by hand (middle button).
    press(0, Qt::MiddleButton, at(0, 1000, 85));
    EXPECT_TRUE(waitDevice(0, kOutput, true));
    release(0, Qt::MiddleButton, at(0, 1000, 85));
    EXPECT_TRUE(waitDevice(0, kOutput, false));
    move(0, 1000, 80); // 80 is not above the limit
    EXPECT_TRUE(waitDevice(0, kHL, 80));
    EXPECT_TRUE(waitDevice(0, kOutput, true));

    // Locking the frequency above the limit: the output never goes on.
    // (At an examiner's pace: the link has sent each step before the next.
    // Commands queued faster than that are merged, and a level may then
    // overtake a switch of the output queued before it.)
    settle();
    const int before = int(history(0, kOutput).size());
    rightClick(0);
    settle();
    move(0, 2000, 95);
    EXPECT_TRUE(waitDevice(0, kHL, 95));
    click(0, 2000, 95);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureLevel);
    EXPECT_TRUE(waitDevice(1, kOutput, false)); // no masking in this scheme
    settle();
    const auto noToneAbove80 = [&] {
        const QList<Change> changes = history(0, kOutput);
        for (qsizetype i = before; i < changes.size(); ++i) {
            if (changes[i].value.toBool()) {
                EXPECT_LE(changes[i].hearingLevel.toInt(), 80);
            }
        }
    };
    noToneAbove80();
    EXPECT_EQ(device(0, kOutput), QJsonValue(false));
    // The same after switching to manual and back while tracking.
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(diagram(0).signalModeSetting(), SignalMode::Manual);
    key(Qt::Key_M, Qt::ControlModifier);
    rightClick(0);
    settle();
    click(0, 2000, 95);
    settle();
    noToneAbove80();
}

TEST_F(Measuring, StoringDeletingAndTheMarksOfPossibleCrossHearing)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC3, tdAC3, SignalMode::Manual), 1, true);
    AudiogramSettings settings = keySettings();
    settings.VoiceOverDetection = true;
    storeSettings(settings);
    open();
    // The left ear hears well: air 15, bone 10 dB at 1 kHz.
    showResults(*form, {{1, 1, 1000, 15}, {1, 3, 1000, 10}});
    // Unmasked 70 dB on the right: A - B' = 60, no masking level (the top of
    // the axis): possible cross-hearing.
    click(0, 1000, 70);
    click(0, 1000, 70);
    click(0, 1000, 70);
    const Marker *unmasked = result(diagram(0), 0, 1000);
    ASSERT_NE(unmasked, nullptr);
    EXPECT_EQ(unmasked->kind, 1);
    EXPECT_EQ(unmasked->level, 70);
    EXPECT_TRUE(unmasked->decorations & mdHatched);
    EXPECT_EQ(result(diagram(1), 4, 1000), nullptr); // no masking, no masking level

    // Masked (calculated: 70 + 5 - 30 = 45): the masked result is not marked,
    // the left ear keeps the masking level used, the unmasked mark goes.
    key(Qt::Key_F12);
    EXPECT_TRUE(waitDevice(1, kHL, 45));
    click(0, 1000, 70);
    const Marker *masked = result(diagram(0), 1, 1000);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->kind, 2);
    EXPECT_FALSE(masked->decorations & mdHatched);
    const Marker *maskingLevel = result(diagram(1), 4, 1000);
    ASSERT_NE(maskingLevel, nullptr);
    EXPECT_EQ(maskingLevel->kind, 14);
    EXPECT_EQ(maskingLevel->level, 45);
    EXPECT_FALSE(result(diagram(0), 0, 1000)->decorations & mdHatched);

    // Too little masking (30 dB, below 60 + 15 - 30): the masked one is marked.
    key(Qt::Key_F10); // manual: the keys move the noise alone
    key(Qt::Key_PageDown);
    key(Qt::Key_PageDown);
    key(Qt::Key_PageDown);
    EXPECT_TRUE(waitDevice(1, kHL, 30));
    click(0, 1000, 70);
    EXPECT_EQ(result(diagram(1), 4, 1000)->level, 30);
    EXPECT_TRUE(result(diagram(0), 1, 1000)->decorations & mdHatched);

    // "." is no Delete key; Delete removes the masked result with its masking
    // level, and the unmasked one is marked again.
    key(Qt::Key_Period);
    EXPECT_NE(result(diagram(0), 1, 1000), nullptr);
    key(Qt::Key_Delete);
    EXPECT_EQ(result(diagram(0), 1, 1000), nullptr);
    EXPECT_EQ(result(diagram(1), 4, 1000), nullptr);
    EXPECT_TRUE(result(diagram(0), 0, 1000)->decorations & mdHatched);
    // Cross-hearing display off: no marks anywhere.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(result(diagram(0), 0, 1000)->decorations & mdHatched);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(result(diagram(0), 0, 1000)->decorations & mdHatched);
}

TEST_F(Measuring, UncertainAndNoResponseKeys)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
    storeSettings(keySettings());
    open();
    // Without an ear under test F6 and F7 store nothing.
    key(Qt::Key_F6);
    key(Qt::Key_F7);
    EXPECT_TRUE(diagram(0).markers().isEmpty());
    key(Qt::Key_F12); // calculated masking
    click(0, 4000, 40);
    click(0, 4000, 40);
    key(Qt::Key_F6);
    const Marker *uncertain = result(diagram(0), 1, 4000);
    ASSERT_NE(uncertain, nullptr);
    EXPECT_EQ(uncertain->level, 40);
    EXPECT_EQ(uncertain->flags, mfUncertain);
    // F7 on a masked measurement: no response at the channel's maximum; an
    // unmasked threshold there is made invalid in the stored record.
    key(Qt::Key_F9);
    click(0, 4000, 40);
    key(Qt::Key_F12);
    key(Qt::Key_F7);
    const Marker *noResponse = result(diagram(0), 1, 4000);
    ASSERT_NE(noResponse, nullptr);
    EXPECT_EQ(noResponse->flags, mfNoResponse);
    EXPECT_EQ(noResponse->level, model.maxLevel(0));
    EXPECT_EQ(noResponse->level, 110);
    AudiogramExam exam;
    form->storeExam(exam);
    EXPECT_TRUE(exam.Modified);
    const QByteArray block = exam.getData();
    const audiogram::MarkerEntry plain =
        audiogram::readEntry(block, audiogram::entryOffset(0, 0, audiogram::slotOfFrequency(4000)));
    EXPECT_EQ(plain.type, 1);
    EXPECT_EQ(plain.level, 40);
    EXPECT_EQ(plain.flags, mfInvalidated);
    const audiogram::MarkerEntry masked =
        audiogram::readEntry(block, audiogram::entryOffset(0, 1, audiogram::slotOfFrequency(4000)));
    EXPECT_EQ(masked.type, 2);
    EXPECT_EQ(masked.level, 110);
    EXPECT_EQ(masked.flags, mfNoResponse);
    // A held F7 stores once.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier, QString(), true);
    form->diagram(0)->audiogram().removeResult(2, 4000);
    EXPECT_TRUE(form->isShortCut(&held));
    EXPECT_EQ(result(diagram(0), 1, 4000), nullptr);
}

TEST_F(Measuring, TalkOverAtTheLevelChosenOnTheLabels)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    storeSettings(keySettings());
    open();
    EXPECT_EQ(diagram(0).talkOverLevel(), 50);
    // A click on the labels: the level under the pointer to a multiple of 10.
    click(0, Qt::LeftButton, labelAt(0, 43));
    EXPECT_EQ(diagram(0).talkOverLevel(), 40);
    EXPECT_EQ(diagram(1).talkOverLevel(), 40);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureFree);
    key(Qt::Key_F5);
    EXPECT_TRUE(form->actMicro()->isChecked());
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(waitDevice(ch, QStringLiteral("signalType"), 6));
        EXPECT_TRUE(waitDevice(ch, QStringLiteral("preselector"), 8));
        EXPECT_TRUE(waitDevice(ch, kOutput, true));
    }
    EXPECT_EQ(model.level(0), 40);
    // Meanwhile clicks into the plot do nothing; the labels still choose.
    click(0, 1000, 30);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureFree);
    click(1, Qt::LeftButton, labelAt(1, 66));
    EXPECT_EQ(diagram(0).talkOverLevel(), 70);
    EXPECT_EQ(model.level(1), 70);
    key(Qt::Key_F5);
    EXPECT_FALSE(form->actMicro()->isChecked());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("signalType"), 1));
    EXPECT_TRUE(waitDevice(1, QStringLiteral("signalType"), 2));
    EXPECT_TRUE(waitDevice(0, kOutput, false));

    // With an ear under test, talk-over uses its level; afterwards the
    // masking returns to the level of its mode.
    key(Qt::Key_F11); // distanced, distance 0
    click(0, 1000, 35);
    click(0, 1000, 35);
    EXPECT_TRUE(waitDevice(1, kHL, 35));
    key(Qt::Key_PageDown); // distance -5
    EXPECT_TRUE(waitDevice(1, kHL, 30));
    key(Qt::Key_F5);
    EXPECT_EQ(model.level(0), 35);
    EXPECT_EQ(model.level(1), 35);
    key(Qt::Key_F5);
    EXPECT_TRUE(waitDevice(1, kHL, 30));
    EXPECT_TRUE(waitDevice(0, kHL, 35));
    EXPECT_TRUE(waitDevice(0, QStringLiteral("signalType"), 1));
}

TEST_F(Measuring, LangenbeckThresholdInNoise)
{
    storeScheme(QStringLiteral("Luft"),
                scheme(tdAC2, tdAC2, SignalMode::Automatic, MaskingMode::Calculated), 1, true);
    storeSettings(keySettings());
    open();
    QAction *langenbeck = form->pmTestMode()->findChild<QAction *>(QStringLiteral("miLangenbeck"));
    ASSERT_NE(langenbeck, nullptr);
    langenbeck->trigger();
    EXPECT_TRUE(langenbeck->isChecked());
    EXPECT_EQ(diagram(0).testMode(), AudiogramTestMode::Langenbeck);
    EXPECT_EQ(diagram(0).maskingMode(), MaskingMode::Manual); // the scheme said calculated
    settle();
    click(0, 2000, 45);
    EXPECT_EQ(diagram(0).roles(), LyrAudiogram::BothRoles);
    EXPECT_TRUE(waitDevice(0, QStringLiteral("mixed"), true));
    click(0, 2000, 45);
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    EXPECT_TRUE(waitDevice(1, kHL, 15));
    EXPECT_TRUE(waitDevice(1, kOutput, true)); // the noise, mixed into the right ear
    click(0, 2000, 45);
    const Marker *tone = result(diagram(0), 12, 2000);
    const Marker *noise = result(diagram(0), 13, 2000);
    ASSERT_NE(tone, nullptr);
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(tone->kind, 6);
    EXPECT_EQ(tone->level, 45);
    EXPECT_EQ(noise->kind, 7);
    EXPECT_EQ(noise->level, 15);
    EXPECT_TRUE(diagram(1).markers().isEmpty());
    key(Qt::Key_Delete);
    EXPECT_EQ(result(diagram(0), 12, 2000), nullptr);
    EXPECT_EQ(result(diagram(0), 13, 2000), nullptr);
    // Deactivated, the right ear hears its own channel again.
    rightClick(0);
    rightClick(0);
    EXPECT_TRUE(waitDevice(0, QStringLiteral("mixed"), false));
    EXPECT_TRUE(waitDevice(1, kOutput, false));
    // Back to the audiogram: the scheme's masking again.
    form->pmTestMode()->findChild<QAction *>(QStringLiteral("miStandard"))->trigger();
    EXPECT_EQ(diagram(0).maskingMode(), MaskingMode::Calculated);
}

TEST_F(Measuring, ControlKeysFromThePropertiesDialog)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
    open();
    // The dialog on the "Test" button: "Pegel +" is Up, "Frequenz -" Left,
    // "Frequenz +" Right, "Aktivieren" Space; OK stores and applies.
    bool edited = false;
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *dialog = qobject_cast<AudiogramPropertiesForm *>(modal);
        if (!dialog || edited)
            return;
        edited = true;
        dialog->pages()->setCurrentIndex(3);
        const auto record = [&](int field, Qt::Key key) {
            ShortcutEdit *edit = dialog->keyField(field);
            edit->setFocus();
            QTest::keyClick(edit, key);
        };
        record(AudiogramPropertiesForm::kfSignalDown, Qt::Key_Up);
        record(AudiogramPropertiesForm::kfSignalLeft, Qt::Key_Left);
        record(AudiogramPropertiesForm::kfSignalRight, Qt::Key_Right);
        record(AudiogramPropertiesForm::kfSignalActivate, Qt::Key_Space);
        dialog->btnOK()->click();
    });
    testButton.click();
    ASSERT_TRUE(edited);
    const QString key_ = audiogramSettingsKey();
    SettingsStore &store = SettingsStore::userStore();
    EXPECT_EQ(store.value(key_, QStringLiteral("SignalDownShortCut"))->dword, 0x26u);
    EXPECT_EQ(store.value(key_, QStringLiteral("SignalLeftShortCut"))->dword, 0x25u);
    EXPECT_EQ(store.value(key_, QStringLiteral("ActivePageIndex"))->dword, 3u);
    // A fresh store cut off automatic presentation at 50 dB, as shown.
    EXPECT_EQ(store.value(key_, QStringLiteral("MaxAutomaticLevel"))->dword, 50u);
    EXPECT_EQ(form->settings().SignalDownShortCut, 0x26);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->setFocus();

    // Space over the right diagram activates it at the pointer.
    move(0, 2000, 30);
    key(Qt::Key_Space);
    EXPECT_TRUE(diagram(0).isActiveSignalEar());
    EXPECT_TRUE(waitDevice(0, kFrequency, 2000));
    EXPECT_TRUE(waitDevice(0, kHL, 30));
    key(Qt::Key_Up);
    EXPECT_TRUE(waitDevice(0, kHL, 35));
    key(Qt::Key_Up, Qt::ControlModifier); // only the key counts, not Ctrl
    EXPECT_TRUE(waitDevice(0, kHL, 40));
    key(Qt::Key_Left);
    EXPECT_TRUE(waitDevice(0, kFrequency, 1500));
    EXPECT_TRUE(waitDevice(1, kFrequency, 1500));
    key(Qt::Key_Right);
    EXPECT_TRUE(waitDevice(0, kFrequency, 2000));
    // "%" (Shift+5) is Qt's code of the left arrow: it must not move.
    key(Qt::Key_Percent, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(device(0, kFrequency), QJsonValue(2000));
    // Space again locks the frequency; a result is stored with Space.
    key(Qt::Key_Space);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureLevel);
    key(Qt::Key_Space);
    ASSERT_NE(result(diagram(0), 0, 2000), nullptr);
    EXPECT_EQ(result(diagram(0), 0, 2000)->level, 40);
    // Frequency + at the last point goes to 1 kHz.
    rightClick(0);
    move(0, 16000, 40);
    key(Qt::Key_Right);
    EXPECT_TRUE(waitDevice(0, kFrequency, 1000));
}

TEST_F(Measuring, FrequencyKeysWithTheThirtyDecibelStepDown)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    AudiogramSettings settings = keySettings();
    settings.Use30dBStepDown = true;
    storeSettings(settings);
    open();
    click(0, 1000, 60);
    click(0, 1000, 60);
    EXPECT_TRUE(waitDevice(0, kOutput, true));
    key(Qt::Key_Right); // the tone sounds: 30 dB softer at the next point
    EXPECT_TRUE(waitDevice(0, kFrequency, 1500));
    EXPECT_TRUE(waitDevice(0, kHL, 30));
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureLevel);
    key(Qt::Key_Return); // interrupt: the tone stops, the level stays
    EXPECT_TRUE(waitDevice(0, kOutput, false));
    key(Qt::Key_Right);
    EXPECT_TRUE(waitDevice(0, kFrequency, 2000));
    EXPECT_TRUE(waitDevice(0, kHL, 30));
    key(Qt::Key_Escape); // deactivate: back to tracking
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureTracking);
}

TEST_F(Measuring, FirstClickActivationAndDeactivation)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    AudiogramSettings settings = keySettings();
    settings.FirstClickActivation = true;
    settings.FirstClickDeactivation = true;
    storeSettings(settings);
    open();
    // One click: the reference frequency at 0 dB, locked and sounding.
    click(1, 4000, 60);
    EXPECT_EQ(diagram(1).capture(), LyrAudiogram::CaptureLevel);
    EXPECT_TRUE(waitDevice(1, kFrequency, 1000));
    EXPECT_TRUE(waitDevice(1, kHL, 0));
    EXPECT_TRUE(waitDevice(1, kOutput, true));
    // One right click ends it all.
    rightClick(1);
    EXPECT_EQ(diagram(1).capture(), LyrAudiogram::CaptureFree);
    EXPECT_EQ(diagram(0).testMode(), AudiogramTestMode::Audiogram);
    EXPECT_TRUE(waitDevice(1, kOutput, false));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(Measuring, RightClickOpensTheMarkerMenuOnlyAtRest)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    open();
    click(0, 1000, 40); // tracking
    rightClick(0);      // ends it, and opens no menu
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureFree);
    QTest::qWait(20);
    EXPECT_FALSE(form->pmMarkerVisibility()->isVisible());
    rightClick(0); // at rest: the menu
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->pmMarkerVisibility()->isVisible(); }, 2000));
    form->pmMarkerVisibility()->close();
}

TEST_F(Measuring, DeactivationStopsTheTonesAndReleasesThePointer)
{
    storeScheme(QStringLiteral("Luft"),
                scheme(tdAC2, tdAC2, SignalMode::Automatic, MaskingMode::Distanced), 1, true);
    storeSettings(keySettings());
    open();
    click(0, 3000, 55);
    click(0, 3000, 55);
    EXPECT_TRUE(waitDevice(0, kOutput, true));
    EXPECT_TRUE(waitDevice(1, kOutput, true));
    EXPECT_EQ(QWidget::mouseGrabber(), form->diagram(0));
    key(Qt::Key_F5); // talk-over on
    EXPECT_TRUE(model.talkOver());
    form->formDeactivate(form.get());
    EXPECT_FALSE(model.talkOver());
    EXPECT_FALSE(form->actMicro()->isChecked());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(waitDevice(ch, kOutput, false));
        EXPECT_TRUE(waitDevice(ch, kFrequency, 1000));
        EXPECT_TRUE(waitDevice(ch, kHL, 0));
        EXPECT_EQ(diagram(ch).capture(), LyrAudiogram::CaptureFree);
        EXPECT_EQ(diagram(ch).roles(), LyrAudiogram::NoRole);
        EXPECT_EQ(diagram(ch).testMode(), AudiogramTestMode::Audiogram);
    }
    // The settings' keys rest while the window is in the background.
    key(Qt::Key_F12);
    EXPECT_EQ(diagram(0).maskingMode(), MaskingMode::Distanced);
    // Deactivated twice, nothing more is sent.
    settle();
    const qsizetype frames = sim.log(QStringLiteral("command")).size();
    form->formDeactivate(form.get());
    settle();
    EXPECT_EQ(sim.log(QStringLiteral("command")).size(), frames);
    form->formActivate(form.get());
    key(Qt::Key_F12);
    EXPECT_EQ(diagram(0).maskingMode(), MaskingMode::Calculated);
}

TEST_F(Measuring, SwappingTheEarsKeepsTheMeasurementGoing)
{
    storeScheme(QStringLiteral("Luft"),
                scheme(tdAC3, tdAC2, SignalMode::Automatic, MaskingMode::Distanced), 1, true);
    storeSettings(keySettings());
    open();
    click(0, 2000, 40);
    click(0, 2000, 40);
    EXPECT_TRUE(waitDevice(0, kOutput, true));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(model.signalChannel(), 1);
    EXPECT_TRUE(diagram(1).isActiveSignalEar());
    EXPECT_EQ(diagram(1).capture(), LyrAudiogram::CaptureLevel);
    EXPECT_EQ(diagram(0).capture(), LyrAudiogram::CaptureFree);
    EXPECT_EQ(diagram(0).roles(), LyrAudiogram::MaskingRole);
    EXPECT_EQ(diagram(0).testMode(), AudiogramTestMode::Passive);
    EXPECT_EQ(QWidget::mouseGrabber(), form->diagram(1));
    EXPECT_TRUE(waitDevice(1, QStringLiteral("transducer"), QStringLiteral("air3")));
    EXPECT_TRUE(waitDevice(1, kHL, 40));
    EXPECT_TRUE(waitDevice(1, kOutput, true));
    // The pointer was put where the channel is: a move up by a step goes on
    // from 40 dB at 2 kHz.
    key(Qt::Key_Up);
    EXPECT_TRUE(waitDevice(1, kHL, 45));
    EXPECT_EQ(device(1, kFrequency), QJsonValue(2000));
}

TEST_F(Measuring, UncomfortableLevelIsPresentedByHand)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    open();
    form->pmTestMode()->findChild<QAction *>(QStringLiteral("miUncomfortableLevel"))->trigger();
    EXPECT_EQ(diagram(0).signalModeSetting(), SignalMode::Manual);
    settle();
    click(0, 1000, 90);
    click(0, 1000, 90);
    settle();
    EXPECT_EQ(device(0, kOutput), QJsonValue(false));
    press(0, Qt::MiddleButton, at(0, 1000, 90));
    EXPECT_TRUE(waitDevice(0, kOutput, true));
    release(0, Qt::MiddleButton, at(0, 1000, 90));
    EXPECT_TRUE(waitDevice(0, kOutput, false));
    click(0, 1000, 90);
    ASSERT_NE(result(diagram(0), 14, 1000), nullptr);
    EXPECT_EQ(result(diagram(0), 14, 1000)->kind, 16);
    EXPECT_EQ(result(diagram(0), 14, 1000)->level, 90);
}

// The matched frequency comes from the keys' twelfth-octave steps, never
// from a pixel: the same at every window size.
class TinnitusMatch : public MeasuringWindow, public ::testing::WithParamInterface<QSize>
{
};

TEST_P(TinnitusMatch, FrequencyStepsAreTheSameAtEverySize)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    storeSettings(keySettings());
    Options options;
    options.size = GetParam();
    options.freeFrequencies = true;
    open(options);
    form->pmTestMode()->findChild<QAction *>(QStringLiteral("miTinnitusMatch"))->trigger();
    EXPECT_TRUE(waitDevice(-1, QStringLiteral("remote"), true));
    settle();
    move(0, 1000, 40);
    key(Qt::Key_Space);
    key(Qt::Key_Space); // locked
    key(Qt::Key_Right);
    // The free sine frequency: 1059 Hz as the word 847 (1.25 Hz steps), with
    // the calibration the device expects for it.
    EXPECT_TRUE(waitDevice(0, QStringLiteral("frequencyIndex"), 0));
    EXPECT_TRUE(waitDevice(0, kFrequency, 1058.75));
    EXPECT_TRUE(waitUntil([&] {
        const QJsonValue expected = device(0, QStringLiteral("calibrationExpected"));
        return !expected.isNull() && device(0, QStringLiteral("calibration")) == expected;
    }));
    EXPECT_EQ(model.frequency(0), 1059u);
    key(Qt::Key_Space); // the match is stored at the frequency heard
    const Marker *match = diagram(0).markers().list(AllMarkerList::kTinnitusList).items(0);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->kind, 18);
    EXPECT_EQ(match->frequency, 1059);
    EXPECT_EQ(match->level, 40);
    key(Qt::Key_Left);
    EXPECT_TRUE(waitDevice(0, kFrequency, 1000));
    // Back in the audiogram the channels sit on the grid again.
    key(Qt::Key_Right);
    rightClick(0);
    rightClick(0);
    form->pmTestMode()->findChild<QAction *>(QStringLiteral("miStandard"))->trigger();
    EXPECT_EQ(model.frequency(0) % 250, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinnitusMatch, ::testing::Values(QSize(1000, 690), QSize(640, 424)),
                         [](const ::testing::TestParamInfo<QSize> &info) {
                             return QStringLiteral("W%1").arg(info.param.width()).toStdString();
                         });

// After the link is set up again the tinnitus match goes on with free
// frequencies: a step from 1000 Hz is 1059 Hz at the device, not the table's
// nearest frequency.
TEST_F(Measuring, TinnitusMatchKeepsFreeFrequenciesAcrossAReconnection)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    storeSettings(keySettings());
    Options options;
    options.freeFrequencies = true;
    open(options);
    form->pmTestMode()->findChild<QAction *>(QStringLiteral("miTinnitusMatch"))->trigger();
    settle();
    ASSERT_TRUE(reconnect());
    EXPECT_TRUE(form->pmTestMode()
                    ->findChild<QAction *>(QStringLiteral("miTinnitusMatch"))
                    ->isChecked());
    EXPECT_EQ(diagram(0).testMode(), AudiogramTestMode::TinnitusMatch);
    settle();
    move(0, 1000, 40);
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    key(Qt::Key_Right);
    EXPECT_TRUE(waitDevice(0, QStringLiteral("frequencyIndex"), 0));
    EXPECT_TRUE(waitDevice(0, kFrequency, 1058.75));
    EXPECT_EQ(model.frequency(0), 1059u);
}

TEST_F(Measuring, TheStoredExamCarriesEveryResultThroughTheRecordCodec)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
    storeScheme(QStringLiteral("Knochen"), scheme(tdBCForehead, tdAC2, SignalMode::Manual), 2,
                false);
    storeSettings(keySettings());
    open();
    AudiogramExam shown;
    shown.ID = 42;
    shown.Creation = 45000.25;
    shown.setData(blockWith({{1, 1, 500, 30}}));
    form->showExam(&shown);
    // Right ear: air unmasked at 1 kHz, masked (calculated) at 2 kHz.
    click(0, 1000, 25);
    click(0, 1000, 25);
    click(0, 1000, 25);
    rightClick(0);
    key(Qt::Key_F12);
    click(0, 2000, 60);
    click(0, 2000, 60);
    EXPECT_TRUE(waitDevice(1, kHL, 30));
    click(0, 2000, 60);
    rightClick(0);
    rightClick(0);
    // Bone on the forehead, masked: kind 5, the masking level kind 15.
    key(Qt::Key_2, Qt::ControlModifier);
    key(Qt::Key_F12);
    settle();
    click(0, 1000, 20);
    click(0, 1000, 20);
    EXPECT_TRUE(waitDevice(1, kHL, 30));
    click(0, 1000, 20);

    AudiogramExam stored;
    form->storeExam(stored);
    EXPECT_EQ(stored.ID, 42);
    EXPECT_EQ(stored.Creation, 45000.25);
    EXPECT_TRUE(stored.Modified);
    const QByteArray bytes = examrecord::writeAudiogram(stored.getData());
    const QByteArray block = examrecord::readAudiogram(bytes);
    LyrStaticAudiogram right(0), left(1);
    right.loadExamBlock(block);
    left.loadExamBlock(block);
    struct Expected
    {
        const LyrStaticAudiogram &ear;
        int list, frequency, kind, level;
    };
    const Expected expected[] = {
        {right, 0, 1000, 1, 25}, {right, 1, 2000, 2, 60}, {left, 4, 2000, 14, 30},
        {right, 3, 1000, 5, 20}, {left, 5, 1000, 15, 30}, {left, 0, 500, 1, 30},
    };
    for (const Expected &e : expected) {
        const Marker *m = e.ear.markers().list(e.list).find(e.frequency);
        ASSERT_NE(m, nullptr) << e.list << " " << e.frequency;
        EXPECT_EQ(m->kind, e.kind);
        EXPECT_EQ(m->level, e.level);
    }
    EXPECT_EQ(audiogram::earChannelByte(block, 1), 1);

    // Shown again and stored without a change: the same bytes, not modified.
    form->showExam(&stored);
    AudiogramExam again;
    form->storeExam(again);
    EXPECT_FALSE(again.Modified);
    EXPECT_EQ(again.getData(), stored.getData());
}

TEST_F(Measuring, HighFrequencyDiagramReachesSixteenKilohertzAtItsEdge)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    Options options;
    options.high = true;
    open(options);
    EXPECT_TRUE(waitDevice(0, kFrequency, 8000)); // its reference frequency
    click(0, 10000, 40);
    EXPECT_TRUE(waitDevice(0, kFrequency, 10000));
    EXPECT_TRUE(waitDevice(0, QStringLiteral("highFrequency"), true));
    // The right edge of the plot is 16 kHz; beyond it the pointer is held.
    move(0, QPoint(form->diagram(0)->width() + 100, at(0, 10000, 40).y()));
    EXPECT_TRUE(waitDevice(0, kFrequency, 16000));
    click(0, 16000, 40);
    click(0, 16000, 40);
    ASSERT_NE(result(diagram(0), 0, 16000), nullptr);
    rightClick(0);
    rightClick(0);
    EXPECT_TRUE(waitDevice(0, kFrequency, 8000));
}

TEST_F(Measuring, PulseAndFrequencyModulationToggles)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Automatic), 1, true);
    AudiogramSettings settings = keySettings();
    settings.PMFrequencyIndex = 1; // 4 Hz
    settings.FMDeviationIndex = 1; // 10 %
    settings.FMFrequencyIndex = 2; // 8 Hz
    storeSettings(settings);
    open();
    const QString toneMode = QStringLiteral("toneMode");
    const QString deviation = QStringLiteral("fmDeviation");
    // The pulses reach the device while the tone sounds.
    click(0, 1000, 30);
    click(0, 1000, 30);
    EXPECT_TRUE(waitDevice(0, kOutput, true));
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(waitDevice(0, toneMode, 6));
    key(Qt::Key_F, Qt::ControlModifier); // FM ends the pulses
    EXPECT_TRUE(waitDevice(0, toneMode, 0));
    EXPECT_TRUE(waitDevice(-1, deviation, 2));
    EXPECT_TRUE(waitDevice(-1, QStringLiteral("fmRate"), 2));
    key(Qt::Key_P, Qt::ControlModifier); // and the pulses end FM
    EXPECT_TRUE(waitDevice(-1, deviation, 0));
    EXPECT_TRUE(waitDevice(0, toneMode, 6));
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(waitDevice(0, toneMode, 0));
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitDevice(-1, deviation, 2));
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitDevice(-1, deviation, 0));
}

TEST_F(Measuring, CursorLinesShowFrequencyLevelAndTheMaskingNoise)
{
    storeScheme(QStringLiteral("Luft"),
                scheme(tdAC2, tdAC2, SignalMode::Automatic, MaskingMode::Distanced), 1, true);
    storeSettings(keySettings());
    open();
    showResults(*form, {{0, 1, 500, 20}, {0, 1, 1000, 25}, {1, 1, 1000, 50}});
    click(0, 2000, 40);
    const auto pixel = [](const QImage &image, QPoint p) { return image.pixelColor(p); };
    // Tracking with the tone off: the frequency line olive, the level green.
    QCoreApplication::processEvents();
    QImage right = form->diagram(0)->grab().toImage();
    const QPoint x2000 = at(0, 2000, 80);
    const QPoint y40 = at(0, 6000, 40);
    EXPECT_EQ(pixel(right, x2000), QColor(0x80, 0x80, 0x00));
    EXPECT_EQ(pixel(right, y40), QColor(0x00, 0x80, 0x00));
    // Locked, the tone on: yellow and lime; the masking ear shows the noise
    // at its level (distance 0: 40 dB) with a white cross.
    click(0, 2000, 40);
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    QCoreApplication::processEvents();
    right = form->diagram(0)->grab().toImage();
    EXPECT_EQ(pixel(right, x2000), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(pixel(right, y40), QColor(0x00, 0xFF, 0x00));
    const QImage left = form->diagram(1)->grab().toImage();
    const QPoint cross = at(1, 2000, 50);
    EXPECT_EQ(pixel(left, cross + QPoint(4, 0)), QColor(Qt::white));
    EXPECT_EQ(pixel(left, cross + QPoint(0, -4)), QColor(Qt::white));
    EXPECT_NE(pixel(left, cross + QPoint(8, 0)), QColor(Qt::white));

    // The picture kept in layers is the one painted in one go.
    QImage direct(form->diagram(0)->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&direct);
        form->diagram(0)->diagram().paint(painter, form->diagram(0)->rect());
    }
    EXPECT_EQ(right.convertToFormat(QImage::Format_ARGB32_Premultiplied), direct);
    const QString dir = qEnvironmentVariable("LYR_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(form->grab().save(QDir(dir).filePath(QStringLiteral("measuring.png"))));
    }
}

} // namespace
} // namespace lyr::test
