/*
 * Implements the CD index model. It converts CD positions between frames and "mm:ss:ff" text,
 * gives bounds-checked access to tracks and their entries, which are owned through unique_ptr, and
 * keeps the derived list of test tracks. updateTestTracks must be called after tracks are added or
 * retyped, because testTrack and testTrackIndex read only the list it builds.
 */
#include "CDData.h"

#include <QStringList>
#include <algorithm>

namespace lyr {

CDTime CDTime::fromFrames(int frames)
{
    // Negative input counts as 0, and minutes are capped at 255 to fit a byte. For example, 4500
    // frames is 60 s, giving 01:00:00.
    if (frames < 0)
        frames = 0;
    CDTime t;
    t.frame = uint8_t(frames % 75);
    t.second = uint8_t(frames / 75 % 60);
    t.minute = uint8_t(std::min(frames / 75 / 60, 255));
    return t;
}

QString CDTime::toString() const
{
    return QStringLiteral("%1:%2:%3")
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(frame, 2, 10, QLatin1Char('0'));
}

bool CDTime::parse(const QString &text, CDTime *out)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return false;
    uint8_t values[3];
    for (int i = 0; i < 3; ++i) {
        const QString &p = parts.at(i);
        // Each part takes one to three digits; signs and spaces fail the digit check before toInt.
        // Second and frame are not limited to 59 and 74, so "0:99:99" is accepted, and out is
        // written only on success.
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const int v = p.toInt();
        if (v > 255)
            return false;
        values[i] = uint8_t(v);
    }
    out->minute = values[0];
    out->second = values[1];
    out->frame = values[2];
    return true;
}

int32_t CDIndexEntry::step(int k) const
{
    if (k < 0 || size_t(k) >= stepTable.size())
        return 0;
    return stepTable[size_t(k)];
}

const CDIndexEntry *CDTrack::entry(int i) const
{
    if (i < 0 || size_t(i) >= m_entries.size())
        return nullptr;
    return m_entries[size_t(i)].get();
}

CDIndexEntry *CDTrack::entry(int i)
{
    if (i < 0 || size_t(i) >= m_entries.size())
        return nullptr;
    return m_entries[size_t(i)].get();
}

CDIndexEntry &CDTrack::addEntry()
{
    m_entries.push_back(std::make_unique<CDIndexEntry>());
    // Each entry lives on the heap, so references returned earlier survive later pushes. The back
    // pointer stays valid as long as the track stays at its address.
    m_entries.back()->m_track = this;
    return *m_entries.back();
}

bool CDTrack::isTestTrack() const
{
    return trackType == CDTrackType::trTest || trackType == CDTrackType::trDichotic;
}

uint8_t CDTrack::effectiveItemPercent(uint8_t stored, int entryCount)
{
    if (stored != 0 && stored <= 100)
        return stored;
    // More than 100 items give 0 here; nothing divides by the percentage.
    return entryCount <= 0 ? 100 : uint8_t(100 / entryCount);
}

const CDTrack *CDData::track(int i) const
{
    if (i < 0 || size_t(i) >= m_tracks.size())
        return nullptr;
    return m_tracks[size_t(i)].get();
}

CDTrack *CDData::track(int i)
{
    if (i < 0 || size_t(i) >= m_tracks.size())
        return nullptr;
    return m_tracks[size_t(i)].get();
}

CDTrack &CDData::addTrack()
{
    m_tracks.push_back(std::make_unique<CDTrack>());
    return *m_tracks.back();
}

const CDTrack *CDData::testTrack(int i) const
{
    // An index out of range gives -1, which track() turns into nullptr.
    return track(testTrackIndex(i));
}

int CDData::testTrackIndex(int i) const
{
    if (i < 0 || size_t(i) >= m_testTracks.size())
        return -1;
    return m_testTracks[size_t(i)];
}

void CDData::updateTestTracks()
{
    m_testTracks.clear();
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i]->isTestTrack())
            m_testTracks.push_back(int(i));
    }
}

int32_t CDData::identityNumber() const
{
    bool ok = false;
    const qulonglong v = identity.trimmed().toULongLong(&ok, 10);
    // Non-numbers and values beyond 32 bits give 0; "4294967295" passes and becomes -1 as int32_t.
    if (!ok || v > 0xFFFFFFFFull)
        return 0;
    return int32_t(uint32_t(v));
}

} // namespace lyr
