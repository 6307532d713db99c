#pragma once

#include "link/AudiometerCommands.h"
#include "link/AudiometerTypes.h"

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace lyr {

class CommThread;
class LyrError;

// The audiometer's command set: owns the communication thread and turns the
// settings of the two channels into the device's three-byte commands. Many
// commands carry both channels at once, so the last value of every setting is
// kept per channel and the pair is encoded again when one channel changes. It
// knows nothing about calibration or limits (Audiometer builds on it).
//
// Sending is asynchronous: a failing link never raises in the caller; link
// failures arrive through the error handler in the main thread. Only the main
// thread calls these operations, except that a running level sweep calls
// sendAttenuator from its own thread; the state is guarded by one recursive
// lock for that reason.
class BasicAudiometer
{
public:
    // Link failure (EASyncIO family or a system error of the port), called in
    // the main thread after the link has stopped and closed its port.
    using ErrorHandler = std::function<void(BasicAudiometer *sender, const LyrError &error)>;
    // Sees every command handed to the link, in the order queued, in the
    // thread that queues it (service traces). Start and end of remote
    // operation appear as 0x41 and 0x33 with zero data.
    using CommandMonitor = std::function<void(const Command &command)>;

    enum : uint8_t { ModeOff = 0, ModeTable = 2, ModeFree = 3 };

    BasicAudiometer();
    // Ends remote operation if it is on, lets the link send what is queued and
    // joins its thread.
    virtual ~BasicAudiometer();
    BasicAudiometer(const BasicAudiometer &) = delete;
    BasicAudiometer &operator=(const BasicAudiometer &) = delete;

    // Gives the link a port (empty: no device) and leaves remote operation
    // without sending anything, so the next setMode starts it again. A port
    // that cannot be opened raises OSError; the link then has no port.
    virtual void setPort(const QString &name);
    QString portName() const;
    // 0 off, 2 table frequencies, 3 free frequencies. Leaving 0 starts remote
    // operation ("A"); entering 0 mutes both channels and ends it ("3").
    virtual void setMode(uint8_t mode);
    uint8_t mode() const;

    void setOnError(ErrorHandler handler);
    void setCommandMonitor(CommandMonitor monitor);
    // The link; null before the first setPort.
    CommThread *commThread() const;

    // Queues a command while remote operation is on; otherwise drops it.
    void queueCommand(uint8_t cmd, uint8_t dataHi, uint8_t dataLo);
    // The link keeps this pause before it sends the command queued next; the
    // caller goes on at once. Dropped like a command outside remote operation.
    void queuePause(std::chrono::milliseconds pause);

    // Commands. Each stores its values first, so the stored state follows the
    // requests even while nothing is sent (mode 0).
    void sendSineFrequency(uint32_t f);  // free sine frequency (mode 3)
    void sendNoiseFrequency(uint32_t f); // free narrow-band frequency (mode 3)
    void sendNarrowBandQ(int q);         // 0 = Q 1.4, 1 = Q 3.4
    void sendPreselector(int ch, Preselector p);
    void sendVUValue(int ch, uint16_t value);
    void sendMonitorLevel(int dB);
    void sendMonitor(int ch, bool on);
    void sendFreeFieldNoise(int ch, bool on);
    void sendSignalType(int ch, SignalType s);
    void sendOutput(int ch, bool on);
    void sendHighFrequency(int ch, bool on);
    void updateHighFrequency();
    void sendFrequency(int ch, uint32_t f); // mode 3
    // Level in dB at the attenuator; outside -20..130 dB nothing is sent, but
    // the level is stored.
    void sendAttenuator(int ch, int dB);
    void sendAttenuatorExact(int ch, double dB);
    void sendTransducer(int ch, Transducer t);
    void sendBoost(int ch, bool on);
    void sendIncrement(uint8_t code, uint8_t duration);
    void sendMixed(int ch, Transducer t);
    void sendFM(int deviation, int rate);
    void sendGlobalToneMode(ToneMode m);
    void sendChannelToneMode(int ch, ToneMode m);
    void mute(int ch);

    // Lends the device to another program: the hand-over command is sent, then
    // the link is parked until takeBack().
    void handOver();
    void takeBack();

    // Stored values.
    bool boost(int ch) const;
    bool monitor(int ch) const;
    bool mixed(int ch) const;
    bool highFrequency(int ch) const;
    uint16_t vuValue(int ch) const;
    int narrowBandQ() const;
    int fmDeviation() const;
    int fmRate() const;
    ToneMode globalToneMode() const;
    uint8_t monitorLevelCode() const;

protected:
    // Follows output and high-frequency switches: the pulse modes apply only
    // while an output is on, so they are sent again after every switch.
    void reapplyToneMode();
    void sendCommand(const Command &command);
    // Called after a 0x32 frame changed which channels are boosted.
    virtual void boostChanged(int ch);

    // Guards every field below and those of derived classes; recursive, as
    // the operations call each other.
    mutable std::recursive_mutex m_mutex;

    QString m_portName;
    uint8_t m_mode = ModeOff;
    std::array<Transducer, kChannelCount> m_transducer{};
    std::array<SignalType, kChannelCount> m_signalType{};
    std::array<Preselector, kChannelCount> m_preselector{};
    std::array<bool, kChannelCount> m_output{};
    std::array<bool, kChannelCount> m_boost{};
    std::array<ToneMode, kChannelCount> m_toneMode{};
    uint8_t m_monitorLevelCode = kDefaultMonitorLevelCode;
    std::array<uint8_t, kChannelCount> m_monitorFlag{};
    std::array<uint8_t, kChannelCount> m_freeFieldNoiseFlag{};
    std::array<int16_t, kChannelCount> m_level{};
    std::array<double, kChannelCount> m_levelExact{};
    std::array<uint16_t, kChannelCount> m_vuValue{};
    std::array<bool, kChannelCount> m_mixed{};
    std::array<bool, kChannelCount> m_highFrequency{};
    std::array<uint32_t, kChannelCount> m_frequency{};
    uint8_t m_narrowBandQ = 0;
    uint8_t m_fmDeviation = 0;
    uint8_t m_fmRate = 0;
    ToneMode m_globalToneMode = 0;

private:
    void commError(const LyrError &error);
    void sendTransducerFrame(uint8_t code0, uint8_t code1);

    std::unique_ptr<CommThread> m_thread;
    ErrorHandler m_onError;
    CommandMonitor m_commandMonitor;
};

} // namespace lyr
