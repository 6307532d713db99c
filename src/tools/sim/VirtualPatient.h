#pragma once

#include "PatientProfile.h"
#include "Presentation.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <random>

namespace lyr::sim {

using Presentations = std::array<Presentation, kDeviceChannels>;

// What a sound loses through the skull on its way to the other ear's cochlea,
// by how it reaches the ears (0 for loudspeakers, which reach both by air).
double interauralAttenuation(const PatientProfile &profile, Route route);

// What the patient's inner ears make of the two channels. Levels are
// compared at the cochlea, in dB relative to the normal threshold, where the
// bone-conduction threshold applies:
// - an earphone reaches its own cochlea through the ear's air-bone gap
//   (air minus bone threshold) and the other cochlea through the skull, less
//   the interaural attenuation of the earphone type;
// - a bone conductor reaches both cochleas, less the interaural attenuation
//   of bone (0 dB by default);
// - a loudspeaker reaches both ears by air, each through its own gap.
// A noise masks a cochlea it reaches: its level there, as effective masking,
// raises the cochlea's threshold for a tone to that level plus the margin.
// A narrow band masks fully within its band (1/Q of the centre frequency
// wide) and 40 dB less per octave beyond; broadband and pink noise mask 10 dB
// less than a narrow band centred on the tone. Tones, speech and microphone
// signals mask nothing.
class Hearing
{
public:
    explicit Hearing(const PatientProfile &profile);

    const PatientProfile &profile() const { return m_profile; }

    // Level of a presentation at the cochlea of ear 0 (right) or 1 (left),
    // whether it sounds or not.
    double cochlearLevel(const Presentation &p, int ear) const;
    // Effective masking in a cochlea at a tone frequency from the noises
    // that sound now; -infinity without noise.
    double maskingLevel(int ear, double frequency, const Presentations &all) const;
    // The cochlea's threshold for a tone at that frequency with that masking.
    double maskedThreshold(int ear, double frequency, const Presentations &all) const;
    // Shifts a cochlea's thresholds by shift dB (a drifting threshold).
    void setThresholdShift(int ear, double shift) { m_shift[size_t(ear & 1)] = shift; }
    // Whether the tone of channel ch sounds and is heard in either cochlea.
    bool hearsTone(int ch, const Presentations &all) const;
    // The cochlea (0 or 1) that hears the tone of channel ch, the one with
    // the larger margin; -1 when neither does.
    int hearingCochlea(int ch, const Presentations &all) const;

private:
    double airBoneGap(int ear, double frequency) const;

    PatientProfile m_profile;
    std::array<double, 2> m_shift{};
};

// The patient's hands: a channel's button goes down a reaction time after
// the channel's tone begins to be heard, and up a reaction time after it
// stops being heard (a pulsed tone is answered pulse by pulse). With a
// sustain time the patient waits that long after the tone stopped before
// deciding that it has gone, so the button stays down through the pauses of
// a pulsed tone that are shorter than the sustain. A tone that
// starts to sound without being heard is answered anyway with the false
// response rate, for as long as it sounds; each start of a tone draws one
// number from the seeded generator, so a run repeats exactly.
//
// Increments: from the first level increment on a sounding tone the patient
// listens for increments on that channel, no longer for the tone itself, until
// the tone stops sounding. A held answer to the tone is let go at once; each
// noticed increment is answered by a press a reaction time later, held for
// the hold time. An increment not noticed is answered anyway with the false
// increment rate (one draw per increment).
class PatientResponder
{
public:
    PatientResponder(double reactionTimeMs, double falseResponseRate, uint32_t seed,
                     double sustainMs = 0, double falseIncrementRate = 0,
                     double incrementHoldMs = 300);

    // An increment on channel ch at atUs (not before the last update);
    // noticed: whether the ear that hears the tone notices its size.
    void increment(int64_t atUs, int ch, bool noticed);
    bool listensForIncrements(int ch) const { return m_incrementTask[size_t(ch & 1)]; }

    struct ButtonChange
    {
        int channel = 0;
        bool pressed = false;
        QString reason; // "heard", "false", "increment", "false increment" or "released"
        int64_t atUs = 0;
    };

    // What the channels do at nowUs (times never go backwards): whether a
    // tone sounds and whether it is heard. Answers the button changes that
    // came due up to nowUs, in order.
    QList<ButtonChange> update(int64_t nowUs, const std::array<bool, kDeviceChannels> &sounding,
                               const std::array<bool, kDeviceChannels> &heard);
    // Bit 0 the button of channel 0, bit 1 that of channel 1.
    uint8_t buttons() const { return m_buttons; }

private:
    struct Pending
    {
        int64_t dueUs;
        bool pressed;
        QString reason;
    };

    double draw();

    int64_t m_reactionUs;
    int64_t m_sustainUs;
    double m_falseResponseRate;
    double m_falseIncrementRate;
    int64_t m_incrementHoldUs;
    std::array<bool, kDeviceChannels> m_incrementTask{};
    std::mt19937 m_random;
    std::array<bool, kDeviceChannels> m_sounding{};
    std::array<bool, kDeviceChannels> m_falseResponse{};
    std::array<bool, kDeviceChannels> m_responding{};
    // Since when a responded tone has been silent; -1 while it sounds.
    std::array<int64_t, kDeviceChannels> m_silentSinceUs{-1, -1};
    std::array<std::deque<Pending>, kDeviceChannels> m_pending;
    uint8_t m_buttons = 0;
};

} // namespace lyr::sim
