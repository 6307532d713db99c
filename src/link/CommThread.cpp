#include "CommThread.h"

#include "link/ASyncErrors.h"
#include "link/ASyncIO.h"
#include "link/CommandQueue.h"
#include "platform/LyrError.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <deque>
#include <sys/resource.h>
#include <unistd.h>

namespace lyr {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPollPeriod{CommThread::kPollPeriodMs};

std::atomic<uint8_t> g_keyboardStatus{0};

// Runs a callback of the owner; nothing it throws may cross back into the
// event loop or the thread.
template <typename F> void guarded(const char *what, F &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        qCritical("%s failed: %s", what, e.what());
    } catch (...) {
        qCritical("%s failed", what);
    }
}

// A call to run in the main thread. The event owns the call and is created
// and filled here, then owned and destroyed by the main thread's event loop,
// so nothing of it is shared between the threads afterwards.
class CallEvent : public QEvent
{
public:
    explicit CallEvent(std::function<void()> call)
        : QEvent(type())
        , m_call(std::move(call))
    {}
    static QEvent::Type type()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    void run() { m_call(); }

private:
    std::function<void()> m_call;
};

// Passing an event on orders everything written before the posting before
// everything the receiver does with it. Qt's event queue does that with
// means ThreadSanitizer cannot see; taking this lock on both sides states
// the same order with a lock it knows.
std::mutex g_postOrder;

// Lives in the main thread and runs the calls posted to it there.
class CallContext : public QObject
{
public:
    bool event(QEvent *e) override
    {
        {
            std::lock_guard order(g_postOrder);
        }
        if (e->type() != CallEvent::type())
            return QObject::event(e);
        static_cast<CallEvent *>(e)->run();
        return true;
    }
};

} // namespace

// One synchronous hand-over to the main thread. The thread waits until the
// main thread has run it or the hand-over was cancelled by termination.
struct CommThread::HandOver
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool cancelled = false;
    std::atomic<bool> running{false};

    void cancel()
    {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        done.notify_all();
    }
    void finish()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
    }
};

// Marks the port as in use by the thread while the lock is released for the
// slow byte transfers; parks waiting callers again when done, also on errors.
class PortUse
{
public:
    PortUse(std::unique_lock<std::mutex> &lock, bool &busy, std::condition_variable &wake)
        : m_lock(lock)
        , m_busy(busy)
        , m_wake(wake)
    {
        m_busy = true;
        m_lock.unlock();
    }
    ~PortUse()
    {
        m_lock.lock();
        m_busy = false;
        m_wake.notify_all();
    }

private:
    std::unique_lock<std::mutex> &m_lock;
    bool &m_busy;
    std::condition_variable &m_wake;
};

CommThread::CommThread(const QString &portName, CommandQueue *queue)
    : m_queue(queue ? queue : &CommandQueue::instance())
    , m_context(nullptr)
    , m_alive(std::make_shared<std::atomic<bool>>(true))
    , m_nextPoll(Clock::time_point::min()) // due at once
    , m_holdUntil(Clock::time_point::min())
{
    if (!portName.isEmpty())
        m_io = std::make_unique<ASyncIO>(portName);
    m_portName = portName;
    m_context = new CallContext;
    m_listenerId = m_queue->addListener([this] {
        std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    });
    m_thread = std::thread([this] { run(); });
}

CommThread::~CommThread()
{
    bool inside = false;
    {
        std::lock_guard lock(m_mutex);
        inside = calledFromHandOver();
    }
    Terminate();
    m_alive->store(false);
    m_queue->removeListener(m_listenerId);
    // Destroyed from inside its own hand-over (the owner went away while
    // handling an error): the context is still delivering that call.
    if (inside)
        m_context->deleteLater();
    else
        delete m_context;
}

// --- main thread ------------------------------------------------------------

