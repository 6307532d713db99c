#pragma once

#include <functional>

class QWidget;

namespace lyr {

// Runs an event handler of the speech windows: a failure stops here, is
// logged and shown in a message box over the widget's window, and the window
// goes on.
void runGuarded(QWidget *widget, const std::function<void()> &handler);

} // namespace lyr
