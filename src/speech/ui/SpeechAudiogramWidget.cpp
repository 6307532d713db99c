/*
 * Draws one ear's speech audiogram and turns pointer and key input into audiometer level changes
 * and recorded speech results. A level is set in three steps: press silences the ear and resets
 * the percent cursor, setLevel rounds and clamps the level, and release switches the output back
 * on; changeSpeechLevel runs the same steps for a key. credit moves the percent cursor and adds a
 * marker, or in noise field a speech and noise pair, to the diagram's results. The widgets for the
 * two ears reach each other through m_partner, whose display flags and percent press and credit
 * set.
 */
#include "SpeechAudiogramWidget.h"

#include "link/Audiometer.h"
#include "platform/Rounding.h"
#include "platform/ui/Guarded.h"
#include "speech/CDIndexTransport.h"
#include "speech/VirtualKey.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace lyr {

namespace {

// The speech cursor: olive while a level is being set, yellow while the level
// sounds; the level line lime; the masking cross white.
const QColor kCursorDim(0x80, 0x80, 0x00);
const QColor kCursorLit(0xFF, 0xFF, 0x00);
const QColor kLevelLine(0x00, 0xFF, 0x00);
const QColor kMaskingCross(0xFF, 0xFF, 0xFF);
// The microphone level's label while the microphone is off; the label was
// once white on a darker grey, which on today's light face cannot be read.
const QColor kMicOff(0x00, 0x80, 0x80);
const QColor kMicOn(0xFF, 0x00, 0x00);

} // namespace

SpeechAudiogramWidget::SpeechAudiogramWidget(uint8_t ear, QWidget *parent)
    : QWidget(parent)
    , m_diagram(ear)
{
    // Tells Qt the paint event covers the whole widget, so the background is not erased first;
    // paintEvent must therefore fill every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys reach this widget through handleKey rather than keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    m_diagram.setMicLabelColour(kMicOff);
}

void SpeechAudiogramWidget::setPercent(int percent)
{
    // Repaints only on a change; an equal value returns without update.
    if (m_percent == percent)
        return;
    m_percent = percent;
    update();
}

void SpeechAudiogramWidget::setDisplayFlags(int flags)
{
    if (m_displayFlags == flags)
        return;
    m_displayFlags = flags;
    update();
}

void SpeechAudiogramWidget::showMicrophone(bool on)
{
    m_diagram.setMicLabelColour(on ? kMicOn : kMicOff);
    update();
}

bool SpeechAudiogramWidget::microphoneOn() const
{
    return m_audiometer && m_audiometer->talkOver();
}

bool SpeechAudiogramWidget::isSpeechEar() const
{
    return m_audiometer && m_audiometer->signalChannel() == ear();
}

int SpeechAudiogramWidget::yOfLevel(int level) const
{
    return m_diagram.properties().yToPixel(level);
}

QPoint SpeechAudiogramWidget::plotPoint(int percent, int level) const
{
    return {m_diagram.properties().xToPixel(percent), yOfLevel(level)};
}

// --- painting -----------------------------------------------------------------------

void SpeechAudiogramWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The diagram's pixel mapping follows the widget size; yOfLevel, plotPoint, drawCursor and the
    // pointer handlers all use it.
    m_diagram.setBounds(rect());
}

void SpeechAudiogramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The diagram draws itself and calls drawCursor back with the same painter.
    m_diagram.paint(painter, rect(), [this](QPainter &p) { drawCursor(p); });
}

