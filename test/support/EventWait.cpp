#include "EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace lyr::test {

int scaledTimeout(int ms)
{
    static const int scale = std::max(1, qEnvironmentVariableIntValue("LYR_TEST_TIME_SCALE"));
    return ms * scale;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, Events events)
{
    if (condition())
        return true;
    QDeadlineTimer deadline(scaledTimeout(timeoutMs));
    if (events == Events::Hold || !QCoreApplication::instance()) {
        while (!deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (condition())
                return true;
        }
        return condition();
    }
    // The timer only makes sure the loop wakes up to look at the condition;
    // the hand-overs themselves wake it at once.
    QTimer wake;
    wake.start(2);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (condition())
            return true;
    }
    return condition();
}

} // namespace lyr::test
