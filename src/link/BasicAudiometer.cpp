/*
 * Keeps the last requested value of every two-channel setting and turns each request into a
 * three-byte command for a CommThread link. Commands are queued only while remote operation (a
 * nonzero mode) is on. Most send methods store their values first and then encode the channel pair
 * again, so a change on one channel resends the other channel's stored state. Output and
 * high-frequency switches call reapplyToneMode, which resends the tone modes; sendChannelToneMode
 * can in turn switch an output again. All state sits behind one recursive mutex, because the
 * operations call each other while holding it, and link errors come back through commError to the
 * registered handler.
 */
#include "BasicAudiometer.h"

#include "link/CommThread.h"
#include "platform/Assert.h"
#include "platform/LyrError.h"
#include "platform/Rounding.h"

#include <QtGlobal>

namespace lyr {

namespace {

// How long handOver waits for the link to send what is queued.
constexpr int kHandOverWaitMs = 2000;

// Channels are numbered 0 and 1; every per-channel operation asserts this before indexing its
// two-element arrays.
bool validChannel(int ch)
{
    return ch == 0 || ch == 1;
}

} // namespace

using Lock = std::lock_guard<std::recursive_mutex>;

BasicAudiometer::BasicAudiometer() = default;

BasicAudiometer::~BasicAudiometer()
{
    // The qualified call makes this class's setMode run, so both channels are muted and "3" goes
    // out while the link still exists.
    if (mode() != ModeOff)
        BasicAudiometer::setMode(ModeOff);
    if (m_thread) {
        // The callbacks are cleared before Terminate so that no error or status reaches this
        // object while it is being destroyed.
        m_thread->setOnError({});
        m_thread->setOnStatus({});
        m_thread->Terminate();
    }
}

void BasicAudiometer::setPort(const QString &name)
{
    Lock lock(m_mutex);
    if (!m_thread) {
        // The link is created once, with no port, and kept across later setPort calls; only its
        // port is exchanged.
        m_thread = std::make_unique<CommThread>(QString());
        m_thread->setOnError([this](CommThread *, const LyrError &error) { commError(error); });
    }
    m_portName = name;
    // The mode is reset without sending "3", so the next nonzero setMode sends "A" again on the
    // new port.
    m_mode = ModeOff;
    m_thread->SetPort(name);
}

QString BasicAudiometer::portName() const
{
    Lock lock(m_mutex);
    return m_portName;
}

void BasicAudiometer::setMode(uint8_t mode)
{
    Lock lock(m_mutex);
    // Only a change from off to on starts remote operation; switching between 2 and 3 only stores
    // the mode. Example: setMode(2) from 0 sends "A", and a later setMode(3) sends nothing.
    if (mode != ModeOff && m_mode == ModeOff) {
        if (m_commandMonitor)
            m_commandMonitor(Command{cmdStartRemote, 0, 0});
        // A failing "A" does not raise here: the link reports it to the
        // error handler once this call has returned.
        if (m_thread)
            m_thread->Control('A');
    }
    // m_mode still holds the old mode here, so the mute commands pass queueCommand before the mode
    // turns off. When the mode is already off they are dropped, but the monitor still sees the end
    // command and "3" is still sent.
    if (mode == ModeOff) {
        mute(1);
        mute(0);
        if (m_commandMonitor)
            m_commandMonitor(endRemoteCommand());
        if (m_thread)
            m_thread->Control('3');
    }
    m_mode = mode;
}

uint8_t BasicAudiometer::mode() const
{
    Lock lock(m_mutex);
    return m_mode;
}

void BasicAudiometer::setOnError(ErrorHandler handler)
{
    Lock lock(m_mutex);
    m_onError = std::move(handler);
}

void BasicAudiometer::setCommandMonitor(CommandMonitor monitor)
{
    Lock lock(m_mutex);
    m_commandMonitor = std::move(monitor);
}

CommThread *BasicAudiometer::commThread() const
{
    Lock lock(m_mutex);
    return m_thread.get();
}

void BasicAudiometer::commError(const LyrError &error)
{
    // The handler is copied under the lock and called outside it, so it can call back into this
    // object or replace itself while the mutex is free; with no handler the error is logged.
    ErrorHandler handler;
    {
        Lock lock(m_mutex);
        handler = m_onError;
    }
    if (handler)
        handler(this, error);
    else
        qCritical("Audiometer link: %s", error.what());
}

void BasicAudiometer::queueCommand(uint8_t cmd, uint8_t dataHi, uint8_t dataLo)
{
    Lock lock(m_mutex);
    // While off, commands are dropped before the monitor sees them, so the monitor shows only what
    // reaches the link.
    if (m_mode == ModeOff)
        return;
    if (m_commandMonitor)
        m_commandMonitor(Command{cmd, dataHi, dataLo});
    if (m_thread)
        m_thread->QueueCommand(cmd, dataHi, dataLo);
}

void BasicAudiometer::queuePause(std::chrono::milliseconds pause)
{
    Lock lock(m_mutex);
    if (m_mode != ModeOff && m_thread)
        m_thread->QueuePause(pause);
}

void BasicAudiometer::sendCommand(const Command &command)
{
    queueCommand(command.code, command.hi, command.lo);
}

void BasicAudiometer::sendSineFrequency(uint32_t f)
{
    Lock lock(m_mutex);
    // Only channels now playing a sine take the new frequency, and a noise channel keeps its own;
    // the command goes out only when sineFrequencyCommand yields one.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (m_signalType[ch] == stSine)
            m_frequency[ch] = f;
    }
    if (const auto command = sineFrequencyCommand(f))
        sendCommand(*command);
}

