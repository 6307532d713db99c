/*
 * Drives both channels of the audiometer on top of BasicAudiometer. Each setter takes the model's
 * recursive lock, sends its frames through the base class's send functions, re-validates the
 * settings that depend on the change and then notifies observers. Because the lock is recursive,
 * setters call one another inside a single locked call; for example, setFrequency switches the
 * output off, re-sends the level and restores the output. Level and frequency limits come from the
 * connector offsets through Offset. Patient buttons arrive through statusChanged, and a
 * SweepThread calls runSweepStep under the same lock.
 */
#include "Audiometer.h"

#include "link/CalibrationData.h"
#include "link/CommThread.h"
#include "link/EAudiometer.h"
#include "link/SweepThread.h"
#include "platform/Assert.h"
#include "platform/Rounding.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>

namespace lyr {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The device needs a moment with the output off before a new frequency or
// transducer is switched through. The link keeps the pause between the
// frames; the caller neither waits nor holds the model's lock meanwhile.
constexpr auto kFrequencyPause = std::chrono::milliseconds(100);
constexpr auto kTransducerPause = std::chrono::milliseconds(150);

bool validChannel(int ch)
{
    // Only the two channels 0 and 1 exist, and every per-channel array is indexed by ch after this
    // check.
    return ch == 0 || ch == 1;
}

uint32_t tickCount()
{
    using namespace std::chrono;
    // Milliseconds are truncated to 32 bits, so press and release times wrap after about 49.7
    // days.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

Audiometer::Audiometer() = default;

Audiometer::~Audiometer()
{
    // The sweep is stopped before the lock is taken here, so no step can touch the model once
    // destruction continues.
    setSweepState(0); // joins every sweep thread
    Lock lock(m_mutex);
    // Clearing each observer's owner pointer keeps observers that outlive the model from reaching
    // back into it.
    for (AudiometerObserver *observer : m_observers)
        observer->m_owner = nullptr;
    m_observers.clear();
}

// ---------------------------------------------------------------------------
// Queries

int Audiometer::level(int ch) const
{
    LYR_ASSERT(validChannel(ch), return 0);
    Lock lock(m_mutex);
    return m_level[ch];
}

double Audiometer::levelExact(int ch) const
{
    LYR_ASSERT(validChannel(ch), return 0);
    Lock lock(m_mutex);
    return m_levelExact[ch];
}

uint32_t Audiometer::frequency(int ch) const
{
    LYR_ASSERT(validChannel(ch), return 0);
    Lock lock(m_mutex);
    return m_frequency[ch];
}

Transducer Audiometer::transducer(int ch) const
{
    LYR_ASSERT(validChannel(ch), return tdNone);
    Lock lock(m_mutex);
    return m_transducer[ch];
}

SignalType Audiometer::signalType(int ch) const
{
    LYR_ASSERT(validChannel(ch), return stNone);
    Lock lock(m_mutex);
    return m_signalType[ch];
}

Preselector Audiometer::preselector(int ch) const
{
    LYR_ASSERT(validChannel(ch), return psNone);
    Lock lock(m_mutex);
    return m_preselector[ch];
}

bool Audiometer::output(int ch) const
{
    LYR_ASSERT(validChannel(ch), return false);
    Lock lock(m_mutex);
    return m_output[ch];
}

ToneMode Audiometer::toneMode(int ch) const
{
    LYR_ASSERT(validChannel(ch), return 0);
    Lock lock(m_mutex);
    // A nonzero global tone mode overrides the channel's own mode for both channels.
    return m_globalToneMode != 0 ? m_globalToneMode : m_toneMode[ch];
}

bool Audiometer::boost() const
{
    Lock lock(m_mutex);
    // The shown boost is on when either channel's boost flag is set.
    return m_boost[0] || m_boost[1];
}

bool Audiometer::patientButton(int ch) const
{
    LYR_ASSERT(validChannel(ch), return false);
    Lock lock(m_mutex);
    // Bit ch of the status byte belongs to channel ch, so status 0b10 means only channel 1 is
    // pressed.
    return (m_patientButtons >> ch) & 1;
}

uint8_t Audiometer::patientButtons() const
{
    Lock lock(m_mutex);
    return m_patientButtons;
}

uint32_t Audiometer::pressTime() const
{
    Lock lock(m_mutex);
    return m_pressTime;
}

uint32_t Audiometer::releaseTime() const
{
    Lock lock(m_mutex);
    return m_releaseTime;
}

int Audiometer::signalChannel() const
{
    Lock lock(m_mutex);
    return m_signalChannel;
}

int Audiometer::maskingChannel() const
{
    Lock lock(m_mutex);
    return m_maskingChannel;
}

int Audiometer::minHL() const
{
    Lock lock(m_mutex);
    return m_minHL;
}

int Audiometer::maxHL() const
{
    Lock lock(m_mutex);
    return m_maxHL;
}

ChannelTransducers Audiometer::channelTransducers() const
{
    // There is no lock here; its callers maxLevelFor and offsetOf run under the model's lock.
    return {m_transducer[0], m_transducer[1]};
}

int Audiometer::minLevel(int ch) const
{
    LYR_ASSERT(validChannel(ch), return m_minHL);
    Lock lock(m_mutex);
    // With boost the floor is 0 dB, with the preselect signal it is -10, and otherwise it is
    // AttMin, but never below m_minHL. For example, boost on with m_minHL -10 gives max(0, -10) =
    // 0.
    const int base = m_boost[ch] ? 0 : m_signalType[ch] == stPreSelect ? -10 : AttMin;
    return std::max(base, m_minHL);
}

int Audiometer::maxLevelFor(SignalType s, int f, Transducer t) const
{
    Lock lock(m_mutex);
    // The frequency is clamped into 16 bits before the offset lookup. Offsets above
    // kMaxAvailableOffset mark a combination that cannot be presented.
    const int d = Offset(currentConnectorOffsets(), s, uint16_t(std::clamp(f, 0, 0xFFFF)), t,
                         channelTransducers());
    if (d > kMaxAvailableOffset)
        return kNotAvailable;
    // The ceiling is 110 dB minus the offset, or 130 minus it for AC1 while either channel boosts.
    // For example, an offset of 20 gives 90, or 110 when boosted, and the result is then capped at
    // m_maxHL.
    const int e = (t == tdAC1 && (m_boost[0] || m_boost[1])) ? 130 - d : 110 - d;
    return std::min(e, m_maxHL);
}

int Audiometer::maxLevel(int ch) const
{
    LYR_ASSERT(validChannel(ch), return kNotAvailable);
    Lock lock(m_mutex);
    const int value = maxLevelFor(m_signalType[ch], int(m_frequency[ch]), m_transducer[ch]);
    // kNotAvailable passes through unchanged instead of being capped.
    return value == kNotAvailable ? value : std::min(value, m_maxHL);
}

bool Audiometer::isValidFrequency(int ch, int f) const
{
    LYR_ASSERT(validChannel(ch), return false);
    // Values outside 16 bits are refused here, before the clamp in maxLevelFor could map them onto
    // a valid frequency.
    if (f < 0 || f > 0xFFFF)
        return false;
    Lock lock(m_mutex);
    return maxLevelFor(m_signalType[ch], f, m_transducer[ch]) != kNotAvailable;
}

int Audiometer::lowestFrequency(int ch) const
{
    Lock lock(m_mutex);
    // Scans the table indices upward from 1 and returns the first frequency the channel can
    // present.
    for (int i = 1; i <= kFrequencyCount; ++i) {
        if (isValidFrequency(ch, frequencyOf(i)))
            return frequencyOf(i);
    }
    return 0;
}

int Audiometer::highestFrequency(int ch) const
{
    Lock lock(m_mutex);
    // Scans the same indices downward from kFrequencyCount.
    for (int i = kFrequencyCount; i >= 1; --i) {
        if (isValidFrequency(ch, frequencyOf(i)))
            return frequencyOf(i);
    }
    return 0;
}

bool Audiometer::talkOver() const
{
    Lock lock(m_mutex);
    return m_talkOver;
}

int Audiometer::talkOverLevel() const
{
    Lock lock(m_mutex);
    return m_talkOverLevel;
}

uint16_t Audiometer::vuTable(Preselector p, int ch) const
{
    LYR_ASSERT(p < kPreselectorCount && validChannel(ch), return 0);
    Lock lock(m_mutex);
    return m_vuTable[p][ch];
}

int Audiometer::sweepState() const
{
    Lock lock(m_mutex);
    return m_sweepState;
}

double Audiometer::sweepRate() const
{
    Lock lock(m_mutex);
    return m_sweepRate;
}

int Audiometer::sweepStep() const
{
    Lock lock(m_mutex);
    return m_sweepStep;
}

int Audiometer::sweepOptions() const
{
    Lock lock(m_mutex);
    return m_sweepOptions;
}

// ---------------------------------------------------------------------------
// Link

void Audiometer::setPort(const QString &name)
{
    Lock lock(m_mutex);
    try {
        // The status handler is installed on both paths because the comm thread can exist even
        // when the port failed. The original exception is then rethrown.
        BasicAudiometer::setPort(name);
    } catch (...) {
        // The link then has no port and reads the keyboard's stand-in buttons.
        installStatusHandler();
        throw;
    }
    installStatusHandler();
}

void Audiometer::installStatusHandler()
{
    // Without a comm thread no status handler is installed, and patient buttons do not change.
    if (CommThread *thread = commThread()) {
        thread->setOnStatus(
            [this](uint8_t command, uint8_t status) { statusChanged(command, status); });
    }
}

void Audiometer::setMode(uint8_t mode)
{
    // Switching off stops and joins any sweep first, so no sweep step sends levels after the mode
    // change.
    if (mode == ModeOff)
        setSweepState(0);
    Lock lock(m_mutex);
    const uint8_t before = m_mode;
    // Entering free mode resets the FM deviation to 0 while keeping the rate. The FM setters below
    // do not send while in free mode.
    if (mode == ModeFree && m_fmDeviation != 0)
        sendFM(0, m_fmRate);
    BasicAudiometer::setMode(mode);
    // before was read under the lock, so the check compares the mode from before this call with
    // the new one.
    if (before == ModeFree && mode == ModeTable) {
        // Back to table frequencies. The mode has changed already; a channel
        // whose stored frequency it cannot present keeps it rather than
        // breaking off the switch half-way.
        for (int ch = 0; ch < kChannelCount; ++ch) {
            try {
                // Re-applying each stored frequency in table mode snaps it to the nearest table
                // index through NearestFrequencyIndex.
                setFrequency(ch, int(m_frequency[ch]));
            } catch (const EAudiometer &) {
            }
        }
    }
}

void Audiometer::statusChanged(uint8_t, uint8_t status)
{
    Lock lock(m_mutex);
    // A repeated status updates neither time and notifies no one.
    if (status == m_patientButtons)
        return;
    const uint8_t old = m_patientButtons;
    // Any newly set bit counts as a press, even when another bit cleared in the same report. Old
    // 01 to new 11 is a press, and 11 to 10 is a release.
    if (status & ~old)
        m_pressTime = tickCount();
    else
        m_releaseTime = tickCount();
    m_patientButtons = status;
    // Only channels whose bit flipped get a patient-button notification.
    if ((status ^ old) & 1)
        notify(0, aePatientButton);
    if ((status ^ old) & 2)
        notify(1, aePatientButton);
}

// ---------------------------------------------------------------------------
// Setters

int Audiometer::offsetOf(int ch) const
{
    // This is the dB offset of the channel's current combination, added to every attenuator value
    // sent for it.
    return Offset(currentConnectorOffsets(), m_signalType[ch], uint16_t(m_frequency[ch]),
                  m_transducer[ch], channelTransducers());
}

void Audiometer::setFrequency(int ch, int f)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // Checked before anything is switched: a refused frequency sends nothing.
    if (!isValidFrequency(ch, f)) {
        throw EAudiometer(
            QStringLiteral("%1 is an invalid frequency for the current configuration").arg(f));
    }
    const bool wasOn = m_output[ch];
    // The pause is queued on the link, so the lock is not held while waiting.
    if (wasOn) {
        setOutput(ch, false);
        queuePause(kFrequencyPause);
    }
    switch (m_mode) {
    case ModeTable: {
        m_frequency[ch] = uint32_t(f);
        // Only sine and the two narrow-band noises send an index frame. For other signal types the
        // frequency is stored without a frame.
        const FrequencyIndex index = NearestFrequencyIndex(uint16_t(f));
        if (m_signalType[ch] == stSine)
            sendCommand(sineIndexCommand(index));
        else if (m_signalType[ch] == stNarrowBand14 || m_signalType[ch] == stNarrowBand34)
            sendCommand(noiseIndexCommand(index));
        updateHighFrequency();
        break;
    }
    case ModeFree: {
        // Free mode sends the exact frequency, followed by the calibration value for that
        // frequency and combination.
        const uint16_t value = CalibrationValue(currentCalibrationTable(), ch, m_signalType[ch],
                                                m_transducer[ch], uint16_t(f));
        sendFrequency(ch, uint32_t(f));
        sendCommand(calibrationCommand(ch, value));
        break;
    }
    default:
        break;
    }
    // The offset depends on frequency, so the level is re-sent and clamped again. Output is then
    // restored, which sends an off frame even when it was already off.
    setLevel(ch, m_level[ch]);
    setOutput(ch, wasOn);
    notify(ch, aeFrequency);
}

void Audiometer::setLevel(int ch, int level)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    const int lo = minLevel(ch);
    const int hi = maxLevel(ch);
    if (level < lo)
        level = lo;
    else if (level > hi)
        level = hi;
    // A boosted channel's attenuator gets 20 dB less; for example, level 100 is sent as 80 plus
    // the offset.
    const int a = m_boost[ch] ? level - 20 : level;
    sendAttenuator(ch, offsetOf(ch) + a);
    m_level[ch] = int16_t(level);
    // The exact level is reset to the whole number, so a later sweep starts from it.
    m_levelExact[ch] = level;
    notify(ch, aeLevel);
}

