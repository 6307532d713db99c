// The track bar that steps through a list of values, and the frequency and
// level selectors built on it.

#include "link/ui/DiscreteTrackBar.h"

#include "link/ui/LevelFrequencySelectionGroupBox.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace lyr {
namespace {

const QList<int32_t> kFour = {125, 250, 500, 1000};

// A bar without a list reports its position as its value; setValues switches to positions 0..3 for
// the four entries, and the later setMaximum drops the list again, so a discrete bar needs its
// list set after any minimum or maximum.
TEST(DiscreteTrackBar, StartsContinuousAndTurnsDiscreteWithAList)
{
    DiscreteTrackBar bar;
    EXPECT_TRUE(bar.continuous());
    bar.setMinimum(-10);
    bar.setMaximum(120);
    bar.setValue(35);
    EXPECT_EQ(bar.position(), 35);
    EXPECT_EQ(bar.value(), 35);

    bar.setValues(kFour);
    EXPECT_FALSE(bar.continuous());
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 3);
    bar.setMaximum(10);
    EXPECT_TRUE(bar.continuous());
}

TEST(DiscreteTrackBar, ValuesOutsideTheListGoToTheFirstPositionButNeverIntoTheSelection)
{
    DiscreteTrackBar bar;
    bar.setValues(kFour);
    bar.setValue(1000);
    EXPECT_EQ(bar.position(), 3);
    EXPECT_EQ(bar.value(), 1000);
    // 300 lies between 250 and 500 but is not an entry, so the bar falls back to position 0 and
    // the value reads 125 rather than the nearest entry.
    bar.setValue(300);
    EXPECT_EQ(bar.position(), 0);
    EXPECT_EQ(bar.value(), 125);

    // Selection bounds are given as list values and stored as positions: 500 becomes 2 and 1000
    // becomes 3.
    bar.setSelectionStart(500);
    bar.setSelectionEnd(1000);
    EXPECT_EQ(bar.selectionStart(), 2);
    bar.setSelectionStart(300); // not in the list: the selection stays
    EXPECT_EQ(bar.selectionStart(), 2);
    EXPECT_EQ(bar.selectionEnd(), 3);
}

// Setting the selection 500..1000 pulls the bar from position 0 to 2 at once.
TEST(DiscreteTrackBar, DraggingOutOfTheSelectionSnapsBackAndReportsOnce)
{
    DiscreteTrackBar bar;
    bar.setValues(kFour);
    bar.setSelectionStart(500);
    bar.setSelectionEnd(1000);
    EXPECT_EQ(bar.position(), 2); // moved into the range at once

    QList<int> reported;
    QObject::connect(&bar, &DiscreteTrackBar::valueChange, &bar,
                     [&] { reported.append(bar.value()); });
    // A move to position 0 lands outside the selection; the bar snaps back to 2 and valueChange
    // fires once, with 500, not once for 0 and again for 2.
    bar.setPosition(0);
    EXPECT_EQ(bar.position(), 2);
    EXPECT_EQ(reported, QList<int>({500}));

    reported.clear();
    bar.setPosition(3);
    EXPECT_EQ(reported, QList<int>({1000}));

    // With the keyboard, too: Home goes to position 0 and comes back.
    reported.clear();
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The key goes to the inner slider, so the snap-back must also work for changes that do not
    // pass through setPosition.
    QTest::keyClick(bar.slider(), Qt::Key_Home);
    EXPECT_EQ(bar.position(), 2);
    EXPECT_EQ(reported, QList<int>({500}));
}

// Without a list the selection bounds are values on the -10..120 scale: 100 is clamped down to the
// end 80, and -5 up to the start 0.
TEST(DiscreteTrackBar, AContinuousSelectionCountsInPositions)
{
    DiscreteTrackBar bar;
    bar.setMinimum(-10);
    bar.setMaximum(120);
    bar.setValue(100);
    bar.setSelectionStart(0);
    bar.setSelectionEnd(80);
    EXPECT_EQ(bar.value(), 80);
    bar.setValue(-5);
    EXPECT_EQ(bar.value(), 0);
    // An empty selection (start >= end) keeps nothing.
    bar.setSelectionEnd(0);
    // With start 0 and end 0 the selection is empty, so -5 passes unclamped.
    bar.setValue(-5);
    EXPECT_EQ(bar.value(), -5);
}