void BasicAudiometer::sendNoiseFrequency(uint32_t f)
{
    Lock lock(m_mutex);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (m_signalType[ch] == stNarrowBand14 || m_signalType[ch] == stNarrowBand34)
            m_frequency[ch] = f;
    }
    if (const auto command = noiseFrequencyCommand(f))
        sendCommand(*command);
}

void BasicAudiometer::sendNarrowBandQ(int q)
{
    Lock lock(m_mutex);
    m_narrowBandQ = uint8_t(q);
    sendCommand(narrowBandQCommand(q));
}

void BasicAudiometer::sendPreselector(int ch, Preselector p)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    m_preselector[ch] = p;
    // Both stored preselectors go into one command, so setting channel 0 resends channel 1's
    // stored value.
    sendCommand(preselectorCommand(m_preselector[0], m_preselector[1]));
}

void BasicAudiometer::sendVUValue(int ch, uint16_t value)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // Only the low 12 bits are stored, e.g. 0x1ABC is kept as 0x0ABC, while the full value is
    // passed to vuValueCommand.
    m_vuValue[ch] = value & 0x0FFF;
    sendCommand(vuValueCommand(ch, value));
}

void BasicAudiometer::sendMonitorLevel(int dB)
{
    Lock lock(m_mutex);
    // The qualified name reaches the free function, which the member monitorLevelCode() would
    // hide. The code is stored so that sendMonitor can resend it together with the flags.
    m_monitorLevelCode = lyr::monitorLevelCode(dB);
    sendCommand(monitorCommand(m_monitorLevelCode, m_monitorFlag[0], m_monitorFlag[1]));
}

void BasicAudiometer::sendMonitor(int ch, bool on)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // The stored flag is either the channel's own code from monitorFlag or 0, so the command
    // combines the flags of both channels.
    m_monitorFlag[ch] = on ? monitorFlag(ch) : 0;
    sendCommand(monitorCommand(m_monitorLevelCode, m_monitorFlag[0], m_monitorFlag[1]));
}

void BasicAudiometer::sendFreeFieldNoise(int ch, bool on)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    m_freeFieldNoiseFlag[ch] = on ? freeFieldNoiseFlag(ch) : 0;
    sendCommand(freeFieldNoiseCommand(m_freeFieldNoiseFlag[0], m_freeFieldNoiseFlag[1]));
}

void BasicAudiometer::sendSignalType(int ch, SignalType s)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    m_signalType[ch] = s;
    const Command command = signalTypeCommand(m_signalType[0], m_signalType[1]);
    // Both narrow-band noises share one filter Q.
    const int other = 1 - ch;
    // Example: setting channel 0 to stNarrowBand34 while channel 1 holds stNarrowBand14 sends Q 1
    // and also stores stNarrowBand34 for channel 1.
    if (s == stNarrowBand14) {
        sendNarrowBandQ(0);
        if (m_signalType[other] == stNarrowBand34)
            m_signalType[other] = stNarrowBand14;
    } else if (s == stNarrowBand34) {
        sendNarrowBandQ(1);
        if (m_signalType[other] == stNarrowBand14)
            m_signalType[other] = stNarrowBand34;
    }
    sendCommand(command);
    // A sine above 8000 Hz needs the high-frequency switch; sendHighFrequency sends only when the
    // flag changes.
    if (s == stSine)
        sendHighFrequency(ch, m_frequency[ch] > 8000);
}