void Audiometer::setLevelExact(int ch, double level)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    const double lo = minLevel(ch);
    const double hi = maxLevel(ch);
    if (level < lo)
        level = lo;
    else if (level > hi)
        level = hi;
    const double a = m_boost[ch] ? level - 20 : level;
    sendAttenuatorExact(ch, offsetOf(ch) + a);
    // Ties round to even: 42.5 stores 42 and 43.5 stores 44, while the exact value keeps the half.
    m_level[ch] = int16_t(roundHalfEven(level));
    m_levelExact[ch] = level;
    notify(ch, aeLevel);
}

void Audiometer::setTransducer(int ch, Transducer t)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    const bool wasOn = m_output[ch];
    if (wasOn) {
        setOutput(ch, false);
        queuePause(kTransducerPause);
    }
    // The flags are cleared first so that only boost changes reported during this transducer frame
    // are acted on below.
    m_boostChangedPending = {false, false};
    sendTransducer(ch, t);
    // With the preselect signal, free-field noise is switched on only for the two bone-conduction
    // transducers.
    if (m_signalType[ch] == stPreSelect)
        sendFreeFieldNoise(ch, t == tdBCForehead || t == tdBCMastoid);
    revalidate(ch);
    // The transducer frame ends the boost of the other channel too; its level
    // must then be sent without the boost.
    const int other = 1 - ch;
    if (m_boostChangedPending[other])
        revalidate(other);
    // The flags are cleared again so that later frames start without leftover flags.
    m_boostChangedPending = {false, false};
    setOutput(ch, wasOn);
    notify(ch, aeTransducer);
}