// The label is rewritten before change is emitted, so a handler that reads it sees the new
// frequency; of the five entries the box starts on 1000.
TEST(FrequencySelection, LabelFollowsTheFrequencyBeforeTheChangeIsReported)
{
    FrequencySelectionGroupBox box;
    QStringList seen;
    QObject::connect(&box, &FrequencySelectionGroupBox::change, &box,
                     [&] { seen.append(box.frequencyLabel()->text()); });
    box.setFrequencies({250, 500, 1000, 2000, 4000});
    EXPECT_EQ(box.frequency(), 1000);
    EXPECT_EQ(seen, QStringList({QStringLiteral("Frequenz: 1000 Hz")}));

    // The range 2000..4000 pushes 1000 up to 2000 and emits change a second time.
    box.setFrequencyRange(2000, 4000);
    EXPECT_EQ(box.frequency(), 2000);
    EXPECT_EQ(box.frequencyLabel()->text(), QStringLiteral("Frequenz: 2000 Hz"));
    EXPECT_EQ(seen.size(), 2);
}

// The level bar stays continuous from -10 to 120 with page step and tick interval 5, while a page
// step of 1 on the frequency bar moves one list entry.
TEST(LevelFrequencySelection, LevelRunsFromMinus10To120InStepsOf5)
{
    LevelFrequencySelectionGroupBox box;
    DiscreteTrackBar *level = box.levelTrackBar();
    EXPECT_TRUE(level->continuous());
    EXPECT_EQ(level->minimum(), -10);
    EXPECT_EQ(level->maximum(), 120);
    EXPECT_EQ(level->slider()->pageStep(), 5);
    EXPECT_EQ(level->slider()->tickInterval(), 5);
    EXPECT_EQ(box.frequencyTrackBar()->slider()->pageStep(), 1);

    QSignalSpy levelChanges(&box, &LevelFrequencySelectionGroupBox::levelChange);
    QSignalSpy frequencyChanges(&box, &FrequencySelectionGroupBox::change);
    level->setValue(45);
    EXPECT_EQ(box.level(), 45);
    EXPECT_EQ(box.levelLabel()->text(), QStringLiteral("Pegel: 45 dB"));
    EXPECT_EQ(levelChanges.count(), 1);
    EXPECT_EQ(frequencyChanges.count(), 0);

    // A new range reports the level once, moved or not.
    box.setLevelRange(0, 40);
    // The range 0..40 clamps the level 45 to 40.
    EXPECT_EQ(box.level(), 40);
    EXPECT_EQ(box.levelLabel()->text(), QStringLiteral("Pegel: 40 dB"));
    EXPECT_EQ(levelChanges.count(), 2);
    // 40 already fits in -10..100, yet levelChange still fires, bringing the count to 3.
    box.setLevelRange(-10, 100);
    EXPECT_EQ(box.level(), 40);
    EXPECT_EQ(levelChanges.count(), 3);
}

// 301 x 108 gives a font cell of 15 and rows of 30, so the widgets must sit exactly where
// frequencySelectionLayout puts them for that size.
TEST(LevelFrequencySelection, ControlsSitWhereTheLayoutPutsThem)
{
    LevelFrequencySelectionGroupBox box;
    box.resize(301, 108);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.frequencyLabel()->geometry(), QRect(162, 16, 131, 15));
    EXPECT_EQ(box.frequencyTrackBar()->geometry(), QRect(8, 16, 150, 30));
    EXPECT_EQ(box.levelLabel()->geometry(), QRect(162, 61, 131, 15));
    EXPECT_EQ(box.levelTrackBar()->geometry(), QRect(8, 61, 150, 30));
    EXPECT_LE(box.levelLabel()->fontMetrics().height(), 15);
}

} // namespace
} // namespace lyr
