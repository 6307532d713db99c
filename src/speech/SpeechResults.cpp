/*
 * Keeps one ear's speech results and the rules that place them. Small level-ordered marker lists
 * hold the results of one slot. Pure functions map transducer, binaural, hearing aid and list type
 * to a marker kind, and a kind to a slot. SpeechResults::add takes the slot from slotOfKind with
 * the current noise-field flag and puts the result into the current group, where the list's add
 * replaces a same-level or nearest result. load rebuilds every slot record by record through that
 * same list add, and store writes each slot back, padded with empty records.
 */
#include "SpeechResults.h"

#include "platform/Assert.h"

#include <algorithm>
#include <cstdlib>

namespace lyr {

// --- SpeechMarkerList -----------------------------------------------------------------

int SpeechMarkerList::nearest(int level) const
{
    // Only a strictly smaller difference replaces best, so ties keep the earlier index: for levels
    // 40, 50 and 60 and a level of 45, the result is 0. The differences use 64 bits so that
    // extreme levels cannot overflow.
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        if (best < 0 ||
            std::abs(int64_t(at(i).level) - level) < std::abs(int64_t(at(best).level) - level))
            best = i;
    }
    return best;
}

void SpeechMarkerList::add(const SpeechMarker &marker)
{
    // An identical result is ignored rather than stored twice.
    if (std::find(m_results.begin(), m_results.end(), marker) != m_results.end())
        return;
    const int n = nearest(marker.level);
    // In a full list 30, 40, 50, 60, 70, 80, adding 55 drops 50, the first of the two 5 dB ties,
    // so the count stays at six.
    if (n >= 0 && (at(n).level == marker.level || count() >= kCapacity))
        m_results.erase(m_results.begin() + n);
    m_results.push_back(marker);
    // The new result was appended at the end, so sorting restores level order.
    std::stable_sort(
        m_results.begin(), m_results.end(),
        [](const SpeechMarker &a, const SpeechMarker &b) { return a.level < b.level; });
}

bool SpeechMarkerList::remove(const SpeechMarker &marker)
{
    auto it = std::find(m_results.begin(), m_results.end(), marker);
    if (it == m_results.end()) {
        // When the exact result is absent, the nearest one is removed instead, so remove fails
        // only on an empty list.
        const int n = nearest(marker.level);
        if (n < 0)
            return false;
        it = m_results.begin() + n;
    }
    m_results.erase(it);
    return true;
}

int32_t SpeechMarkerList::highestMaskingLevel() const
{
    if (m_results.empty())
        return kNoLevel;
    // The scan starts from the first result rather than from a fixed minimum, so negative masking
    // levels also compare correctly.
    int32_t highest = m_results.front().maskingLevel;
    for (const SpeechMarker &m : m_results)
        highest = std::max(highest, m.maskingLevel);
    return highest;
}

// --- kinds and slots --------------------------------------------------------------------