void CommThread::SetPort(const QString &portName)
{
    std::unique_lock lock(m_mutex);
    waitUntilParked(lock);
    std::unique_ptr<ASyncIO> old = std::move(m_io);
    m_portClaimed = true; // neither the old nor the new port, nor the keyboard
    m_portName = portName;
    lock.unlock();

    old.reset(); // the same port may be opened again right away
    std::unique_ptr<ASyncIO> io;
    std::exception_ptr failure;
    if (!portName.isEmpty()) {
        try {
            io = std::make_unique<ASyncIO>(portName);
        } catch (...) {
            failure = std::current_exception();
        }
    }

    lock.lock();
    m_io = std::move(io);
    m_nextPoll = Clock::time_point::min(); // due at once
    m_portClaimed = false;
    ++m_generation;
    m_wake.notify_all();
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

QString CommThread::portName() const
{
    std::lock_guard lock(m_mutex);
    return m_portName;
}

bool CommThread::hasPort() const
{
    std::lock_guard lock(m_mutex);
    return m_io != nullptr;
}

void CommThread::Start()
{
    std::unique_lock lock(m_mutex);
    startLocked(lock);
}

void CommThread::Stop()
{
    std::unique_lock lock(m_mutex);
    stopLocked(lock);
}

void CommThread::Control(char c)
{
    if (c == '3') {
        if (hasPort())
            QueueCommand(ASyncIO::kEndRemote, 0, 0);
        else
            Stop();
        return;
    }
    if (c != 'A')
        return;

    std::unique_lock lock(m_mutex);
    if (m_terminated)
        return;
    if (!m_io) {
        startLocked(lock);
        return;
    }
    m_queue->Clear();
    waitUntilParked(lock);
    m_holdUntil = Clock::time_point::min();
    m_portClaimed = true;
    ++m_generation;
    ASyncIO *io = m_io.get();
    lock.unlock();

    std::exception_ptr failure;
    try {
        io->SendControl('A');
    } catch (...) {
        failure = std::current_exception();
    }

    lock.lock();
    m_portClaimed = false;
    ++m_generation;
    m_wake.notify_all();
    if (!failure) {
        startLocked(lock);
        return;
    }
    // The caller sets a mode and goes on; the failure reaches the owner
    // through the same path as a failure in the thread, after the caller
    // has returned (never as a nested call).
    lock.unlock();
    post([this, alive = m_alive, failure] {
        if (*alive)
            reportError(failure);
    });
}

void CommThread::QueueCommand(uint8_t cmd, uint8_t dataHi, uint8_t dataLo)
{
    if (hasPort())
        m_queue->Add(cmd, dataHi, dataLo);
}

void CommThread::QueuePause(std::chrono::milliseconds pause)
{
    if (hasPort())
        m_queue->AddPause(pause);
}

void CommThread::setOnStatus(StatusHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_onStatus = std::move(handler);
}

void CommThread::setOnError(ErrorHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_onError = std::move(handler);
}

void CommThread::setOnStateChanged(StateHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_onStateChanged = std::move(handler);
}

CommState CommThread::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

uint8_t CommThread::lastStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_lastStatus;
}

bool CommThread::WaitUntilSent(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    auto sent = [&] { return !m_queue->isSignalled() && !m_busy; };
    if (calledFromHandOver())
        return sent(); // the thread waits for us; it cannot send meanwhile
    ++m_mainWaiting;
    m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return m_terminated || m_pendingError || sent(); });
    const bool ok = !m_pendingError && sent();
    --m_mainWaiting;
    m_wake.notify_all();
    return ok;
}

void CommThread::Suspend()
{
    std::unique_lock lock(m_mutex);
    waitUntilParked(lock);
    m_suspended = true;
    ++m_generation;
    m_wake.notify_all();
}

void CommThread::Resume()
{
    std::lock_guard lock(m_mutex);
    m_suspended = false;
    ++m_generation;
    m_wake.notify_all();
}

bool CommThread::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void CommThread::Terminate()
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_terminated) {
            // No hand-over is started or waited for from now on, so the main
            // thread can join even while the thread wanted to report.
            m_terminated = true;
            m_onStatus = {};
            m_onError = {};
            m_onStateChanged = {};
            m_pendingStatus.clear();
            m_pendingError = nullptr;
            if (m_currentHandOver)
                m_currentHandOver->cancel();
            ++m_generation;
            m_wake.notify_all();
        }
    }
    if (m_thread.joinable() && !calledFromOwnThread())
        m_thread.join();
}

bool CommThread::isTerminated() const
{
    std::lock_guard lock(m_mutex);
    return m_terminated;
}

void CommThread::setKeyboardState(bool shiftDown, bool ctrlDown)
{
    g_keyboardStatus.store(uint8_t((shiftDown ? 2 : 0) | (ctrlDown ? 1 : 0)));
}

uint8_t CommThread::keyboardStatus()
{
    return g_keyboardStatus.load();
}

