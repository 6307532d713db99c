#pragma once

#include "link/AudiometerObserver.h"

#include <QObject>
#include <atomic>
#include <cstdint>

namespace lyr {

/// An observer that updates controls. Notifications in the thread of the
/// controls are shown at once; those from another thread (a running level
/// sweep) are collected and shown by one queued call in the controls' thread,
/// which reads the audiometer's state of that moment. A sweep thus never
/// waits for the window, and many level steps between two repaints cost one
/// update.
class QueuedObserver : public QObject, public AudiometerObserver
{
    Q_OBJECT
public:
    // Lives in the thread of `parent` and is destroyed with it.
    explicit QueuedObserver(QObject *parent = nullptr);
    // Detaches first, so no notification reaches a half-destroyed observer.
    ~QueuedObserver() override;

    void changed(int channel, AudiometerEvent kind) final;

protected:
    // Runs in the controls' thread; the observer is attached to owner().
    virtual void show(int channel, AudiometerEvent kind) = 0;

private:
    void flush();
    void showGuarded(int channel, AudiometerEvent kind);

    std::atomic<uint32_t> m_pending{0}; // bit 16 * channel + kind
};

} // namespace lyr
