#pragma once

#include <atomic>
#include <cstdint>

namespace lyr {

class Audiometer;

// What changed on a channel of the audiometer; the second argument of every
// notification. Kind 8 is never raised but is reported by attach.
enum AudiometerEvent : uint8_t {
    aeLevel = 0,
    aeFrequency = 1,
    aeTransducer = 2,
    aeOutput = 3,
    aeSignalType = 4,
    aePreselector = 5,
    aeToneMode = 6,
    aeFM = 7,
    aeUnused8 = 8,
    aePatientButton = 9,
    aeSweepState = 10,
    aeSweepStep = 11,
};
inline constexpr int kAudiometerEventCount = 12;

// Base of everything that shows the audiometer's state: diagrams, state
// boxes, patient-button panels. The model calls changed(channel, kind) for
// every change of a kind in the interest mask.
//
// Threads: notifications arrive in the main thread, except that while a level
// sweep runs, kinds 0 (level) and 11 (sweep step) arrive in the sweep thread.
// An observer that touches widgets must hand such calls to the main thread
// (a queued call) and must never wait for the main thread there. changed()
// runs while the model holds its lock: it may query and even change the model
// from the thread it is called in (a sweep notice may stop the sweep), but
// must not wait for another thread that uses the model.
class AudiometerObserver
{
public:
    AudiometerObserver() = default;
    // Detaches from its audiometer.
    virtual ~AudiometerObserver();
    AudiometerObserver(const AudiometerObserver &) = delete;
    AudiometerObserver &operator=(const AudiometerObserver &) = delete;

    virtual void changed(int channel, AudiometerEvent kind) = 0;

    // Kinds 0 to 15 as bits. Kinds that become set are reported at once when
    // attached: changed(1, k) then changed(0, k).
    uint16_t interest() const { return m_interest.load(); }
    void setInterest(uint16_t mask);
    void subscribe(int kind);
    void unsubscribe(int kind);

    // The audiometer this observer is attached to, or null.
    Audiometer *owner() const { return m_owner.load(); }

private:
    friend class Audiometer;
    std::atomic<uint16_t> m_interest{0};
    std::atomic<Audiometer *> m_owner{nullptr};
};

} // namespace lyr
