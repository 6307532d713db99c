/*
 * Steps three threshold procedures one answer at a time and holds the masking rules.
 * AscendingThreshold keeps a current level and per-level counts of answered ascents, for the
 * series and overall, and ends through finish(). MaskingPlateau tracks a run of answers at one
 * tone level while the noise rises. MaskedThreshold feeds answers to a MaskingPlateau until it is
 * done and then, unless it ended in no-response, to an AscendingThreshold started at the plateau's
 * tone. A caller presents level(), calls answer() and repeats until done().
 */
#include "AscendingMethod.h"

#include "platform/Assert.h"

#include <algorithm>

namespace lyr {

// --- ascending method --------------------------------------------------------

AscendingThreshold::AscendingThreshold(int startLevel, int minLevel, int maxLevel)
    : m_min(minLevel)
    , m_max(std::max(minLevel, maxLevel))
    , m_level(std::clamp(startLevel, m_min, m_max))
{}

int AscendingThreshold::clamp(int level) const
{
    return std::clamp(level, m_min, m_max);
}

void AscendingThreshold::answer(bool heard)
{
    // A call after the measurement has ended fails the assertion and changes nothing.
    LYR_ASSERT(!m_done, return );
    ++m_outcome.presentations;
    if (!heard) {
        // A silence at the top level ends in no-response there, since the clamp would only repeat
        // that level.
        if (m_level >= m_max) {
            finish(m_max, true, false);
            return;
        }
        // Familiarisation looks for an audible level in large steps.
        m_level = clamp(m_level + (m_familiarising ? kFamiliarisationStep : kUpStep));
        // A silence during familiarisation starts no ascent, so the first answer counts only when
        // it is at the lowest level.
        m_ascending = !m_familiarising;
    } else {
        int next = m_level - kDownStep;
        // Example: answers at 40 and 30, silence at 20, a rise to 25 and an answer there count 25
        // once and drop to 15; two more silences lead back to 25, and a second answer there
        // confirms it.
        if (m_ascending || m_level == m_min) {
            const int answered = m_level;
            const int seriesBefore = m_series;
            countAscent(answered);
            if (m_done)
                return;
            // When this answer closed a series, the new one starts 10 dB above it instead of
            // below: an answer at 25 leads to 35.
            if (m_series != seriesBefore)
                next = answered + kDownStep; // a new series starts above the last answer
        }
        m_familiarising = false;
        m_ascending = false;
        m_level = clamp(next);
    }
    // Reached only when this answer did not already finish the measurement.
    if (m_outcome.presentations >= kMaxPresentations)
        finishWithBestGuess();
}

void AscendingThreshold::countAscent(int level)
{
    ++m_seriesAnswers[level];
    // m_allAnswers survives the series change below and feeds finishWithBestGuess.
    ++m_allAnswers[level];
    ++m_ascentsInSeries;
    // Only the level just counted can have reached two, because any count of two finishes at once.
    for (const auto &[answered, count] : m_seriesAnswers) { // lowest level first
        if (count >= 2) {
            finish(answered, false, false);
            return;
        }
    }
    if (m_ascentsInSeries < kAscentsPerSeries)
        return;
    // The last series used all its ascents without confirming a level.
    if (m_series >= kSeries) {
        finishWithBestGuess();
        return;
    }
    ++m_series;
    m_ascentsInSeries = 0;
    m_seriesAnswers.clear();
}

void AscendingThreshold::finishWithBestGuess()
{
    // With no ascent recorded at all, the current level is the result.
    int best = m_level;
    int bestCount = 0;
    for (const auto &[answered, count] : m_allAnswers) { // the lowest of equal counts wins
        // The strict comparison keeps the earlier, lower level on ties: counts {25:1, 30:1} give
        // 25.
        if (count > bestCount) {
            best = answered;
            bestCount = count;
        }
    }
    finish(best, false, true);
}

void AscendingThreshold::finish(int level, bool noResponse, bool uncertain)
{
    m_done = true;
    m_outcome.level = level;
    m_outcome.noResponse = noResponse;
    m_outcome.uncertain = uncertain;
}

// --- plateau method ----------------------------------------------------------

MaskingPlateau::MaskingPlateau(int toneLevel, int toneMax, int maskingLevel, int maskingMax)
    : m_tone(std::min(toneLevel, toneMax))
    , m_toneMax(toneMax)
    , m_masking(std::min(maskingLevel, maskingMax))
    , m_maskingMax(maskingMax)
{}

void MaskingPlateau::answer(bool heard)
{
    LYR_ASSERT(!m_done, return );
    ++m_presentations;
    if (heard) {
        // A different tone level or an empty run starts a fresh run at the current noise.
        if (m_run.length > 0 && m_run.tone == m_tone)
            ++m_run.length;
        else
            m_run = {m_tone, 1, m_masking};
        m_run.lastMasking = m_masking;
        m_lastHeard = m_run;
        // Example: tone 30 heard at noise 50, 60 and 70 is a run of three and ends with 30
        // confirmed at noise 70.
        if (m_run.length >= kPlateauLevels) {
            finish(m_run.tone, m_run.lastMasking, false, false);
            return;
        }
        // At the noise ceiling the run cannot grow any more, so the partial result is taken.
        if (m_masking >= m_maskingMax) {
            finishWithoutPlateau();
            return;
        }
        m_masking = std::min(m_masking + kMaskingStep, m_maskingMax);
    } else {
        // A tone that stayed heard over 10 dB of noise and is lost at the next
        // step: the noise now masks the test ear itself.
        if (m_run.length >= 2) {
            finish(m_run.tone, m_run.lastMasking, false, false);
            return;
        }
        // A silence with a shorter run drops it, so a plateau needs consecutive answers at one
        // tone.
        m_run = {};
        // At the tone ceiling a silence is a masked no-response, reported with the current noise.
        if (m_tone >= m_toneMax) {
            finish(m_toneMax, m_masking, true, false);
            return;
        }
        m_tone = std::min(m_tone + kToneStep, m_toneMax);
    }
    if (m_presentations >= kMaxPresentations)
        finishWithoutPlateau();
}

void MaskingPlateau::finishWithoutPlateau()
{
    // Two noise levels still make a narrow plateau. Without one, the tone
    // heard last with the most noise is the best that can be said, uncertain.
    if (m_run.length >= 2)
        finish(m_run.tone, m_run.lastMasking, false, false);
    else if (m_lastHeard.length > 0)
        finish(m_lastHeard.tone, m_lastHeard.lastMasking, false, true);
    else
        finish(m_tone, m_masking, false, true);
}

void MaskingPlateau::finish(int tone, int masking, bool noResponse, bool uncertain)
{
    m_done = true;
    m_outcome = {tone, noResponse, uncertain, m_presentations};
    m_outcomeMasking = masking;
}

// --- masked threshold --------------------------------------------------------

MaskedThreshold::MaskedThreshold(int unmaskedLevel, int minLevel, int toneMax, int maskingLevel,
                                 int maskingMax)
    : m_min(minLevel)
    , m_toneMax(toneMax)
    , m_plateau(unmaskedLevel, toneMax, maskingLevel, maskingMax)
{}

int MaskedThreshold::level() const
{
    // Once the final stage exists, its level is presented while the noise stays at the level that
    // confirmed the plateau.
    return m_final ? m_final->level() : m_plateau.level();
}

int MaskedThreshold::maskingLevel() const
{
    return m_final ? m_plateau.outcomeMaskingLevel() : m_plateau.maskingLevel();
}

void MaskedThreshold::answer(bool heard)
{
    LYR_ASSERT(!m_done, return );
    if (!m_final) {
        m_plateau.answer(heard);
        if (!m_plateau.done())
            return;
        if (m_plateau.outcome().noResponse) {
            m_done = true;
            m_outcome = m_plateau.outcome();
            return;
        }
        // The answer that completed the plateau is not passed on; the next presentation is the
        // ascent's first level.
        m_final.emplace(m_plateau.outcome().level, m_min, m_toneMax);
        return;
    }
    m_final->answer(heard);
    if (!m_final->done())
        return;
    m_done = true;
    m_outcome = m_final->outcome();
    // Presentations add up over both stages, and uncertainty from either stage carries over.
    m_outcome.presentations += m_plateau.outcome().presentations;
    m_outcome.uncertain = m_outcome.uncertain || m_plateau.outcome().uncertain;
}

// --- masking rules -----------------------------------------------------------

int interauralAttenuation(Transducer transducer)
{
    switch (transducer) {
    case tdAC1:
    case tdAC2:
    case tdAC4:
        return 40;
    case tdAC3:
        return 55;
    // Any other transducer counts with no attenuation, so the full test level is compared with the
    // other ear.
    default:
        return 0;
    }
}

bool airConductionNeedsMasking(int unmaskedAir, Transducer transducer, int otherEarBone)
{
    // Example: an unmasked 60 dB through a transducer with 40 dB attenuation leaves 20, which
    // reaches an other-ear bone threshold of 20 and needs masking.
    return unmaskedAir - interauralAttenuation(transducer) >= otherEarBone;
}

bool boneConductionNeedsMasking(int air, int unmaskedBone)
{
    // Strictly over 10: air 40 and bone 30 make a gap of 10 and need no masking.
    return air - unmaskedBone > 10;
}

int initialMaskingLevel(int otherEarAir)
{
    // Example: a masked ear at 20 dB HL gives a starting noise of 30.
    return otherEarAir + 10;
}

} // namespace lyr
