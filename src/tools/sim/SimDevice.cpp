/*
 * Runs the audiometer model, with an optional virtual patient, on top of the basic device. Every
 * command frame goes through the decoder; its changes are logged and can restart pulse timing. The
 * patient is brought up to date before and after each frame, on every status read and on every
 * tick. Each update walks through every pulse edge since the last look, so the on and off phases
 * of a tone reach the responder in order even when the device is asked seldom. The buttons the
 * patient presses are ORed into the status byte. Control lines let a test ask for loudness or
 * speech answers, or stop the patient listening.
 */
#include "SimDevice.h"

#include "StateLog.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace lyr::sim {

// Without a patient profile the hearing, responder, loudness, drift and listener members stay
// empty. The methods below check the responder, loudness or listener before they use them.
SimDevice::SimDevice(const MemoryImage &memory, std::optional<PatientProfile> patient, Clock clock)
    : BasicDevice(memory)
    , m_decoder(DeviceTables::fromMemory(memory))
    , m_clock(std::move(clock))
{
    if (patient) {
        m_hearing.emplace(*patient);
        m_responder.emplace(patient->reactionTimeMs, patient->falseResponseRate, patient->seed,
                            patient->sustainMs, patient->falseIncrementRate,
                            patient->incrementHoldMs);
        m_loudness.emplace(*patient);
        // The drift of each ear has its own seed, apart from the false
        // responses', so that switching the drift on changes nothing else.
        for (uint32_t ear = 0; ear < 2; ++ear)
            m_drift.emplace_back(patient->driftAmplitudeDb, patient->driftPeriodMs,
                                 patient->seed * 2654435761u + 0x9E3779B9u * (ear + 1));
        m_listener.emplace(*patient);
    }
}

// Writes the decoder's full snapshot and a released button for each channel, all stamped with the
// current clock, so the log holds a complete starting state before the changes that record() adds.
// A null log switches logging off.
void SimDevice::setStateLog(StateLog *log)
{
    m_log = log;
    if (!m_log)
        return;
    const int64_t now = m_clock();
    for (const StateChange &c : m_decoder.snapshot())
        m_log->write(now, c.channel, c.field, c.value);
    for (int ch = 0; ch < kDeviceChannels; ++ch)
        m_log->write(now, ch, QStringLiteral("patientButton"), false);
}

QJsonObject SimDevice::onCommand(uint8_t code, uint8_t dataHi, uint8_t dataLo)
{
    // One clock reading stamps the whole frame, so the log entries, any pulse restarts and both of
    // the patient's looks share the same time.
    const int64_t now = m_clock();
    advance(now); // what the patient did before the frame
    QJsonObject fields = BasicDevice::onCommand(code, dataHi, dataLo);
    const CommandDecoder::Result result = m_decoder.apply(code, dataHi, dataLo);
    record(now, result.changes, code);
    // Only a frame with code 0x35 that the decoder understood presents an increment. It runs after
    // apply and record, so the patient hears the new state.
    if (code == 0x35 && result.understood)
        presentIncrement(now);
    // The second look starts the patient on the state the frame left. For example, a tone just
    // switched on has its pulse start at now, so its first on phase is judged from here.
    advance(now);
    // A frame the decoder does not understand is still passed to the basic device; the answer only
    // gains an "unknown" flag.
    if (!result.understood)
        fields.insert(QStringLiteral("unknown"), true);
    if (!result.changes.isEmpty()) {
        QJsonArray changes;
        // A change with a negative channel is written with a JSON null channel.
        for (const StateChange &c : result.changes)
            changes.append(QJsonObject{
                {QStringLiteral("channel"), c.channel < 0 ? QJsonValue() : QJsonValue(c.channel)},
                {QStringLiteral("field"), c.field},
                {QStringLiteral("value"), c.value}});
        fields.insert(QStringLiteral("changes"), changes);
    }
    return fields;
}

// For each channel sounding a tone now, asks whether the hearing ear would notice a step of the
// state's increment size, and tells the responder either way. A channel that is silent or sounds
// something other than a tone is skipped.
void SimDevice::presentIncrement(int64_t nowUs)
{
    if (!m_responder || !m_patientListening)
        return;
    // The increment lifts every tone that sounds now; the ear that hears a
    // tone decides whether the step is large enough to notice.
    const Presentations now = presentationsAt(nowUs);
    const double size = m_decoder.state().incrementDB;
    for (int ch = 0; ch < kDeviceChannels; ++ch) {
        const Presentation &p = now[size_t(ch)];
        if (!p.sounding || p.kind != SignalKind::Tone)
            continue;
        const int ear = m_hearing->hearingCochlea(ch, now);
        // The small tolerance keeps a step equal to the threshold noticed despite rounding: 1.0 dB
        // against a 1.0 dB threshold counts as noticed. An ear index below zero means no ear hears
        // the tone, so the step is not noticed.
        const bool noticed =
            ear >= 0 && size + 1e-9 >= m_hearing->profile().incrementThreshold(ear, p.frequency);
        m_responder->increment(nowUs, ch, noticed);
    }
}

