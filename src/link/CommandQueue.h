#pragma once

#include <chrono>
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

// What the link takes from the queue: a command for the device, or a pause
// the device needs before the next command (a switched-off output has to
// settle before a new frequency or transducer goes through).
struct QueueEntry
{
    std::optional<CommandTriple> command; // absent for a pause
    std::chrono::milliseconds pause{0};
    bool operator==(const QueueEntry &) const = default;
};

// The commands waiting for the communication thread. A newer command
// replaces a waiting one of the same code, so dragging a level slider never
// builds up a backlog: the newest value goes out at the place of the oldest
// waiting one. VU values, switches, tone modes and the doubled mixing frame
// are sent once each, in order. A pause keeps commands queued after it apart
// from those before it: nothing is merged across a pause. Thread-safe; its
// "event" is set while entries wait.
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
    // A pause of the link before the command queued next is sent.
    void AddPause(std::chrono::milliseconds pause);
    // Takes the next entry (commands merged as described above); nullopt
    // when empty.
    std::optional<QueueEntry> Next();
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
    void added();

    std::deque<QueueEntry> m_entries;
    bool m_event = false;

    std::mutex m_listenerMutex;
    std::list<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
};

} // namespace lyr
