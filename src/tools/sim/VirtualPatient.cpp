/*
 * Decides at which cochlea each channel's presentation arrives and whether a tone is heard over
 * masking, then turns hearing into timed button presses. Hearing takes each presentation's level
 * at each cochlea, finds the strongest masking among the sounding noises after a spread penalty,
 * and compares the tone's margin over the masked threshold in both cochleas. PatientResponder
 * keeps per-channel state across update calls: what sounds, a drawn false answer, whether a
 * response is held, a silence start for the sustain, and a queue of timed presses and releases
 * that update drains. increment switches a channel to answering level increments until its tone
 * stops.
 */
#include "VirtualPatient.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr::sim {

namespace {

// Minus infinity lets std::max pick any real masking, and isinf detects the case with no masking.
constexpr double kNoMasking = -std::numeric_limits<double>::infinity();
constexpr double kSlopePerOctave = 40;   // masking lost per octave outside a narrow band
constexpr double kBroadBandPenalty = 10; // broadband and pink noise against a narrow band

// Half the width of a narrow band in octaves: a band 1/Q of its centre wide,
// geometrically centred (about half an octave for Q 1.4, a fifth for Q 3.4).
double halfBandOctaves(double q)
{
    const double w = 1.0 / q;
    // With edges L and U, U - L = f/Q and sqrt(L·U) = f, so r = sqrt(U/L) solves r - 1/r = 1/Q.
    // Example for Q 1.4: w ≈ 0.714 and r ≈ 1.419, giving about 0.505 octaves.
    const double rootRatio = (w + std::sqrt(w * w + 4)) / 2; // sqrt(upper / lower edge)
    return std::log2(rootRatio);
}

// How much less a noise masks a tone at frequency f than a narrow band
// centred on it.
double spreadPenalty(const Presentation &noise, double frequency)
{
    switch (noise.kind) {
    case SignalKind::NarrowBand: {
        // A zero, negative or NaN frequency gives an infinite penalty, so that noise masks
        // nothing.
        if (!(noise.frequency > 0) || !(frequency > 0))
            return std::numeric_limits<double>::infinity();
        const double distance = std::abs(std::log2(frequency / noise.frequency));
        const double outside = distance - halfBandOctaves(noise.q);
        // Example: a band at 1000 Hz with Q 1.4 against a 2000 Hz tone is 1 octave away, 0.495
        // octaves outside the band, so the penalty is about 19.8 dB.
        return outside > 0 ? kSlopePerOctave * outside : 0;
    }
    case SignalKind::BroadBand:
        return kBroadBandPenalty;
    case SignalKind::None:
    case SignalKind::Tone:
    case SignalKind::Other:
        break;
    }
    return std::numeric_limits<double>::infinity();
}

} // namespace

Hearing::Hearing(const PatientProfile &profile)
    : m_profile(profile)
{}

double interauralAttenuation(const PatientProfile &profile, Route route)
{
    switch (route) {
    case Route::SupraAural:
        return profile.supraAuralAttenuation;
    case Route::Circumaural:
        return profile.circumauralAttenuation;
    case Route::Insert:
        return profile.insertAttenuation;
    case Route::Bone:
        return profile.boneAttenuation;
    case Route::FreeField:
        return 0;
    }
    return 0;
}

double Hearing::airBoneGap(int ear, double frequency) const
{
    const EarProfile &e = m_profile.ears[size_t(ear)];
    const double air = e.airThreshold(frequency);
    const double bone = e.boneThreshold(frequency);
    // With both thresholds infinite, the subtraction would give NaN. A negative gap counts as 0.
    if (std::isinf(air) && std::isinf(bone))
        return 0; // a dead ear: no cochlea to reach, the threshold says so
    return std::max(0.0, air - bone);
}