namespace speechkind {

int effectiveHearingAid(Transducer speechTransducer, int hearingAid)
{
    // Only the lateral and frontal free-field transducers carry an aid, and values outside 1..3
    // count as none.
    const bool freeField = speechTransducer == tdFFLateral || speechTransducer == tdFFFrontal;
    return freeField && hearingAid >= 1 && hearingAid <= 3 ? hearingAid : 0;
}

int speechKind(Transducer t, bool binaural, int hearingAid, CDTestType testType)
{
    const int aid = effectiveHearingAid(t, hearingAid);
    int kind = 0;
    switch (t) {
    case tdAC1:
    case tdAC2:
    case tdAC3:
        kind = 20;
        break;
    case tdBCForehead:
    case tdBCMastoid:
        kind = 21;
        break;
    case tdFFLateral:
    case tdFFFrontal:
        // For example, free field monaural with aid 2 gives 24 + 2 = 26. A number list makes that
        // kind 34, which slotOfKind puts in slot 4, or in slot 14 in competing noise.
        kind = binaural ? (aid == 0 ? 22 : 23) : 24 + aid;
        break;
    default:
        // Any other transducer has no speech kind, and the test-type offset is not added.
        return 0;
    }
    // Syllable, adaptive and typeless lists keep the base kind.
    if (testType == CDTestType::ttWord)
        kind += 8;
    else if (testType == CDTestType::ttSentence)
        kind += 16;
    return kind;
}

int noiseKind(Transducer t, int hearingAid)
{
    const int aid = effectiveHearingAid(t, hearingAid);
    // Aids 1..3 give noise kinds 46..48, matching currentSpeechSlot. With aid 2, the speech slot
    // is 14, and slotOfKind(47, true) gives 15, the slot right after it.
    if (aid != 0)
        return 45 + aid;
    return t == tdAC1 || t == tdAC2 || t == tdAC3 ? 44 : 45;
}

int currentSpeechSlot(Transducer t, int hearingAid)
{
    const int aid = effectiveHearingAid(t, hearingAid);
    if (aid != 0)
        return 10 + 2 * aid;
    // Without an aid, air conduction uses the pair 8 and 9, and other transducers use 10 and 11.
    return t == tdAC1 || t == tdAC2 || t == tdAC3 ? 8 : 10;
}

int slotOfKind(int kind, bool noiseField)
{
    // In competing noise, a kind and its +8 and +16 list variants share one slot, because the
    // group already separates list types. Noise kinds 44..48 take the odd slots that follow their
    // speech slots.
    if (noiseField) {
        switch (kind) {
        case 20:
        case 28:
        case 36:
            return 8;
        case 24:
        case 32:
        case 40:
            return 10;
        case 25:
        case 33:
        case 41:
            return 12;
        case 26:
        case 34:
        case 42:
            return 14;
        case 27:
        case 35:
        case 43:
            return 16;
        case 44:
            return 9;
        case 45:
            return 11;
        case 46:
            return 13;
        case 47:
            return 15;
        case 48:
            return 17;
        default:
            return 0;
        }
    }
    // Kinds 20, 28 and 36, and any kind not listed, fall through to slot 0.
    switch (kind) {
    case 21:
    case 29:
    case 37:
        return 1;
    case 22:
    case 30:
    case 38:
        return 6;
    case 23:
    case 31:
    case 39:
        return 7;
    case 24:
    case 32:
    case 40:
        return 2;
    case 25:
    case 33:
    case 41:
        return 3;
    case 26:
    case 34:
    case 42:
        return 4;
    case 27:
    case 35:
    case 43:
        return 5;
    default:
        return 0;
    }
}

int groupOfTestType(CDTestType testType)
{
    switch (testType) {
    case CDTestType::ttSyllable:
        return sgMonosyllables;
    case CDTestType::ttWord:
        return sgNumbers;
    case CDTestType::ttSentence:
        return sgSentences;
    case CDTestType::ttNone:
    case CDTestType::ttAdaptive:
        break;
    }
    // -1 tells the caller to keep the current group.
    return -1;
}

} // namespace speechkind

// --- SpeechResults --------------------------------------------------------------------------

SpeechMarkerList &SpeechResults::slot(int group, int slot)
{
    // Out-of-range indices fail the assertion and fall back to slot 0 of group 0, so the caller
    // still gets a list.
    LYR_ASSERT(group >= 0 && group < kSpeechGroupCount && slot >= 0 && slot < kSpeechSlotCount,
               return m_slots[0][0]);
    return m_slots[size_t(group)][size_t(slot)];
}

const SpeechMarkerList &SpeechResults::slot(int group, int slot) const
{
    LYR_ASSERT(group >= 0 && group < kSpeechGroupCount && slot >= 0 && slot < kSpeechSlotCount,
               return m_slots[0][0]);
    return m_slots[size_t(group)][size_t(slot)];
}

