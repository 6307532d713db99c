#include "QueuedObserver.h"

#include "link/Audiometer.h"

#include <QThread>
#include <exception>

namespace lyr {

QueuedObserver::QueuedObserver(QObject *parent)
    : QObject(parent)
{}

QueuedObserver::~QueuedObserver()
{
    if (Audiometer *audiometer = owner())
        audiometer->detach(this);
}

void QueuedObserver::changed(int channel, AudiometerEvent kind)
{
    if (channel < 0 || channel > 1 || kind >= 16)
        return;
    if (QThread::currentThread() == thread()) {
        showGuarded(channel, kind);
        return;
    }
    const uint32_t bit = 1u << (16 * channel + kind);
    if (m_pending.fetch_or(bit) == 0)
        QMetaObject::invokeMethod(this, &QueuedObserver::flush, Qt::QueuedConnection);
}

void QueuedObserver::flush()
{
    const uint32_t pending = m_pending.exchange(0);
    for (int channel = 0; channel < 2; ++channel) {
        for (int kind = 0; kind < 16; ++kind) {
            // Detached meanwhile: there is no state to read any more.
            if (owner() && (pending & (1u << (16 * channel + kind))))
                showGuarded(channel, AudiometerEvent(kind));
        }
    }
}

void QueuedObserver::showGuarded(int channel, AudiometerEvent kind)
{
    // A display that cannot follow must not take the audiometer's operation
    // down with it: the change itself has been made.
    try {
        show(channel, kind);
    } catch (const std::exception &error) {
        qWarning("Display of audiometer change %d on channel %d failed: %s", int(kind), channel,
                 error.what());
    }
}

} // namespace lyr
