/*
 * Reads a patient from JSON into PatientProfile and evaluates the threshold curves the simulator
 * queries. Each reader helper returns false only after setting `error`, and leaves its target
 * untouched when its key is absent, so the defaults declared in PatientProfile survive. `fromFile`
 * reads the bytes and hands them to `fromJson`. `fromJson` checks the top-level keys, then each
 * ear, then the numbers, drift, loudness and speech, stopping at the first failure. ThresholdCurve
 * keeps its points sorted by frequency so `at` can interpolate on a log-frequency axis.
 */
#include "PatientProfile.h"

#include "SpeechListener.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>

namespace lyr::sim {

namespace {

// Sets the message and returns false, so a failing check can be written as a single return.
bool fail(QString *error, const QString &message)
{
    *error = message;
    return false;
}

// {"1000": 15, "8000": null, ...}; with a constant, one number for every
// frequency.
bool readCurve(const QJsonValue &value, const QString &where, ThresholdCurve *curve, QString *error,
               bool constant = false)
{
    // An absent key leaves the curve as it was; for a default-constructed curve that means empty.
    if (value.isUndefined())
        return true;
    // A lone number becomes a single point at 1000 Hz. Since `at` returns the end value beyond the
    // ends, that level then holds at every frequency.
    if (constant && value.isDouble() && std::abs(value.toDouble()) <= 200) {
        *curve = ThresholdCurve({{1000, value.toDouble()}});
        return true;
    }
    if (!value.isObject())
        return fail(error, QStringLiteral("%1 must be an object of frequency: level").arg(where));
    std::vector<std::pair<double, double>> points;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        const double f = it.key().toDouble(&ok);
        // The negated comparison also rejects a key that parses to NaN, along with zero, negative
        // and above-100 kHz frequencies.
        if (!ok || !(f > 0) || f > 100000)
            return fail(error,
                        QStringLiteral("%1: \"%2\" is not a frequency in Hz").arg(where, it.key()));
        // JSON null means no response at any level and is stored as infinity. Infinity also
        // spreads to both neighbouring stretches when `at` interpolates.
        if (it.value().isNull()) {
            points.emplace_back(f, ThresholdCurve::kNoResponse);
        } else if (it.value().isDouble() && std::abs(it.value().toDouble()) <= 200) {
            points.emplace_back(f, it.value().toDouble());
        } else {
            return fail(error, QStringLiteral("%1 at %2 Hz must be a level in dB HL or null")
                                   .arg(where, it.key()));
        }
    }
    *curve = ThresholdCurve(std::move(points));
    return true;
}

// Both bounds are inclusive. An absent key leaves `*value` unchanged. A present value that is not
// a number fails the same way as one out of range.
bool readNumber(const QJsonObject &object, const QString &key, double min, double max,
                double *value, QString *error)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined())
        return true;
    if (!v.isDouble() || v.toDouble() < min || v.toDouble() > max)
        return fail(error,
                    QStringLiteral("%1 must be a number from %2 to %3").arg(key).arg(min).arg(max));
    *value = v.toDouble();
    return true;
}

// The first unknown key fails. `where` is appended to the message and is empty for the top level.
bool checkKeys(const QJsonObject &object, const QStringList &known, const QString &where,
               QString *error)
{
    for (const QString &key : object.keys()) {
        if (!known.contains(key))
            return fail(error, QStringLiteral("unknown field \"%1\"%2").arg(key, where));
    }
    return true;
}