void Audiometer::boostChanged(int ch)
{
    // The flag is only recorded here; setTransducer handles the flags inside its locked sequence.
    m_boostChangedPending[ch] = true;
}

void Audiometer::setSignalType(int ch, SignalType s)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    sendSignalType(ch, s);
    revalidate(ch);
    notify(ch, aeSignalType);
}

void Audiometer::setPreselector(int ch, Preselector p)
{
    LYR_ASSERT(validChannel(ch) && p < kPreselectorCount, return );
    Lock lock(m_mutex);
    sendPreselector(ch, p);
    // The VU value stored for the new preselector and this channel is sent along with it.
    sendVUValue(ch, m_vuTable[p][ch]);
    revalidate(ch);
    notify(ch, aePreselector);
}

void Audiometer::setVUTable(Preselector p, uint32_t value)
{
    LYR_ASSERT(p < kPreselectorCount, return );
    Lock lock(m_mutex);
    // 0x00050003 stores 3 for channel 0 and 5 for channel 1.
    m_vuTable[p][0] = uint16_t(value & 0xFFFF);
    m_vuTable[p][1] = uint16_t(value >> 16);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // Only channels that currently use this preselector get the new value.
        if (m_preselector[ch] == p)
            sendVUValue(ch, m_vuTable[p][ch]);
    }
}