// Logs the decoder's remote-start changes under the code of the remote-start frame, so they read
// like a command's changes.
void SimDevice::onRemoteStart()
{
    BasicDevice::onRemoteStart();
    const int64_t now = m_clock();
    record(now, m_decoder.remoteStart(), 0x41);
}

uint8_t SimDevice::statusByte()
{
    // Brings the patient up to the present first, so the status byte carries the buttons as they
    // stand at this read.
    advance(m_clock());
    return uint8_t(BasicDevice::statusByte() | patientButtons());
}

void SimDevice::tick(int64_t nowUs)
{
    advance(nowUs);
}

bool SimDevice::controlLine(const QString &line, QJsonObject *answer)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) == QLatin1String("louder"))
        return answerLoudness(words, answer);
    // Takes a word count from 0 to 1000 and an optional numeric source; any other form, including
    // a fourth word, makes the line rejected. Without a listener the answer only repeats the
    // count.
    if (words.value(0) == QLatin1String("speech")) {
        bool ok = false;
        const int count = words.value(1).toInt(&ok);
        bool sourceOk = true;
        const int source = words.size() > 2 ? words.value(2).toInt(&sourceOk) : -1;
        if (!ok || count < 0 || count > 1000 || !sourceOk || words.size() > 3)
            return false;
        const int64_t now = m_clock();
        advance(now);
        SpeechListener::Answer a;
        a.words = count;
        if (m_listener)
            a = m_listener->answer(count, source, m_decoder.state(), presentationsAt(now),
                                   m_patientListening);
        // The answer object is optional; a null pointer still gives true.
        if (answer)
            *answer = a.toJson();
        return true;
    }
    if (line.trimmed() == QLatin1String("patient off")) {
        // Only the flag changes here. The advance that follows feeds the responder silence from
        // now on, which is how the buttons come to be released.
        m_patientListening = false;
        advance(m_clock());
        return true;
    }
    if (line.trimmed() == QLatin1String("patient on")) {
        m_patientListening = true;
        advance(m_clock());
        return true;
    }
    return false;
}

// With the single word, the patient compares the steady presentations, so a pulsed tone counts as
// if it were on. With a frequency and two levels, the tones are given directly and each level is
// converted separately. Any other count of words, or no loudness model, answers false.
bool SimDevice::answerLoudness(const QStringList &words, QJsonObject *answer)
{
    if (!m_loudness)
        return false;
    double right = 0, left = 0;
    Loudness::Answer result = Loudness::Answer::Equal;
    if (words.size() == 1) {
        result = m_loudness->louder(steadyPresentations(m_decoder.state(), m_decoder.tables()),
                                    &right, &left);
    } else if (words.size() == 4) {
        bool ok[3] = {};
        const double f = words[1].toDouble(&ok[0]);
        const double r = words[2].toDouble(&ok[1]);
        const double l = words[3].toDouble(&ok[2]);
        // The test !(f > 0) also rejects a frequency that parsed as NaN.
        if (!ok[0] || !ok[1] || !ok[2] || !(f > 0))
            return false;
        result = m_loudness->louder(f, r, l);
        right = m_loudness->equivalentLevel(0, f, r);
        left = m_loudness->equivalentLevel(1, f, l);
    } else {
        return false;
    }
    if (answer) {
        // Loudness as the level a normal ear needs for it; null: not heard.
        auto level = [](double v) { return std::isinf(v) ? QJsonValue() : QJsonValue(v); };
        answer->insert(QStringLiteral("answer"), Loudness::name(result));
        answer->insert(QStringLiteral("right"), level(right));
        answer->insert(QStringLiteral("left"), level(left));
    }
    return true;
}

uint8_t SimDevice::patientButtons() const
{
    return m_responder ? m_responder->buttons() : uint8_t(0);
}