double Hearing::cochlearLevel(const Presentation &p, int ear) const
{
    switch (p.route) {
    case Route::SupraAural:
    case Route::Circumaural:
    case Route::Insert:
        if (ear == p.side)
            return p.hearingLevel - airBoneGap(ear, p.frequency);
        // The other ear is reached through the skull, less the interaural attenuation, with no
        // air-bone gap.
        return p.hearingLevel - interauralAttenuation(m_profile, p.route);
    case Route::Bone:
        return p.hearingLevel - (ear == p.side ? 0 : interauralAttenuation(m_profile, p.route));
    case Route::FreeField:
        // Loudspeakers reach every ear through that ear's own gap, with no interaural loss.
        return p.hearingLevel - airBoneGap(ear, p.frequency);
    }
    return p.hearingLevel;
}

double Hearing::maskingLevel(int ear, double frequency, const Presentations &all) const
{
    double masking = kNoMasking;
    for (const Presentation &p : all) {
        if (!p.sounding)
            continue;
        const double penalty = spreadPenalty(p, frequency);
        // An infinite penalty marks a signal that is no noise.
        if (std::isinf(penalty))
            continue;
        // The strongest single noise sets the masking; noises are not power-summed here, unlike in
        // the speech listener.
        masking = std::max(masking, cochlearLevel(p, ear) - penalty);
    }
    return masking;
}

double Hearing::maskedThreshold(int ear, double frequency, const Presentations &all) const
{
    // Levels are compared at the cochlea, so the quiet threshold is the bone threshold plus the
    // drift shift.
    const double quiet =
        m_profile.ears[size_t(ear)].boneThreshold(frequency) + m_shift[size_t(ear)];
    const double masking = maskingLevel(ear, frequency, all);
    if (std::isinf(masking))
        return quiet;
    // Example: bone threshold 10, masking 50 and a maskingMargin of 5 give 55.
    return std::max(quiet, masking + m_profile.maskingMargin);
}

int Hearing::hearingCochlea(int ch, const Presentations &all) const
{
    const Presentation &tone = all[size_t(ch)];
    if (!tone.sounding || tone.kind != SignalKind::Tone)
        return -1;
    int best = -1;
    double bestMargin = 0;
    for (int ear = 0; ear < 2; ++ear) {
        const double margin = cochlearLevel(tone, ear) - maskedThreshold(ear, tone.frequency, all);
        // A margin of exactly 0 is heard; on equal margins ear 0 is kept.
        if (margin >= 0 && (best < 0 || margin > bestMargin)) {
            best = ear;
            bestMargin = margin;
        }
    }
    return best;
}

bool Hearing::hearsTone(int ch, const Presentations &all) const
{
    return hearingCochlea(ch, all) >= 0;
}

PatientResponder::PatientResponder(double reactionTimeMs, double falseResponseRate, uint32_t seed,
                                   double sustainMs, double falseIncrementRate,
                                   double incrementHoldMs)
    : m_reactionUs(int64_t(reactionTimeMs * 1000))
    , m_sustainUs(int64_t(sustainMs * 1000))
    , m_falseResponseRate(falseResponseRate)
    , m_falseIncrementRate(falseIncrementRate)
    , m_incrementHoldUs(int64_t(incrementHoldMs * 1000))
    , m_random(seed)
{}

void PatientResponder::increment(int64_t atUs, int ch, bool noticed)
{
    // Only the lowest bit of ch selects the channel.
    const size_t c = size_t(ch & 1);
    // m_sounding comes from the last update, so an increment on a channel that was silent then is
    // ignored.
    if (!m_sounding[c])
        return;
    if (!m_incrementTask[c]) {
        // The tone itself is no longer answered: what was pending for it
        // is dropped and a held button let go.
        m_incrementTask[c] = true;
        m_pending[c].clear();
        m_responding[c] = false;
        m_silentSinceUs[c] = -1;
        // A button that is down is released at the increment time.
        if (m_buttons & (1u << c))
            m_pending[c].push_back({atUs, false, QStringLiteral("released")});
    }
    // The generator is drawn only for an increment that was not noticed, one draw each.
    const bool falseAnswer = !noticed && draw() < m_falseIncrementRate;
    if (!noticed && !falseAnswer)
        return;
    const int64_t pressAt = atUs + m_reactionUs;
    // A press still held for an earlier increment is let go just before.
    auto &queue = m_pending[c];
    // Queued events due at or after pressAt - 1 are dropped. Example with 300 ms reaction and
    // hold, increments at 0 and 200 ms: the second drops the release at 600 ms and queues a
    // release at 499.999 ms, a press at 500 ms and a release at 800 ms.
    while (!queue.empty() && queue.back().dueUs >= pressAt - 1)
        queue.pop_back();
    queue.push_back({pressAt - 1, false, QStringLiteral("released")});
    queue.push_back(
        {pressAt, true, noticed ? QStringLiteral("increment") : QStringLiteral("false increment")});
    queue.push_back({pressAt + m_incrementHoldUs, false, QStringLiteral("released")});
}