void CommThread::reportError(std::exception_ptr error)
{
    ErrorHandler handler;
    std::unique_ptr<ASyncIO> io;
    {
        std::unique_lock lock(m_mutex);
        m_queue->Clear();
        stopLocked(lock);
        io = std::move(m_io); // from now on commands are dropped
        handler = m_onError;
    }
    io.reset();

    // The handler may destroy this object (the owner closes); nothing here
    // touches it afterwards.
    auto deliver = [&](const LyrError &e) {
        if (handler)
            guarded("Link error handler", [&] { handler(this, e); });
        else
            qCritical("Link error (%s): %s", e.className(), e.what());
    };
    try {
        std::rethrow_exception(error);
    } catch (const LyrError &e) {
        deliver(e);
    } catch (const std::exception &e) {
        deliver(LyrError(QString::fromUtf8(e.what())));
    } catch (...) {
        deliver(LyrError(QStringLiteral("Unknown failure of the link")));
    }
}

// --- both threads, lock held -------------------------------------------------

void CommThread::startLocked(std::unique_lock<std::mutex> &lock)
{
    if (m_terminated)
        return;
    m_nextPoll = Clock::now() + kPollPeriod;
    m_suspended = false;
    setState(lock, csRunning);
}

void CommThread::stopLocked(std::unique_lock<std::mutex> &lock)
{
    if (m_terminated)
        return;
    waitUntilParked(lock);
    m_nextPoll = Clock::time_point::max(); // never
    setState(lock, csStopped);
}

void CommThread::setState(std::unique_lock<std::mutex> &, CommState state)
{
    ++m_generation;
    m_wake.notify_all();
    if (state == m_state)
        return;
    m_state = state;
    if (m_onStateChanged) {
        post([alive = m_alive, handler = m_onStateChanged, state] {
            if (*alive)
                guarded("Link state handler", [&] { handler(state); });
        });
    }
}

void CommThread::waitUntilParked(std::unique_lock<std::mutex> &lock)
{
    // The thread stops itself between frames; inside a hand-over it is not
    // using the port either, so nothing here ever waits for the main thread.
    if (calledFromOwnThread())
        return;
    m_wake.wait(lock, [&] { return !m_busy; });
}

bool CommThread::waitUntil(std::unique_lock<std::mutex> &lock, Clock::time_point deadline,
                           const std::function<bool()> &done)
{
    if (deadline == Clock::time_point::max()) {
        m_wake.wait(lock, done);
        return true;
    }
    return m_wake.wait_until(lock, deadline, done);
}

void CommThread::post(std::function<void()> call)
{
    auto *event = new CallEvent(std::move(call));
    {
        std::lock_guard order(g_postOrder);
    }
    QCoreApplication::postEvent(m_context, event);
}

bool CommThread::calledFromOwnThread() const
{
    return std::this_thread::get_id() == m_threadId.load();
}

bool CommThread::calledFromHandOver() const
{
    return m_currentHandOver && m_currentHandOver->running;
}

// --- the communication thread ------------------------------------------------

void CommThread::run()
{
    m_threadId.store(std::this_thread::get_id());
    // One step above normal where the system allows it; nothing depends on it.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, ::gettid(), nice - 1);

    std::unique_lock lock(m_mutex);
    while (!m_terminated) {
        try {
            runLoopStep(lock);
        } catch (...) {
            handleError(lock, std::current_exception());
        }
    }
    flush(lock);
}

