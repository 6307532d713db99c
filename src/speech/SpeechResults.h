#pragma once

#include "CDIndexTransport.h"
#include "link/AudiometerTypes.h"
#include "records/ExamRecord.h"
#include "tone/Marker.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace lyr {

// One result of a speech test: the understanding in percent at a speech
// level (x value and level of the marker), the masking channel's level then,
// the list played (its index among the CD's lists) and which of its items
// were credited.
struct SpeechMarker : Marker
{
    int32_t maskingLevel = kNoLevel;
    int32_t trackIndex = 0;
    ItemResultSet items{};

    int32_t percent() const { return frequency; }
    bool operator==(const SpeechMarker &) const = default;
};

// The results of one slot: at most six, ordered by speech level.
class SpeechMarkerList
{
public:
    static constexpr int kCapacity = 6;

    int count() const { return int(m_results.size()); }
    bool isEmpty() const { return m_results.empty(); }
    const SpeechMarker &at(int i) const { return m_results[size_t(i)]; }
    SpeechMarker &at(int i) { return m_results[size_t(i)]; }
    const std::vector<SpeechMarker> &results() const { return m_results; }

    // The first result with the smallest level difference; -1 when empty.
    int nearest(int level) const;
    // Adds a result: the nearest one goes first when it has the same level
    // or the list is full.
    void add(const SpeechMarker &marker);
    // Removes the result itself, or else the one nearest to its level.
    bool remove(const SpeechMarker &marker);
    void clear() { m_results.clear(); }
    // The largest masking level of the results; 255 when empty.
    int32_t highestMaskingLevel() const;

    bool operator==(const SpeechMarkerList &) const = default;

private:
    std::vector<SpeechMarker> m_results;
};

// The material groups of the results, by the test type of the list played.
enum SpeechGroup : int { sgMonosyllables = 0, sgNumbers = 1, sgSentences = 2 };

// The slots of a group. 0..7 single results, 8..17 pairs of a speech slot and
// its noise slot in competing noise.
inline constexpr int kSpeechSlotCount = 18;
inline constexpr int kSpeechGroupCount = 3;

// The rules that put a speech result into its kind and slot.
namespace speechkind {

// The marker kind of a speech result, 0 when the transducer records none:
// 20 air conduction, 21 bone conduction, 22/23 free field binaural without
// and with hearing aid, 24 free field monaural, 25..27 with hearing aid 1..3;
// +8 for number lists, +16 for sentence lists.
int speechKind(Transducer speechTransducer, bool binaural, int hearingAid, CDTestType testType);
// The noise partner's kind in competing noise: 44 air conduction and 45 other
// transducers without hearing aid, 46..48 with hearing aid 1..3.
int noiseKind(Transducer speechTransducer, int hearingAid);
// Where a kind goes; in competing noise the pair slots 8..17.
int slotOfKind(int kind, bool noiseField);
// The speech slot of competing noise (the noise slot follows it).
int currentSpeechSlot(Transducer speechTransducer, int hearingAid);
// The hearing aid that counts: only a free-field speech transducer carries
// one.
int effectiveHearingAid(Transducer speechTransducer, int hearingAid);
// The group of a list's test type; -1 for types that keep the group.
int groupOfTestType(CDTestType testType);

} // namespace speechkind

/// All speech results of one ear: three groups of eighteen slots, the ear's
/// uncomfortable speech level, and what decides where a new result goes
/// (competing noise, binaural, hearing aid, the group of the list shown).
/// Modified is set by every change of a result or of the uncomfortable level
/// and cleared when results are loaded.
class SpeechResults
{
public:
    SpeechMarkerList &slot(int group, int slot);
    const SpeechMarkerList &slot(int group, int slot) const;

    int32_t discomfortLevel() const { return m_discomfortLevel; }
    void setDiscomfortLevel(int32_t level);
    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    bool isEmpty() const;
    void clear();

    bool noiseField() const { return m_noiseField; }
    void setNoiseField(bool on) { m_noiseField = on; }
    bool binaural() const { return m_binaural; }
    void setBinaural(bool on) { m_binaural = on; }
    int hearingAid() const { return m_hearingAid; }
    void setHearingAid(int aid) { m_hearingAid = aid; }
    int group() const { return m_group; }
    void setGroup(int group) { m_group = group; }

    // Into slot slotOfKind(kind) of the current group.
    void add(const SpeechMarker &marker);
    bool remove(int slot, const SpeechMarker &marker);

    // The results of an ear block of a speech block (channel 0 or 1): every
    // record of a kind from 20 to 48 goes back into the slot it was stored in;
    // others are not results. Modified is cleared.
    void load(const QByteArray &block, int channel, uint8_t side);
    // Writes all slots (empty records where there are fewer than six), the
    // uncomfortable level and the channel byte (the ear) into the ear block.
    void store(QByteArray &block, int channel, uint8_t ear) const;

    bool operator==(const SpeechResults &) const = default;

private:
    std::array<std::array<SpeechMarkerList, kSpeechSlotCount>, kSpeechGroupCount> m_slots{};
    int32_t m_discomfortLevel = kNoLevel;
    bool m_modified = false;
    bool m_noiseField = false;
    bool m_binaural = false;
    int m_hearingAid = 0;
    int m_group = sgMonosyllables;
};

} // namespace lyr
