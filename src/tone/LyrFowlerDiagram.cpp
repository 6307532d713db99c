/*
 * Runs the loudness balance by driving the audiometer directly. startComparison sets the
 * comparison channel and the start levels, pointer moves and keys go through moveTo or keyAction,
 * storeAndRaise stores a pair and lifts the reference, and endComparison or abandon end the
 * capture. Level changes that pass through moveTo or keyAction then reach checkAutoLimit, which
 * switches between Automatic and Held and turns both outputs off while either channel is above
 * m_maxAutomaticLevel. m_capture, m_tonesOn and m_presentation are the shared state, and
 * onCaptureChange and onRepaint report their changes.
 */
#include "LyrFowlerDiagram.h"

#include "link/Audiometer.h"
#include "platform/Assert.h"
#include "platform/Rounding.h"
#include "tone/VirtualKey.h"

#include <QPainter>

namespace lyr {

namespace {

const QColor kGreen(0x00, 0x80, 0x00); // cursor while the tones are off
const QColor kLime(0x00, 0xFF, 0x00);  // cursor while they sound
// Same meaning as the 255 that the header gives for an unknown threshold.
constexpr int kUnknown = 255;

// Keeps a flag set for the lifetime of the guard.
class FlagGuard
{
public:
    // The flag is cleared in the destructor, so it is reset even when a call inside the scope
    // throws.
    explicit FlagGuard(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
};

} // namespace

LyrFowlerDiagram::LyrFowlerDiagram()
{
    setHighlightLevel(50);
}

LyrFowlerDiagram::~LyrFowlerDiagram() = default;

void LyrFowlerDiagram::repaint()
{
    if (onRepaint)
        onRepaint();
}

bool LyrFowlerDiagram::withinLimit() const
{
    // Both channels must be at or below the limit. Every caller has already checked m_audiometer.
    return m_audiometer->level(0) <= m_maxAutomaticLevel &&
           m_audiometer->level(1) <= m_maxAutomaticLevel;
}

void LyrFowlerDiagram::setCapture(int capture)
{
    // An unchanged state returns early, so onCaptureChange reports only real changes.
    if (capture == m_capture)
        return;
    m_capture = capture;
    if (onCaptureChange)
        onCaptureChange();
}

void LyrFowlerDiagram::setTones(bool on)
{
    if (m_audiometer) {
        m_audiometer->setOutput(0, on);
        m_audiometer->setOutput(1, on);
    }
    // The flag is set even without an audiometer, so the cursor colour still follows the requested
    // state.
    m_tonesOn = on;
}

void LyrFowlerDiagram::checkAutoLimit()
{
    LYR_ASSERT(m_audiometer, return );
    // The outputs switch only when the presentation changes. While it stays the same, the tones
    // are left as they are.
    if (!withinLimit()) {
        if (m_presentation != Presentation::Held) {
            m_presentation = Presentation::Held;
            setTones(false);
        }
    } else if (m_presentation != Presentation::Automatic) {
        m_presentation = Presentation::Automatic;
        // During setup the levels may fall back within the limit, but the tones stay off until the
        // first real move.
        if (!m_starting)
            setTones(true);
    }
}

void LyrFowlerDiagram::startComparison(int comparisonEar)
{
    LYR_ASSERT(m_audiometer && (comparisonEar == 0 || comparisonEar == 1), return );
    if (m_capture != 0)
        return;
    Audiometer &a = *m_audiometer;
    // A diagram started at another frequency loses its pairs, and the exam
    // then counts as changed: the record must lose them too.
    FowlerMarkerList &list = markers();
    // Example: pairs stored at 1000/1000 Hz and a start at 1000/2000 Hz clear the list and mark it
    // changed. An empty list that only takes the new frequencies is not marked.
    const int f0 = int(a.frequency(0)), f1 = int(a.frequency(1));
    if (list.sideFrequency(0) != f0 || list.sideFrequency(1) != f1) {
        const bool hadPairs = list.pairCount() > 0;
        list.clear();
        list.setSideFrequency(0, f0);
        list.setSideFrequency(1, f1);
        if (hadPairs)
            list.setChanged(true);
    }
    a.setSignalChannel(comparisonEar);
    // The capture must be 1 before any level is set, because moveTo ignores every call outside a
    // comparison.
    setCapture(1); // the window supplies the thresholds now
    {
        // m_starting stops moveTo and checkAutoLimit from switching tones on while the start
        // levels are placed.
        FlagGuard starting(m_starting);
        const int s = a.signalChannel();
        const int m = a.maskingChannel();
        // While talking over, only the comparison level moves (to the highlight level), and the
        // reference keeps its level.
        if (a.talkOver()) {
            moveTo(highlightLevel());
        } else if (m_thresholds[0] == kUnknown || m_thresholds[1] == kUnknown) {
            moveTo(0);
            a.setLevel(m, 0);
        } else {
            // Example: signal threshold 30 and reference threshold 40 with no pairs first store
            // 30/40, then place both 10 dB higher at 40/50.
            if (list.pairCount() == 0) {
                moveTo(m_thresholds[size_t(s)]);
                a.setLevel(m, m_thresholds[size_t(m)]);
                storePair();
            }
            moveTo(m_thresholds[size_t(s)] + 10);
            a.setLevel(m, m_thresholds[size_t(m)] + 10);
        }
    }
    // Whatever checkAutoLimit did during setup, the comparison begins with the tones off.
    setTones(false);
    repaint();
}

void LyrFowlerDiagram::storeAndRaise()
{
    LYR_ASSERT(m_audiometer, return );
    if (m_capture != 1)
        return;
    storePair();
    setTones(false);
    const int m = m_audiometer->maskingChannel();
    // The limit is not checked here. It is next checked when the comparison level moves or a key
    // changes a level.
    m_audiometer->setLevel(m, m_audiometer->level(m) + 10);
    repaint();
}

bool LyrFowlerDiagram::endComparison()
{
    // Returns false while talking over or outside a comparison, so the caller knows that nothing
    // ended.
    if (m_capture != 1 || (m_audiometer && m_audiometer->talkOver()))
        return false;
    setTones(false);
    setCapture(0);
    repaint();
    return true;
}

void LyrFowlerDiagram::pointerLevel(int level)
{
    // Example with step 10: a level of 25 gives roundHalfEven(2.5) = 2, so 20; a level of 43 with
    // step 5 gives 8.6 → 9, so 45. Steps of 0 or 1 leave the level unchanged.
    if (m_signalLevelStep >= 2)
        level = roundHalfEven(double(level) / m_signalLevelStep) * m_signalLevelStep;
    moveTo(level);
}

void LyrFowlerDiagram::moveTo(int level)
{
    LYR_ASSERT(m_audiometer, return );
    if (m_capture != 1)
        return;
    Audiometer &a = *m_audiometer;
    const int s = a.signalChannel();
    // An unchanged level returns before the limit test and the repaint, so pointer moves within
    // one step cost nothing.
    if (level == a.level(s))
        return;
    a.setLevel(s, level); // limited by the audiometer
    // The limit is tested before anything sounds.
    if (!m_starting && !m_tonesOn && m_presentation == Presentation::Automatic && withinLimit())
        setTones(true);
    checkAutoLimit();
    repaint();
}

void LyrFowlerDiagram::middlePress()
{
    if (m_capture != 1)
        return;
    setTones(m_presentation == Presentation::Held);
    repaint();
}

void LyrFowlerDiagram::middleRelease()
{
    if (m_capture != 1)
        return;
    setTones(m_presentation == Presentation::Automatic);
    repaint();
}

LyrFowlerDiagram::KeyRequest LyrFowlerDiagram::keyAction(uint16_t key)
{
    // A key code of 0 returns here, so key slots holding 0 never match.
    if (m_capture == 0 || key == 0 || !m_audiometer)
        return KeyRequest::None;
    Audiometer &a = *m_audiometer;
    const int s = a.signalChannel();
    const int m = a.maskingChannel();
    // "Up" lowers the level: the level axis grows downwards.
    if (key == m_keys.maskingUp || key == m_keys.maskingDown) {
        // Example with step 5: maskingUp moves a reference of 40 dB to 35 dB, which is higher on
        // the diagram.
        const int step = key == m_keys.maskingUp ? -m_maskingLevelStep : m_maskingLevelStep;
        a.setLevel(m, a.level(m) + step);
        checkAutoLimit();
        repaint();
        return KeyRequest::Done;
    }
    if (key == m_keys.signalUp || key == m_keys.signalDown) {
        const int step = key == m_keys.signalUp ? -m_signalLevelStep : m_signalLevelStep;
        moveTo(a.level(s) + step);
        return KeyRequest::Done;
    }
    if (key == kVirtualKeyDelete) {
        deletePair();
        repaint();
        return KeyRequest::Done;
    }
    // Activation and deactivation need the pointer position, which only the widget knows, so they
    // go back as requests.
    if (key == m_keys.signalActivate)
        return KeyRequest::ClickAtPointer;
    if (key == m_keys.signalDeactivate)
        return KeyRequest::EndAtPointer;
    if (key == m_keys.signalInterrupt) {
        setTones(!m_tonesOn);
        repaint();
        return KeyRequest::Done;
    }
    return KeyRequest::None;
}

void LyrFowlerDiagram::storePair()
{
    LYR_ASSERT(m_audiometer, return );
    markers().addPair(m_audiometer->signalChannel(), m_audiometer->level(0),
                      m_audiometer->level(1));
}

void LyrFowlerDiagram::deletePair()
{
    LYR_ASSERT(m_audiometer, return );
    const int s = m_audiometer->signalChannel();
    markers().removePair(s, m_audiometer->level(s));
}

void LyrFowlerDiagram::abandon()
{
    // setCapture(0) calls onCaptureChange only if a comparison was actually running.
    if (m_capture != 0 || m_tonesOn)
        setTones(false);
    setCapture(0);
    repaint();
}

int LyrFowlerDiagram::highlightOf(int level)
{
    // Rounds half to even on tens: 44 → 40, 45 → 40, 55 → 60, -15 → -20.
    return roundHalfEven(level / 10.0) * 10;
}

void LyrFowlerDiagram::drawGrid(QPainter &painter)
{
    const bool talking = m_audiometer && m_audiometer->talkOver();
    setHighlightColour(talking ? QColor(Qt::red) : QColor(Qt::white));
    LyrStaticFowlerDiagram::drawGrid(painter);
}

void LyrFowlerDiagram::drawAll(QPainter &painter)
{
    drawGrid(painter);
    if (m_capture != 0 && m_audiometer) {
        const FowlerDiagramProperties &p = properties();
        // reach is the distance from the frequency-0 pixel to the right axis. Each channel gets a
        // bar 2·reach wide and 3 pixels tall, centred on its own axis at that channel's level.
        const int reach = rightAxis() - p.xToPixel(0);
        const QColor colour = m_tonesOn ? kLime : kGreen;
        const int axes[2] = {rightAxis(), leftAxis()};
        for (int ch = 0; ch < 2; ++ch) {
            const int y = p.yToPixel(m_audiometer->level(ch));
            painter.fillRect(QRect(axes[ch] - reach, y - 1, 2 * reach, 3), colour);
        }
    }
    // Pairs are drawn after the level bars, so they lie on top.
    drawPairs(painter, markers());
}

} // namespace lyr