// {"amplitudeDb": 2, "periodMs": 3000}
bool readDrift(const QJsonValue &value, PatientProfile *p, QString *error)
{
    // A missing thresholdDrift keeps the profile's drift defaults.
    if (value.isUndefined())
        return true;
    const QString where = QStringLiteral(" in thresholdDrift");
    if (!value.isObject())
        return fail(error, QStringLiteral("thresholdDrift must be an object"));
    const QJsonObject o = value.toObject();
    // The && chain stops at the first failing step, so unknown keys are reported before any range
    // error, and the later fields are not read after a failure.
    return checkKeys(o, {QStringLiteral("amplitudeDb"), QStringLiteral("periodMs")}, where,
                     error) &&
           readNumber(o, QStringLiteral("amplitudeDb"), 0, 20, &p->driftAmplitudeDb, error) &&
           readNumber(o, QStringLiteral("periodMs"), 100, 60000, &p->driftPeriodMs, error);
}

// {"recruitment": true, "completeAtDb": 100, "jndDb": 2}
bool readLoudness(const QJsonValue &value, PatientProfile *p, QString *error)
{
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return fail(error, QStringLiteral("loudness must be an object"));
    const QJsonObject o = value.toObject();
    if (!checkKeys(o,
                   {QStringLiteral("recruitment"), QStringLiteral("completeAtDb"),
                    QStringLiteral("jndDb")},
                   QStringLiteral(" in loudness"), error))
        return false;
    // recruitment is optional but, when present, must be a JSON boolean. A number such as 1 is
    // rejected.
    const QJsonValue recruitment = o.value(QStringLiteral("recruitment"));
    if (!recruitment.isUndefined()) {
        if (!recruitment.isBool())
            return fail(error, QStringLiteral("recruitment must be true or false"));
        p->recruitment = recruitment.toBool();
    }
    // The ranges keep completeAtDb at 50 or more, which Loudness uses as the level where
    // recruitment catches up.
    return readNumber(o, QStringLiteral("completeAtDb"), 50, 140, &p->completeRecruitmentDb,
                      error) &&
           readNumber(o, QStringLiteral("jndDb"), 0, 20, &p->loudnessJndDb, error);
}

// Lets the demo profile be written as brace lists.
ThresholdCurve curve(std::initializer_list<std::pair<double, double>> points)
{
    return ThresholdCurve(std::vector<std::pair<double, double>>(points));
}

} // namespace

ThresholdCurve::ThresholdCurve(std::vector<std::pair<double, double>> points)
{
    // The map sorts the points by frequency, and its assignment keeps the last level for a
    // repeated frequency. An empty input gives an empty curve.
    std::map<double, double> sorted;
    for (const auto &[f, level] : points)
        sorted[f] = level;
    m_points.assign(sorted.begin(), sorted.end());
}

double ThresholdCurve::at(double frequency) const
{
    // An empty curve means no response anywhere.
    if (m_points.empty())
        return kNoResponse;
    // Beyond either end the end value holds, even when that value is infinity.
    if (frequency <= m_points.front().first)
        return m_points.front().second;
    if (frequency >= m_points.back().first)
        return m_points.back().second;
    // Here frequency lies strictly between the first and last points, so `upper` is never the
    // first element, and `upper - 1` at 518 is valid.
    const auto upper =
        std::lower_bound(m_points.begin(), m_points.end(), frequency,
                         [](const std::pair<double, double> &p, double f) { return p.first < f; });
    if (upper->first == frequency)
        return upper->second;
    const auto lower = upper - 1;
    // A stretch next to a no-response point is no response throughout; interpolating toward
    // infinity would be meaningless.
    if (std::isinf(lower->second) || std::isinf(upper->second))
        return kNoResponse;
    // Example: points (1000, 15) and (2000, 25) at 1414 Hz give x = log2(1.414) / log2(2) ≈ 0.5,
    // so the result is 20.
    const double x = std::log2(frequency / lower->first) / std::log2(upper->first / lower->first);
    return lower->second + x * (upper->second - lower->second);
}

double EarProfile::boneThreshold(double frequency) const
{
    // A bone threshold above the air threshold is capped at the air threshold. With no bone curve,
    // bone equals air, so the loss is treated as purely cochlear.
    const double airLevel = air.at(frequency);
    if (bone.isEmpty())
        return airLevel;
    return std::min(bone.at(frequency), airLevel);
}