void SpeechAudiogramWidget::drawCursor(QPainter &painter)
{
    // Flag bit 1 draws the percent cursor and the level line, bit 2 the masking cross; 0 draws
    // nothing.
    if (m_displayFlags == 0 || !m_audiometer)
        return;
    const SpeechAudiogramProperties &p = m_diagram.properties();
    const EdgeRect plot = p.plotRect();
    const int x = p.xToPixel(m_percent);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_displayFlags & 1) {
        painter.setPen(QPen(m_cursorLit ? kCursorLit : kCursorDim, 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(x, plot.top + 2, x, plot.bottom - 2);
        // The line sits at the signal channel's level, which need not be this ear's.
        const int y = p.yToPixel(m_audiometer->level(m_audiometer->signalChannel()));
        painter.setPen(QPen(kLevelLine, 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(plot.left + 2, y, plot.right - 2, y);
    }
    const int masking = m_audiometer->maskingChannel();
    // The cross needs bit 2, the masking output on and a signal type on this ear; it is centred at
    // the cursor's x and the masking level's y, 5 px each way.
    if ((m_displayFlags & 2) && m_audiometer->output(masking) &&
        m_audiometer->signalType(ear()) != stNone) {
        const int y = p.yToPixel(m_audiometer->level(masking));
        painter.setPen(QPen(kMaskingCross, 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(x - 5, y - 5, x + 5, y + 5);
        painter.drawLine(x - 5, y + 5, x + 5, y - 5);
    }
    painter.restore();
}

// --- the pointer ----------------------------------------------------------------------

void SpeechAudiogramWidget::guarded(const std::function<void()> &handler)
{
    runGuarded(this, handler);
}

void SpeechAudiogramWidget::mousePressEvent(QMouseEvent *event)
{
    // Capturing by reference is enough because runGuarded calls the handler before returning.
    guarded([&] { pointerPressed(event); });
}

void SpeechAudiogramWidget::pointerPressed(QMouseEvent *event)
{
    const EdgeRect plot = m_diagram.properties().plotRect();
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        Q_EMIT visibilityMenuRequested(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Left of the plot, within its height, the click picks the microphone level. Example: yToValue
    // 47 gives 4.7, which rounds to 5, so 50; 45 gives 4.5, which rounds half-even to 4, so 40;
    // the result is clamped to 0..100.
    if (at.x() < plot.left && at.y() >= plot.top && at.y() < plot.bottom) {
        // The level scale: the microphone level, in tens, 0 to 100.
        const int level =
            std::clamp(roundHalfEven(m_diagram.properties().yToValue(at.y()) / 10.0) * 10, 0, 100);
        Q_EMIT micLevelChosen(level);
        return;
    }
    if (at.x() < plot.left || at.x() >= plot.right || at.y() < plot.top || at.y() >= plot.bottom)
        return;
    // A drag starts only when press returns true; with the microphone on or a held noise-field
    // level, press returns false and later moves and the release are ignored.
    if (press(m_diagram.properties().yToValue(at.y()), true))
        m_dragging = true;
}

void SpeechAudiogramWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    guarded([&] { setLevel(m_diagram.properties().yToValue(event->position().toPoint().y())); });
}

void SpeechAudiogramWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button ends a drag that press started; release switches the output back on.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    guarded([&] { release(); });
}

bool SpeechAudiogramWidget::press(std::optional<int> level, bool holdLevelInNoiseField)
{
    Audiometer *a = m_audiometer;
    // With no audiometer or the microphone on, nothing is changed.
    if (!a || microphoneOn())
        return false;
    SpeechResults &results = m_diagram.results();
    // If this ear is the masking channel it becomes the signal channel. In noise field this widget
    // shows cursor and cross (3) and the partner nothing; otherwise this widget shows the cursor
    // (1) and the partner the cross only while the masking output is on.
    if (a->maskingChannel() == ear()) {
        a->setSignalChannel(ear());
        if (results.noiseField()) {
            setDisplayFlags(3);
            if (m_partner)
                m_partner->setDisplayFlags(0);
        } else {
            setDisplayFlags(1);
            if (m_partner)
                m_partner->setDisplayFlags(a->output(a->maskingChannel()) ? 2 : 0);
        }
    }
    setPercent(0);
    const Transducer speech = a->transducer(ear());
    const int speechSlot = speechkind::currentSpeechSlot(speech, results.hearingAid());
    // Slot speechSlot + 1 holds the noise results; with two or more of them the speech level is
    // held, so press returns false and no drag begins.
    if (holdLevelInNoiseField && results.noiseField() &&
        results.slot(results.group(), speechSlot + 1).count() >= 2) {
        // A series at a constant speech level: the click brings the level back.
        const SpeechMarkerList &list = results.slot(results.group(), speechSlot);
        if (!list.isEmpty() && list.at(0).level != a->level(ear()))
            a->setLevel(ear(), list.at(0).level);
        update();
        if (m_transport)
            m_transport->resetScores();
        return false;
    }
    // The partner's percent is reset only outside noise field.
    if (!results.noiseField() && m_partner)
        m_partner->setPercent(0);
    m_cursorLit = false;
    // The output stays off while the level moves; release switches it back on.
    a->setOutput(ear(), false);
    if (level)
        setLevel(*level);
    update();
    if (m_transport)
        m_transport->resetScores();
    return true;
}

void SpeechAudiogramWidget::release()
{
    Audiometer *a = m_audiometer;
    if (!a)
        return;
    m_cursorLit = true;
    a->setOutput(ear(), true);
    if (m_discomfortMode) {
        m_diagram.results().setDiscomfortLevel(a->level(ear()));
        Q_EMIT resultsChanged();
    }
    update();
}

void SpeechAudiogramWidget::setLevel(int level)
{
    Audiometer *a = m_audiometer;
    if (!a)
        return;
    // Example: with a step of 5, 47 gives 9.4, so 45, and 48 gives 9.6, so 50.
    if (m_levelStep > 1)
        level = roundHalfEven(level / double(m_levelStep)) * m_levelStep;
    const int current = a->level(ear());
    if (level == current)
        return;
    const int max = a->maxLevel(ear());
    if (max == 255)
        return; // nothing can sound on this combination
    // Compared again because clamping can bring the level back to the current one.
    level = std::clamp(level, a->minLevel(ear()), max);
    if (level == current)
        return;
    a->setLevel(ear(), level);
    update();
}

// --- keys -------------------------------------------------------------------------------

bool SpeechAudiogramWidget::handleKey(int vk)
{
    // Returns true when the key was used, false to let it pass on.
    if (!m_audiometer || vk <= 0)
        return false;
    const SpeechHotkeys &k = m_keys;
    // The signal keys act only on the ear carrying the signal and only while the microphone is
    // off.
    if (isSpeechEar() && !microphoneOn()) {
        if (vk == kVkDelete) {
            if (m_discomfortMode)
                m_diagram.results().setDiscomfortLevel(kNoLevel);
            else if (m_diagram.results().noiseField())
                deleteNoisePair();
            else
                deleteResult();
            Q_EMIT resultsChanged();
            update();
            return true;
        }
        const bool credit = vk == k.signalLeft || vk == k.signalRight;
        // signalUp passes minus the step and signalDown plus it; the masking keys follow the same
        // sign rule.
        if (!credit && (vk == k.signalUp || vk == k.signalDown)) {
            changeSpeechLevel(vk == k.signalUp ? -m_levelStep : m_levelStep);
            return true;
        }
        if (credit) {
            // In discomfort mode the credit keys are taken but change nothing.
            if (!m_discomfortMode)
                this->credit(vk == k.signalRight ? +1 : -1);
            return true;
        }
    }
    if ((m_displayFlags & 2) && (vk == k.maskingUp || vk == k.maskingDown)) {
        changeMaskingLevel(vk == k.maskingUp ? -m_maskingStep : m_maskingStep);
        return true;
    }
    return false;
}

void SpeechAudiogramWidget::changeSpeechLevel(int delta)
{
    // As a click at 0 % and the present level, then a release at the new
    // level; the competing-noise hold does not apply to the keys.
    const int level = m_audiometer->level(ear());
    // press gets no level, so it only silences the ear and resets the cursor; if it refuses, the
    // key changes nothing.
    if (!press(std::nullopt, false))
        return;
    setLevel(level + delta);
    release();
}

void SpeechAudiogramWidget::changeMaskingLevel(int delta)
{
    Audiometer *a = m_audiometer;
    SpeechResults &results = m_diagram.results();
    const int speechSlot =
        speechkind::currentSpeechSlot(a->transducer(a->signalChannel()), results.hearingAid());
    if (results.noiseField() && results.slot(results.group(), speechSlot).count() >= 2)
        return; // a series at a constant noise level
    const int masking = a->maskingChannel();
    // Unlike setLevel, this neither rounds to a step nor clamps to the audiometer's range.
    a->setLevel(masking, a->level(masking) + delta);
    // In noise field a new masking level starts the percent and the scores again.
    if (results.noiseField()) {
        setPercent(0);
        if (m_transport)
            m_transport->resetScores();
    }
    update();
    if (m_partner)
        m_partner->update();
}

int SpeechAudiogramWidget::speechKind() const
{
    const SpeechResults &results = m_diagram.results();
    return speechkind::speechKind(m_audiometer->transducer(ear()), results.binaural(),
                                  results.hearingAid(), m_testType);
}

SpeechMarker SpeechAudiogramWidget::newMarker(int kind, int level, int maskingLevel) const
{
    SpeechMarker m;
    // Only the Marker part is assigned here; maskingLevel, trackIndex and items are set after it,
    // with track index 0 when there is no transport.
    static_cast<Marker &>(m) = Marker::create(ear(), level, m_percent, 0, uint8_t(kind));
    m.maskingLevel = maskingLevel;
    m.trackIndex = m_transport ? m_transport->currentTestTrackIndex() : 0;
    if (m_transport)
        m.items = m_transport->itemResults();
    return m;
}

void SpeechAudiogramWidget::credit(int direction)
{
    int change = 0;
    // Example: with a step of 10, at 90 a +1 marks the item and gives 100; another +1 at 100 marks
    // nothing and the clamp keeps 100; a -1 at 0 undoes nothing and stays at 0.
    if (direction > 0) {
        if (m_percent < 100 && m_transport)
            m_transport->markCorrect();
        change = m_percentStep;
    } else {
        if (m_percent > 0 && m_transport)
            m_transport->undoMark();
        change = -m_percentStep;
    }
    m_percent = std::clamp(m_percent + change, 0, 100);
    m_cursorLit = true;
    // In noise field a pair is recorded; otherwise a single marker, and none when speechKind is 0.
    if (m_diagram.results().noiseField()) {
        recordNoisePair();
    } else if (const int kind = speechKind(); kind != 0) {
        const Audiometer *a = m_audiometer;
        m_diagram.results().add(newMarker(kind, a->level(ear()), a->level(a->maskingChannel())));
        Q_EMIT resultsChanged();
    }
    // The partner's cursor follows this ear's percent.
    if (m_partner)
        m_partner->setPercent(m_percent);
    update();
}

void SpeechAudiogramWidget::recordNoisePair()
{
    const int kind = speechKind();
    if (kind == 0)
        return;
    const Audiometer *a = m_audiometer;
    SpeechResults &results = m_diagram.results();
    const Transducer t = a->transducer(ear());
    const int speechSlot = speechkind::currentSpeechSlot(t, results.hearingAid());
    SpeechMarkerList &speech = results.slot(results.group(), speechSlot);
    SpeechMarkerList &noise = results.slot(results.group(), speechSlot + 1);
    const int speechLevel = a->level(ear());
    const int maskingLevel = a->level(a->maskingChannel());
    // Both levels changed since a single pair: a new series begins.
    if (speech.count() == 1 && noise.count() == 1 && speechLevel != speech.at(0).level &&
        maskingLevel != noise.at(0).level) {
        speech.clear();
        noise.clear();
    }
    results.add(newMarker(kind, speechLevel, maskingLevel));
    // The noise marker stores the masking level as its level and the speech level as its masking
    // level, mirroring the speech marker.
    results.add(
        newMarker(speechkind::noiseKind(t, results.hearingAid()), maskingLevel, speechLevel));
    Q_EMIT resultsChanged();
}

void SpeechAudiogramWidget::deleteNoisePair()
{
    const Audiometer *a = m_audiometer;
    SpeechResults &results = m_diagram.results();
    const int speechSlot =
        speechkind::currentSpeechSlot(a->transducer(ear()), results.hearingAid());
    SpeechMarkerList &speech = results.slot(results.group(), speechSlot);
    SpeechMarkerList &noise = results.slot(results.group(), speechSlot + 1);
    const int si = speech.nearest(a->level(ear()));
    const int ni = noise.nearest(a->level(a->maskingChannel()));
    // A negative index, meaning no result was found in one of the lists, deletes nothing.
    if (si < 0 || ni < 0)
        return;
    const SpeechMarker s = speech.at(si);
    const SpeechMarker n = noise.at(ni);
    // The list holding two or more results is the series: its nearest result is removed and the
    // other list's result is relinked to what remains. A lone pair is removed whole.
    if (speech.count() >= 2) {
        // A series at a constant noise level: the noise result goes over to
        // the speech result nearest to its level.
        results.remove(speechSlot, s);
        SpeechMarker &noiseResult = noise.at(ni);
        const SpeechMarker &r = speech.at(speech.nearest(noiseResult.level));
        // The kept noise result takes the percent and level of the speech result now nearest to
        // it.
        noiseResult.frequency = r.percent();
        noiseResult.maskingLevel = r.level;
    } else if (noise.count() >= 2) {
        results.remove(speechSlot + 1, n);
        SpeechMarker &speechResult = speech.at(si);
        const SpeechMarker &r = noise.at(noise.nearest(speechResult.level));
        speechResult.frequency = r.percent();
        speechResult.maskingLevel = r.level;
    } else {
        results.remove(speechSlot, s);
        results.remove(speechSlot + 1, n);
    }
}

void SpeechAudiogramWidget::deleteResult()
{
    const int kind = speechKind();
    if (kind == 0)
        return;
    SpeechResults &results = m_diagram.results();
    // Deletes the result nearest the ear's current level from the list of the current kind; an
    // empty list leaves i negative and deletes nothing.
    const int slot = speechkind::slotOfKind(kind, false);
    SpeechMarkerList &list = results.slot(results.group(), slot);
    const int i = list.nearest(m_audiometer->level(ear()));
    if (i >= 0)
        results.remove(slot, list.at(i));
}

} // namespace lyr
