/*
 * Builds multi-step audiometer operations out of Audiometer's setters and send calls, each under
 * the recursive mutex so that nested setters can re-lock in the same thread. Talk-over saves the
 * full state, routes both channels to the microphone and later restores the saved state.
 * restoreState applies only the groups that the state's flags select. swapChannels exchanges every
 * attribute between the signal and masking channels and then swaps the two roles, which
 * setSignalChannel, setMaskingChannel and reset all rely on. reset brings both channels to a fixed
 * starting state.
 */
#include "link/Audiometer.h"
#include "link/EAudiometer.h"

namespace lyr {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
} // namespace

// Composite operations of the audiometer: talk-over with a saved state, the
// exchange of signal and masking channel, and the state every test starts from.

void Audiometer::setTalkOverLevel(int level)
{
    Lock lock(m_mutex);
    // The level goes to both channels only while talk-over is on; it is stored either way for the
    // next setTalkOver(true).
    if (m_talkOver) {
        setLevel(1, level);
        setLevel(0, level);
    }
    m_talkOverLevel = level;
}

void Audiometer::setTalkOver(bool on, AudiometerState &state)
{
    Lock lock(m_mutex);
    // The state filled here must be passed back unchanged to setTalkOver(false), which restores
    // exactly what it holds.
    if (on) {
        saveState(state);
        // Outputs go off before the source changes and come back on only after level and tone mode
        // are set, so each channel is heard only with the complete microphone settings.
        setOutput(1, false);
        setOutput(0, false);
        setSignalType(0, stPreSelect);
        setSignalType(1, stPreSelect);
        setPreselector(0, psMicrophone);
        setPreselector(1, psMicrophone);
        setLevel(1, m_talkOverLevel);
        setLevel(0, m_talkOverLevel);
        setToneMode(1, tmContinuous);
        setToneMode(0, tmContinuous);
        setOutput(1, true);
        setOutput(0, true);
    } else {
        restoreState(state);
    }
    m_talkOver = on;
}

void Audiometer::saveState(AudiometerState &state) const
{
    Lock lock(m_mutex);
    // Marks every group as present, so restoreState of a saved state applies all of them.
    state.flags = AudiometerState::All;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        state.level[ch] = m_level[ch];
        state.frequency[ch] = m_frequency[ch];
        state.transducer[ch] = m_transducer[ch];
        state.output[ch] = m_output[ch];
        state.signalType[ch] = m_signalType[ch];
        state.preselector[ch] = m_preselector[ch];
        // A global mode (the alternating tones of a balance test) is saved
        // as such, so that restoring brings it back.
        state.toneMode[ch] = toneMode(ch);
        state.mixed[ch] = m_mixed[ch];
    }
    state.fmRate = m_fmRate;
    state.fmDeviation = m_fmDeviation;
    // A single boost flag covers both channels: it is saved as on if either channel was boosted.
    state.boost = m_boost[0] || m_boost[1];
}

void Audiometer::restoreState(const AudiometerState &state)
{
    Lock lock(m_mutex);
    const auto has = [&state](uint16_t flag) { return (state.flags & flag) != 0; };
    // Outputs are switched off first whatever the flags say; they come back on only if the Outputs
    // group is present.
    setOutput(1, false);
    setOutput(0, false);
    if (has(AudiometerState::Transducers)) {
        setTransducer(1, state.transducer[1]);
        setTransducer(0, state.transducer[0]);
    }
    if (has(AudiometerState::BoostFlag))
        setBoost(state.boost);
    // At most one channel is made mixed, channel 0 first when both flags were saved.
    if (has(AudiometerState::Mixing)) {
        if (state.mixed[0])
            setMixed(0, true);
        else if (state.mixed[1])
            setMixed(1, true);
    }
    if (has(AudiometerState::SignalTypes)) {
        setSignalType(1, state.signalType[1]);
        setSignalType(0, state.signalType[0]);
    }
    if (has(AudiometerState::Preselectors)) {
        setPreselector(1, state.preselector[1]);
        setPreselector(0, state.preselector[0]);
    }
    if (has(AudiometerState::Frequencies)) {
        setFrequency(1, int(state.frequency[1]));
        setFrequency(0, int(state.frequency[0]));
    }
    if (has(AudiometerState::Levels)) {
        setLevel(1, state.level[1]);
        setLevel(0, state.level[0]);
    }
    if (has(AudiometerState::Outputs)) {
        setOutput(1, state.output[1]);
        setOutput(0, state.output[0]);
    }
    if (has(AudiometerState::ToneModes)) {
        setToneMode(1, state.toneMode[1]);
        setToneMode(0, state.toneMode[0]);
    }
}