double PatientProfile::incrementThreshold(int ear, double frequency) const
{
    // `ear & 1` keeps the index at 0 or 1 for any int.
    const EarProfile &e = ears[size_t(ear & 1)];
    if (!e.increment.isEmpty())
        return e.increment.at(frequency);
    const double cochlear = e.boneThreshold(frequency);
    // Example: with recruitment, a cochlear threshold of 35 gives 0.8 dB, while 20, or no response
    // (infinity), gives 2.5 dB.
    return recruitment && cochlear >= kCochlearLossDb && !std::isinf(cochlear)
               ? kCochlearIncrementDb
               : kNormalIncrementDb;
}

PatientProfile PatientProfile::demo()
{
    PatientProfile p;
    p.name = QStringLiteral("demo");
    // Right: normal up to 1 kHz, then falling to a mild loss.
    p.ears[0].air = curve({{125, 10},
                           {250, 10},
                           {500, 10},
                           {1000, 15},
                           {2000, 25},
                           {3000, 30},
                           {4000, 35},
                           {6000, 40},
                           {8000, 40},
                           {10000, 45},
                           {12500, 50},
                           {16000, 60}});
    // The bone curve ends at 4000 Hz, so above that it holds 35. At 8000 Hz the right ear then has
    // air 40 against bone 35, a 5 dB gap, while the left ear's curves meet at 55.
    p.ears[0].bone = curve({{250, 10}, {500, 10}, {1000, 15}, {2000, 25}, {3000, 30}, {4000, 35}});
    // Left: moderate, flat, sensorineural.
    p.ears[1].air = curve({{125, 50},
                           {250, 50},
                           {500, 50},
                           {1000, 50},
                           {2000, 50},
                           {4000, 55},
                           {8000, 55},
                           {16000, 65}});
    p.ears[1].bone = curve({{250, 50}, {500, 50}, {1000, 50}, {2000, 50}, {4000, 55}});
    return p;
}

