/*
 * Keeps one background upload in a process-wide Pending guarded by its mutex. start launches it at
 * most once; take moves its future out only for the same port and then blocks on it; discard moves
 * it out and waits without rethrowing.
 */
#include "EarlyDeviceUpload.h"

#include "link/CalibrationData.h"

#include <future>
#include <mutex>

namespace lyr::earlydeviceupload {

namespace {

struct Pending
{
    std::mutex mutex;
    QString port;
    std::future<void> outcome;
};

Pending &pending()
{
    static Pending p;
    return p;
}

} // namespace

void start(const QString &port)
{
    if (port.isEmpty())
        return;
    Pending &p = pending();
    std::lock_guard lock(p.mutex);
    // While an upload is held, a second start does nothing, even for another port.
    if (p.outcome.valid())
        return;
    p.port = port;
    p.outcome = std::async(std::launch::async, [port] {
        UploadOffsets(port);
        UploadCalibration(port);
    });
}

bool take(const QString &port)
{
    std::future<void> outcome;
    {
        Pending &p = pending();
        std::lock_guard lock(p.mutex);
        if (!p.outcome.valid() || p.port != port)
            return false;
        // The future is moved out under the lock but waited on outside it, so other calls are not
        // blocked meanwhile.
        outcome = std::move(p.outcome);
    }
    outcome.get(); // the upload's exception, if any, goes to the caller
    return true;
}

void discard()
{
    std::future<void> outcome;
    {
        Pending &p = pending();
        std::lock_guard lock(p.mutex);
        outcome = std::move(p.outcome);
    }
    // An exception stored in the future is dropped here, because wait does not rethrow it.
    if (outcome.valid())
        outcome.wait();
}

} // namespace lyr::earlydeviceupload
