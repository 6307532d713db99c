#include "CDIndexTransport.h"

#include "CDIndexLoader.h"

namespace lyr {

CDIndexTransport::CDIndexTransport(CdAudioDevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    m_markHistory.fill(-1);
    if (m_device)
        connect(m_device, &CdAudioDevice::notified, this, &CDIndexTransport::notified);
}

CDIndexTransport::~CDIndexTransport() = default;

void CDIndexTransport::setCDData(std::unique_ptr<CDData> data)
{
    if (data.get() != m_data.get()) {
        m_shownTrack = nullptr;
        m_items.clear();
        m_trackIndex = -1;
        m_data = std::move(data);
    }
    selectTestTrack(0);
}

// --- lists ----------------------------------------------------------------------------

const CDTrack *CDIndexTransport::currentTrack() const
{
    return m_data ? m_data->testTrack(m_trackIndex) : nullptr;
}

CDChannel CDIndexTransport::currentChannel() const
{
    const CDTrack *track = currentTrack();
    return track ? track->signalChannel : CDChannel::ccNone;
}

CDChannel CDIndexTransport::currentSecondChannel() const
{
    const CDTrack *track = currentTrack();
    return track ? track->secondChannel : CDChannel::ccNone;
}

void CDIndexTransport::buildItems(const CDTrack *track)
{
    m_items.clear();
    for (int e = 0; e < track->entryCount(); ++e) {
        const CDIndexEntry *entry = track->entry(e);
        if (track->trackType == CDTrackType::trDichotic) {
            // The two items played at once, each with a button of its own.
            const qsizetype hash = entry->text.indexOf(QLatin1Char('#'));
            m_items.push_back({entry, hash < 0 ? entry->text : entry->text.left(hash)});
            m_items.push_back({entry, hash < 0 ? QString() : entry->text.mid(hash + 1)});
        } else {
            m_items.push_back({entry, entry->text});
        }
    }
    m_shownTrack = track;
}

void CDIndexTransport::selectTestTrack(int n)
{
    if (!m_data || n < 0 || n >= m_data->testTrackCount())
        return;
    // Items of another list must not go on playing in this one's places.
    if (m_state != CDTransportState::Stopped) {
        m_armed = false;
        setState(CDTransportState::Stopped);
    }
    const CDTrack *track = m_data->testTrack(n);
    if (track != m_shownTrack)
        buildItems(track);
    m_trackIndex = n;
    m_markHistory.fill(-1);
    m_markCount = 0;
    for (CDItem &item : m_items) {
        item.score = -1;
        item.down = false;
    }
    setCurrent(-1);
    Q_EMIT itemChanged(-1);
    Q_EMIT trackChanged();
}

void CDIndexTransport::previousTrack()
{
    if (!m_data || m_data->testTrackCount() == 0)
        return;
    const int n = m_trackIndex - 1;
    selectTestTrack(n < 0 ? m_data->testTrackCount() - 1 : n);
}

void CDIndexTransport::nextTrack()
{
    if (!m_data || m_data->testTrackCount() == 0)
        return;
    const int n = m_trackIndex + 1;
    selectTestTrack(n >= m_data->testTrackCount() ? 0 : n);
}

// --- playing --------------------------------------------------------------------------

bool CDIndexTransport::checkCd()
{
    if (!m_data || !m_device)
        return false;
    // A slow drive takes seconds to read the identity of a disc it has just
    // spun up: it is read once per look.
    QString identity = GetCDIdentity(*m_device);
    bool asked = false;
    while (m_askForCDFlag && identity != m_data->identity) {
        const CdAnswer answer = m_askForCd ? m_askForCd(m_data->title) : CdAnswer::Cancel;
        asked = true;
        if (answer == CdAnswer::Ok) {
            identity = GetCDIdentity(*m_device);
            continue;
        }
        if (answer == CdAnswer::Ignore)
            m_askForCDFlag = false;
        break;
    }
    if (asked && identity != m_data->identity)
        identity = GetCDIdentity(*m_device);
    return identity == m_data->identity;
}

std::optional<bool> CDIndexTransport::checkCdOnce()
{
    // The question's dialog runs the event loop: a notice arriving meanwhile
    // must not start a second check.
    if (m_checking)
        return std::nullopt;
    m_checking = true;
    const bool match = checkCd();
    m_checking = false;
    return match;
}

void CDIndexTransport::play()
{
    if (m_checking || m_state == CDTransportState::Playing || m_items.empty())
        return;
    if (!checkCdOnce().value_or(false))
        return;
    // From Paused the list goes on after the current item; after the last
    // one, or without a current item, it starts again at the first.
    int next = 0;
    if (m_state == CDTransportState::Paused && m_current >= 0) {
        next = nextItem(m_current);
        if (next >= int(m_items.size()))
            next = 0;
    }
    m_armed = true;
    setState(CDTransportState::Playing);
    playItem(next);
}

void CDIndexTransport::pause()
{
    if (m_state != CDTransportState::Playing)
        return;
    m_armed = false;
    setState(CDTransportState::Paused);
}

void CDIndexTransport::stop()
{
    if (m_state == CDTransportState::Stopped)
        return;
    m_armed = false;
    setState(CDTransportState::Stopped);
}

void CDIndexTransport::resumePlay()
{
    if (m_state == CDTransportState::Paused)
        play();
}

int CDIndexTransport::nextItem(int index) const
{
    // The two halves of a dichotic item are one play: the sequence goes on
    // with the next pair.
    int next = index + 1;
    while (index >= 0 && next < int(m_items.size()) &&
           m_items[size_t(next)].entry == m_items[size_t(index)].entry)
        ++next;
    return next;
}

void CDIndexTransport::playItem(int index)
{
    CDItem &item = m_items[size_t(index)];
    const CdResult result = PlayCDRange(*m_device, item.entry, CdNotify::With);
    if (result != CdResult::Ok) {
        // No notice will come for a play that failed (the disc was taken out,
        // a position lies off the disc): the sequence ends as a failure
        // notice would end it, without troubling the examiner.
        endSequence();
        if (const CDIndexEntry *entry = currentEntry())
            Q_EMIT itemEnded(entry);
        return;
    }
    item.down = true;
    if (item.score < 0)
        item.score = 0;
    setCurrent(index);
    Q_EMIT itemChanged(index);
    Q_EMIT itemStarted(item.entry);
}

void CDIndexTransport::endSequence()
{
    m_armed = false;
    setState(m_stopAfterEachItem ? CDTransportState::Paused : CDTransportState::Stopped);
}

void CDIndexTransport::notified(int flags)
{
    if (m_armed) {
        if (flags == CdNotifySuccessful) {
            if (m_stopAfterEachItem) {
                pause();
            } else if (nextItem(m_current) < int(m_items.size())) {
                playItem(nextItem(m_current));
            } else {
                stop();
            }
        } else {
            // The drive gave up, or another user of the device replaced or
            // stopped the item: no further notice will come for the sequence.
            endSequence();
        }
    }
    if (const CDIndexEntry *entry = currentEntry())
        Q_EMIT itemEnded(entry);
}

void CDIndexTransport::clickItem(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    const std::optional<bool> match = checkCdOnce();
    if (!match)
        return;
    CDItem &item = m_items[size_t(index)];
    if (*match)
        PlayCDRange(*m_device, item.entry, CdNotify::Without);
    item.down = true;
    if (item.score < 0)
        item.score = 0;
    setCurrent(index);
    Q_EMIT itemChanged(index);
    Q_EMIT itemStarted(item.entry);
}

void CDIndexTransport::setState(CDTransportState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void CDIndexTransport::setCurrent(int index)
{
    if (m_current == index)
        return;
    m_current = index;
    Q_EMIT currentItemChanged(index);
}

const CDIndexEntry *CDIndexTransport::currentEntry() const
{
    return m_current >= 0 && m_current < int(m_items.size()) ? m_items[size_t(m_current)].entry
                                                             : nullptr;
}

// --- scoring --------------------------------------------------------------------------

void CDIndexTransport::markCorrect()
{
    if (m_current < 0 || m_markCount >= kMarkHistorySize)
        return;
    ++m_markCount;
    m_markHistory[size_t(m_markCount)] = m_current;
    ++m_items[size_t(m_current)].score;
    Q_EMIT itemChanged(m_current);
}

void CDIndexTransport::undoMark()
{
    if (m_markCount < 1)
        return;
    const int index = m_markHistory[size_t(m_markCount)];
    m_markHistory[size_t(m_markCount)] = -1;
    --m_markCount;
    if (index >= 0 && index < int(m_items.size()) && m_items[size_t(index)].score > 0) {
        --m_items[size_t(index)].score;
        Q_EMIT itemChanged(index);
    }
}

void CDIndexTransport::resetScores()
{
    m_markHistory.fill(-1);
    m_markCount = 0;
    setCurrent(-1);
    if (m_state == CDTransportState::Playing)
        stop();
    for (CDItem &item : m_items) {
        item.down = false;
        item.score = -1;
    }
    Q_EMIT itemChanged(-1);
}

ItemResultSet CDIndexTransport::itemResults() const
{
    ItemResultSet set{};
    const auto add = [&set](int element) {
        set[size_t(element / 8)] |= uint8_t(1u << (element % 8));
    };
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int p = int(i) + 1;
        // Further positions would collide with the bits of wrong answers.
        if (p > kMaxResultPosition)
            break;
        if (m_items[i].score > 0)
            add(p);
        else if (m_items[i].score == 0)
            add(256 - p);
    }
    return set;
}

} // namespace lyr
