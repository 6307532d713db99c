/*
 * Lets several owners share one CdAudioDevice per name and playback mode while routing each
 * completion notice to the owner whose play asked for it. attach() finds or makes a SharedCdHub in
 * a process-wide table keyed by mode and name; each SharedCdAudioDevice holds a shared_ptr to it
 * and forwards every call to the hub's device. play() queues its caller in noticeOwners when a
 * notified play is accepted, and the hub's handler pops the front owner for each notified() of the
 * device. The table holds only weak pointers, so hub and device go with their last user.
 */
#include "SharedCdAudioDevice.h"

#include <QHash>
#include <deque>

namespace lyr {

namespace detail {

// The one device of a name and the owners of its outstanding notices, in the
// order the device will deliver them: every play with notification that the
// device accepted reports exactly once, and notices come in the order of
// their plays.
struct SharedCdHub
{
    std::unique_ptr<CdAudioDevice> device;
    std::deque<QPointer<SharedCdAudioDevice>> noticeOwners;
    // Counts live SharedCdAudioDevice objects for userCount(); the hub's lifetime comes from the
    // shared_ptrs, not from this number.
    int users = 0;
};

} // namespace detail

namespace {

using Hubs = QHash<QString, std::weak_ptr<detail::SharedCdHub>>;

Hubs &hubs()
{
    // Entries are never removed: an expired weak pointer stays until the next attach of the same
    // key overwrites it.
    static Hubs table;
    return table;
}

QString hubKey(const QString &name, CdPlayback playback)
{
    // The prefix keeps analog and digital use of one drive apart: "/dev/sr0" becomes "a:/dev/sr0"
    // or "d:/dev/sr0", two hubs with two devices.
    return (playback == CdPlayback::Digital ? QStringLiteral("d:") : QStringLiteral("a:")) + name;
}

} // namespace

std::unique_ptr<SharedCdAudioDevice> SharedCdAudioDevice::attach(const QString &name,
                                                                 CdPlayback playback)
{
    const QString key = hubKey(name, playback);
    // A missing key yields an empty weak_ptr, which locks to null exactly like an expired one, so
    // both cases build a new hub.
    std::shared_ptr<detail::SharedCdHub> hub = hubs().value(key).lock();
    if (!hub) {
        hub = std::make_shared<detail::SharedCdHub>();
        hub->device = CdAudioDevice::create(name, playback);
        // A raw pointer, not the shared_ptr: the lambda lives in the device's connection and the
        // hub owns the device, so a shared_ptr would keep the hub alive for ever. With the device
        // as context, the lambda cannot run after the device is destroyed.
        detail::SharedCdHub *raw = hub.get();
        QObject::connect(hub->device.get(), &CdAudioDevice::notified, hub->device.get(),
                         [raw](int flags) {
                             if (raw->noticeOwners.empty())
                                 return; // a notice of a play made on the device directly
                             // The entry is popped even when its owner is gone (the QPointer is
                             // then null), so later notices stay matched to their own plays.
                             QPointer<SharedCdAudioDevice> owner = raw->noticeOwners.front();
                             raw->noticeOwners.pop_front();
                             if (owner)
                                 Q_EMIT owner->notified(flags);
                         });
        hubs().insert(key, hub);
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<SharedCdAudioDevice>(new SharedCdAudioDevice(std::move(hub)));
}

SharedCdAudioDevice::SharedCdAudioDevice(std::shared_ptr<detail::SharedCdHub> hub)
    : m_hub(std::move(hub))
{
    ++m_hub->users;
}

SharedCdAudioDevice::~SharedCdAudioDevice()
{
    // Only the count changes here; the hub is released when m_hub is destroyed after this body.
    --m_hub->users;
}

CdResult SharedCdAudioDevice::open()
{
    return m_hub->device->open();
}

void SharedCdAudioDevice::close()
{
    m_hub->device->close();
}

bool SharedCdAudioDevice::isOpen() const
{
    return m_hub->device->isOpen();
}

QString SharedCdAudioDevice::identity()
{
    return m_hub->device->identity();
}

CdResult SharedCdAudioDevice::play(const Msf &from, const Msf &to, CdNotify notify)
{
    const CdResult result = m_hub->device->play(from, to, notify);
    // Only accepted plays with notification will report; queueing any other play would shift every
    // later notice to the wrong owner.
    if (result == CdResult::Ok && notify == CdNotify::With)
        m_hub->noticeOwners.emplace_back(this);
    return result;
}

CdResult SharedCdAudioDevice::stop()
{
    return m_hub->device->stop();
}

Msf SharedCdAudioDevice::position()
{
    return m_hub->device->position();
}

bool SharedCdAudioDevice::isPlaying() const
{
    return m_hub->device->isPlaying();
}

CdAudioDevice &SharedCdAudioDevice::device() const
{
    return *m_hub->device;
}

int SharedCdAudioDevice::userCount() const
{
    return m_hub->users;
}

} // namespace lyr
