// Measuring in the audiogram window with pointer, keys and wheel against the
// simulated audiometer: what the device receives and which results the
// diagrams keep.

#include "MeasuringWindow.h"

#include "EventWait.h"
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
#include <QMenu>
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
            .addMarker(Marker::create(uint8_t(r.side), r.level, r.frequency, r.flags,
                                      uint8_t(r.kind)));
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
        // The spec's example: 60 + (20 - 5) - 30.
        {"calculated air with A' and B'", 1, Qt::Key_F12, {{1, 1, 1000, 20}, {1, 3, 1000, 5}},
         60, 45},
        {"calculated air without the other ear", 1, Qt::Key_F12, {}, 60, 30},
        {"calculated air with A' only", 1, Qt::Key_F12, {{1, 1, 1000, 20}}, 60, 30},
        {"calculated bone with A' and B'", 2, Qt::Key_F12, {{1, 1, 1000, 30}, {1, 3, 1000, 10}},
         40, 70},
        {"calculated bone without the other ear", 2, Qt::Key_F12, {}, 40, 50},
        {"calculated bone with A' above L", 2, Qt::Key_F12, {{1, 1, 1000, 55}}, 40, 65},
        // A masked result of the other ear counts before the unmasked one; a
        // masked no-response result does not count at all.
        {"calculated air with the masked A'", 1, Qt::Key_F12,
         {{1, 1, 1000, 20}, {1, 2, 1000, 40}, {1, 3, 1000, 5}}, 60, 65},
        {"calculated air with a masked no-response", 1, Qt::Key_F12,
         {{1, 1, 1000, 20}, {1, 2, 1000, 110, mfNoResponse}, {1, 3, 1000, 5}}, 60, 45},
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

} // namespace
} // namespace lyr::test
