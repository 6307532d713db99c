#pragma once

#include <functional>

class QWidget;

namespace lyr {

// Runs an event handler of a window or dialog so that a failure inside it (a
// frequency the transducer cannot present, a damaged record, a settings store
// that cannot be written) stops here: it is logged and shown with its exact
// text in the application's message box over the widget's window, and the
// window goes on instead of the exception leaving through the toolkit.
// Answers whether the handler ran through.
bool runGuarded(QWidget *widget, const std::function<void()> &handler);

} // namespace lyr