// Restarts a channel's pulse clock when its output goes on or its tone mode changes, and restarts
// the shared clock when the global mode changes. Switching output off leaves the start as it was.
// Every change is logged with the frame code.
void SimDevice::record(int64_t nowUs, const QList<StateChange> &changes, int code)
{
    for (const StateChange &c : changes) {
        // Pulsing starts afresh when a tone is switched on or its mode changes.
        if (c.field == QLatin1String("output") && c.value.toBool())
            m_pulseStartUs[size_t(c.channel)] = nowUs;
        else if (c.field == QLatin1String("toneMode"))
            m_pulseStartUs[size_t(c.channel)] = nowUs;
        else if (c.field == QLatin1String("globalToneMode"))
            m_globalPulseStartUs = nowUs;
        if (m_log)
            m_log->write(nowUs, c.channel, c.field, c.value, {{QStringLiteral("code"), code}});
    }
}

int64_t SimDevice::pulseStart(int ch) const
{
    // While any global tone mode is set, both channels run from the shared start, so alternation
    // and joint pulsing stay lined up between them.
    return m_decoder.state().globalToneMode != 0 ? m_globalPulseStartUs
                                                 : m_pulseStartUs[size_t(ch)];
}

// Turns the absolute time into each channel's time since its pulsing started, which is what
// presentations() expects.
Presentations SimDevice::presentationsAt(int64_t nowUs) const
{
    std::array<int64_t, 2> elapsed{};
    for (int ch = 0; ch < kDeviceChannels; ++ch)
        elapsed[size_t(ch)] = nowUs - pulseStart(ch);
    return presentations(m_decoder.state(), m_decoder.tables(), elapsed);
}

// Example: a channel in mode 5 (250 ms on, 250 off) started at 0, the last look was at 100 ms and
// now is 700 ms. The edges at 250 and 500 ms each get respondAt, the next edge at 750 ms lies
// beyond now, and a last respondAt runs at 700 ms.
void SimDevice::advance(int64_t nowUs)
{
    if (!m_responder)
        return;
    // The patient follows every pulse edge since the last look at its own
    // time, however seldom the device looks.
    const DeviceState &state = m_decoder.state();
    int64_t t = m_lastAdvanceUs;
    for (int steps = 0; steps < kMaxPulseEdgesPerLook; ++steps) {
        int64_t edge = -1;
        // Channels with output off have no edges. Among the others, the earliest edge after t and
        // not after now is taken, so edges of both channels are handled in time order.
        for (int ch = 0; ch < kDeviceChannels; ++ch) {
            if (!state.channels[size_t(ch)].output)
                continue;
            const int64_t start = pulseStart(ch);
            const int64_t e = nextPulseEdge(state.channels[size_t(ch)].toneMode,
                                            state.globalToneMode, ch, t - start);
            if (e >= 0 && start + e <= nowUs && (edge < 0 || start + e < edge))
                edge = start + e;
        }
        if (edge < 0)
            break;
        respondAt(edge);
        t = edge;
    }
    respondAt(nowUs);
    // Only a later time is kept, so a clock reading older than the previous look does not move it
    // back.
    m_lastAdvanceUs = std::max(m_lastAdvanceUs, nowUs);
}

void SimDevice::respondAt(int64_t tUs)
{
    // When the patient is not listening, both arrays stay false and the responder sees nothing
    // sounding and nothing heard.
    std::array<bool, kDeviceChannels> sounding{};
    std::array<bool, kDeviceChannels> heard{};
    if (m_patientListening) {
        // Each ear's drift is applied before the presentations are judged, so hearsTone uses the
        // shifted thresholds at tUs.
        for (int ear = 0; ear < 2 && size_t(ear) < m_drift.size(); ++ear)
            m_hearing->setThresholdShift(ear, m_drift[size_t(ear)].at(tUs));
        const Presentations now = presentationsAt(tUs);
        for (int ch = 0; ch < kDeviceChannels; ++ch) {
            const Presentation &p = now[size_t(ch)];
            sounding[size_t(ch)] = p.sounding && p.kind == SignalKind::Tone;
            heard[size_t(ch)] = m_hearing->hearsTone(ch, now);
        }
    }
    // The responder returns button changes with their own times, and the log uses those times
    // instead of tUs.
    const QList<PatientResponder::ButtonChange> changes = m_responder->update(tUs, sounding, heard);
    if (!m_log)
        return;
    for (const PatientResponder::ButtonChange &c : changes)
        m_log->write(c.atUs, c.channel, QStringLiteral("patientButton"), c.pressed,
                     {{QStringLiteral("reason"), c.reason}});
}

} // namespace lyr::sim
