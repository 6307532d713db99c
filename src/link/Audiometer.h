#pragma once

#include "link/AudiometerObserver.h"
#include "link/BasicAudiometer.h"
#include "link/ConnectorOffsets.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace lyr {

class SweepThread;

// A saved picture of both channels, for talk-over and for composite changes.
// Flags select what restoreState brings back.
struct AudiometerState
{
    enum Flag : uint16_t {
        Levels = 0x1,
        Frequencies = 0x2,
        Transducers = 0x4,
        Outputs = 0x8,
        SignalTypes = 0x10,
        Preselectors = 0x20,
        ToneModes = 0x40,
        FM = 0x80,
        BoostFlag = 0x100,
        Mixing = 0x200,
        All = 0x3FF,
    };
    uint16_t flags = 0;
    std::array<int16_t, kChannelCount> level{};
    std::array<uint32_t, kChannelCount> frequency{};
    std::array<Transducer, kChannelCount> transducer{};
    std::array<bool, kChannelCount> output{};
    std::array<SignalType, kChannelCount> signalType{};
    std::array<Preselector, kChannelCount> preselector{};
    std::array<ToneMode, kChannelCount> toneMode{};
    uint8_t fmRate = 0;
    uint8_t fmDeviation = 0;
    bool boost = false;
    std::array<bool, kChannelCount> mixed{};
};

// The one object through which the test windows drive the audiometer. It
// keeps the state of both channels, checks every frequency and level against
// what the connected transducers can present (connector offsets and
// calibration of the process), re-validates the other settings when one of
// them changes, tells the attached observers about every change, follows the
// patient buttons, and offers composites: swapping signal and masking
// channel, talk-over with a saved state, and a level sweep in its own thread.
//
// Meant for the main thread. While a sweep runs, its thread changes levels
// and the sweep step (and notifies kinds 0 and 11 from there); every
// operation takes the model's lock, so queries and setters stay consistent.
class Audiometer : public BasicAudiometer
{
public:
    static constexpr int kMaskingFollowsSignal = 0x04; // sweep option: masking = signal - 30 dB
    static constexpr int kSweepIntervalMs = 100;

    Audiometer();
    // Stops a sweep, detaches every observer, then ends remote operation.
    ~Audiometer() override;

    // Queries.
    int level(int ch) const;
    double levelExact(int ch) const;
    uint32_t frequency(int ch) const;
    Transducer transducer(int ch) const;
    SignalType signalType(int ch) const;
    Preselector preselector(int ch) const;
    bool output(int ch) const;
    // The global tone mode when one is set, else the channel's own.
    ToneMode toneMode(int ch) const;
    bool boost() const; // either channel
    using BasicAudiometer::boost;
    bool patientButton(int ch) const;
    uint8_t patientButtons() const;
    uint32_t pressTime() const;   // ms tick of the last press of any button
    uint32_t releaseTime() const; // ms tick of the last release
    int signalChannel() const;
    int maskingChannel() const;
    int minHL() const;
    int maxHL() const;
    int minLevel(int ch) const;
    // 255 when the channel's combination cannot be presented at all.
    int maxLevel(int ch) const;
    int maxLevelFor(SignalType s, int f, Transducer t) const;
    bool isValidFrequency(int ch, int f) const;
    int lowestFrequency(int ch) const;  // 0 when none is valid
    int highestFrequency(int ch) const; // 0 when none is valid
    bool talkOver() const;
    int talkOverLevel() const;
    uint16_t vuTable(Preselector p, int ch) const;

    // Observers, notified in the order they were attached.
    void attach(AudiometerObserver *observer);
    void detach(AudiometerObserver *observer);

    // Setters and composites.
    void setPort(const QString &name) override;
    void setMode(uint8_t mode) override;
    // EAudiometer "%d is an invalid frequency for the current configuration"
    // when the channel cannot present f; then nothing changes.
    void setFrequency(int ch, int f);
    void setLevel(int ch, int level);
    void setLevelExact(int ch, double level);
    void setTransducer(int ch, Transducer t);
    void setSignalType(int ch, SignalType s);
    void setPreselector(int ch, Preselector p);
    void setOutput(int ch, bool on);
    void setToneMode(int ch, ToneMode m);
    void setGlobalToneMode(ToneMode m); // 1 or 2
    void setFMDeviation(int deviation);
    void setFMRate(int rate);
    void setBoost(bool on);
    void setMixed(int ch, bool on);
    // Low word channel 0, high word channel 1.
    void setVUTable(Preselector p, uint32_t value);
    void setLevelLimits(int min, int max);
    void setTalkOverLevel(int level);
    // Talk-over through the microphone on both channels; the caller keeps the
    // state between switching on and off.
    void setTalkOver(bool on, AudiometerState &state);
    void saveState(AudiometerState &state) const;
    void restoreState(const AudiometerState &state);
    void setSignalChannel(int ch);
    void setMaskingChannel(int ch);
    void swapChannels();
    // The state every test window starts from.
    void reset();
    void increment(int step, uint8_t duration);

    // Level sweep: 0 stopped (the thread is joined; when an observer stops it
    // from the sweep's own thread, by the next call from another thread), 1
    // running, 2 paused.
    void setSweepState(int state);
    int sweepState() const;
    void setSweepRate(double rate); // dB per step, signed
    double sweepRate() const;
    void setSweepStep(int step);
    int sweepStep() const;
    void setSweepOptions(int options);
    int sweepOptions() const;
    // The time between two sweep steps for sweeps started from now on
    // (kSweepIntervalMs); tests shorten it to run a long sweep quickly.
    void setSweepInterval(std::chrono::milliseconds interval);

    // A change of the patient buttons (bit 0 channel 0, bit 1 channel 1), as
    // the link reports it in the main thread.
    void statusChanged(uint8_t statusCommand, uint8_t status);

protected:
    void boostChanged(int ch) override;

private:
    friend class SweepThread;
    friend class AudiometerObserver;

    void installStatusHandler();
    void notify(int ch, AudiometerEvent kind);
    void interestAdded(AudiometerObserver *observer, uint16_t kinds);
    void subscribed(AudiometerObserver *observer, int kind);
    void revalidate(int ch);
    int offsetOf(int ch) const;
    void runSweepStep();
    void joinEndedSweeps();
    ChannelTransducers channelTransducers() const;

    bool m_talkOver = false;
    int m_talkOverLevel = 0;
    int m_maxHL = AttMax;
    int m_minHL = AttMin;
    std::array<std::array<uint16_t, kChannelCount>, kPreselectorCount> m_vuTable{};
    int m_signalChannel = 0;
    int m_maskingChannel = 1;
    std::vector<AudiometerObserver *> m_observers;
    int m_sweepState = 0;
    int m_sweepOptions = 0;
    int m_sweepStep = 0;
    double m_sweepRate = 0;
    std::chrono::milliseconds m_sweepInterval{kSweepIntervalMs};
    std::unique_ptr<SweepThread> m_sweepThread;
    // Sweeps stopped from their own thread, waiting to be joined.
    std::vector<std::unique_ptr<SweepThread>> m_endedSweeps;
    uint8_t m_patientButtons = 0;
    uint32_t m_pressTime = 0;
    uint32_t m_releaseTime = 0;
    std::array<bool, kChannelCount> m_boostChangedPending{};
};

} // namespace lyr