void CommThread::runLoopStep(std::unique_lock<std::mutex> &lock)
{
    // Hand-overs first, but never while the main thread waits for us.
    if (m_mainWaiting == 0 && m_pendingError) {
        std::exception_ptr error = std::exchange(m_pendingError, nullptr);
        handOver(lock, [this, error] { reportError(error); });
        return;
    }
    if (m_mainWaiting == 0 && !m_pendingStatus.empty()) {
        const uint8_t status = m_pendingStatus.front();
        m_pendingStatus.pop_front();
        if (StatusHandler handler = m_onStatus) {
            handOver(lock, [handler, status] {
                guarded("Status handler", [&] { handler(kStatusCommand, status); });
            });
        }
        return;
    }
    if (m_pendingError || m_state == csStopped || m_suspended || m_portClaimed) {
        m_wake.wait(lock);
        return;
    }

    const uint64_t generation = m_generation;
    auto interrupted = [&] { return m_terminated || m_generation != generation; };

    if (!m_io) {
        // No device: the keyboard stands in, read once per poll period.
        if (m_nextPoll == Clock::time_point::min())
            m_nextPoll = Clock::now() + kPollPeriod;
        if (waitUntil(lock, m_nextPoll, interrupted))
            return;
        if (m_state == csRunning)
            poll(lock);
        m_nextPoll = Clock::now() + kPollPeriod;
        return;
    }

    // Wait for queued commands until the next poll is due. While a queued
    // pause runs, commands wait and only the poll may go out.
    const bool held = Clock::now() < m_holdUntil;
    bool signalled = !held && m_queue->isSignalled();
    if (held) {
        if (waitUntil(lock, std::min(m_nextPoll, m_holdUntil), interrupted))
            return;
        if (Clock::now() < m_nextPoll)
            return; // the pause is over: the queue comes next
    } else if (!signalled) {
        if (waitUntil(lock, m_nextPoll, [&] { return interrupted() || m_queue->isSignalled(); })) {
            if (interrupted())
                return;
            signalled = true;
        }
    }
    if (signalled) {
        sendNext(lock);
        if (m_state != csRunning || m_generation != generation || Clock::now() < m_nextPoll)
            return;
    }
    if (m_state != csRunning) // disconnected: no polling
        return;
    const Clock::time_point start = Clock::now();
    m_nextPoll = start + kPollPeriod;
    poll(lock);
}

void CommThread::sendNext(std::unique_lock<std::mutex> &lock)
{
    const std::optional<QueueEntry> entry = m_queue->Next();
    if (!entry || m_state == csDisconnected || !m_io)
        return; // nothing waiting, or discarded
    if (!entry->command) {
        m_holdUntil = Clock::now() + entry->pause;
        return;
    }
    const CommandTriple *command = &*entry->command;
    ASyncIO *io = m_io.get();
    {
        PortUse use(lock, m_busy, m_wake);
        io->SendCommand(command->cmd, command->dataHi, command->dataLo);
    }
    if (command->cmd == ASyncIO::kEndRemote)
        stopLocked(lock); // remote operation has ended
}

void CommThread::poll(std::unique_lock<std::mutex> &lock)
{
    uint8_t status = 0;
    if (!m_io) {
        status = keyboardStatus();
    } else {
        ASyncIO *io = m_io.get();
        PortUse use(lock, m_busy, m_wake);
        status = io->StatusCommand(kStatusCommand);
    }
    statusReceived(lock, status);
}

void CommThread::statusReceived(std::unique_lock<std::mutex> &, uint8_t status)
{
    if (status == m_lastStatus)
        return;
    m_lastStatus = status;
    if (m_onStatus && !m_terminated)
        m_pendingStatus.push_back(status);
}

void CommThread::handleError(std::unique_lock<std::mutex> &lock, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EASyncIODisconnected &) {
        setState(lock, csDisconnected);
    } catch (...) {
    }
    if (!m_terminated)
        m_pendingError = error; // reported by the next loop step
}

void CommThread::handOver(std::unique_lock<std::mutex> &lock, std::function<void()> call)
{
    if (m_terminated)
        return;
    auto handOver = std::make_shared<HandOver>();
    m_currentHandOver = handOver;
    lock.unlock();
    post([handOver, call = std::move(call)] {
        {
            std::lock_guard guard(handOver->mutex);
            if (handOver->cancelled)
                return;
        }
        handOver->running = true;
        call(); // may destroy the CommThread; only the shared state is used after it
        handOver->running = false;
        handOver->finish();
    });
    {
        std::unique_lock wait(handOver->mutex);
        handOver->done.wait(wait, [&] { return handOver->finished || handOver->cancelled; });
    }
    lock.lock();
    m_currentHandOver.reset();
}

void CommThread::flush(std::unique_lock<std::mutex> &lock)
{
    // The owner ends remote operation and then terminates the thread: what
    // is still queued (the mute commands and "3") goes out first.
    if (!m_io)
        return;
    try {
        while (m_queue->isSignalled()) {
            // The device's pauses are kept here too; nobody waits for a
            // hand-over any more, so waiting cannot block anyone for long.
            const Clock::time_point hold = m_holdUntil;
            m_wake.wait_until(lock, hold, [&] { return Clock::now() >= hold; });
            sendNext(lock);
        }
    } catch (...) {
        // Nobody is told any more; the rest must not go to the next link.
        m_queue->Clear();
    }
}

} // namespace lyr