std::optional<PatientProfile> PatientProfile::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Malformed JSON reports Qt's own parse message.
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("a patient is a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    PatientProfile p;
    if (!checkKeys(o,
                   {QStringLiteral("name"), QStringLiteral("right"), QStringLiteral("left"),
                    QStringLiteral("interauralAttenuation"), QStringLiteral("maskingMargin"),
                    QStringLiteral("reactionTimeMs"), QStringLiteral("falseResponseRate"),
                     QStringLiteral("sustainMs"), QStringLiteral("thresholdDrift"),
                     QStringLiteral("loudness"), QStringLiteral("seed"), QStringLiteral("speech"),
                     QStringLiteral("falseIncrementRate"), QStringLiteral("incrementHoldMs")},
                   QString(), error))
        return std::nullopt;
    // name is optional. When absent, `toString` on the undefined value gives an empty name.
    if (o.contains(QStringLiteral("name")) && !o.value(QStringLiteral("name")).isString()) {
        *error = QStringLiteral("name must be a string");
        return std::nullopt;
    }
    p.name = o.value(QStringLiteral("name")).toString();
    const std::array<QString, 2> sides = {QStringLiteral("right"), QStringLiteral("left")};
    // Index 0 is "right" and 1 is "left", matching `ears[0]` and `ears[1]`. Both keys are
    // required, since an absent one is not an object.
    for (size_t e = 0; e < sides.size(); ++e) {
        const QJsonValue ear = o.value(sides[e]);
        if (!ear.isObject()) {
            *error = QStringLiteral("%1 must be an object with \"air\" and optional \"bone\"")
                         .arg(sides[e]);
            return std::nullopt;
        }
        const QJsonObject eo = ear.toObject();
        // Only incrementThreshold accepts a single number in place of a frequency object.
        if (!checkKeys(eo,
                       {QStringLiteral("air"), QStringLiteral("bone"),
                        QStringLiteral("incrementThreshold")},
                       QStringLiteral(" in ") + sides[e], error) ||
            !readCurve(eo.value(QStringLiteral("air")), sides[e] + QStringLiteral(".air"),
                       &p.ears[e].air, error) ||
            !readCurve(eo.value(QStringLiteral("bone")), sides[e] + QStringLiteral(".bone"),
                       &p.ears[e].bone, error) ||
            !readCurve(eo.value(QStringLiteral("incrementThreshold")),
                       sides[e] + QStringLiteral(".incrementThreshold"), &p.ears[e].increment,
                       error, true))
            return std::nullopt;
        // Both a missing "air" and an empty object leave the curve empty, and either one is
        // rejected here.
        if (p.ears[e].air.isEmpty()) {
            *error = QStringLiteral("%1.air needs at least one threshold").arg(sides[e]);
            return std::nullopt;
        }
    }
    const QJsonValue ia = o.value(QStringLiteral("interauralAttenuation"));
    if (!ia.isUndefined()) {
        if (!ia.isObject()) {
            *error = QStringLiteral("interauralAttenuation must be an object");
            return std::nullopt;
        }
        const QJsonObject io = ia.toObject();
        if (!checkKeys(io,
                       {QStringLiteral("supraAural"), QStringLiteral("circumaural"),
                        QStringLiteral("insert"), QStringLiteral("bone")},
                       QStringLiteral(" in interauralAttenuation"), error) ||
            !readNumber(io, QStringLiteral("supraAural"), 0, 150, &p.supraAuralAttenuation,
                        error) ||
            !readNumber(io, QStringLiteral("circumaural"), 0, 150, &p.circumauralAttenuation,
                        error) ||
            !readNumber(io, QStringLiteral("insert"), 0, 150, &p.insertAttenuation, error) ||
            !readNumber(io, QStringLiteral("bone"), 0, 150, &p.boneAttenuation, error))
            return std::nullopt;
    }
    // `readNumber` writes doubles, so the seed goes through a double first.
    double seed = p.seed;
    if (!readNumber(o, QStringLiteral("maskingMargin"), 0, 50, &p.maskingMargin, error) ||
        !readNumber(o, QStringLiteral("reactionTimeMs"), 0, 5000, &p.reactionTimeMs, error) ||
        !readNumber(o, QStringLiteral("falseResponseRate"), 0, 1, &p.falseResponseRate, error) ||
        !readNumber(o, QStringLiteral("sustainMs"), 0, 5000, &p.sustainMs, error) ||
        !readNumber(o, QStringLiteral("falseIncrementRate"), 0, 1, &p.falseIncrementRate,
                    error) ||
        !readNumber(o, QStringLiteral("incrementHoldMs"), 250, 5000, &p.incrementHoldMs, error) ||
        !readNumber(o, QStringLiteral("seed"), 0, 4294967295.0, &seed, error))
        return std::nullopt;
    if (!readDrift(o.value(QStringLiteral("thresholdDrift")), &p, error) ||
        !readLoudness(o.value(QStringLiteral("loudness")), &p, error))
        return std::nullopt;
    // The range check keeps the value within uint32_t. A fractional seed is truncated, so 3.7
    // becomes 3.
    p.seed = uint32_t(seed);
    // Speech is read last. A failure there also discards the whole profile.
    if (!readSpeechProfile(o.value(QStringLiteral("speech")), &p.speech, error))
        return std::nullopt;
    return p;
}

std::optional<PatientProfile> PatientProfile::fromFile(const QString &path, QString *error)
{
    QByteArray json;
    try {
        // A failed read arrives as EFileRead, and its message becomes the error.
        json = readRegularFile(path, qint64(1) << 20);
    } catch (const EFileRead &e) {
        *error = e.message();
        return std::nullopt;
    }
    return fromJson(json, error);
}

} // namespace lyr::sim