void BasicAudiometer::sendOutput(int ch, bool on)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    sendCommand(outputCommand(ch, on));
    // The output state is stored after the command and before reapplyToneMode, which reads
    // m_output to decide what to resend.
    m_output[ch] = on;
    reapplyToneMode();
}

void BasicAudiometer::sendHighFrequency(int ch, bool on)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // An unchanged flag sends nothing, so repeated updateHighFrequency calls stay silent and do
    // not trigger reapplyToneMode.
    if (m_highFrequency[ch] == on)
        return;
    sendCommand(highFrequencyCommand(ch, on));
    m_highFrequency[ch] = on;
    reapplyToneMode();
}

void BasicAudiometer::updateHighFrequency()
{
    Lock lock(m_mutex);
    // A channel that is not playing a sine always has its high-frequency switch turned off.
    for (int ch = 0; ch < kChannelCount; ++ch)
        sendHighFrequency(ch, m_signalType[ch] == stSine && m_frequency[ch] > 8000);
}

void BasicAudiometer::sendFrequency(int ch, uint32_t f)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // The channel only selects which kind of command goes out; the called method updates every
    // channel of that kind. Example: channel 0 on sine with f = 10000 stores 10000 for each sine
    // channel, and updateHighFrequency then turns their switches on.
    switch (m_signalType[ch]) {
    case stSine:
        sendSineFrequency(f);
        break;
    case stNarrowBand14:
    case stNarrowBand34:
        sendNoiseFrequency(f);
        break;
    default:
        break;
    }
    updateHighFrequency();
}

void BasicAudiometer::sendAttenuator(int ch, int dB)
{
    // Whole dB values go through the exact path, so both stored levels stay in step.
    sendAttenuatorExact(ch, dB);
}

void BasicAudiometer::sendAttenuatorExact(int ch, double dB)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // The rounded level is clamped to the int16 range so that a large dB cannot overflow. The
    // unrounded value is kept separately, and attenuatorCommand decides whether anything is sent.
    m_level[ch] = int16_t(qBound(-32768, roundHalfEven(dB), 32767));
    m_levelExact[ch] = dB;
    if (const auto command = attenuatorCommand(ch, dB))
        sendCommand(*command);
}

// Runs under the lock that its callers already hold, and calls boostChanged with that lock still
// held.
void BasicAudiometer::sendTransducerFrame(uint8_t code0, uint8_t code1)
{
    sendCommand(transducerCommand(code0, code1));
    // The frame sets both channels: a channel whose code is not the boosted
    // one has lost its +20 dB, whatever it had before. Keeping the flags in
    // step with the device keeps the levels from being 20 dB off.
    const std::array<bool, kChannelCount> boosted = {code0 == kBoostedTransducerCode,
                                                     code1 == kBoostedTransducerCode};
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (m_boost[ch] != boosted[ch]) {
            m_boost[ch] = boosted[ch];
            boostChanged(ch);
        }
    }
}

void BasicAudiometer::sendTransducer(int ch, Transducer t)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    m_transducer[ch] = t;
    // A plain transducer frame ends any mixed setting on both channels.
    m_mixed = {false, false};
    sendTransducerFrame(transducerCode(m_transducer[0]), transducerCode(m_transducer[1]));
}

void BasicAudiometer::sendBoost(int ch, bool on)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    // Only AC1 can be boosted; for any other transducer the flag is cleared without a frame and
    // without a boostChanged call.
    if (m_transducer[ch] != tdAC1) {
        m_boost[ch] = false;
        return;
    }
    std::array<uint8_t, kChannelCount> codes = {transducerCode(m_transducer[0]),
                                                transducerCode(m_transducer[1])};
    // With on false the frame carries the plain codes, so sendTransducerFrame clears the flag and
    // reports the change.
    if (on)
        codes[ch] = kBoostedTransducerCode;
    sendTransducerFrame(codes[0], codes[1]);
}

void BasicAudiometer::sendIncrement(uint8_t code, uint8_t duration)
{
    sendCommand(incrementCommand(code, duration));
}

void BasicAudiometer::sendMixed(int ch, Transducer t)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    m_transducer[ch] = t;
    const Command command = mixedCommand(ch, t);
    sendCommand(command);
    sendCommand(command);
    // Mixed is stored for one channel at a time, so the other channel's flag is cleared.
    m_mixed = {false, false};
    m_mixed[ch] = true;
}

void BasicAudiometer::sendFM(int deviation, int rate)
{
    Lock lock(m_mutex);
    m_fmDeviation = uint8_t(deviation);
    m_fmRate = uint8_t(rate);
    sendCommand(fmCommand(deviation, rate));
}

