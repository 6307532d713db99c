#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>

namespace lyr {

// The phases of start-up with their times, for the start-up benchmark:
// QT_LOGGING_RULES="lyr.startup.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lyrStartup)

// Milliseconds since the process entered main.
qint64 startupElapsedMs();
void startStartupClock();

} // namespace lyr
