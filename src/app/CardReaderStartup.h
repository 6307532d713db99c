#pragma once

#include <QString>

namespace lyr {

class CardReader;

// The card reader keyboard's library is loaded and its Init run in a thread
// of its own as soon as the workstation knows it is the only instance: a
// reader that takes its time (or waits for something) never holds up the
// start or the first paint. The patient entry asks for the reader without
// waiting; its card button is enabled once Init has succeeded.
namespace cardreaderstartup {

// Loads the library and runs its Init beside the start-up. A reader started
// before is finished first.
void start(const QString &library);

// The reader once Init has ended (available or not); nullptr while Init
// still runs or when start() was not called. Never blocks. GUI thread only.
CardReader *reader();

// The program's end: the reader is closed. An Init that has not ended by
// then is left to itself (its library stays loaded), so the end never waits
// for a reader.
void finish();

} // namespace cardreaderstartup

} // namespace lyr
