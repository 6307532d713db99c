/*
 * Implements the interactive audiogram of one ear: it drives an Audiometer from pointer, button,
 * key and wheel input and keeps results as markers. A diagram may be paired with the other ear's
 * diagram through m_partner. Left clicks move the capture from Free to Tracking (pointer sets
 * frequency and level), then to Level (frequency locked, tone on), then store a result; right
 * clicks step back. Roles decide which channel a diagram drives. The masking mode decides how the
 * masking channel's level follows the signal. Sequences that must complete run through Steps, and
 * repaints go to m_host.
 */
#include "LyrAudiogram.h"

#include "link/Audiometer.h"
#include "link/ConnectorOffsets.h"
#include "platform/Assert.h"
#include "records/ExamRecord.h"

#include <QPainter>
#include <algorithm>
#include <exception>

namespace lyr {

using namespace audiogramRules;

namespace {

// Runs the steps of a sequence that must be finished whatever happens: each
// step runs even when one before it failed, and the first failure is raised
// again at the end.
class Steps
{
public:
    // Each step gets its own try. Once a first failure is kept, later ones are swallowed.
    template <typename F> void operator()(F &&step)
    {
        try {
            step();
        } catch (...) {
            if (!m_first)
                m_first = std::current_exception();
        }
    }
    // Rethrows the kept exception and clears it, so a second finish() does nothing.
    void finish()
    {
        if (m_first)
            std::rethrow_exception(std::exchange(m_first, nullptr));
    }

private:
    std::exception_ptr m_first;
};

// Cursor colours.
const QColor kOlive(0x80, 0x80, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);

constexpr int kCursorPen = 3;
// Half the arm length of the masking cross, in pixels.
constexpr int kMaskingCross = 5;

} // namespace

LyrAudiogram::LyrAudiogram(uint8_t side)
    : LyrAudiogram(std::make_unique<NormAudiogramProperties>(), MarkerListKind::NormAudiogram, side)
{}

LyrAudiogram::LyrAudiogram(std::unique_ptr<AudiogramProperties> properties, MarkerListKind listKind,
                           uint8_t side)
    : LyrStaticAudiogram(std::move(properties), listKind, side)
{
    setHighlightLevel(50); // the talk-over level
}

LyrAudiogram::~LyrAudiogram() = default;

LyrHiAudiogram::LyrHiAudiogram(uint8_t side)
    : LyrAudiogram(std::make_unique<HiAudiogramProperties>(), MarkerListKind::HiAudiogram, side)
{}

QColor LyrAudiogram::highlightColour() const
{
    // The label of the talk-over level: red while talk-over is on. (White,
    // the colour of the old screens, cannot be seen on the grey background.)
    return talkOver() ? QColor(Qt::red) : kGreen;
}

// --- settings -------------------------------------------------------------------

void LyrAudiogram::setTestMode(AudiogramTestMode mode)
{
    m_testMode = mode;
    // Frequencies snap to the diagram's points in every mode except tinnitus matching, which uses
    // frequencies between the points.
    properties().frequencyConverter().setSnap(mode != AudiogramTestMode::TinnitusMatch);
}

void LyrAudiogram::setSignalMode(SignalMode mode)
{
    m_signalModeSetting = mode;
    // While the ear is captured, the effective mode is worked out again against the level limit.
    // Only a free diagram takes the setting unchanged.
    if (m_capture != CaptureFree)
        applyCutOff();
    else
        m_effectiveSignalMode = mode;
    repaint();
}

void LyrAudiogram::setMaskingMode(MaskingMode mode)
{
    m_maskingMode = mode;
    // On a signal ear, the calculated offset starts as the formula minus the present level (level
    // 40, formula 65: offset 25). Then the masking channel is set from the new mode.
    if (mode != MaskingMode::None && (m_roles & SignalRole) && m_audiometer) {
        const int level = m_audiometer->level(channel());
        m_calculatedOffset =
            calculatedMaskingLevel(level, int(m_audiometer->frequency(channel()))) - level;
        followMasking();
    }
    // A masking ear's noise runs only with masking.
    setToneState(m_toneState);
    repaint();
}

void LyrAudiogram::setVoiceOverDetection(bool on)
{
    m_voiceOverDetection = on;
    if (on) {
        // Checked again at every storage frequency, so results stored before the switch get their
        // marks too.
        for (int f : audiogram::kStorageFrequencies)
            checkCrossHearing(f);
    } else {
        clearCrossHearingMarks();
    }
    repaint();
}

// --- state ------------------------------------------------------------------------

bool LyrAudiogram::talkOver() const
{
    return m_audiometer && m_audiometer->talkOver();
}

bool LyrAudiogram::isActiveSignalEar() const
{
    // Needs both the signal role and the audiometer's signal channel being this diagram's channel.
    return (m_roles & SignalRole) && m_audiometer && m_audiometer->signalChannel() == channel();
}

void LyrAudiogram::activate(uint8_t roles)
{
    m_roles = roles;
    // Only a reset to NoRole, with an audiometer, touches the device; any other role is just
    // recorded.
    if (roles != NoRole || !m_audiometer)
        return;
    // Back to the resting state; nothing is sent for what is already there.
    Steps steps;
    Audiometer &a = *m_audiometer;
    const int ch = channel();
    // Level and frequency are separate steps, so a failing level call still lets the frequency
    // return to the reference.
    steps([&] {
        if (a.level(ch) != 0)
            a.setLevel(ch, 0);
    });
    steps([&] {
        const int reference = properties().referenceFrequency();
        if (int(a.frequency(ch)) != reference && a.isValidFrequency(ch, reference))
            a.setFrequency(ch, reference);
    });
    steps.finish();
}

void LyrAudiogram::setToneState(uint8_t state)
{
    m_toneState = state;
    // States numbered above TonePresenting are recorded but leave the output as it is.
    if (!m_audiometer || state > TonePresenting)
        return;
    Audiometer &a = *m_audiometer;
    const int ch = channel();
    // On only while presenting. A masking channel is on only while a masking mode is active.
    // Waiting and Off both switch off.
    const bool on =
        state == TonePresenting && (ch != a.maskingChannel() || m_maskingMode != MaskingMode::None);
    if (a.output(ch) != on)
        a.setOutput(ch, on);
}

void LyrAudiogram::setCapture(uint8_t capture)
{
    // Setting the same capture again does nothing, so the host is not told twice.
    if (capture == m_capture)
        return;
    const uint8_t from = m_capture;
    m_capture = capture;
    if (m_host)
        m_host->captureChanged(from, capture);
    // Entering tracking makes this diagram's channel the audiometer's signal channel.
    if (capture == CaptureTracking && m_audiometer)
        m_audiometer->setSignalChannel(channel());
}

void LyrAudiogram::endActivation()
{
    Steps steps;
    LyrAudiogram *const pair[2] = {this, m_partner};
    // Order matters: capture released, tones of both ears off, channel unmixed, then both roles
    // reset (level 0, reference frequency). The partner gets this diagram's test mode back,
    // undoing the Passive mode leftClick gave it. finish() rethrows the first failure only after
    // the repaint.
    steps([&] { setCapture(CaptureFree); });
    for (LyrAudiogram *d : pair)
        if (d)
            steps([&] { d->setToneState(ToneOff); });
    // Unmixed only after the tones are off, so no unmasked tone slips out.
    if (m_audiometer && m_audiometer->mixed(channel()))
        steps([&] { m_audiometer->setMixed(channel(), false); });
    for (LyrAudiogram *d : pair)
        if (d)
            steps([&] { d->activate(NoRole); });
    if (m_partner)
        m_partner->setTestMode(m_testMode);
    repaintBoth();
    steps.finish();
}

void LyrAudiogram::deactivatePair()
{
    // Ends the pair through whichever diagram is active. Called on an idle masking ear whose
    // partner holds a role or capture, it ends the partner's activation.
    LyrAudiogram *active = this;
    if (m_partner && m_roles == NoRole && m_capture == CaptureFree &&
        (m_partner->m_roles != NoRole || m_partner->m_capture != CaptureFree))
        active = m_partner;
    Steps steps;
    if (active->m_partner)
        steps([&] { active->m_partner->setCapture(CaptureFree); });
    steps([&] { active->endActivation(); });
    steps.finish();
}

// --- input ----------------------------------------------------------------------------

bool LyrAudiogram::inPlot(QPoint p) const
{
    const EdgeRect plot = properties().plotRect();
    // Inclusive on all four edges.
    return p.x() >= plot.left && p.x() <= plot.right && p.y() >= plot.top && p.y() <= plot.bottom;
}

QPoint LyrAudiogram::confined(QPoint p)
{
    // The right and bottom edges belong to the plot: 16 kHz and the last
    // level lie there.
    const EdgeRect plot = properties().plotRect();
    const int y = std::clamp(p.y(), plot.top, plot.bottom);
    if (m_capture == CaptureLevel && m_audiometer) {
        // The frequency is locked: only the level follows the pointer.
        SnapGuard snap(properties().frequencyConverter(), false);
        // Snapping is off so that a frequency between points keeps its exact x.
        return {properties().xToPixel(int(m_audiometer->frequency(channel()))), y};
    }
    return {std::clamp(p.x(), plot.left, plot.right), y};
}

void LyrAudiogram::pointerMoved(QPoint pixel)
{
    // A free diagram only records the pointer. A captured one holds it inside the plot and tells
    // the host the held position when it differs from the real one.
    if (m_capture == CaptureFree) {
        m_pointer = pixel;
        m_pointerInside = inPlot(pixel);
        return;
    }
    m_pointer = confined(pixel);
    m_pointerInside = true;
    if (m_pointer != pixel && m_host)
        m_host->pointerPlaced(m_pointer);
    trackPointer();
}

void LyrAudiogram::pointerLeft()
{
    // While captured, the pointer counts as inside even after it leaves.
    if (m_capture == CaptureFree)
        m_pointerInside = false;
}

void LyrAudiogram::trackPointer()
{
    if (m_capture == CaptureFree)
        return;
    const int f = properties().xToValue(m_pointer.x());
    const int level = properties().yToValue(m_pointer.y());
    // Only Tracking lets the frequency change; in Level capture only the level follows.
    track(f, level, m_capture == CaptureTracking);
}

void LyrAudiogram::track(int f, int level, bool frequencyFree)
{
    if (!m_audiometer)
        return;
    Audiometer &a = *m_audiometer;
    const int ch = channel();
    const int other = 1 - ch;
    // Snapped to the signal step first, so the comparison with the old level is made in whole
    // steps.
    level = snapToLevelStep(level, m_signalLevelStep);
    const int oldF = int(a.frequency(ch));
    const int oldLevel = a.level(ch);

    bool newF = false;
    bool otherFollows = false;
    if (frequencyFree && f != oldF) {
        // Both ears share the frequency: limited to what both channels can
        // present; a channel that can present none is left out.
        int lo = a.lowestFrequency(ch);
        int hi = a.highestFrequency(ch);
        const int otherLo = a.lowestFrequency(other);
        const int otherHi = a.highestFrequency(other);
        // The shared range applies only when the other channel reports one that overlaps. For
        // example, 125..8000 and 250..12000 give 250..8000, and the other channel follows. Without
        // overlap, this channel's own range is used and the other keeps its frequency.
        if (otherLo > 0 && otherHi > 0 && std::max(lo, otherLo) <= std::min(hi, otherHi)) {
            lo = std::max(lo, otherLo);
            hi = std::min(hi, otherHi);
            otherFollows = true;
        }
        if (lo > 0 && hi > 0 && lo <= hi) {
            f = std::clamp(f, lo, hi);
            // A free frequency between valid points may still be invalid:
            // then the old one stays.
            newF = f != oldF && a.isValidFrequency(ch, f) &&
                   (!otherFollows || a.isValidFrequency(other, f));
        }
    }
    bool newLevel = false;
    if (level != oldLevel) {
        const int lo = a.minLevel(ch);
        const int hi = a.maxLevel(ch);
        // A channel whose maximum is kNotAvailable keeps its level. Otherwise, with limits
        // -10..120, a request for 130 becomes 120.
        if (hi != kNotAvailable) {
            level = level < lo ? lo : level > hi ? hi : level;
            newLevel = level != oldLevel;
        }
    }
    if (!newF && !newLevel)
        return;
    if (newF) {
        a.setFrequency(ch, f);
        if (otherFollows)
            a.setFrequency(other, f);
        // The offset is recomputed for the new frequency, using the level that is about to be set.
        if (m_maskingMode == MaskingMode::Calculated) {
            const int l = newLevel ? level : oldLevel;
            m_calculatedOffset = calculatedMaskingLevel(l, f) - l;
        }
        // When the level changes too, followMasking runs once below, after it.
        if (!newLevel)
            followMasking();
    }
    if (newLevel) {
        a.setLevel(ch, level);
        // The cut-off is applied before masking follows: a level above the limit turns an
        // automatic tone into a waiting one.
        applyCutOff();
        followMasking();
    }
    repaintBoth();
}

void LyrAudiogram::followMasking()
{
    // Only Distanced and Calculated follow the signal; None and Manual leave the masking channel
    // alone.
    if (!m_audiometer || m_maskingMode == MaskingMode::None || m_maskingMode == MaskingMode::Manual)
        return;
    const int ch = channel();
    setMaskingChannelLevel(
        maskingLevelFor(m_audiometer->level(ch), int(m_audiometer->frequency(ch))));
}

void LyrAudiogram::setMaskingChannelLevel(int level)
{
    Audiometer &a = *m_audiometer;
    const int m = a.maskingChannel();
    // Nothing is sent when the masking channel is this diagram's own channel.
    if (m == channel())
        return;
    if (a.level(m) != level)
        a.setLevel(m, level);
}

void LyrAudiogram::applyCutOff()
{
    if (!m_audiometer || m_capture == CaptureFree)
        return;
    // Computed whenever the ear is active, whatever the tone state, so that
    // locking the frequency above the limit never lets a tone burst out.
    const SignalMode wanted = audiogramRules::effectiveSignalMode(
        m_signalModeSetting, m_audiometer->level(channel()), m_maxAutomaticLevel);
    if (wanted == m_effectiveSignalMode)
        return;
    m_effectiveSignalMode = wanted;
    // Only a tone that is not off is switched: automatic makes it present, otherwise it waits.
    if (m_toneState != ToneOff)
        setToneState(wanted == SignalMode::Automatic ? TonePresenting : ToneWaiting);
}

LyrAudiogram::Press LyrAudiogram::leftButtonDown(QPoint pixel)
{
    const EdgeRect plot = properties().plotRect();
    // The level labels to the left of the plot, within its vertical range.
    const bool onLabels =
        pixel.x() < plot.left && pixel.y() >= plot.top && pixel.y() <= plot.bottom;
    if (talkOver()) {
        // Only the talk-over level can be chosen now.
        if (!onLabels)
            return Press::Ignored;
        talkOverLabelClick(pixel);
        return Press::Done;
    }
    if (m_capture != CaptureFree) {
        // Held by this diagram: a click anywhere counts where the pointer is
        // held.
        m_pointer = confined(pixel);
        m_pointerInside = true;
    } else if (!inPlot(pixel)) {
        if (!onLabels)
            return Press::Ignored;
        talkOverLabelClick(pixel);
        return Press::Done;
    } else {
        m_pointer = pixel;
        m_pointerInside = true;
    }
    // A passive diagram (the masking ear during a test) records the pointer but takes no click.
    if (m_testMode == AudiogramTestMode::Passive)
        return Press::Ignored;
    // Tracking before the click moves the channel to where the click was. Tracking after it
    // applies the pointer at once when the click has just started tracking.
    if (m_capture == CaptureTracking)
        trackPointer();
    leftClick();
    if (m_capture == CaptureTracking)
        trackPointer();
    return Press::Done;
}

void LyrAudiogram::leftClick()
{
    Audiometer *a = m_audiometer;
    switch (m_capture) {
    case CaptureFree:
        setCapture(CaptureTracking);
        // Langenbeck uses one diagram in both roles, with its channel mixed. Otherwise the partner
        // becomes the passive masking ear.
        if (m_testMode == AudiogramTestMode::Langenbeck) {
            activate(BothRoles);
            if (a)
                a->setMixed(channel(), true);
        } else {
            activate(SignalRole);
            if (m_partner) {
                m_partner->activate(MaskingRole);
                m_partner->setTestMode(AudiogramTestMode::Passive);
            }
        }
        // Option: the first click goes straight to Level capture at the reference frequency and
        // level 0, with the tone set by the mode and the partner's masking on.
        if (m_firstClickActivation) {
            moveTo(properties().referenceFrequency(), 0);
            setCapture(CaptureLevel);
            applyCutOff();
            if (m_effectiveSignalMode == SignalMode::Automatic)
                setToneState(TonePresenting);
            if (m_partner)
                m_partner->setToneState(TonePresenting);
        }
        break;
    case CaptureTracking:
        setCapture(CaptureLevel);
        applyCutOff();
        // The second click locks the frequency. In automatic mode the tone is presented; otherwise
        // it waits for the middle button or the interrupt key.
        setToneState(m_effectiveSignalMode == SignalMode::Automatic ? TonePresenting : ToneWaiting);
        if (m_partner && m_partner != this)
            m_partner->setToneState(TonePresenting);
        break;
    case CaptureLevel:
        // Each further click in Level capture stores another result; the capture stays Level.
        storeResult();
        break;
    default:
        break;
    }
    repaintBoth();
}

LyrAudiogram::Press LyrAudiogram::rightButtonDown(QPoint)
{
    // A right click on a free diagram asks for the context menu.
    if (m_capture == CaptureFree)
        return Press::ShowMenu;
    if (talkOver())
        return Press::Ignored;
    rightClick();
    return Press::Done;
}

void LyrAudiogram::rightClick()
{
    // From Tracking, a right click ends the activation. From Level, it returns to Tracking with
    // both tones off, and ends the activation too when m_firstClickDeactivation is set.
    if (m_capture == CaptureTracking) {
        endActivation();
        return;
    }
    if (m_capture == CaptureLevel) {
        Steps steps;
        steps([&] { setCapture(CaptureTracking); });
        steps([&] { setToneState(ToneOff); });
        if (m_partner)
            steps([&] { m_partner->setToneState(ToneOff); });
        if (m_firstClickDeactivation)
            steps([&] { endActivation(); });
        repaintBoth();
        steps.finish();
    }
}

void LyrAudiogram::middleButton(bool down)
{
    if (m_capture != CaptureLevel || talkOver())
        return;
    const bool automatic = m_effectiveSignalMode == SignalMode::Automatic;
    // Pressing inverts the mode (automatic pauses, manual presents); releasing restores it.
    if (down)
        setToneState(automatic ? ToneWaiting : TonePresenting);
    else
        setToneState(automatic ? TonePresenting : ToneWaiting);
    repaint();
}

void LyrAudiogram::talkOverLabelClick(QPoint pixel)
{
    // Both diagrams and the audiometer take the same talk-over level.
    const int level = talkOverLevelOf(properties().yToValue(pixel.y()));
    setHighlightLevel(level);
    if (m_partner)
        m_partner->setHighlightLevel(level);
    if (m_audiometer)
        m_audiometer->setTalkOverLevel(level);
    repaintBoth();
}

bool LyrAudiogram::keyAction(int vk, bool autoRepeat)
{
    // Only the diagram whose channel is the signal channel acts on keys. A recognised key answers
    // true even when it does nothing, so it is consumed.
    if (vk <= 0 || !m_audiometer || m_audiometer->signalChannel() != channel())
        return false;
    const auto is = [&](ControlKey key) {
        // An unassigned entry (0) never matches.
        return m_controlKeys[key] != 0 && m_controlKeys[key] == vk;
    };
    // Keys that must not fire again while held: storing, deleting and
    // switching the tone at the repeat rate would store what was never
    // presented.
    const bool active = isActiveSignalEar();
    // Delete is fixed rather than taken from m_controlKeys.
    if (vk == kDeleteKey) {
        if (!autoRepeat && active && !talkOver())
            deleteResult();
        return true;
    }
    if (is(FrequencyMinus) || is(FrequencyPlus)) {
        if (active)
            stepFrequency(is(FrequencyMinus) ? -1 : +1);
        return true;
    }
    if (is(SignalLevelMinus) || is(SignalLevelPlus)) {
        if (active) {
            const int ch = channel();
            // At least 1 dB, even when the level step is 0.
            const int step = std::max(1, m_signalLevelStep);
            moveTo(int(m_audiometer->frequency(ch)),
                   m_audiometer->level(ch) + (is(SignalLevelMinus) ? -step : step));
        }
        return true;
    }
    if (is(ActivateKey)) {
        // Acts as a left click at the held pointer, and only while the pointer is in the plot.
        if (!autoRepeat && !talkOver() && m_pointerInside) {
            leftButtonDown(m_pointer);
            trackPointer();
        }
        return true;
    }
    if (is(DeactivateKey)) {
        if (!autoRepeat && active)
            rightButtonDown(m_pointer);
        return true;
    }
    if (is(InterruptKey)) {
        if (!autoRepeat && m_capture == CaptureLevel && !talkOver()) {
            // Presenting becomes waiting; any other state becomes presenting.
            setToneState(m_toneState == TonePresenting ? ToneWaiting : TonePresenting);
            repaint();
        }
        return true;
    }
    if (is(MaskingLevelMinus) || is(MaskingLevelPlus)) {
        if (active)
            changeMaskingLevel(is(MaskingLevelMinus) ? -m_maskingLevelStep : m_maskingLevelStep);
        return true;
    }
    return false;
}

void LyrAudiogram::wheelNotches(int notches)
{
    if (!isActiveSignalEar())
        return;
    // One masking step per notch; positive notches lower the level, so -3 raises it by three
    // steps.
    for (int i = 0; i < std::abs(notches); ++i)
        changeMaskingLevel(notches > 0 ? -m_maskingLevelStep : m_maskingLevelStep);
}

void LyrAudiogram::moveTo(int frequency, int level)
{
    if (!isActiveSignalEar())
        return;
    const ValueConverter &x = properties().xConverter();
    // The converter's ends may come in either order, hence min and max.
    frequency = std::clamp(frequency, std::min(x.valueLow(), x.valueHigh()),
                           std::max(x.valueLow(), x.valueHigh()));
    level = std::clamp(level, properties().yTopValue(), properties().yBottomValue());
    track(frequency, level, true);
    // The pointer goes where the channel now is.
    const int ch = channel();
    {
        SnapGuard snap(properties().frequencyConverter(), false);
        // The pointer takes the channel's actual values, which clamping and snapping may have
        // changed.
        m_pointer = QPoint(properties().xToPixel(int(m_audiometer->frequency(ch))),
                           properties().yToPixel(m_audiometer->level(ch)));
    }
    m_pointerInside = true;
    if (m_host)
        m_host->pointerPlaced(m_pointer);
}

void LyrAudiogram::stepFrequency(int direction)
{
    const int ch = channel();
    const int f = int(m_audiometer->frequency(ch));
    int level = m_audiometer->level(ch);
    // Option: stepping while a tone sounds lowers the level by 30 first, so 60 dB becomes 30 at
    // the next frequency.
    if (m_use30dBStepDown && m_toneState == TonePresenting)
        level -= 30;
    moveTo(nextFrequency(f, direction), level);
}

int LyrAudiogram::nextFrequency(int f, int direction) const
{
    const AudiogramProperties &p = properties();
    const int count = p.pointCount();
    const int reference = p.referenceFrequency();
    if (count < 1)
        return reference;
    // Points are numbered 1..count. Stepping past the last point upwards, or the first downwards,
    // returns to the reference frequency.
    if (direction > 0 ? f >= p.frequencyAt(count) : f <= p.frequencyAt(1))
        return reference;
    if (m_testMode == AudiogramTestMode::TinnitusMatch)
        return tinnitusStep(f, direction);
    // The next point in the key's direction; from a frequency between the
    // points that is the nearest one on that side.
    int next = 0;
    // From 1500, between points 1000 and 2000, up gives 2000 and down gives 1000.
    if (direction > 0) {
        for (int i = 1; i <= count && next == 0; ++i)
            if (p.frequencyAt(i) > f)
                next = p.frequencyAt(i);
    } else {
        for (int i = count; i >= 1 && next == 0; --i)
            if (p.frequencyAt(i) < f)
                next = p.frequencyAt(i);
    }
    // When there is no such point, or the channel cannot present it, the reference frequency is
    // used.
    if (next == 0 || !m_audiometer || !m_audiometer->isValidFrequency(channel(), next))
        return reference;
    return next;
}

void LyrAudiogram::changeMaskingLevel(int step)
{
    Audiometer &a = *m_audiometer;
    const int ch = channel();
    const int m = a.maskingChannel();
    if (m == ch)
        return;
    const int level = a.level(ch);
    const int f = int(a.frequency(ch));
    // Distance and offset follow the level the channel really got, so that
    // presses beyond the channel's limit are not counted.
    switch (m_maskingMode) {
    case MaskingMode::None:
        return;
    case MaskingMode::Manual:
        setMaskingChannelLevel(a.level(m) + step);
        break;
    case MaskingMode::Distanced:
        // The distance is moved, applied, then taken back from the level the masking channel
        // holds. If 120 was asked and the channel stays at 110 with the signal at 90, the distance
        // becomes 20.
        m_maskingDistance += step;
        setMaskingChannelLevel(level + m_maskingDistance);
        m_maskingDistance = a.level(m) - level;
        break;
    case MaskingMode::Calculated:
        // The offset is used only where a result is marked as possible
        // cross-hearing; elsewhere the level comes from the formula.
        m_calculatedOffset += step;
        setMaskingChannelLevel(maskingLevelFor(level, f));
        if (crossHearingMarked(f))
            m_calculatedOffset = a.level(m) - level;
        break;
    }
    repaintBoth();
}

// --- results ----------------------------------------------------------------------------

bool LyrAudiogram::addResult(uint8_t kind, int level, int frequency, uint8_t flags)
{
    Marker m = Marker::create(side(), level, frequency, flags, kind);
    // A level outside the plot gets an arrow: below the bottom it points down, above the top it
    // points up.
    if (level > properties().yBottomValue())
        m.decorations |= mdArrowDown;
    else if (level < properties().yTopValue())
        m.decorations |= mdArrowUp;
    return addMarker(m);
}

bool LyrAudiogram::removeResult(uint8_t kind, int frequency)
{
    return removeMarker(Marker::create(side(), 0, frequency, 0, kind));
}

uint8_t LyrAudiogram::markerKind() const
{
    if (!m_audiometer)
        return 0;
    const Audiometer &a = *m_audiometer;
    // Zero means the present setting has no result kind, and nothing is stored.
    MarkerKindQuery q;
    q.testMode = m_testMode;
    q.isSignalChannel = a.signalChannel() == channel();
    q.signalType = a.signalType(channel());
    q.transducer = a.transducer(channel());
    q.signalTransducer = a.transducer(a.signalChannel());
    q.maskingMode = m_maskingMode;
    q.hearingAid = m_hearingAid;
    return markerKindOf(q);
}

void LyrAudiogram::storeResult()
{
    Audiometer *a = m_audiometer;
    if (!a)
        return;
    const int ch = channel();
    const int f = int(a->frequency(ch));
    const int level = a->level(ch);
    if (m_testMode == AudiogramTestMode::Langenbeck) {
        // Langenbeck stores two markers at the frequency: kind 6 with the signal level and kind 7
        // with the masking level.
        addResult(6, level, f);
        addResult(7, a->level(a->maskingChannel()), f);
        return;
    }
    const uint8_t kind = markerKind();
    if (kind == 0)
        return;
    addResult(kind, level, f);
    hideUnheardMasking(f);
    // The masking ear keeps the masking level used, only beside a result.
    if (m_partner) {
        // The partner stores its level only when it has a kind of its own. Its cross-hearing check
        // runs either way.
        if (const uint8_t partnerKind = m_partner->markerKind()) {
            m_partner->addResult(partnerKind, a->level(m_partner->channel()), f);
            m_partner->hideUnheardMasking(f);
        }
        m_partner->checkCrossHearing(f);
        m_partner->repaint();
    }
    // The offset is reset to the formula's value at the new result, before this ear's
    // cross-hearing check.
    m_calculatedOffset = calculatedMaskingLevel(level, f) - level;
    checkCrossHearing(f);
}

void LyrAudiogram::deleteResult()
{
    Audiometer &a = *m_audiometer;
    const int f = int(a.frequency(channel()));
    if (m_testMode == AudiogramTestMode::Langenbeck) {
        removeResult(6, f);
        removeResult(7, f);
        repaint();
        return;
    }
    if (const uint8_t kind = markerKind()) {
        removeResult(kind, f);
        hideUnheardMasking(f);
    }
    if (m_partner) {
        if (const uint8_t partnerKind = m_partner->markerKind()) {
            // The partner's marker is removed at the partner channel's own frequency.
            const int partnerF = int(a.frequency(m_partner->channel()));
            m_partner->removeResult(partnerKind, partnerF);
            m_partner->hideUnheardMasking(partnerF);
        }
        m_partner->checkCrossHearing(f);
        m_partner->repaint();
    }
    checkCrossHearing(f);
    repaint();
}

Marker *LyrAudiogram::preferredMarker(int unmaskedList, int maskedList, int frequency)
{
    // The masked list is tried first, then the unmasked one. No-response markers are skipped.
    for (int list : {maskedList, unmaskedList}) {
        Marker *m = mutableMarkers().list(list).find(frequency);
        if (m && !m->isNoResponse())
            return m;
    }
    return nullptr;
}

void LyrAudiogram::checkCrossHearing(int f)
{
    if (!m_voiceOverDetection)
        return;
    const AllMarkerList &mine = markers();
    // Lists 0 and 1 hold the unmasked and masked air results, 2 and 3 the bone results. The
    // partner's lists 4 and 5 give the masking levels used for air and bone.
    const std::optional<int> air = preferredThreshold(mine, 0, 1, f);
    const std::optional<int> bone = preferredThreshold(mine, 2, 3, f);
    std::optional<int> partnerAir, partnerBone, airMasking, boneMasking;
    if (m_partner) {
        const AllMarkerList &theirs = m_partner->markers();
        partnerAir = preferredThreshold(theirs, 0, 1, f);
        partnerBone = preferredThreshold(theirs, 2, 3, f);
        if (const Marker *m = theirs.list(4).find(f))
            airMasking = m->level;
        if (const Marker *m = theirs.list(5).find(f))
            boneMasking = m->level;
    }
    const int top = properties().yTopValue();
    const bool airMark = airMayCrossHear(air, partnerAir, partnerBone, airMasking, top);
    const bool boneMark = boneMayCrossHear(air, bone, partnerAir, partnerBone, boneMasking, top);
    // The mark goes on the result the rule judged, the masked one first.
    for (int list = 0; list < 4; ++list)
        if (Marker *m = mutableMarkers().list(list).find(f))
            m->decorations &= uint8_t(~mdHatched);
    if (Marker *m = airMark ? preferredMarker(0, 1, f) : nullptr)
        m->decorations |= mdHatched;
    if (Marker *m = boneMark ? preferredMarker(2, 3, f) : nullptr)
        m->decorations |= mdHatched;
}

void LyrAudiogram::clearCrossHearingMarks()
{
    for (int list = 0; list < 4; ++list)
        for (int slot = 0; slot < MarkerList::kSlotCount; ++slot)
            if (Marker *m = mutableMarkers().list(list).items(slot))
                m->decorations &= uint8_t(~mdHatched);
}

bool LyrAudiogram::crossHearingMarked(int f) const
{
    if (!m_audiometer)
        return false;
    // The transducer of this channel chooses between the air and the bone lists, with the masked
    // result first.
    const bool bone = isBoneConduction(m_audiometer->transducer(channel()));
    const MarkerList &masked = markers().list(bone ? 3 : 1);
    const MarkerList &unmasked = markers().list(bone ? 2 : 0);
    const Marker *m = masked.find(f);
    if (!m)
        m = unmasked.find(f);
    return m && (m->decorations & mdHatched);
}

// --- masking ----------------------------------------------------------------------------

int LyrAudiogram::calculatedMaskingLevel(int level, int f) const
{
    if (!m_audiometer)
        return 0;
    std::optional<int> partnerAir, partnerBone;
    if (m_partner) {
        partnerAir = preferredThreshold(m_partner->markers(), 0, 1, f);
        partnerBone = preferredThreshold(m_partner->markers(), 2, 3, f);
    }
    return audiogramRules::calculatedMaskingLevel(m_audiometer->transducer(channel()), level,
                                                  partnerAir, partnerBone);
}

int LyrAudiogram::maskingLevelFor(int level, int f) const
{
    switch (m_maskingMode) {
    case MaskingMode::None:
    case MaskingMode::Manual:
        return m_audiometer ? m_audiometer->level(m_audiometer->maskingChannel()) : 0;
    case MaskingMode::Distanced:
        return level + m_maskingDistance;
    case MaskingMode::Calculated:
        // Where cross-hearing is marked, the examiner's offset applies; elsewhere the formula
        // gives the level.
        return crossHearingMarked(f) ? level + m_calculatedOffset
                                     : calculatedMaskingLevel(level, f);
    }
    return 0;
}

// --- drawing ----------------------------------------------------------------------------

void LyrAudiogram::repaint()
{
    if (m_host)
        m_host->requestRepaint();
}

void LyrAudiogram::repaintBoth()
{
    repaint();
    if (m_partner && m_partner != this)
        m_partner->repaint();
}

void LyrAudiogram::drawCursor(QPainter &painter)
{
    if (!m_audiometer || m_roles == NoRole)
        return;
    const Audiometer &a = *m_audiometer;
    AudiogramProperties &p = properties();
    const EdgeRect plot = p.plotRect();
    SnapGuard snap(p.frequencyConverter(), false); // a tinnitus frequency between points
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto line = [&](const QColor &colour, int x1, int y1, int x2, int y2) {
        painter.setPen(QPen(colour, kCursorPen, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(x1, y1, x2, y2);
    };
    if (m_roles & SignalRole) {
        const int ch = a.signalChannel();
        // The frequency line is drawn only for frequency-dependent signal types: olive while the
        // tone is off, yellow otherwise. The level line is lime while presenting, green otherwise.
        if (isFrequencyDependent(a.signalType(ch))) {
            const int x = p.xToPixel(int(a.frequency(ch)));
            line(m_toneState == ToneOff ? kOlive : kYellow, x, plot.top + 2, x, plot.bottom - 2);
        }
        const int y = p.yToPixel(a.level(ch));
        line(m_toneState == TonePresenting ? kLime : kGreen, plot.left + 2, y, plot.right - 2, y);
    }
    // The masking level is a white cross at the masking channel's frequency, or a full-width line
    // when its signal does not depend on frequency.
    if ((m_roles & MaskingRole) && m_maskingMode != MaskingMode::None) {
        const int ch = a.maskingChannel();
        const int y = p.yToPixel(a.level(ch));
        if (isFrequencyDependent(a.signalType(ch))) {
            const int x = p.xToPixel(int(a.frequency(ch)));
            line(Qt::white, x - kMaskingCross, y, x + kMaskingCross, y);
            line(Qt::white, x, y - kMaskingCross, x, y + kMaskingCross);
        } else {
            line(Qt::white, plot.left + 2, y, plot.right - 2, y);
        }
    }
    // Restored so the pen and render hint do not carry over to later drawing.
    painter.restore();
}

} // namespace lyr
