#include "SweepThread.h"

#include "link/Audiometer.h"
#include "platform/Assert.h"

namespace lyr {

namespace {
// Pause between two attempts to take the model's lock.
constexpr auto kLockRetry = std::chrono::milliseconds(1);
} // namespace

SweepThread::SweepThread(Audiometer &model, std::chrono::milliseconds interval)
    : m_model(model)
    , m_interval(interval)
    , m_thread([this] { run(); })
{}

SweepThread::~SweepThread()
{
    // Destroying the object the thread still runs in would leave it on freed
    // memory; the owner hands such a thread to another one to join.
    LYR_ASSERT(!isCurrentThread(), m_thread.detach());
    terminate();
}

void SweepThread::resume()
{
    std::lock_guard lock(m_mutex);
    // The first step after a start or a pause comes one interval later, so
    // that whoever starts the sweep sees step 0 first.
    if (m_suspended)
        m_due = Clock::now() + m_interval;
    m_suspended = false;
    m_wake.notify_all();
}

void SweepThread::suspend()
{
    std::lock_guard lock(m_mutex);
    m_suspended = true;
    m_wake.notify_all();
}

bool SweepThread::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void SweepThread::terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable() && !isCurrentThread())
        m_thread.join();
}

bool SweepThread::isCurrentThread() const
{
    return m_thread.get_id() == std::this_thread::get_id();
}

void SweepThread::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_terminated) {
        if (m_suspended) {
            m_wake.wait(lock, [this] { return !m_suspended || m_terminated; });
            continue;
        }
        if (Clock::now() < m_due) {
            m_wake.wait_until(lock, m_due, [this] { return m_suspended || m_terminated.load(); });
            continue;
        }
        lock.unlock();
        const bool ran = runStep();
        lock.lock();
        if (!ran)
            break;
        m_due += m_interval;
        const auto now = Clock::now();
        if (m_due <= now)
            m_due = now + m_interval;
    }
}

bool SweepThread::runStep()
{
    // The main thread may hold the model's lock for a while (a frequency
    // change pauses with the output off). Waiting for it here must not keep
    // terminate() from ending the thread, so the lock is only tried, and
    // tried again after a short wait that terminate() cuts short.
    while (!m_terminated) {
        if (m_model.m_mutex.try_lock()) {
            std::lock_guard lock(m_model.m_mutex, std::adopt_lock);
            if (m_terminated)
                return false;
            m_model.runSweepStep();
            return true;
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, kLockRetry, [this] { return m_terminated.load(); });
    }
    return false;
}

} // namespace lyr
