#pragma once

#include "link/AudiometerTypes.h"

#include <map>
#include <optional>

// The rules of automatic pure-tone threshold measurement, without timing or
// device: which level comes next after an answer, when a threshold is found,
// and when the other ear must be masked. The driver (ThresholdSearch) presents
// the levels and reports the answers.
namespace lyr {

// What one threshold measurement found.
struct ThresholdOutcome
{
    int level = 0;           // dB HL: the threshold, or the highest level presented unheard
    bool noResponse = false; // nothing heard up to the highest level the channel presents
    bool uncertain = false;  // no level was confirmed the way the method asks
    int presentations = 0;
    bool operator==(const ThresholdOutcome &) const = default;
};

// The ascending method for one threshold, as a sequence of levels: present
// level(), report the answer, repeat until done().
//
// Familiarisation starts at a clearly audible level and rises 20 dB after
// every silence. From the first answer on the level goes 10 dB down after an
// answer and 5 dB up after a silence; an answer that ends a run of rising
// levels (an ascent) counts for its level. An answer at the lowest level
// counts as well, since no lower level can be tried. The threshold is the
// lowest level answered on at least two of three ascents; two ascents answered
// at the same level end the series early. A series that confirms no level is
// followed by a second one starting 10 dB above the last answer; when that one
// fails too, the lowest of the levels answered most often is taken, marked
// uncertain. Nothing heard at the highest level is a no-response there.
class AscendingThreshold
{
public:
    static constexpr int kFamiliarisationStep = 20;
    static constexpr int kDownStep = 10;
    static constexpr int kUpStep = 5;
    static constexpr int kAscentsPerSeries = 3;
    static constexpr int kSeries = 2;
    // A patient who answers at random never confirms a level; the measurement
    // ends after this many presentations with the best level so far.
    static constexpr int kMaxPresentations = 60;

    // The start is clamped into [minLevel, maxLevel].
    AscendingThreshold(int startLevel, int minLevel, int maxLevel);

    int level() const { return m_level; }
    void answer(bool heard);
    bool done() const { return m_done; }
    // Valid once done().
    const ThresholdOutcome &outcome() const { return m_outcome; }

private:
    void countAscent(int level);
    void finish(int level, bool noResponse, bool uncertain);
    void finishWithBestGuess();
    int clamp(int level) const;

    int m_min;
    int m_max;
    int m_level;
    bool m_familiarising = true;
    bool m_ascending = false; // a silence came after the last answer
    int m_ascentsInSeries = 0;
    int m_series = 1;
    std::map<int, int> m_seriesAnswers; // level -> ascents of this series answered there
    std::map<int, int> m_allAnswers;    // the same over every series
    bool m_done = false;
    ThresholdOutcome m_outcome;
};

// The plateau method for a threshold with the other ear masked. The tone
// starts at the unmasked threshold and the noise in the other ear at its
// initial level. After an answer the noise rises 10 dB; after a silence the
// tone rises 5 dB. The threshold is the tone level that stays heard while the
// noise rises over three levels in a row (a plateau 20 dB wide). Two levels
// (10 dB) suffice when the next rise of the noise shifts the tone again, since
// then the noise has begun to reach the test ear (overmasking), or when the
// noise cannot rise any further. Without a plateau when the noise is at its
// highest (a masking dilemma) the tone heard last is the result, uncertain.
// A tone not heard at its highest level is a masked no-response.
class MaskingPlateau
{
public:
    static constexpr int kMaskingStep = 10;
    static constexpr int kToneStep = 5;
    static constexpr int kPlateauLevels = 3;
    static constexpr int kMaxPresentations = 80;

    MaskingPlateau(int toneLevel, int toneMax, int maskingLevel, int maskingMax);

    int level() const { return m_tone; }
    int maskingLevel() const { return m_masking; }
    void answer(bool heard);
    bool done() const { return m_done; }
    // Valid once done(): the threshold and the noise level that confirmed it
    // (for a no-response, the noise at the last presentation).
    const ThresholdOutcome &outcome() const { return m_outcome; }
    int outcomeMaskingLevel() const { return m_outcomeMasking; }

private:
    struct Run
    {
        int tone = 0;
        int length = 0;
        int lastMasking = 0;
    };
    void finish(int tone, int masking, bool noResponse, bool uncertain);
    void finishWithoutPlateau();

    int m_tone;
    int m_toneMax;
    int m_masking;
    int m_maskingMax;
    Run m_run;       // the tone level heard at consecutive noise levels
    Run m_lastHeard; // the run of the tone heard last
    int m_presentations = 0;
    bool m_done = false;
    ThresholdOutcome m_outcome;
    int m_outcomeMasking = 0;
};

// A threshold with the other ear masked: the plateau finds a noise level
// that keeps the other ear out, then the threshold is measured once more by
// the ascending method with the noise held at that level, so that it is as
// exact as an unmasked one (the plateau only ever raises the tone). A
// no-response of the plateau is the result as it is.
class MaskedThreshold
{
public:
    MaskedThreshold(int unmaskedLevel, int minLevel, int toneMax, int maskingLevel, int maskingMax);

    int level() const;
    int maskingLevel() const;
    void answer(bool heard);
    bool done() const { return m_done; }
    // Valid once done(); presentations of both stages together.
    const ThresholdOutcome &outcome() const { return m_outcome; }
    int outcomeMaskingLevel() const { return m_plateau.outcomeMaskingLevel(); }

private:
    int m_min;
    int m_toneMax;
    MaskingPlateau m_plateau;
    std::optional<AscendingThreshold> m_final;
    bool m_done = false;
    ThresholdOutcome m_outcome;
};

// The interaural attenuation counted on for a transducer: the least a sound
// loses on its way through the skull to the other cochlea (dB). Earphones on
// or around the ear 40, insert earphones 55; bone conductors and loudspeakers
// reach both cochleas (0).
int interauralAttenuation(Transducer transducer);

// Whether an air-conduction threshold may have been heard by the other
// cochlea: the test tone, less the interaural attenuation, reaches the other
// ear's bone-conduction threshold.
bool airConductionNeedsMasking(int unmaskedAir, Transducer transducer, int otherEarBone);
// Whether a bone-conduction threshold may belong to the other cochlea: the
// ear's air-bone gap is over 10 dB.
bool boneConductionNeedsMasking(int air, int unmaskedBone);
// The noise level the plateau starts from: 10 dB above the masked ear's
// air-conduction threshold.
int initialMaskingLevel(int otherEarAir);

} // namespace lyr