void Audiometer::setOutput(int ch, bool on)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    sendOutput(ch, on);
    notify(ch, aeOutput);
}

void Audiometer::setToneMode(int ch, ToneMode m)
{
    LYR_ASSERT(validChannel(ch) && m < kToneModeCount, return );
    Lock lock(m_mutex);
    // Global modes apply to both channels, so they go through setGlobalToneMode, which notifies
    // both.
    if (m == tmGlobal1 || m == tmGlobal2) {
        setGlobalToneMode(m);
        return;
    }
    sendChannelToneMode(ch, m);
    notify(ch, aeToneMode);
}

void Audiometer::setGlobalToneMode(ToneMode m)
{
    LYR_ASSERT(m == tmGlobal1 || m == tmGlobal2, return );
    Lock lock(m_mutex);
    sendGlobalToneMode(m);
    notify(0, aeToneMode);
    notify(1, aeToneMode);
}

void Audiometer::setFMDeviation(int deviation)
{
    LYR_ASSERT(deviation >= 0 && deviation <= 2, return );
    Lock lock(m_mutex);
    // In free mode nothing is sent here and only observers are told. Outside it, the other FM
    // parameter is taken from the current state.
    if (m_mode != ModeFree)
        sendFM(deviation, m_fmRate);
    notify(0, aeFM);
    notify(1, aeFM);
}

