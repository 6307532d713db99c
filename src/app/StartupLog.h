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
// Processor time of all the process's threads since it was started, loading
// of its libraries included: on a busy machine a steadier measure than the
// time on the clock.
qint64 processorMs();

} // namespace lyr
