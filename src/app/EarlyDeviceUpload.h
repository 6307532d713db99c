#pragma once

#include <QString>

namespace lyr {

// The device's connector offsets (and its calibration, when the cache cannot
// serve it) travel byte by byte, every byte echoed: some 300 round trips,
// tens of milliseconds even on a fast link. The workstation starts that
// upload as soon as it knows it is the only instance and which port it will
// use, while the splash and the main window are being built; connecting then
// takes the outcome as its first attempt. What the device sees is the same:
// the memory reads, then remote operation.
namespace earlydeviceupload {

// Starts reading offsets and calibration from the device on port in a thread
// of its own. Nothing happens for an empty port.
void start(const QString &port);

// Waits for the upload started for port and hands on its outcome: true when
// it succeeded, the upload's own exception (EAudiometer, OSError) when it
// failed. False when no upload was started for this port or it was taken
// already; the caller uploads itself then.
bool take(const QString &port);

// Waits for an upload nobody took (the window failed before connecting), so
// no thread outlives the program's main function.
void discard();

} // namespace earlydeviceupload

} // namespace lyr
