#pragma once

#include "CdAudioDevice.h"

#include <QPointer>
#include <memory>

namespace lyr {

namespace detail {
struct SharedCdHub;
}

// A user of the process's one CD device. Like the multimedia device of old,
// every part of the program that plays CDs (the CD control of a test window,
// the calibration loop of the configuration dialog, the hand-over to the
// hearing-field program) shares one device per name: a new play replaces
// whatever another user played, and "close" by one user closes the device for
// all, so another user's next play with notification must open it again
// (NotifyOnAutoOpen; PlayCDRange does that).
//
// Each play with notification belongs to the user that started it, and its
// notice (successful, superseded, aborted or failure) reaches that user only,
// through this object's notified(). A user that is gone gets nothing.
//
// Main thread only. The device lives as long as one of its users.
class SharedCdAudioDevice : public CdAudioDevice
{
    Q_OBJECT

public:
    // A new user of the device for the name (see CdAudioDevice::create).
    static std::unique_ptr<SharedCdAudioDevice> attach(const QString &name,
                                                       CdPlayback playback = CdPlayback::Digital);
    ~SharedCdAudioDevice() override;

    CdResult open() override;
    void close() override;
    bool isOpen() const override;
    QString identity() override;
    CdResult play(const Msf &from, const Msf &to, CdNotify notify) override;
    CdResult stop() override;
    Msf position() override;
    bool isPlaying() const override;

    // The device all users of the name share, with its play log.
    CdAudioDevice &device() const;
    // Users of the device at the moment.
    int userCount() const;

private:
    explicit SharedCdAudioDevice(std::shared_ptr<detail::SharedCdHub> hub);

    std::shared_ptr<detail::SharedCdHub> m_hub;
};

} // namespace lyr
