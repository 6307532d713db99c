#pragma once

#include "SpeechHearing.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace lyr::sim {

// A hearing threshold over frequency, in dB HL: given points, linear in
// between on a logarithmic frequency axis, the end values beyond the ends. A
// point without a level (no response at any level) is infinity; a stretch
// next to it is infinity too.
class ThresholdCurve
{
public:
    static constexpr double kNoResponse = std::numeric_limits<double>::infinity();

    ThresholdCurve() = default;
    // Points in any order; a frequency given twice keeps the last.
    explicit ThresholdCurve(std::vector<std::pair<double, double>> points);

    bool isEmpty() const { return m_points.empty(); }
    double at(double frequency) const;
    const std::vector<std::pair<double, double>> &points() const { return m_points; }

private:
    std::vector<std::pair<double, double>> m_points; // sorted by frequency
};

// One ear: air-conduction thresholds and bone-conduction (cochlear)
// thresholds. Without bone thresholds the loss is taken as sensorineural
// (bone = air); a bone threshold above the air threshold counts as the air
// threshold.
struct EarProfile
{
    ThresholdCurve air;
    ThresholdCurve bone;
    // The smallest level increment on a heard tone that the ear notices, in
    // dB. Empty: taken from the loss (see incrementThreshold).
    ThresholdCurve increment;

    double airThreshold(double frequency) const { return air.at(frequency); }
    double boneThreshold(double frequency) const;
};

// Everything the virtual patient is: the two ears (0 right, 1 left), how
// much an earphone's sound loses on its way through the skull to the other
// cochlea, the margin a masking noise adds to the threshold it masks, the
// reaction time and how often a tone that was not heard is answered anyway.
struct PatientProfile
{
    QString name;
    std::array<EarProfile, 2> ears;
    double supraAuralAttenuation = 40; // interaural, dB
    double circumauralAttenuation = 40;
    double insertAttenuation = 55;
    double boneAttenuation = 0;
    double maskingMargin = 5;
    double reactionTimeMs = 250;
    double falseResponseRate = 0; // 0..1 per presentation not heard
    // How long the button stays down after a heard tone stopped sounding.
    double sustainMs = 0;
    // The cochlear thresholds wander within +-amplitude dB, changing
    // direction about every period, each ear on its own (seeded).
    double driftAmplitudeDb = 0;
    double driftPeriodMs = 2000;
    // Loudness: a cochlear loss recruits (its loudness catches up with a
    // normal ear's until both are equal at completeRecruitmentDb); two
    // loudnesses within the just-noticeable difference sound equal.
    bool recruitment = true;
    double completeRecruitmentDb = 100;
    double loudnessJndDb = 2;
    // Probability that an increment the ear does not notice is answered
    // anyway (one draw per increment).
    double falseIncrementRate = 0;
    // How long the button is held for a noticed increment.
    double incrementHoldMs = 300;
    uint32_t seed = 1;
    // How the ears understand speech (see SpeechListener.h).
    SpeechProfile speech;

    // The smallest increment ear 0 or 1 notices on a tone of that frequency:
    // the ear's own curve where given; otherwise a recruiting cochlear loss
    // (cochlear threshold of kCochlearLossDb or more) notices 1 dB
    // increments and any other ear only kNormalIncrementDb.
    double incrementThreshold(int ear, double frequency) const;
    static constexpr double kCochlearLossDb = 30;
    static constexpr double kCochlearIncrementDb = 0.8;
    static constexpr double kNormalIncrementDb = 2.5;

    // Mild high-frequency loss on the right, moderate flat loss on the left.
    static PatientProfile demo();
    // The JSON form (documented in the README). nullopt with the reason in
    // error when the text is not a valid patient.
    static std::optional<PatientProfile> fromJson(const QByteArray &json, QString *error);
    static std::optional<PatientProfile> fromFile(const QString &path, QString *error);
};

} // namespace lyr::sim
