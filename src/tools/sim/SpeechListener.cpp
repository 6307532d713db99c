/*
 * Reads the optional speech hearing from a patient file, fills in each ear the file left out from
 * that ear's air thresholds, and scores speech tests. The constructor keeps its own copy of the
 * profile, then `answer` runs in steps. It picks the speech channel from the presentations and
 * power-sums every other sounding noise or competing signal at each ear. It turns each ear's
 * margin into a chance with `chance`, keeps the better ear, and draws each word from a generator
 * seeded from the patient's seed.
 */
#include "SpeechListener.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr::sim {

namespace {

// Pre-selector codes that carry speech (1..6 CDs and auxiliary inputs, 8 the
// microphone); 7 is the masking noise.
bool isSpeechSource(int preselector)
{
    // Codes 1 to 6 and 8 count as speech; 7 and every other code do not.
    return (preselector >= 1 && preselector <= 6) || preselector == 8;
}

bool isNoise(const Presentation &p)
{
    return p.kind == SignalKind::NarrowBand || p.kind == SignalKind::BroadBand;
}

// An absent sum yields b alone. Otherwise two levels add as powers, so 60 and 60 dB give
// 10·log10(2·10^6) ≈ 63.01 dB.
double powerSum(std::optional<double> a, double b)
{
    if (!a)
        return b;
    return 10 * std::log10(std::pow(10.0, *a / 10) + std::pow(10.0, b / 10));
}

// Rounds to three decimals for the JSON output, e.g. 1.23456 becomes 1.235.
double round3(double v)
{
    return std::round(v * 1000) / 1000;
}

} // namespace

bool readSpeechProfile(const QJsonValue &value, SpeechProfile *speech, QString *error)
{
    // A missing field leaves the profile as it was and counts as success.
    if (value.isUndefined())
        return true;
    if (!value.isObject()) {
        *error = QStringLiteral("speech must be an object with \"right\" and \"left\"");
        return false;
    }
    const QJsonObject o = value.toObject();
    const QStringList sides = {QStringLiteral("right"), QStringLiteral("left")};
    // Any key besides right and left rejects the whole object.
    for (const QString &key : o.keys()) {
        if (!sides.contains(key)) {
            *error = QStringLiteral("unknown field \"%1\" in speech").arg(key);
            return false;
        }
    }
    // e matches the index of ears and given: 0 is right, 1 is left.
    for (int e = 0; e < 2; ++e) {
        const QJsonValue ear = o.value(sides[e]);
        if (ear.isUndefined())
            continue;
        if (!ear.isObject()) {
            *error = QStringLiteral("speech.%1 must be an object").arg(sides[e]);
            return false;
        }
        const QJsonObject eo = ear.toObject();
        struct Field
        {
            const char *name;
            double min, max;
            double SpeechHearing::*member;
        };
        const Field fields[] = {{"srt", -20, 130, &SpeechHearing::srt},
                                {"snr", -40, 40, &SpeechHearing::snr},
                                {"slope", 0.5, 50, &SpeechHearing::slope}};
        // Starts from the values already held, so any field the file leaves out keeps them (20, -6
        // and 5 in a fresh profile).
        SpeechHearing hearing = speech->ears[size_t(e)];
        for (const QString &key : eo.keys()) {
            const auto f = std::find_if(std::begin(fields), std::end(fields), [&](const Field &x) {
                return key == QLatin1String(x.name);
            });
            if (f == std::end(fields)) {
                *error = QStringLiteral("unknown field \"%1\" in speech.%2").arg(key, sides[e]);
                return false;
            }
            const QJsonValue v = eo.value(key);
            // Bounds are inclusive; strings, booleans and null fail isDouble.
            if (!v.isDouble() || v.toDouble() < f->min || v.toDouble() > f->max) {
                *error = QStringLiteral("speech.%1.%2 must be a number from %3 to %4")
                             .arg(sides[e], key)
                             .arg(f->min)
                             .arg(f->max);
                return false;
            }
            hearing.*(f->member) = v.toDouble();
        }
        speech->ears[size_t(e)] = hearing;
        // An ear counts as given even for an empty object, so the constructor will not derive it
        // and the current values stand.
        speech->given[size_t(e)] = true;
    }
    return true;
}

SpeechHearing derivedSpeechHearing(const EarProfile &ear)
{
    SpeechHearing hearing;
    double sum = 0;
    for (double f : {500.0, 1000.0, 2000.0, 4000.0})
        sum += ear.airThreshold(f);
    // An infinite air threshold at any of the four frequencies makes the SRT infinite, and chance
    // then returns 0. Example: thresholds 10, 20, 30 and 40 sum to 100, so srt = 25 + 20 = 45. The
    // snr and slope keep their defaults.
    hearing.srt = std::isinf(sum) ? std::numeric_limits<double>::infinity() : sum / 4 + 20;
    return hearing;
}

