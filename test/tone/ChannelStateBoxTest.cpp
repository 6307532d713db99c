/*
 * Tests AudiometerChannelStateGroupBox, a box that follows one channel of an Audiometer model
 * through the observer it attaches and shows level, frequency, transducer and signal in four
 * labels. Each test builds a box for a channel, attaches box.observer() to the fixture's model and
 * then drives the model. The label texts must follow only that channel, changes made on another
 * thread must reach the labels through the event loop, and a destroyed box must detach. The layout
 * tests check that the labels sit at thirds of the box and that the font is the largest whose
 * height stays within height / 3.6 and whose longest texts still fit.
 */
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "link/ConnectorOffsets.h"
#include "tone/AudiometerChannelStateGroupBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace lyr;

namespace {

// A model in remote operation without a device, on the built-in offsets,
// in the state every test window starts from.
class ChannelStateBox : public testing::Test
{
protected:
    // Each test starts from the reset state, which the first test reads as output off, 1000 Hz,
    // Luftleitung 2 and a sine.
    void SetUp() override
    {
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        model.setPort(QString());
        model.setMode(BasicAudiometer::ModeTable);
        model.reset();
    }
    Audiometer model;
};

} // namespace

TEST_F(ChannelStateBox, ShowsItsChannelWhenAttachedAndFollowsIt)
{
    // The constructor argument is the channel the box follows: 0 here, 1 in
    // IgnoresTheOtherChannel.
    AudiometerChannelStateGroupBox box(0);
    box.setTitle(QStringLiteral(" Rechtes Ohr "));
    model.attach(box.observer());
    EXPECT_EQ(box.levelLabel()->text(), QStringLiteral("Pegel: AUS"));
    EXPECT_EQ(box.frequencyLabel()->text(), QStringLiteral("Frequenz:1000 Hz"));
    EXPECT_EQ(box.transducerLabel()->text(),
              QStringLiteral("Wandler:Luftleitung 2 (Sennheiser HDA 200)"));
    EXPECT_EQ(box.signalLabel()->text(), QStringLiteral("Signal:Sinus "));

    model.setOutput(0, true);
    model.setLevel(0, 40);
    EXPECT_EQ(box.levelLabel()->text(), QStringLiteral("Pegel:40 dB HL"));
    model.setFrequency(0, 2000);
    EXPECT_EQ(box.frequencyLabel()->text(), QStringLiteral("Frequenz:2000 Hz"));
    // Pulse tone mode adds (PM) to the signal text. Back in continuous mode, a nonzero FM
    // deviation, set without a channel, adds (FM).
    model.setToneMode(0, tmPulse11);
    EXPECT_EQ(box.signalLabel()->text(), QStringLiteral("Signal:Sinus (PM)"));
    model.setToneMode(0, tmContinuous);
    model.setFMDeviation(1);
    EXPECT_EQ(box.signalLabel()->text(), QStringLiteral("Signal:Sinus (FM)"));
    model.setSignalType(0, stNarrowBand14);
    EXPECT_EQ(box.signalLabel()->text(), QStringLiteral("Signal:Schmalbandrauschen Q1.4 "));
    model.setOutput(0, false);
    EXPECT_EQ(box.levelLabel()->text(), QStringLiteral("Pegel: AUS"));
}

TEST_F(ChannelStateBox, IgnoresTheOtherChannel)
{
    AudiometerChannelStateGroupBox box(1);
    model.attach(box.observer());
    model.setOutput(1, true);
    model.setLevel(1, 30);
    model.setOutput(0, true);
    model.setLevel(0, 70);
    model.setTransducer(0, tdAC1);
    EXPECT_EQ(box.levelLabel()->text(), QStringLiteral("Pegel:30 dB HL"));
    EXPECT_EQ(box.transducerLabel()->text(),
              QStringLiteral("Wandler:Luftleitung 2 (Sennheiser HDA 200)"));
    EXPECT_EQ(box.observer()->interest(), 0x00DF);
}

TEST_F(ChannelStateBox, ChangesFromAnotherThreadArriveThroughTheEventLoop)
{
    AudiometerChannelStateGroupBox box(0);
    model.attach(box.observer());
    model.setOutput(0, true);
    model.setLevel(0, 20);
    // The sweep sets 35 levels from a second thread. Right after join the label still shows 20, so
    // the box updates only from its own thread, and qWaitFor runs the event loop until the last
    // level, 55, arrives.
    std::thread sweep([this] {
        for (int level = 21; level <= 55; ++level)
            model.setLevel(0, level); // as a sweep step does
    });
    sweep.join();
    EXPECT_EQ(box.levelLabel()->text(), QStringLiteral("Pegel:20 dB HL")); // not touched there
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return box.levelLabel()->text() == QStringLiteral("Pegel:55 dB HL"); }));
}