void BasicAudiometer::sendGlobalToneMode(ToneMode m)
{
    Lock lock(m_mutex);
    // The global mode is sent only while both outputs are on, but it is always stored, so
    // reapplyToneMode can send it once both outputs are on.
    if (m_output[0] && m_output[1])
        sendCommand(globalToneModeCommand(m));
    m_globalToneMode = m;
}

void BasicAudiometer::sendChannelToneMode(int ch, ToneMode m)
{
    LYR_ASSERT(validChannel(ch), return );
    Lock lock(m_mutex);
    m_toneMode[ch] = m;
    sendCommand(channelToneModeCommand(m_output[0], m_toneMode[0], m_output[1], m_toneMode[1]));
    // Zero marks per-channel tone modes, so from now on reapplyToneMode resends the channel modes
    // instead of a global one.
    m_globalToneMode = 0;
    // A continuous tone needs the switch closed again.
    if (m_toneMode[ch] == tmContinuous && m_output[ch])
        sendOutput(ch, true);
}

void BasicAudiometer::reapplyToneMode()
{
    Lock lock(m_mutex);
    // A stored global mode takes precedence over the channel modes.
    if (m_globalToneMode != 0) {
        sendGlobalToneMode(m_globalToneMode);
        return;
    }
    // Only non-continuous modes are resent, so sendChannelToneMode never calls sendOutput from
    // here and the mutual calls come to an end.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (m_output[ch] && m_toneMode[ch] != tmContinuous)
            sendChannelToneMode(ch, m_toneMode[ch]);
    }
}

void BasicAudiometer::mute(int ch)
{
    Lock lock(m_mutex);
    // The level goes to 0 before the output opens. Both commands pass queueCommand, so nothing is
    // sent while the mode is off.
    sendAttenuator(ch, 0);
    sendOutput(ch, false);
}

void BasicAudiometer::handOver()
{
    CommThread *thread = nullptr;
    {
        // The lock is held only while the hand-over is queued. The wait of up to kHandOverWaitMs
        // happens outside it, so a sweep thread calling sendAttenuator is not blocked.
        Lock lock(m_mutex);
        sendCommand(handOverCommand(true));
        thread = m_thread.get();
    }
    if (!thread)
        return;
    // The other program may only take the port once the hand-over has gone
    // out and the link rests between frames.
    thread->WaitUntilSent(kHandOverWaitMs);
    thread->Suspend();
}

void BasicAudiometer::takeBack()
{
    Lock lock(m_mutex);
    // The hand-back command is queued before the link resumes.
    sendCommand(handOverCommand(false));
    if (m_thread)
        m_thread->Resume();
}

// The default hook does nothing; derived classes override it to follow boost changes.
void BasicAudiometer::boostChanged(int) {}

bool BasicAudiometer::boost(int ch) const
{
    LYR_ASSERT(validChannel(ch), return false);
    Lock lock(m_mutex);
    return m_boost[ch];
}

bool BasicAudiometer::monitor(int ch) const
{
    LYR_ASSERT(validChannel(ch), return false);
    Lock lock(m_mutex);
    // Flags are stored as codes, and any nonzero code counts as on.
    return m_monitorFlag[ch] != 0;
}

bool BasicAudiometer::mixed(int ch) const
{
    LYR_ASSERT(validChannel(ch), return false);
    Lock lock(m_mutex);
    return m_mixed[ch];
}

bool BasicAudiometer::highFrequency(int ch) const
{
    LYR_ASSERT(validChannel(ch), return false);
    Lock lock(m_mutex);
    return m_highFrequency[ch];
}

uint16_t BasicAudiometer::vuValue(int ch) const
{
    LYR_ASSERT(validChannel(ch), return 0);
    Lock lock(m_mutex);
    return m_vuValue[ch];
}

int BasicAudiometer::narrowBandQ() const
{
    Lock lock(m_mutex);
    return m_narrowBandQ;
}

int BasicAudiometer::fmDeviation() const
{
    Lock lock(m_mutex);
    return m_fmDeviation;
}

int BasicAudiometer::fmRate() const
{
    Lock lock(m_mutex);
    return m_fmRate;
}

ToneMode BasicAudiometer::globalToneMode() const
{
    Lock lock(m_mutex);
    return m_globalToneMode;
}

uint8_t BasicAudiometer::monitorLevelCode() const
{
    Lock lock(m_mutex);
    return m_monitorLevelCode;
}

} // namespace lyr
