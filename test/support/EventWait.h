#pragma once

#include <functional>

namespace lyr::test {

// Runs the calling thread's event loop until condition() holds or timeoutMs
// have passed; answers whether it holds. Hand-overs from other threads (the
// communication thread's callbacks) are delivered meanwhile.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

} // namespace lyr::test
