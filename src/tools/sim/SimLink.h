#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lyr::sim {

// The device's end of the serial line: the master side of a pseudo terminal
// whose slave the workstation opens as its port. Optionally paces every
// byte the device sends as a 19200 baud line would (10 bits per byte), so
// the workstation sees real round-trip times. Watches further descriptors
// (the control fifo, signals) while it waits for the workstation.
class SimLink
{
public:
    static constexpr int64_t kByteTimeUs = 521; // 10 bits at 19200 baud, rounded

    explicit SimLink(bool byteTiming);
    ~SimLink();
    SimLink(const SimLink &) = delete;
    SimLink &operator=(const SimLink &) = delete;

    // The slave device the workstation opens ("/dev/pts/N").
    QString portPath() const { return m_portPath; }
    // A symbolic link to the port, removed again on unplugging or exit.
    // Answers false (errno set) when it cannot be made.
    bool makeLink(const QString &path);

    // The next byte from the workstation, waiting at most timeoutMs (-1 for
    // ever). Watched descriptors are served meanwhile. nullopt on time-out,
    // after unplugging and when a quit was requested.
    std::optional<uint8_t> readByte(int timeoutMs);
    // Sends a byte, no earlier than the line allows.
    void writeByte(uint8_t byte);
    // Forgets bytes that arrived but were not read.
    void discardInput();

    // Closes the master side: the workstation's port hangs up.
    void unplug();
    bool isPlugged() const { return m_master >= 0; }

    void watch(int fd, std::function<void()> onReadable);
    void requestQuit() { m_quit = true; }
    bool quitRequested() const { return m_quit; }

    // Microseconds since the simulator started (monotonic).
    static int64_t nowUs();

private:
    void sleepUntilUs(int64_t whenUs);

    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up
    QString m_portPath;
    QString m_linkPath;
    bool m_byteTiming;
    bool m_quit = false;
    int64_t m_lastReceivedUs = 0;
    int64_t m_lineFreeUs = 0;
    struct Watch
    {
        int fd;
        std::function<void()> onReadable;
    };
    std::vector<Watch> m_watches;
};

} // namespace lyr::sim
