#pragma once

#include "PatientProfile.h"
#include "VirtualPatient.h"

#include <QString>
#include <array>

namespace lyr::sim {

// How loud the patient finds a tone, as the level a normal ear would need
// for the same loudness (dB, -infinity when it is not heard). A conductive
// loss only attenuates; a cochlear (sensorineural) loss recruits: loudness
// grows faster above its threshold and catches up with the normal ear at the
// level of complete recruitment. A test harness balances the two ears with
// it as a patient of the Fowler test would.
class Loudness
{
public:
    enum class Answer { Right, Left, Equal };

    explicit Loudness(const PatientProfile &profile);

    // Loudness of a tone of `level` dB HL at `frequency` reaching the ear
    // (0 right, 1 left) by air through its own earphone.
    double equivalentLevel(int ear, double frequency, double level) const;
    // Which ear hears its tone louder; within the just-noticeable
    // difference both are equal.
    Answer louder(double frequency, double rightLevel, double leftLevel) const;
    // The same for the tones the channels present (steadyPresentations:
    // each counted while its output is on, whatever the pulse phase), each
    // on the ear its earphone sits on. No tone on an ear: not heard there.
    Answer louder(const Presentations &steady, double *right = nullptr,
                  double *left = nullptr) const;

    static QString name(Answer answer);

private:
    Answer compare(double right, double left) const;

    PatientProfile m_profile;
};

} // namespace lyr::sim
