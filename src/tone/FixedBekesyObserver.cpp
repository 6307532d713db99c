#include "FixedBekesyObserver.h"

#include "link/Audiometer.h"
#include "tone/LyrFixedBekesyDiagram.h"

namespace lyr {

FixedBekesyObserver::FixedBekesyObserver(LyrFixedBekesyDiagram &diagram)
    : m_diagram(diagram)
{
    setInterest(kInterest);
}

FixedBekesyObserver::~FixedBekesyObserver()
{
    if (Audiometer *audiometer = owner())
        audiometer->detach(this);
}

void FixedBekesyObserver::changed(int, AudiometerEvent kind)
{
    Audiometer *a = owner();
    if (!a)
        return;
    switch (kind) {
    case aeSweepStep: {
        // The sweep thread, with the model locked: this step's level is the
        // one read here, whatever the main thread does meanwhile.
        if (a->sweepState() != 1)
            return;
        const Step step{a->sweepStep(), a->levelExact(a->signalChannel())};
        bool post = false;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(step);
            post = !m_drainPosted;
            m_drainPosted = true;
        }
        if (post)
            QMetaObject::invokeMethod(this, &FixedBekesyObserver::drain, Qt::QueuedConnection);
        return;
    }
    case aePatientButton:
        if (a->sweepState() == 1)
            followButtons();
        return;
    case aeSweepState: {
        const int state = a->sweepState();
        if (state == 0) {
            // The sweep thread has been joined: every step it made is queued.
            // The sweep is ending anyway, so these steps cannot end it again.
            drainSteps(EndRule::Ignore);
            m_lastState = 0;
            m_diagram.sweepStopped();
            return;
        }
        // A patient who let go (or pressed) during a pause finds the level
        // moving the right way at once.
        if (state == 1 && m_lastState == 2)
            followButtons();
        m_lastState = state;
        return;
    }
    case aeLevel:
    case aeFrequency:
    case aeTransducer:
    case aeOutput:
    case aeSignalType:
    case aePreselector:
    case aeToneMode:
    case aeFM:
    case aeUnused8:
        return;
    }
}

void FixedBekesyObserver::followButtons()
{
    Audiometer *a = owner();
    const double rate = a->sweepRate();
    const bool held = a->patientButton(0) || a->patientButton(1);
    if ((held && rate > 0) || (!held && rate < 0))
        a->setSweepRate(-rate);
}

void FixedBekesyObserver::drain()
{
    drainSteps(EndRule::Apply);
}

void FixedBekesyObserver::drainSteps(EndRule rule)
{
    std::vector<Step> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_queue);
        m_drainPosted = false;
    }
    for (const Step &s : batch)
        m_diagram.addSample(s.step, s.level, rule == EndRule::Apply);
}

} // namespace lyr
