#pragma once

#include "link/AudiometerObserver.h"

#include <QObject>
#include <cstdint>
#include <mutex>
#include <vector>

namespace lyr {

class LyrFixedBekesyDiagram;

/// Follows the audiometer for a recording Bekesy diagram: the patient
/// buttons (the sweep turns down while one is held, up while none is), the
/// sweep state and the sweep steps.
///
/// Threads: a sweep step is notified in the sweep thread while the model is
/// locked; its step number and exact level are queued there and one queued
/// call works them off in the main thread, in order. Nothing in the sweep
/// thread waits for the main thread, so stopping the sweep (which joins that
/// thread from the main thread) cannot deadlock. Button and state changes
/// arrive in the main thread; a stop first works off the steps still queued.
class FixedBekesyObserver : public QObject, public AudiometerObserver
{
    Q_OBJECT
public:
    static constexpr uint16_t kInterest =
        (1u << aePatientButton) | (1u << aeSweepState) | (1u << aeSweepStep);

    explicit FixedBekesyObserver(LyrFixedBekesyDiagram &diagram);
    ~FixedBekesyObserver() override;

    void changed(int channel, AudiometerEvent kind) override;

    // Works off the queued steps (main thread).
    void drain();

private:
    struct Step
    {
        int32_t step;
        double level;
    };
    enum class EndRule { Apply, Ignore };
    void drainSteps(EndRule rule);
    // The sweep turns down while a button is held, up while none is.
    void followButtons();

    LyrFixedBekesyDiagram &m_diagram;
    std::mutex m_mutex;
    std::vector<Step> m_queue;  // guarded by m_mutex
    bool m_drainPosted = false; // guarded by m_mutex
    int m_lastState = 0;        // main thread
};

} // namespace lyr