void Audiometer::setFMRate(int rate)
{
    LYR_ASSERT(rate >= 0 && rate <= 2, return );
    Lock lock(m_mutex);
    if (m_mode != ModeFree)
        sendFM(m_fmDeviation, rate);
    notify(0, aeFM);
    notify(1, aeFM);
}

void Audiometer::setBoost(bool on)
{
    Lock lock(m_mutex);
    sendBoost(on);
    // Boost shifts the limits of both channels, so both are re-validated. The pending flags are
    // cleared because this re-validation already covers them.
    revalidate(0);
    revalidate(1);
    m_boostChangedPending = {false, false};
}

void Audiometer::setMixed(int ch, bool on)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // Switching mixing off re-sends the transducer, which also re-validates the channel and
    // restores its output.
    if (on)
        sendMixed(ch, m_transducer[ch]);
    else
        setTransducer(ch, m_transducer[ch]);
}

void Audiometer::revalidate(int ch)
{
    const int lo = lowestFrequency(ch);
    const int hi = highestFrequency(ch);
    // When lo equals hi, because nothing is valid (both 0) or only one frequency is, the stored
    // frequency is left alone. Otherwise it is clamped; for example, 125 with limits 250 to 8000
    // becomes 250.
    if (lo != hi) {
        if (m_frequency[ch] < uint32_t(lo))
            setFrequency(ch, lo);
        else if (m_frequency[ch] > uint32_t(hi))
            setFrequency(ch, hi);
    }
    // The level is re-sent only when the limits leave room.
    if (minLevel(ch) != maxLevel(ch))
        setLevel(ch, m_level[ch]); // clamps it into the new limits
}

void Audiometer::setLevelLimits(int min, int max)
{
    Lock lock(m_mutex);
    m_minHL = min;
    m_maxHL = max;
}

