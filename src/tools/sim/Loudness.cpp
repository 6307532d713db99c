/*
 * Turns a patient's thresholds into loudness, expressed as the level a normal ear would need, and
 * compares the two ears. `equivalentLevel` maps one ear's tone. Both `louder` overloads feed the
 * right and left levels through `compare`, which applies the just-noticeable difference. The
 * profile is held by value, copied in at construction.
 */
#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr::sim {

namespace {
constexpr double kSilent = -std::numeric_limits<double>::infinity();
} // namespace

Loudness::Loudness(const PatientProfile &profile)
    : m_profile(profile)
{}

double Loudness::equivalentLevel(int ear, double frequency, double level) const
{
    const EarProfile &e = m_profile.ears[size_t(ear & 1)];
    const double cochlear = e.boneThreshold(frequency);
    const double air = e.airThreshold(frequency);
    if (std::isinf(cochlear) || std::isinf(air))
        return kSilent;
    // The air-bone gap only attenuates.
    const double atCochlea = level - (air - cochlear);
    // After the air-bone gap is subtracted, a level still below the cochlear threshold is not
    // heard at all.
    if (atCochlea < cochlear)
        return kSilent;
    const double complete = m_profile.completeRecruitmentDb;
    // Without recruitment, with a normal cochlea (threshold 0 or below), or with a threshold at or
    // past complete recruitment, loudness is just the sensation level above the cochlear
    // threshold.
    if (!m_profile.recruitment || cochlear <= 0 || cochlear >= complete)
        return atCochlea - cochlear;
    if (atCochlea >= complete)
        return atCochlea;
    // Example: cochlear 50, complete 100, atCochlea 75 gives 100 × 25 / 50 = 50. As atCochlea goes
    // from 50 to 100, loudness climbs from 0 to 100, twice as fast as the level.
    return complete * (atCochlea - cochlear) / (complete - cochlear);
}

Loudness::Answer Loudness::compare(double right, double left) const
{
    // When one side is unheard, its -infinity makes the difference infinite, so the heard side
    // wins. When both are unheard they count as equal.
    if (std::isinf(right) && std::isinf(left))
        return Answer::Equal;
    if (right - left > m_profile.loudnessJndDb)
        return Answer::Right;
    if (left - right > m_profile.loudnessJndDb)
        return Answer::Left;
    return Answer::Equal;
}

Loudness::Answer Loudness::louder(double frequency, double rightLevel, double leftLevel) const
{
    return compare(equivalentLevel(0, frequency, rightLevel),
                   equivalentLevel(1, frequency, leftLevel));
}

Loudness::Answer Loudness::louder(const Presentations &steady, double *right, double *left) const
{
    std::array<double, 2> level = {kSilent, kSilent};
    for (const Presentation &p : steady) {
        if (p.sounding && p.kind == SignalKind::Tone) {
            const size_t ear = size_t(p.side & 1);
            // With several sounding tones on one ear, the loudest decides. An ear with no tone
            // keeps -infinity.
            level[ear] = std::max(level[ear], equivalentLevel(p.side, p.frequency, p.hearingLevel));
        }
    }
    if (right)
        *right = level[0];
    if (left)
        *left = level[1];
    return compare(level[0], level[1]);
}

QString Loudness::name(Answer answer)
{
    switch (answer) {
    case Answer::Right:
        return QStringLiteral("right");
    case Answer::Left:
        return QStringLiteral("left");
    case Answer::Equal:
        return QStringLiteral("equal");
    }
    return {};
}

} // namespace lyr::sim