// A fixed constant is mixed into the patient's seed rather than using the seed as it is.
SpeechListener::SpeechListener(const PatientProfile &profile)
    : m_profile(profile)
    , m_random(profile.seed ^ 0x5EEC4u)
{
    for (int e = 0; e < 2; ++e) {
        // Only ears the file did not give are derived; given ears keep the file's values.
        if (!m_profile.speech.given[size_t(e)])
            m_profile.speech.ears[size_t(e)] = derivedSpeechHearing(m_profile.ears[size_t(e)]);
    }
}

double SpeechListener::chance(double margin, double slope)
{
    // Infinite margins map straight to 1 or 0, so no infinity is multiplied by the slope.
    if (std::isinf(margin))
        return margin > 0 ? 1 : 0;
    // A logistic whose steepness at its middle is the slope.
    return 1 / (1 + std::exp(-4 * slope / 100 * margin));
}

SpeechListener::Answer SpeechListener::answer(int words, int speechSource, const DeviceState &state,
                                              const Presentations &presentations, bool listening)
{
    Answer a;
    // A negative word count becomes 0.
    a.words = std::max(words, 0);
    // The speech channel.
    for (int ch = 0; ch < kDeviceChannels; ++ch) {
        const Presentation &p = presentations[size_t(ch)];
        const int source = state.channels[size_t(ch)].preselector;
        // Only a sounding signal of kind Other from a speech source can carry the speech.
        if (!p.sounding || p.kind != SignalKind::Other || !isSpeechSource(source))
            continue;
        // With a requested source, the first channel carrying it wins; if none carries it, no
        // speech sounds. Without a request, the lowest source code wins, and ties keep the earlier
        // channel. Example: channel 0 on code 2 and channel 1 on code 1 selects channel 1.
        if (speechSource > 0 ? source == speechSource && a.speechChannel < 0
                             : a.speechChannel < 0 ||
                                   source < state.channels[size_t(a.speechChannel)].preselector)
            a.speechChannel = ch;
    }
    // The level of a presentation at each ear.
    const auto atEar = [this](const Presentation &p, int ear) {
        // Loudspeakers and the own side get the full level; the other ear gets it less the route's
        // interaural attenuation, with no air-bone gap.
        if (p.route == Route::FreeField || ear == p.side)
            return p.hearingLevel;
        return p.hearingLevel - interauralAttenuation(m_profile, p.route);
    };
    // Without speech or with listening false, probability stays 0, so every word below fails, but
    // the generator still advances once per word.
    if (a.speechChannel >= 0 && listening) {
        const Presentation &speech = presentations[size_t(a.speechChannel)];
        a.speechLevel = speech.hearingLevel;
        for (int ch = 0; ch < kDeviceChannels; ++ch) {
            const Presentation &p = presentations[size_t(ch)];
            // Any other signal of kind Other competes even if it is no speech source. Tones never
            // count as noise.
            const bool competing = p.kind == SignalKind::Other && ch != a.speechChannel;
            if (ch == a.speechChannel || !p.sounding || !(isNoise(p) || competing))
                continue;
            for (int ear = 0; ear < 2; ++ear)
                a.noiseAtEar[size_t(ear)] = powerSum(a.noiseAtEar[size_t(ear)], atEar(p, ear));
        }
        for (int ear = 0; ear < 2; ++ear) {
            const SpeechHearing &h = m_profile.speech.ears[size_t(ear)];
            const double level = atEar(speech, ear);
            double margin = level - h.srt;
            // With no noise at this ear, only the quiet margin applies.
            if (a.noiseAtEar[size_t(ear)])
                margin = std::min(margin, level - *a.noiseAtEar[size_t(ear)] - h.snr);
            const double p = chance(margin, h.slope);
            // The comparison is strict, so on equal chances the right ear (0) answers.
            if (a.ear < 0 || p > a.probability) {
                a.probability = p;
                a.ear = ear;
            }
        }
    }
    // The draws fall in [0, 1) and a word counts when its draw is below the probability, so a
    // probability of 0 never repeats a word and 1 always does.
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int i = 0; i < a.words; ++i)
        a.repeated += uniform(m_random) < a.probability ? 1 : 0;
    return a;
}

QJsonObject SpeechListener::Answer::toJson() const
{
    QJsonObject o{{QStringLiteral("words"), words},
                  {QStringLiteral("repeated"), repeated},
                  {QStringLiteral("probability"), round3(probability)},
                  {QStringLiteral("speechChannel"),
                   speechChannel < 0 ? QJsonValue() : QJsonValue(speechChannel)},
                  {QStringLiteral("ear"), ear < 0 ? QJsonValue() : QJsonValue(ear)}};
    // speechLevel is written only when a speech channel was found; noiseAtEar holds null for each
    // ear that had no noise.
    if (speechChannel >= 0)
        o.insert(QStringLiteral("speechLevel"), round3(speechLevel));
    QJsonArray noise;
    for (const std::optional<double> &n : noiseAtEar)
        noise.append(n ? QJsonValue(round3(*n)) : QJsonValue());
    o.insert(QStringLiteral("noiseAtEar"), noise);
    return o;
}

} // namespace lyr::sim
