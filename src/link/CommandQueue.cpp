#include "CommandQueue.h"

#include <algorithm>

namespace lyr {

CommandQueue::CommandQueue() = default;
CommandQueue::~CommandQueue() = default;

CommandQueue &CommandQueue::instance()
{
    static CommandQueue queue;
    return queue;
}

bool CommandQueue::isSentInOrder(uint8_t cmd)
{
    // VU values (0x28), output and high-frequency switches (0x2F) and tone
    // modes (0x3B) carry a different switch or channel in each frame. The
    // mixing frame (0x36) is sent twice on purpose. Each level increment
    // (0x35) is one presentation the SISI test counts: two waiting ones must
    // not become one.
    return cmd == 0x28 || cmd == 0x2F || cmd == 0x35 || cmd == 0x36 || cmd == 0x3B;
}

void CommandQueue::Add(uint8_t cmd, uint8_t dataHi, uint8_t dataLo)
{
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({CommandTriple{cmd, dataHi, dataLo}, {}});
        m_event = true;
    }
    added();
}

void CommandQueue::AddPause(std::chrono::milliseconds pause)
{
    if (pause <= std::chrono::milliseconds::zero())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({std::nullopt, pause});
        m_event = true;
    }
    added();
}

void CommandQueue::added()
{
    std::lock_guard lock(m_listenerMutex);
    for (const auto &[id, listener] : m_listeners)
        listener();
}

std::optional<QueueEntry> CommandQueue::Next()
{
    std::lock_guard lock(m_mutex);
    if (m_entries.empty()) {
        m_event = false;
        return std::nullopt;
    }
    QueueEntry result = m_entries.front();
    if (!result.command || isSentInOrder(result.command->cmd)) {
        m_entries.pop_front();
    } else {
        // The newest value of this command up to the next pause, at the
        // place of its oldest entry.
        const uint8_t code = result.command->cmd;
        const auto end = std::find_if(m_entries.begin(), m_entries.end(),
                                       [](const QueueEntry &e) { return !e.command; });
        auto sameCode = [code](const QueueEntry &e) { return e.command && e.command->cmd == code; };
        const auto newest = std::find_if(std::make_reverse_iterator(end), m_entries.rend(), sameCode);
        result.command = newest->command;
        m_entries.erase(std::remove_if(m_entries.begin(), end, sameCode), end);
    }
    if (m_entries.empty())
        m_event = false;
    return result;
}

void CommandQueue::Clear()
{
    std::lock_guard lock(m_mutex);
    m_event = false;
    m_entries.clear();
}

bool CommandQueue::isSignalled() const
{
    std::lock_guard lock(m_mutex);
    return m_event;
}

int CommandQueue::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

int CommandQueue::addListener(Listener listener)
{
    std::lock_guard lock(m_listenerMutex);
    const int id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void CommandQueue::removeListener(int id)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.remove_if([id](const auto &entry) { return entry.first == id; });
}

} // namespace lyr
