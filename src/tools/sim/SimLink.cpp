/*
 * Provides the device end of a pseudo-terminal serial line. The constructor creates and configures
 * the pair. readByte tries the non-blocking master and polls it together with the watched
 * descriptors, and writeByte can delay each byte to 19200 baud timing. Times are microseconds on
 * the monotonic clock counted from static initialisation, and sleepUntilUs turns them back into
 * absolute clock time. unplug closes both ends and removes any link; the destructor calls it too.
 */
#include "SimLink.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace lyr::sim {

namespace {

int64_t monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds are folded into one microsecond count, with the nanoseconds
    // truncated.
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Set during static initialisation, so nowUs counts from about program start.
const int64_t g_startUs = monotonicUs();

[[noreturn]] void failWithErrno(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

int64_t SimLink::nowUs()
{
    return monotonicUs() - g_startUs;
}

SimLink::SimLink(bool byteTiming)
    : m_byteTiming(byteTiming)
{
    // Byte pacing needs sleeps of a few hundred microseconds, and a device
    // answers in time even when the computer is busy: ask for a finer timer
    // and a better place in the queue where the system allows it.
    (void)prctl(PR_SET_TIMERSLACK, 1UL);
    // Asks for the lowest realtime priority; SCHED_RESET_ON_FORK keeps child processes from
    // inheriting it. If that is refused, the process asks for a nice value of -10 instead, and a
    // refusal there is ignored as well.
    const sched_param realtime{1};
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &realtime) != 0)
        (void)setpriority(PRIO_PROCESS, 0, -10);

    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        failWithErrno("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        failWithErrno("grantpt/unlockpt");
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0)
        failWithErrno("ptsname");
    m_portPath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        failWithErrno("open slave");
    // Raw until the workstation configures the port itself: no echo by the
    // line discipline, no line editing, no translation.
    termios tio{};
    if (tcgetattr(m_slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetspeed(&tio, B19200);
        tcsetattr(m_slave, TCSANOW, &tio);
    }
    // The master is made non-blocking so readByte can try a read and then fall back to poll
    // together with the watched descriptors.
    const int flags = fcntl(m_master, F_GETFL);
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
}

SimLink::~SimLink()
{
    unplug();
}

bool SimLink::makeLink(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData()); // a link left by an earlier run
    // Answers false with errno from symlink. The path is remembered only on success, so unplug
    // removes only a link this object made.
    if (::symlink(QFile::encodeName(m_portPath).constData(), native.constData()) != 0)
        return false;
    m_linkPath = path;
    return true;
}

void SimLink::unplug()
{
    // Descriptors are reset to -1 and the path is cleared, so a second call does nothing.
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
    if (!m_linkPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_linkPath).constData());
        m_linkPath.clear();
    }
}

void SimLink::watch(int fd, std::function<void()> onReadable)
{
    m_watches.push_back({fd, std::move(onReadable)});
}

std::optional<uint8_t> SimLink::readByte(int timeoutMs)
{
    // A deadline of -1 means no limit.
    const int64_t deadline = timeoutMs < 0 ? -1 : nowUs() + int64_t(timeoutMs) * 1000;
    while (!m_quit && m_master >= 0) {
        uint8_t byte = 0;
        const ssize_t n = ::read(m_master, &byte, 1);
        if (n == 1) {
            m_lastReceivedUs = nowUs();
            return byte;
        }
        // EAGAIN, EINTR and EIO count as no byte yet, and the loop goes on to poll; any other
        // error throws.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            failWithErrno("read");

        std::vector<pollfd> fds;
        fds.push_back({m_master, POLLIN, 0});
        for (const Watch &w : m_watches)
            fds.push_back({w.fd, POLLIN, 0});
        int wait = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - nowUs();
            if (left <= 0)
                return std::nullopt;
            // The remaining time is rounded up to whole milliseconds, so 1500 µs left waits 2 ms
            // and poll does not return before the deadline.
            wait = int((left + 999) / 1000);
        }
        const int r = ::poll(fds.data(), nfds_t(fds.size()), wait);
        if (r < 0 && errno != EINTR)
            failWithErrno("poll");
        // fds[0] is the master, so entry i belongs to watch i-1. A hang-up on a watched descriptor
        // also calls its handler. A handler that unplugs or requests a quit ends the loop.
        for (size_t i = 1; r > 0 && i < fds.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP))
                m_watches[i - 1].onReadable();
        }
    }
    return std::nullopt;
}

void SimLink::sleepUntilUs(int64_t whenUs)
{
    const int64_t absolute = whenUs + g_startUs;
    timespec ts{time_t(absolute / 1000000), long(absolute % 1000000) * 1000};
    // clock_nanosleep returns the error instead of setting errno. An interrupted sleep restarts
    // with the same absolute time, so it does not stretch.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SimLink::writeByte(uint8_t byte)
{
    if (m_master < 0)
        return;
    if (m_byteTiming) {
        // The byte that caused this answer was on the wire for one byte time
        // before we could have seen it, and ours takes another to arrive.
        const int64_t start = std::max(m_lastReceivedUs + kByteTimeUs, m_lineFreeUs);
        const int64_t arrival = start + kByteTimeUs;
        sleepUntilUs(arrival);
        m_lineFreeUs = arrival;
    }
    for (;;) {
        const ssize_t n = ::write(m_master, &byte, 1);
        if (n == 1)
            return;
        if (n < 0 && errno == EINTR)
            continue;
        // When the buffer is full, waits up to 100 ms for room and tries again.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        failWithErrno("write");
    }
}

void SimLink::discardInput()
{
    if (m_master < 0)
        return;
    uint8_t buffer[256];
    // The loop ends when read returns 0 or fails, which on the non-blocking master includes EAGAIN
    // once nothing is left.
    while (::read(m_master, buffer, sizeof buffer) > 0) {
    }
}

} // namespace lyr::sim
