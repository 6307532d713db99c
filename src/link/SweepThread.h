#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lyr {

class Audiometer;

// Paces a level sweep: runs one sweep step of the audiometer every interval
// (100 ms) while running, the first one an interval after it was resumed;
// nothing while paused. Created paused.
//
// The steps notify observers from this thread, and an observer may stop the
// sweep from there. terminate() called in this thread only tells the loop to
// end after the current step; the owner keeps the object until another
// thread can join it (see Audiometer::setSweepState).
class SweepThread
{
public:
    explicit SweepThread(Audiometer &model, std::chrono::milliseconds interval);
    // terminate() and join. Never destroyed by its own thread.
    ~SweepThread();
    SweepThread(const SweepThread &) = delete;
    SweepThread &operator=(const SweepThread &) = delete;

    void resume();
    void suspend();
    bool isSuspended() const;
    // Ends the thread and, unless called by the thread itself, waits for it.
    // The caller may hold the model's lock: a thread waiting for that lock
    // gives up as soon as it is told to end, and a step never waits for the
    // caller.
    void terminate();
    // Whether the caller runs in this sweep's thread.
    bool isCurrentThread() const;

private:
    using Clock = std::chrono::steady_clock;
    void run();
    bool runStep();

    Audiometer &m_model;
    const Clock::duration m_interval;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_suspended = true;
    std::atomic<bool> m_terminated{false};
    Clock::time_point m_due{}; // set when resumed
    std::thread m_thread;
};

} // namespace lyr