TEST_F(ChannelStateBox, DetachesWhenDestroyed)
{
    {
        AudiometerChannelStateGroupBox box(0);
        model.attach(box.observer());
        // owner() shows the model the observer is attached to. Leaving the scope destroys the box,
        // and the model's later changes must still work.
        EXPECT_EQ(box.observer()->owner(), &model);
    }
    model.setOutput(0, true); // would reach a destroyed box otherwise
    model.setLevel(0, 35);
    EXPECT_EQ(model.level(0), 35);
}

TEST_F(ChannelStateBox, LabelsSitAtThirdsWithAFontOfAThirdOfTheHeight)
{
    AudiometerChannelStateGroupBox box(0);
    model.attach(box.observer());
    box.show();
    box.resize(301, 90);
    // Rows are placed at one third and two thirds of the height, and the second column at one
    // third of the width, with the first column at x 10.
    EXPECT_EQ(box.levelLabel()->pos(), QPoint(10, 30));
    EXPECT_EQ(box.frequencyLabel()->pos(), QPoint(10, 60));
    EXPECT_EQ(box.transducerLabel()->pos(), QPoint(100, 30)); // 100.33
    EXPECT_EQ(box.signalLabel()->pos(), QPoint(100, 60));
    EXPECT_LE(QFontMetrics(box.levelLabel()->font()).height(), 25); // round(90 / 3.6)
    box.resize(384, 56); // the box of an 800-pixel audiogram window
    const int cell = QFontMetrics(box.levelLabel()->font()).height();
    EXPECT_LE(cell, 16); // round(56 / 3.6), or a little less where the texts need it
    EXPECT_GE(cell, 12);
    box.resize(300, 45); // 15 and 30; 12.5 rounds to 12
    EXPECT_EQ(box.frequencyLabel()->pos(), QPoint(10, 30));
    EXPECT_LE(QFontMetrics(box.levelLabel()->font()).height(), 12);
}

TEST_F(ChannelStateBox, LongTextsStayInsideTheirColumnAndTheFrame)
{
    AudiometerChannelStateGroupBox box(0);
    model.attach(box.observer());
    model.setTransducer(0, tdBCMastoid);
    model.setSignalType(0, stNarrowBand14);
    model.setToneMode(0, tmPulse11);
    model.setFrequency(0, 8000);
    box.show();
    box.setTitle(QStringLiteral(" Rechtes Ohr "));
    box.resize(384, 56);
    // Saves a picture of the box into LYR_BINARY_DIR, or into /tmp when that variable is unset,
    // for looking at by eye; nothing is checked on it.
    box.grab().save(qEnvironmentVariable("LYR_BINARY_DIR", QStringLiteral("/tmp")) +
                    QStringLiteral("/channel-state-box.png"));
    // For each size, both columns must hold their full texts: the right column ends inside the
    // box, and the left column ends before the right one starts.
    for (QSize size : {QSize(380, 60), QSize(250, 60), QSize(600, 90)}) {
        box.resize(size);
        SCOPED_TRACE(size.width());
        const QFontMetrics fm(box.transducerLabel()->font());
        EXPECT_LE(fm.height(), qRound(size.height() / 3.6)); // never larger than the rule
        for (QLabel *l : {box.transducerLabel(), box.signalLabel()}) {
            EXPECT_LE(l->geometry().right(), size.width() - 1);
            EXPECT_LE(fm.horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
        }
        for (QLabel *l : {box.levelLabel(), box.frequencyLabel()}) {
            EXPECT_LT(l->geometry().right(), box.transducerLabel()->x());
            EXPECT_LE(fm.horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
        }
        // And the font is the largest that does: where the height rule allows
        // one pixel more, one of the longest texts would no longer fit.
        QFont larger = box.transducerLabel()->font();
        larger.setPixelSize(larger.pixelSize() + 1);
        const QFontMetrics lfm(larger);
        // Only when one pixel more still meets the height rule does the width decide. In that
        // case, the longest level or frequency text, or some transducer or signal type name with
        // (PM), must overflow at that size.
        if (lfm.height() <= qRound(size.height() / 3.6)) {
            bool overflows = false;
            for (const QString &t :
                 {QStringLiteral("Pegel:130 dB HL"), QStringLiteral("Frequenz:16000 Hz")})
                overflows |= lfm.horizontalAdvance(t) > box.levelLabel()->width();
            for (int t = 0; t < kTransducerCount; ++t)
                overflows |= lfm.horizontalAdvance(QStringLiteral("Wandler:") + TransducerName(t)) >
                             box.transducerLabel()->width();
            for (int t = 0; t < kSignalTypeCount; ++t)
                overflows |= lfm.horizontalAdvance(QStringLiteral("Signal:") + SignalTypeName(t) +
                                                   QStringLiteral(" (PM)")) >
                             box.signalLabel()->width();
            EXPECT_TRUE(overflows) << "pixel size " << larger.pixelSize() - 1 << " is not the largest";
        }
    }
}
