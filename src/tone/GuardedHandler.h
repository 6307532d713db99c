#pragma once

#include <functional>

class QWidget;

namespace lyr {

// Runs an event handler of a test window or dialog so that a failure inside
// it (a frequency the transducer cannot present, a damaged record) is shown in
// the application's message box with its exact text and the window goes on,
// instead of the exception leaving through the toolkit. Answers whether the
// handler ran through.
bool runGuardedHandler(QWidget *parent, const std::function<void()> &handler);

} // namespace lyr
