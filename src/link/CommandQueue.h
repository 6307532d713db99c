#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace lyr {

// One three-byte command: command code, DataHi, DataLo.
struct CommandTriple
{
    uint8_t cmd = 0;
    uint8_t dataHi = 0;
    uint8_t dataLo = 0;
    bool operator==(const CommandTriple &) const = default;
};

// The commands waiting for the communication thread. A newer command
// replaces a waiting one of the same code, so dragging a level slider never
// builds up a backlog: the newest value goes out at the place of the oldest
// waiting one. VU values, switches, tone modes and the doubled mixing frame
// are sent once each, in order. Thread-safe; its "event" is set while
// entries wait.
class CommandQueue
{
public:
    CommandQueue();
    ~CommandQueue();
    CommandQueue(const CommandQueue &) = delete;
    CommandQueue &operator=(const CommandQueue &) = delete;

    // The queue of the process, shared by every link.
    static CommandQueue &instance();

    // Codes that are never merged with another entry of the same code.
    static bool isSentInOrder(uint8_t cmd);

    void Add(uint8_t cmd, uint8_t dataHi, uint8_t dataLo);
    // Takes the next command (merged as described above); nullopt when empty.
    std::optional<CommandTriple> Next();
    void Clear();

    bool isSignalled() const; // the event: set while commands wait
    int count() const;

    // Someone waiting for the event elsewhere (a communication thread) is told
    // about every Add. The function must not call back into the queue.
    using Listener = std::function<void()>;
    int addListener(Listener listener);
    void removeListener(int id);

private:
    mutable std::mutex m_mutex;
    std::deque<CommandTriple> m_entries;
    bool m_event = false;

    std::mutex m_listenerMutex;
    std::list<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
};

} // namespace lyr