void SpeechResults::setDiscomfortLevel(int32_t level)
{
    // The uncomfortable level is a result of its own: measuring it alone is
    // worth storing.
    if (m_discomfortLevel == level)
        return;
    m_discomfortLevel = level;
    m_modified = true;
}

bool SpeechResults::isEmpty() const
{
    // A stored uncomfortable level alone keeps the results from counting as empty.
    for (const auto &group : m_slots)
        for (const SpeechMarkerList &list : group)
            if (!list.isEmpty())
                return false;
    return m_discomfortLevel == kNoLevel;
}

void SpeechResults::clear()
{
    for (auto &group : m_slots)
        for (SpeechMarkerList &list : group)
            list.clear();
    // The modified flag and the placement settings are left as they are; load clears modified
    // itself.
    m_discomfortLevel = kNoLevel;
}

void SpeechResults::add(const SpeechMarker &marker)
{
    // The group is the current one and is not derived from the marker's kind; an out-of-range
    // group falls back through the assertion in slot().
    slot(m_group, speechkind::slotOfKind(marker.kind, m_noiseField)).add(marker);
    m_modified = true;
}

bool SpeechResults::remove(int s, const SpeechMarker &marker)
{
    const bool removed = slot(m_group, s).remove(marker);
    // A failed removal leaves an earlier modified state in place.
    m_modified = m_modified || removed;
    return removed;
}

void SpeechResults::load(const QByteArray &block, int channel, uint8_t side)
{
    clear();
    // A short block yields no results and no uncomfortable level, and is reported as unmodified.
    if (block.size() < kSpeechBlockSize) {
        m_modified = false;
        return;
    }
    for (int g = 0; g < kSpeechGroupCount; ++g) {
        for (int s = 0; s < kSpeechSlotCount; ++s) {
            for (int i = 0; i < speech::kRecordsPerSlot; ++i) {
                const speech::ResultRecord r =
                    speech::readRecord(block, speech::recordOffset(channel, g, s, i));
                // Kinds outside 20..48 are not results and are skipped.
                if (r.type < 20 || r.type > 48)
                    continue;
                SpeechMarker m;
                static_cast<Marker &>(m) = Marker::create(side, r.signalLevel, r.score, 0, r.type);
                m.maskingLevel = r.maskingLevel;
                m.trackIndex = r.listNumber;
                m.items = r.items;
                // Going through the list's add re-sorts the records by level, and a duplicate or
                // same-level record replaces the one read before it.
                m_slots[size_t(g)][size_t(s)].add(m);
            }
        }
    }
    m_discomfortLevel = speech::discomfortLevel(block, channel);
    m_modified = false;
}

void SpeechResults::store(QByteArray &block, int channel, uint8_t ear) const
{
    // A block shorter than a full speech block is left unchanged.
    LYR_ASSERT(block.size() >= kSpeechBlockSize, return );
    for (int g = 0; g < kSpeechGroupCount; ++g) {
        for (int s = 0; s < kSpeechSlotCount; ++s) {
            const SpeechMarkerList &list = m_slots[size_t(g)][size_t(s)];
            for (int i = 0; i < speech::kRecordsPerSlot; ++i) {
                // Every record position is written, so results removed since loading are
                // overwritten with empty records.
                speech::ResultRecord r; // empty: 0 %, levels 255, kind 0
                if (i < list.count()) {
                    const SpeechMarker &m = list.at(i);
                    r.score = m.percent();
                    r.signalLevel = m.level;
                    r.maskingLevel = m.maskingLevel;
                    r.type = m.kind;
                    r.listNumber = m.trackIndex;
                    r.items = m.items;
                }
                speech::writeRecord(block, speech::recordOffset(channel, g, s, i), r);
            }
        }
    }
    // The uncomfortable level is written as a 32-bit value at kDiscomfortOffset, and the ear byte
    // at the start of the ear block.
    writeInt32(block, speech::earOffset(channel) + speech::kDiscomfortOffset, m_discomfortLevel);
    writeByte(block, speech::earOffset(channel), ear);
}

} // namespace lyr
