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
    // mixing frame (0x36) is sent twice on purpose.
    return cmd == 0x28 || cmd == 0x2F || cmd == 0x36 || cmd == 0x3B;
}

void CommandQueue::Add(uint8_t cmd, uint8_t dataHi, uint8_t dataLo)
{
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({cmd, dataHi, dataLo});
        m_event = true;
    }
    std::lock_guard lock(m_listenerMutex);
    for (const auto &[id, listener] : m_listeners)
        listener();
}

std::optional<CommandTriple> CommandQueue::Next()
{
    std::lock_guard lock(m_mutex);
    if (m_entries.empty()) {
        m_event = false;
        return std::nullopt;
    }
    CommandTriple result = m_entries.front();
    if (isSentInOrder(result.cmd)) {
        m_entries.pop_front();
    } else {
        // The newest value of this command, at the place of its oldest entry.
        const auto newest =
            std::find_if(m_entries.rbegin(), m_entries.rend(),
                         [&](const CommandTriple &e) { return e.cmd == result.cmd; });
        result.dataHi = newest->dataHi;
        result.dataLo = newest->dataLo;
        std::erase_if(m_entries, [&](const CommandTriple &e) { return e.cmd == result.cmd; });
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
