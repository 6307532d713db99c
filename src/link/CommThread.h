#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace lyr {

class ASyncIO;
class CommandQueue;
class LyrError;

enum CommState : uint8_t {
    csStopped = 0,      // parked: no polling, no sending; commands stay queued
    csDisconnected = 1, // the device stopped answering the resynchronisation
    csRunning = 2,      // sending queued commands and polling every 100 ms
};

// The communication thread: the only reader and writer of the audiometer's
// port in normal operation. It sends queued commands and polls the device's
// status (the patient buttons) every 100 ms, and hands status changes and
// link failures to the thread that created it, waiting until they have been
// handled there. Without a port it drops commands and reads the Shift (left
// button) and Ctrl (right button) keys instead.
//
// All public functions are called from the creating ("main") thread, which
// must run an event loop for the hand-overs. Stop, SetPort, Control("A") and
// Suspend wait until the thread is parked between frames, except when called
// from inside one of its own hand-overs, where it already is. None of them
// ever waits for a hand-over, so shutdown cannot deadlock.
class CommThread
{
public:
    // Called in the main thread when the status byte changes.
    using StatusHandler = std::function<void(uint8_t statusCommand, uint8_t status)>;
    // Called in the main thread after a link failure has stopped the thread
    // and closed the port (EASyncIO family or OSError).
    using ErrorHandler = std::function<void(CommThread *sender, const LyrError &error)>;
    // Told in the main thread (queued, not waited for) whenever the state
    // changes, for example when the thread stops itself after "3".
    using StateHandler = std::function<void(CommState state)>;

    static constexpr int kPollPeriodMs = 100;
    static constexpr uint8_t kStatusCommand = 0x80;

    // Opens the port when the name is not empty (OSError on failure). The
    // thread starts parked (csStopped). Uses the process's command queue
    // unless another is given.
    explicit CommThread(const QString &portName, CommandQueue *queue = nullptr);
    // Terminate().
    ~CommThread();
    CommThread(const CommThread &) = delete;
    CommThread &operator=(const CommThread &) = delete;

    // Closes the current port and opens the new one (none for an empty name).
    // The next poll is due at once. OSError leaves the thread without port.
    void SetPort(const QString &portName);
    QString portName() const;
    bool hasPort() const;

    void Start(); // csRunning; the first poll is due one period later
    void Stop();  // csStopped; commands stay queued
    // "A": with a port, clear the queue, send "A" at once from the calling
    // thread and Start; without, just Start. A failure of "A" is not thrown
    // but reported like any link failure (queued to OnError).
    // "3": with a port, queue the end of remote operation (the thread stops
    // after sending it); without, Stop. Other characters do nothing.
    void Control(char c);
    // Queues the command (dropped when there is no port).
    void QueueCommand(uint8_t cmd, uint8_t dataHi, uint8_t dataLo);
    // Holds back the command queued next for this long after the one queued
    // before has been sent; status polls go on meanwhile. The caller does not
    // wait (dropped when there is no port).
    void QueuePause(std::chrono::milliseconds pause);

    void setOnStatus(StatusHandler handler);
    void setOnError(ErrorHandler handler);
    void setOnStateChanged(StateHandler handler);

    CommState state() const;
    uint8_t lastStatus() const;

    // For handing the device to another program: waits at most timeoutMs
    // until the queue is empty and the thread parked between frames (true),
    // then Suspend() parks the thread until Resume(). While suspended nothing
    // is sent or polled; the state is kept.
    bool WaitUntilSent(int timeoutMs);
    void Suspend();
    void Resume();
    bool isSuspended() const;

    // Ends the thread: no more hand-overs, queued commands are still sent
    // (an error there ends it silently), then the thread is joined. Idempotent.
    void Terminate();
    bool isTerminated() const;

    // The keyboard stand-in for the patient buttons, written by the GUI
    // thread (an event filter) and read by the thread when there is no port:
    // Shift gives 2 (channel 1), Ctrl gives 1 (channel 0).
    static void setKeyboardState(bool shiftDown, bool ctrlDown);
    static uint8_t keyboardStatus();

private:
    using Clock = std::chrono::steady_clock;
    struct HandOver;

    void run();
    void runLoopStep(std::unique_lock<std::mutex> &lock);
    void sendNext(std::unique_lock<std::mutex> &lock);
    void poll(std::unique_lock<std::mutex> &lock);
    void statusReceived(std::unique_lock<std::mutex> &lock, uint8_t status);
    void handleError(std::unique_lock<std::mutex> &lock, std::exception_ptr error);
    void handOver(std::unique_lock<std::mutex> &lock, std::function<void()> call);
    void reportError(std::exception_ptr error); // main thread
    void post(std::function<void()> call);      // runs call in the main thread, later
    void flush(std::unique_lock<std::mutex> &lock);
    void waitUntilParked(std::unique_lock<std::mutex> &lock);
    bool waitUntil(std::unique_lock<std::mutex> &lock, Clock::time_point deadline,
                   const std::function<bool()> &done);
    void setState(std::unique_lock<std::mutex> &lock, CommState state);
    void startLocked(std::unique_lock<std::mutex> &lock);
    void stopLocked(std::unique_lock<std::mutex> &lock);
    bool calledFromOwnThread() const;
    bool calledFromHandOver() const;

    CommandQueue *m_queue;
    int m_listenerId = 0;
    QObject *m_context; // lives in the main thread; receives the hand-overs
    std::shared_ptr<std::atomic<bool>> m_alive;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    StatusHandler m_onStatus;
    ErrorHandler m_onError;
    StateHandler m_onStateChanged;
    std::unique_ptr<ASyncIO> m_io;
    QString m_portName;
    // Monotonic and 64 bits wide: never wraps. min() is "due at once",
    // max() "never".
    Clock::time_point m_nextPoll;
    Clock::time_point m_holdUntil; // no command is sent before (a queued pause)
    uint8_t m_lastStatus = 0;
    CommState m_state = csStopped;
    uint64_t m_generation = 0;  // bumped by every change the thread must notice
    bool m_busy = false;        // the thread is using the port
    bool m_portClaimed = false; // the main thread is using the port
    bool m_suspended = false;
    bool m_terminated = false;
    int m_mainWaiting = 0; // WaitUntilSent in progress: hand-overs wait
    std::deque<uint8_t> m_pendingStatus;
    std::exception_ptr m_pendingError;
    std::shared_ptr<HandOver> m_currentHandOver;
    std::atomic<std::thread::id> m_threadId;
    std::thread m_thread;
};

} // namespace lyr
