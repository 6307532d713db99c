/*
 * Drives an audiogram window the way an examiner would, using only mouse and key events at pixel
 * positions computed from each diagram's geometry, and reads the patient's answers from the
 * response lamps. Each side keeps a hold state and its last pointer position, and rest and lockOn
 * use them to decide how many right or left clicks bring a diagram to the wanted state. measure
 * builds on these: lockOn selects the ear and frequency, pointAt sets a level and waits for the
 * command queue to drain, and present gives one middle-button presentation and reports whether the
 * lamp came on.
 */
#include "AudiogramExaminer.h"

#include "EventWait.h"
#include "link/Audiometer.h"
#include "link/CommandQueue.h"
#include "link/ui/PatButtonPanel.h"
#include "platform/EdgeRect.h"
#include "tone/AudiogramForm.h"
#include "tone/DiagramProperties.h"
#include "tone/LyrAudiogramWidget.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace lyr::test {

namespace {
// Reaction of the patient file (20 ms) and the status poll (100 ms), with
// room for a busy machine.
constexpr int kAnswerMs = 400;
} // namespace

AudiogramExaminer::AudiogramExaminer(AudiogramForm *form)
    : m_form(form)
{
    for (int side = 0; side < 2; ++side)
        m_pointer[side] = at(side, 1000, 50);
}

QPoint AudiogramExaminer::at(int side, int frequency, int level) const
{
    // A fresh property object takes the diagram's current rect on each call, so positions follow a
    // resized diagram.
    NormAudiogramProperties p;
    p.setRect(EdgeRect::fromQRect(m_form->diagram(side)->rect()));
    SnapGuard exact(p.frequencyConverter(), false);
    return {p.xToPixel(frequency), p.yToPixel(level)};
}

void AudiogramExaminer::move(int side, QPoint p)
{
    m_pointer[side] = p;
    QTest::mouseMove(m_form->diagram(side), p);
}

void AudiogramExaminer::click(int side, Qt::MouseButton button, QPoint p)
{
    move(side, p);
    QTest::mouseClick(m_form->diagram(side), button, Qt::NoModifier, p);
}

void AudiogramExaminer::key(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Where the window system delivers it: the focused widget, else the
    // active window.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                  : m_form->window();
    QTest::keyClick(target, Qt::Key(qtKey), modifiers);
}

bool AudiogramExaminer::lamp(int side) const
{
    return m_form->patButtonPanel(side)->pressed();
}

void AudiogramExaminer::rest(int side)
{
    // A right click steps back: from the locked frequency to tracking, from
    // tracking to free.
    for (int steps = m_hold[side] == Hold::Locked ? 2 : m_hold[side] == Hold::Tracking ? 1 : 0;
         steps > 0; --steps)
        click(side, Qt::RightButton, m_pointer[side]);
    // The right clicks go to the pointer's last position, where the diagram already has it.
    m_hold[side] = Hold::Free;
}

void AudiogramExaminer::rest()
{
    rest(0);
    rest(1);
}

void AudiogramExaminer::lockOn(int side, int frequency, int level)
{
    // The other ear is let go first, so only one diagram holds the pointer.
    rest(1 - side);
    if (m_hold[side] == Hold::Locked && m_lockedAt[side] == frequency)
        return;
    // From a lock at another frequency, one right click returns to tracking. m_hold still reads
    // Locked, so the ear-selecting click below is skipped, and the move and left click lock the
    // new frequency. From Free it takes a left click for the ear, then the move and a second left
    // click.
    if (m_hold[side] == Hold::Locked)
        click(side, Qt::RightButton, m_pointer[side]);
    if (m_hold[side] == Hold::Free)
        click(side, Qt::LeftButton, at(side, frequency, level)); // the ear under test
    move(side, at(side, frequency, level));
    click(side, Qt::LeftButton, at(side, frequency, level)); // the frequency locked
    m_hold[side] = Hold::Locked;
    m_lockedAt[side] = frequency;
}

int AudiogramExaminer::pointAt(int side, int frequency, int level)
{
    move(side, at(side, frequency, level));
    // The level is read only after every queued command has gone to the device, so the value
    // returned is the one the channel now gives.
    EXPECT_TRUE(waitUntil([] { return CommandQueue::instance().count() == 0; }))
        << frequency << " Hz, " << level << " dB";
    return m_form->audiometer()->level(side);
}

bool AudiogramExaminer::present(int side, int frequency, int level)
{
    ++m_presentations;
    const QPoint p = at(side, frequency, level);
    QTest::mousePress(m_form->diagram(side), Qt::MiddleButton, Qt::NoModifier, p);
    // The presentation counts as heard when the lamp comes on within kAnswerMs.
    const bool heard = waitUntil([&] { return lamp(side); }, kAnswerMs);
    QTest::mouseRelease(m_form->diagram(side), Qt::MiddleButton, Qt::NoModifier, p);
    // The lamp must go out before the next presentation, or a late answer would count for that
    // one.
    EXPECT_TRUE(waitUntil([&] { return !lamp(side); }, 3000))
        << frequency << " Hz, " << level << " dB";
    return heard;
}

// Worked example for a threshold of 35 dB: 40 is heard, which ends familiarisation and goes to 30.
// 30 is silent and goes up to 35. 35 is heard, counts once and goes down to 25. 25 and 30 are
// silent and go up to 35. 35 is heard on the way up a second time and is stored and returned.
std::optional<int> AudiogramExaminer::measure(int side, int frequency)
{
    lockOn(side, frequency, 40);
    int level = 40;
    bool ascending = false;
    std::map<int, int> answers;
    bool heardOnce = false;
    for (int n = 0; n < 40; ++n) {
        const int given = pointAt(side, frequency, level);
        // The channel gives less than asked only at the transducer's maximum.
        const bool atMaximum = given < level;
        const bool heard = present(side, frequency, given);
        if (atMaximum && !heard) {
            key(Qt::Key_F7); // no response
            return std::nullopt;
        }
        if (!heardOnce) { // familiarisation: 20 dB up until heard
            heardOnce = heard;
            level = heard ? std::max(-10, given - 10) : level + 20;
            continue;
        }
        if (heard && ascending && ++answers[given] == 2) {
            click(side, Qt::LeftButton, at(side, frequency, given)); // store
            return given;
        }
        ascending = !heard;
        level = heard ? std::max(-10, given - 10) : given + 5;
    }
    // Forty presentations without a threshold fail the test.
    ADD_FAILURE() << "no threshold at " << frequency << " Hz on side " << side;
    return std::nullopt;
}

} // namespace lyr::test
