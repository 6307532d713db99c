#pragma once

#include "BasicDevice.h"
#include "CommandDecoder.h"
#include "Loudness.h"
#include "ThresholdDrift.h"
#include "SpeechListener.h"
#include "VirtualPatient.h"

#include <functional>
#include <optional>

namespace lyr::sim {

class StateLog;

// The simulated audiometer with a patient in the booth: the command decoder
// keeps the state of both channels, and the virtual patient listens to what
// they present and presses the patient buttons. The status byte the
// workstation reads is the patient's buttons together with those held down
// from outside (the control fifo).
class SimDevice : public BasicDevice
{
public:
    using Clock = std::function<int64_t()>; // microseconds, monotonic

    // Without a profile nobody sits in the booth.
    SimDevice(const MemoryImage &memory, std::optional<PatientProfile> patient, Clock clock);

    // Writes the power-on state to the log first, then every change.
    void setStateLog(StateLog *log);

    QJsonObject onCommand(uint8_t code, uint8_t dataHi, uint8_t dataLo) override;
    void onRemoteStart() override;
    uint8_t statusByte() override;
    void tick(int64_t nowUs) override;
    // "patient off": the patient stops listening (and lets go of the buttons
    // a reaction time later); "patient on": listens again. "louder" asks the
    // patient which ear hears its tone louder now ("right", "left" or
    // "equal"), "louder F R L" the same for tones of F Hz at R and L dB HL.
    // "speech N [P]": how many of N words the patient repeats of the speech
    // presented now (from pre-selector source P, else found as SpeechListener
    // says).
    bool controlLine(const QString &line, QJsonObject *answer = nullptr) override;

    // The buttons held from outside, without the patient's.
    uint8_t manualStatus() { return BasicDevice::statusByte(); }
    uint8_t patientButtons() const;
    const CommandDecoder &decoder() const { return m_decoder; }

private:
    // A look far behind the last one follows at most this many pulse edges.
    static constexpr int kMaxPulseEdgesPerLook = 10000;

    void advance(int64_t nowUs);
    void respondAt(int64_t tUs);
    void presentIncrement(int64_t nowUs);
    void record(int64_t nowUs, const QList<StateChange> &changes, int code);
    int64_t pulseStart(int ch) const;
    Presentations presentationsAt(int64_t nowUs) const;
    bool answerLoudness(const QStringList &words, QJsonObject *answer);

    CommandDecoder m_decoder;
    std::optional<Hearing> m_hearing;
    std::optional<PatientResponder> m_responder;
    std::optional<Loudness> m_loudness;
    std::vector<ThresholdDrift> m_drift; // one per ear
    std::optional<SpeechListener> m_listener;
    bool m_patientListening = true;
    Clock m_clock;
    StateLog *m_log = nullptr;
    std::array<int64_t, kDeviceChannels> m_pulseStartUs{};
    int64_t m_globalPulseStartUs = 0;
    int64_t m_lastAdvanceUs = 0;
};

} // namespace lyr::sim