double PatientResponder::draw()
{
    // Not a distribution object: their results differ between libraries.
    return double(m_random()) / 4294967296.0;
}

QList<PatientResponder::ButtonChange>
PatientResponder::update(int64_t nowUs, const std::array<bool, kDeviceChannels> &sounding,
                         const std::array<bool, kDeviceChannels> &heard)
{
    for (int ch = 0; ch < kDeviceChannels; ++ch) {
        const size_t c = size_t(ch);
        // While listening for increments, only the sounding state is tracked. When the tone stops,
        // the task ends and this same call continues with normal handling.
        if (m_incrementTask[c]) {
            if (sounding[c]) {
                m_sounding[c] = true;
                continue;
            }
            m_incrementTask[c] = false;
        }
        // One draw at each start of sounding decides a false response for the whole tone.
        if (sounding[c] && !m_sounding[c])
            m_falseResponse[c] = draw() < m_falseResponseRate;
        if (!sounding[c])
            m_falseResponse[c] = false;
        m_sounding[c] = sounding[c];
        // A silence that outlasted the sustain ended the answer when the
        // sustain ran out, whatever sounds now.
        int64_t &silentSince = m_silentSinceUs[c];
        if (silentSince >= 0 && nowUs - silentSince >= m_sustainUs) {
            m_responding[c] = false;
            m_pending[c].push_back(
                {silentSince + m_sustainUs + m_reactionUs, false, QStringLiteral("released")});
            silentSince = -1;
        }
        const bool respond = sounding[c] && (heard[c] || m_falseResponse[c]);
        if (respond) {
            silentSince = -1;
            // Only the start of a response queues a press; a response that continues queues
            // nothing more.
            if (!m_responding[c]) {
                m_responding[c] = true;
                m_pending[c].push_back(
                    {nowUs + m_reactionUs, true,
                     heard[c] ? QStringLiteral("heard") : QStringLiteral("false")});
            }
        } else if (m_responding[c]) {
            // Without a sustain the button is released a reaction time later. Otherwise the
            // silence start is recorded once and kept.
            if (m_sustainUs <= 0) {
                m_responding[c] = false;
                m_pending[c].push_back({nowUs + m_reactionUs, false, QStringLiteral("released")});
            } else if (silentSince < 0) {
                silentSince = nowUs;
            }
        }
    }
    QList<ButtonChange> due;
    for (int ch = 0; ch < kDeviceChannels; ++ch) {
        auto &queue = m_pending[size_t(ch)];
        while (!queue.empty() && queue.front().dueUs <= nowUs) {
            const Pending p = queue.front();
            queue.pop_front();
            const uint8_t bit = uint8_t(1u << ch);
            const bool down = (m_buttons & bit) != 0;
            // An event that would not change the button is dropped unreported, e.g. a release
            // while the button is already up.
            if (down == p.pressed)
                continue;
            m_buttons = p.pressed ? uint8_t(m_buttons | bit) : uint8_t(m_buttons & ~bit);
            due.append({ch, p.pressed, p.reason, p.dueUs});
        }
    }
    // Merges both channels by due time; the sort is stable, so channel 0 comes first on equal
    // times.
    std::stable_sort(due.begin(), due.end(),
                     [](const ButtonChange &a, const ButtonChange &b) { return a.atUs < b.atUs; });
    return due;
}

} // namespace lyr::sim
