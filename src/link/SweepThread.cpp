#include "SweepThread.h"

#include "link/Audiometer.h"

namespace lyr {

namespace {
// How long one attempt to take the model's lock lasts before the thread looks
// again whether it is to end.
constexpr auto kLockAttempt = std::chrono::milliseconds(10);
} // namespace

SweepThread::SweepThread(Audiometer &model, std::chrono::milliseconds interval)
    : m_model(model)
    , m_interval(interval)
    , m_thread([this] { run(); })
{}

SweepThread::~SweepThread()
{
    terminate();
}

void SweepThread::resume()
{
    std::lock_guard lock(m_mutex);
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
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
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
    while (!m_terminated) {
        if (m_model.m_mutex.try_lock_for(kLockAttempt)) {
            std::lock_guard lock(m_model.m_mutex, std::adopt_lock);
            if (m_terminated)
                return false;
            m_model.runSweepStep();
            return true;
        }
    }
    return false;
}

} // namespace lyr
