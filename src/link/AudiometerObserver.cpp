/*
 * Connects Audiometer with its observers. Each observer keeps an atomic interest mask and owner
 * pointer, and the model keeps the list of attached observers. Every callback goes through tell,
 * so an exception from one observer is logged and does not stop the others. Attaching reports the
 * whole current state, widening the interest reports the newly added kinds, and notify delivers
 * one change to every attached observer whose mask includes its kind.
 */
#include "link/Audiometer.h"
#include "platform/Assert.h"

#include <QtGlobal>
#include <algorithm>

namespace lyr {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// One failing view must neither keep the others stale nor break off a change
// of the device half-way.
void tell(AudiometerObserver *observer, int ch, AudiometerEvent kind)
{
    // Only std::exception is caught and logged with qCritical; any other exception still
    // propagates.
    try {
        observer->changed(ch, kind);
    } catch (const std::exception &error) {
        qCritical("Audiometer observer failed: %s", error.what());
    }
}

} // namespace

AudiometerObserver::~AudiometerObserver()
{
    // Detaching here keeps the model from calling an observer that no longer exists.
    if (Audiometer *model = m_owner.load())
        model->detach(this);
}

void AudiometerObserver::setInterest(uint16_t mask)
{
    // exchange returns the old mask, so added holds only the new bits. For example, old 0b0011 and
    // new 0b0110 give 0b0100, which is reported at once; removed bits trigger no report.
    const uint16_t added = uint16_t(mask & ~m_interest.exchange(mask));
    if (Audiometer *model = m_owner.load())
        model->interestAdded(this, added);
}

void AudiometerObserver::subscribe(int kind)
{
    LYR_ASSERT(kind >= 0 && kind <= 15, return );
    // Unlike setInterest, this reports the kind again even if its bit was already set.
    m_interest.fetch_or(uint16_t(1u << kind));
    if (Audiometer *model = m_owner.load())
        model->subscribed(this, kind);
}

void AudiometerObserver::unsubscribe(int kind)
{
    LYR_ASSERT(kind >= 0 && kind <= 15, return );
    m_interest.fetch_and(uint16_t(~(1u << kind)));
}

void Audiometer::attach(AudiometerObserver *observer)
{
    if (!observer)
        return;
    Lock lock(m_mutex);
    if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return;
    // An observer belongs to at most one audiometer, so it is taken away from any other one first.
    if (Audiometer *other = observer->owner())
        other->detach(observer);
    observer->m_owner = this;
    m_observers.push_back(observer);
    // Show the current state at once, whatever the observer is interested in.
    for (int kind = 0; kind < kAudiometerEventCount; ++kind) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            // A callback may detach the observer, in which case the replay stops.
            if (observer->owner() != this)
                return;
            tell(observer, ch, AudiometerEvent(kind));
        }
    }
}

void Audiometer::detach(AudiometerObserver *observer)
{
    if (!observer)
        return;
    Lock lock(m_mutex);
    const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end())
        return;
    observer->m_owner = nullptr;
    m_observers.erase(it);
}

void Audiometer::interestAdded(AudiometerObserver *observer, uint16_t kinds)
{
    Lock lock(m_mutex);
    for (int kind = 0; kind < kAudiometerEventCount; ++kind) {
        if (!(kinds & (1u << kind)))
            continue;
        // Channel 1 is told before channel 0, as documented for newly set kinds; attach uses the
        // opposite order.
        for (int ch : {1, 0}) {
            if (observer->owner() != this)
                return;
            tell(observer, ch, AudiometerEvent(kind));
        }
    }
}

void Audiometer::subscribed(AudiometerObserver *observer, int kind)
{
    Lock lock(m_mutex);
    for (int ch : {1, 0}) {
        if (observer->owner() != this)
            return;
        tell(observer, ch, AudiometerEvent(kind));
    }
}

void Audiometer::notify(int ch, AudiometerEvent kind)
{
    Lock lock(m_mutex);
    // An observer may detach or destroy others (or itself) while it is told:
    // walk a copy and skip those that have left in the meantime.
    const std::vector<AudiometerObserver *> snapshot = m_observers;
    for (AudiometerObserver *observer : snapshot) {
        // Observers detached during an earlier callback are skipped. Observers attached meanwhile
        // are not in the snapshot and miss this change.
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            continue;
        if (!(observer->interest() & (1u << kind)))
            continue;
        tell(observer, ch, kind);
    }
}

} // namespace lyr