void Audiometer::increment(int step, uint8_t duration)
{
    // Steps are sent one higher, so step 0 becomes byte 1.
    sendIncrement(uint8_t(step + 1), duration);
}

// ---------------------------------------------------------------------------
// Sweep

void Audiometer::setSweepState(int state)
{
    LYR_ASSERT(state >= 0 && state <= 2, return );
    Lock lock(m_mutex);
    // Sweeps stopped earlier from their own thread are joined first, on any call to this setter.
    joinEndedSweeps();
    switch (state) {
    case 0:
        // Joined here, so no step runs after the sweep's owner has gone. An
        // observer may stop the sweep from a step's notification, in the
        // sweep's own thread: that thread ends after the step and is joined
        // by the next call from another thread (or the destructor).
        if (m_sweepThread) {
            // A thread cannot join itself. When a step's observer stops the sweep, the thread is
            // parked in m_endedSweeps; otherwise reset destroys and joins it here.
            m_sweepThread->terminate();
            if (m_sweepThread->isCurrentThread())
                m_endedSweeps.push_back(std::move(m_sweepThread));
            m_sweepThread.reset();
        }
        m_sweepStep = 0;
        break;
    case 1:
        if (!m_sweepThread) {
            // A new thread takes the interval current at its creation, so later interval changes
            // do not affect it.
            m_sweepThread = std::make_unique<SweepThread>(*this, m_sweepInterval);
        }
        m_sweepThread->resume();
        break;
    case 2:
        if (!m_sweepThread) {
            m_sweepThread = std::make_unique<SweepThread>(*this, m_sweepInterval);
        }
        m_sweepThread->suspend();
        break;
    }
    // The state is stored and notified on the signal channel even when it has not changed.
    m_sweepState = state;
    notify(m_signalChannel, aeSweepState);
}

void Audiometer::joinEndedSweeps()
{
    // A thread told to end has no more step to run and never waits for the
    // model's lock again, so joining it under the lock cannot deadlock.
    std::erase_if(m_endedSweeps, [](const std::unique_ptr<SweepThread> &sweep) {
        // All ended sweeps are destroyed, and so joined, except one whose own thread is making
        // this call.
        return !sweep->isCurrentThread(); // destroyed: joined
    });
}

void Audiometer::setSweepRate(double rate)
{
    Lock lock(m_mutex);
    m_sweepRate = rate;
}

void Audiometer::setSweepStep(int step)
{
    Lock lock(m_mutex);
    m_sweepStep = step;
    notify(m_signalChannel, aeSweepStep);
}

void Audiometer::setSweepOptions(int options)
{
    Lock lock(m_mutex);
    m_sweepOptions = options;
}

void Audiometer::setSweepInterval(std::chrono::milliseconds interval)
{
    LYR_ASSERT(interval.count() > 0, return );
    Lock lock(m_mutex);
    m_sweepInterval = interval;
}

void Audiometer::runSweepStep()
{
    Lock lock(m_mutex);
    // An observer may stop the sweep from any notification of the step; the
    // rest of the step is then left out, so a stopped sweep stays at step 0.
    const auto stopped = [this] { return !m_sweepThread || !m_sweepThread->isCurrentThread(); };
    // stopped is true once the sweep was reset or replaced, so the calling thread is no longer the
    // current sweep's. A rate of 0 leaves the levels alone and only advances the step.
    if (m_sweepRate != 0) {
        // Level 40.0 with rate 2.5 becomes 42.5, clamped by setLevelExact to the channel's limits.
        setLevelExact(m_signalChannel, m_levelExact[m_signalChannel] + m_sweepRate);
        if (stopped())
            return;
        if (m_sweepOptions & kMaskingFollowsSignal) {
            // The clamped signal level is read back, so signal 42.5 sets masking to 12.5.
            setLevelExact(m_maskingChannel, m_levelExact[m_signalChannel] - 30);
            if (stopped())
                return;
        }
    }
    // The step advances only when the sweep survived every notification of this step.
    setSweepStep(m_sweepStep + 1);
}

} // namespace lyr
