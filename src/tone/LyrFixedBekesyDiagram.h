#pragma once

#include "tone/FixedBekesyMarkerList.h"
#include "tone/LyrStaticFixedBekesyDiagram.h"

#include <functional>
#include <memory>

namespace lyr {

class Audiometer;
class FixedBekesyObserver;

/// The Bekesy diagram that records a measurement: a click into its plot
/// starts the level sweep of the audiometer at 0 dB on both channels, the
/// patient's button turns the sweep down while held and up while released,
/// and every sweep step becomes one sample of the running trace. The trace
/// of the signal ear and tone kind (continuous or pulsed) is the reduction of
/// those samples; 120 s after its first turn the measurement asks its window
/// to end it.
///
/// Threads: the sweep steps arrive in the sweep thread; each is queued there,
/// in order, with the level of that very step, and the queue is worked off
/// in the main thread. Everything else runs in the main thread.
class LyrFixedBekesyDiagram : public LyrStaticFixedBekesyDiagram
{
public:
    // A running trace ends 120 s after its first turn.
    static constexpr int kEndTime = 1200;
    // The rate used when no scheme has set one: "Slow (2.5dB/s)".
    static constexpr double kDefaultRate = 0.25;

    LyrFixedBekesyDiagram();
    ~LyrFixedBekesyDiagram() override;

    // Makes the diagram's observer; it is attached while a measurement runs.
    void setAudiometer(Audiometer *audiometer);
    Audiometer *audiometer() const { return m_audiometer; }

    bool running() const { return m_running; }
    const FixedBekesyMarkerList &samples() const { return m_samples; }

    // Starts a measurement when no sweep runs; false otherwise.
    bool start();

    // Raised after the start, after every sample and after the end.
    std::function<void()> onStateChange;
    // The trace has reached its end: the window stops the test.
    std::function<void()> onAutomaticEnd;
    std::function<void()> onRepaint;

    void drawGrid(QPainter &painter) override;

private:
    friend class FixedBekesyObserver;
    // Main thread, from the observer. With mayEnd, a trace that reaches its
    // end asks the window to stop the test.
    void addSample(int32_t step, double level, bool mayEnd);
    void sweepStopped();
    void stateChanged();

    Audiometer *m_audiometer = nullptr;
    std::unique_ptr<FixedBekesyObserver> m_observer;
    FixedBekesyMarkerList m_samples;
    bool m_running = false;
    bool m_ended = false; // the trace reached its end; later samples are dropped
};

} // namespace lyr
