#pragma once

#include <functional>

namespace lyr::test {

// What the calling thread does with its events while it waits.
enum class Events {
    Deliver, // runs the event loop: hand-overs from other threads arrive
    Hold,    // runs no event loop: shows that nothing needs this thread
};

// A time limit of a test stretched by LYR_TEST_TIME_SCALE (a whole number,
// 1 when unset): sanitizer builds run several times slower, and
// scripts/sanitize sets it for them.
int scaledTimeout(int ms);

// Waits until condition() holds or scaledTimeout(timeoutMs) have passed;
// answers whether it holds. With Events::Deliver, hand-overs from other threads (the
// communication thread's callbacks) are delivered meanwhile; with
// Events::Hold none is, and the condition is looked at every 2 ms.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000,
               Events events = Events::Deliver);

} // namespace lyr::test
