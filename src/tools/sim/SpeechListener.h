#pragma once

#include "PatientProfile.h"
#include "VirtualPatient.h"

#include <QJsonObject>
#include <QJsonValue>
#include <optional>
#include <random>

namespace lyr::sim {

// The "speech" field of a patient file: {"right": {"srt", "snr", "slope"},
// "left": {...}}, each field optional. false with the reason for anything
// else.
bool readSpeechProfile(const QJsonValue &value, SpeechProfile *speech, QString *error);

// An ear's speech hearing when the patient file gives none: half the words at
// 20 dB above the mean air threshold of 500, 1000, 2000 and 4000 Hz, at
// -6 dB against noise, 5 % per dB; a deaf ear never understands.
SpeechHearing derivedSpeechHearing(const EarProfile &ear);

// What the patient repeats of speech that the audiometer presents now.
//
// The speech is a pre-selected source (CD, external CD, auxiliary input,
// microphone) on a channel whose output sounds: the source asked for, or
// else the only such channel (of two, the one with the lower source code,
// which on most discs is the right CD channel with the speech). Everything
// else that sounds is noise: the masking noise, noise signals, and a
// competing source on the other channel. Sound reaches the ears as the tones
// do: an earphone its own ear fully and the other ear less the interaural
// attenuation, a bone conductor both, loudspeakers both ears; mixing puts a
// channel on the other channel's transducer.
//
// At each ear the margin is the smaller of (speech level - SRT) and (speech
// level - noise level - SNR threshold), noises adding by power; the chance
// to repeat a word is a logistic of the margin with the ear's slope at its
// middle, and the better ear answers. Each word is drawn from a generator
// seeded with the patient's seed, so a run repeats exactly.
class SpeechListener
{
public:
    explicit SpeechListener(const PatientProfile &profile);

    struct Answer
    {
        int words = 0;
        int repeated = 0;
        double probability = 0;
        int speechChannel = -1; // -1: no speech sounds
        double speechLevel = 0;
        std::array<std::optional<double>, 2> noiseAtEar{};
        int ear = -1; // the ear that understood best
        QJsonObject toJson() const;
    };

    // listening false: the patient does not listen (answers nothing).
    Answer answer(int words, int speechSource, const DeviceState &state,
                  const Presentations &presentations, bool listening);

    // The chance to repeat a word at a margin (dB) with a slope (% per dB).
    static double chance(double margin, double slope);

private:
    PatientProfile m_profile;
    std::mt19937 m_random;
};

} // namespace lyr::sim
