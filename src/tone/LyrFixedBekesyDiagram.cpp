/*
 * Records a fixed-frequency Bekesy trace by running the audiometer's level sweep and turning each
 * sweep step the observer reports into one sample. start() zeroes both channel levels, makes sure
 * a sweep rate is set, switches both outputs on and only then attaches the observer. The observer
 * then feeds addSample for each step and sweepStopped at the end, which detaches it again. Samples
 * are reduced into the row of the signal ear and tone kind, and onRepaint, onStateChange and
 * onAutomaticEnd tell the window what changed.
 */
#include "LyrFixedBekesyDiagram.h"

#include "link/Audiometer.h"
#include "tone/FixedBekesyObserver.h"

#include <QPainter>

namespace lyr {

LyrFixedBekesyDiagram::LyrFixedBekesyDiagram()
{
    setMicLevel(50);
}

LyrFixedBekesyDiagram::~LyrFixedBekesyDiagram()
{
    // Detached before the samples go.
    m_observer.reset();
}

void LyrFixedBekesyDiagram::setAudiometer(Audiometer *audiometer)
{
    // The same audiometer keeps its existing observer; a different one first destroys the old
    // observer and then gets a new one.
    if (audiometer == m_audiometer && m_observer)
        return;
    m_observer.reset();
    m_audiometer = audiometer;
    if (audiometer)
        m_observer = std::make_unique<FixedBekesyObserver>(*this);
}

bool LyrFixedBekesyDiagram::start()
{
    // A nonzero sweep state means a sweep is already running, and a second start would mix two
    // measurements.
    if (!m_audiometer || !m_observer || m_audiometer->sweepState() != 0)
        return false;
    Audiometer &a = *m_audiometer;
    m_running = true;
    m_ended = false;
    m_samples.clear();
    setFrequency(int(a.frequency(a.signalChannel())));
    a.setLevel(0, 0);
    a.setLevel(1, 0);
    // Without a scheme nothing has set a rate: the level would never move.
    if (a.sweepRate() == 0)
        a.setSweepRate(kDefaultRate);
    a.setSweepState(1);
    a.setOutput(0, true);
    a.setOutput(1, true);
    // Attaching reports the buttons (the direction) and step 0 at once.
    a.attach(m_observer.get());
    stateChanged();
    return true;
}

void LyrFixedBekesyDiagram::addSample(int32_t step, double level, bool mayEnd)
{
    if (!m_running || m_ended || !m_audiometer)
        return;
    m_samples.add(step, level);
    const int s = m_audiometer->signalChannel();
    // Each ear and tone kind has its own row, so a pulsed and a continuous trace of the same ear
    // stay apart.
    const int row = rowOf(s, m_audiometer->toneMode(s) != tmContinuous);
    setRow(row, m_samples.toRow());
    if (onRepaint)
        onRepaint();
    const FixedBekesyMarkerRow &trace = data().Rows[size_t(row)];
    // The end flag makes onAutomaticEnd fire only once, and the check at the top drops every later
    // sample.
    if (mayEnd && !trace.empty() && trace.back().time >= kEndTime) {
        m_ended = true;
        if (onAutomaticEnd)
            onAutomaticEnd();
    }
    stateChanged();
}

void LyrFixedBekesyDiagram::sweepStopped()
{
    if (!m_running)
        return;
    // Clearing the samples leaves the row that setRow already filled, so the finished trace stays
    // visible.
    if (Audiometer *a = m_observer->owner())
        a->detach(m_observer.get());
    m_running = false;
    m_samples.clear();
    if (onRepaint)
        onRepaint();
    stateChanged();
}

void LyrFixedBekesyDiagram::stateChanged()
{
    if (onStateChange)
        onStateChange();
}

void LyrFixedBekesyDiagram::drawGrid(QPainter &painter)
{
    const bool talking = m_audiometer && m_audiometer->talkOver();
    setMicLabelColour(talking ? QColor(Qt::red) : QColor(Qt::white));
    LyrStaticFixedBekesyDiagram::drawGrid(painter);
}

} // namespace lyr