void Audiometer::setSignalChannel(int ch)
{
    Lock lock(m_mutex);
    // Any channel other than the current signal channel makes the two channels trade roles and all
    // their settings.
    if (ch != m_signalChannel)
        swapChannels();
}

void Audiometer::setMaskingChannel(int ch)
{
    Lock lock(m_mutex);
    if (ch != m_maskingChannel)
        swapChannels();
}

void Audiometer::swapChannels()
{
    Lock lock(m_mutex);
    const int s = m_signalChannel;
    const int m = m_maskingChannel;
    // 1, 2: signal types and pre-selectors.
    if (m_signalType[s] != m_signalType[m]) {
        const SignalType a = m_signalType[s], b = m_signalType[m];
        setSignalType(s, b);
        setSignalType(m, a);
    }
    if (m_preselector[s] != m_preselector[m]) {
        const Preselector a = m_preselector[s], b = m_preselector[m];
        setPreselector(s, b);
        setPreselector(m, a);
    }
    // 3-5: transducers; a mixed transducer moves with its signal.
    const bool mixing = m_mixed[0] || m_mixed[1];
    // Chosen before the transducers are exchanged. If the signal channel is mixed, its transducer
    // ends up on m, so the mix is resent for m with that transducer.
    const int target = m_mixed[s] ? m : s;
    if (m_transducer[s] != m_transducer[m]) {
        const Transducer a = m_transducer[s], b = m_transducer[m];
        setTransducer(s, b);
        setTransducer(m, a);
    }
    if (mixing)
        sendMixed(target, m_transducer[target]);
    // 6: per-channel tone modes, unless a global one is in force.
    if (m_globalToneMode == 0 && m_toneMode[s] != m_toneMode[m]) {
        const ToneMode a = m_toneMode[s], b = m_toneMode[m];
        setToneMode(s, b);
        setToneMode(m, a);
    }
    // 7, 8: outputs and levels follow their signals.
    {
        const bool a = m_output[s], b = m_output[m];
        setOutput(s, b);
        setOutput(m, a);
    }
    {
        const int a = m_level[s], b = m_level[m];
        setLevel(s, b);
        setLevel(m, a);
    }
    // 9: frequencies; one the new combination cannot present ends this step.
    try {
        const int a = int(m_frequency[s]), b = int(m_frequency[m]);
        setFrequency(s, b);
        setFrequency(m, a);
    } catch (const EAudiometer &) {
    }
    // 10: the monitor follows too.
    if (m_monitorFlag[s] != m_monitorFlag[m]) {
        const bool a = m_monitorFlag[s] != 0, b = m_monitorFlag[m] != 0;
        sendMonitor(s, b);
        sendMonitor(m, a);
    }
    // Roles are exchanged only after every attribute has moved; the high-frequency switches are
    // then updated for the new roles.
    m_signalChannel = m;
    m_maskingChannel = s;
    updateHighFrequency();
}

void Audiometer::reset()
{
    Lock lock(m_mutex);
    setSignalChannel(0);
    setMaskingChannel(1);
    const int s = m_signalChannel;
    const int m = m_maskingChannel;
    setOutput(s, false);
    setOutput(m, false);
    // The signal channel gets a sine and the masking channel narrow-band noise Q1.4, both while
    // their outputs are off.
    setSignalType(s, stSine);
    setSignalType(m, stNarrowBand14);
    setTransducer(0, tdAC2);
    setTransducer(1, tdAC2);
    setFrequency(0, 1000);
    setFrequency(1, 1000);
    setLevelLimits(AttMin, AttMax);
    setLevel(0, 0);
    setLevel(1, 0);
    setPreselector(0, psNone);
    setPreselector(1, psNone);
    setToneMode(0, tmContinuous);
    setToneMode(1, tmContinuous);
    // FM is sent off through sendFM and then reported for both channels here.
    sendFM(0, 0);
    notify(0, aeFM);
    notify(1, aeFM);
}

} // namespace lyr
