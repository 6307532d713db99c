#pragma once

#include "CDData.h"
#include "platform/cdaudio/CdAudioDevice.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lyr {

// The items credited and presented in a list: 256 bits, bit e in byte e / 8
// at bit e % 8. For the item at 1-based position p: bit p when credited,
// bit 256 - p when presented and not credited.
using ItemResultSet = std::array<uint8_t, 32>;

// Where a list stands: not playing, playing item after item, or held after an
// item (the next one waits for play or resumePlay).
enum class CDTransportState : uint8_t { Stopped, Playing, Paused };

// One item of the shown list as the examiner sees it: its text (on dichotic
// lists one of the two items played at once, so an entry gives two), whether
// its button is down, and its score: -1 not presented since the list was shown
// or reset, 0 presented and not credited, above 0 credited that many times.
struct CDItem
{
    const CDIndexEntry *entry = nullptr;
    QString caption;
    int score = -1;
    bool down = false;
};

/// What the CD control does, without its widgets: it shows one list of a CD
/// index, plays its items from the CD one after the other or one by one,
/// counts credits, and tells the test window when an item starts and ends.
///
/// Main thread only. Plays go to the device given (normally a user of the
/// process's shared device), and the device's completion notices drive the
/// sequence: a successful notice while the sequence is armed plays the next
/// item (or pauses after every item with stopAfterEachItem), then every
/// notice raises itemEnded with the current item's entry. Pause and stop only
/// disarm the sequence: the item that sounds plays to its end.
///
/// Before anything is played the inserted CD is checked against the index;
/// a wrong CD is answered through askForCd (OK checks again, Cancel gives up,
/// Ignore stops asking for good). The check never runs inside itself: a notice
/// arriving while its question is open cannot start a second one.
class CDIndexTransport : public QObject
{
    Q_OBJECT

public:
    enum class CdAnswer { Ok, Cancel, Ignore };
    // Asks for the CD of the given title; without one, a wrong CD plays nothing.
    using AskForCd = std::function<CdAnswer(const QString &title)>;

    // The device stays the caller's and must outlive the transport.
    explicit CDIndexTransport(CdAudioDevice *device, QObject *parent = nullptr);
    ~CDIndexTransport() override;

    CdAudioDevice *device() const { return m_device; }
    void setAskForCd(AskForCd ask) { m_askForCd = std::move(ask); }

    // Takes the index and shows its first list.
    void setCDData(std::unique_ptr<CDData> data);
    const CDData *cdData() const { return m_data.get(); }

    // Shows list n of the index's test tracks (nothing outside 0..count-1):
    // rebuilds the items unless the list is already shown, clears the current
    // item, the credits and every score, and raises trackChanged. A running
    // sequence ends.
    void selectTestTrack(int n);
    void previousTrack(); // with wrap-around
    void nextTrack();
    const CDTrack *currentTrack() const;
    int currentTestTrackIndex() const { return m_trackIndex; }
    CDChannel currentChannel() const;
    CDChannel currentSecondChannel() const;

    // Transport.
    void play();
    void pause();
    void stop();
    // In Paused: play on (the next item, or the first after the last).
    void resumePlay();
    CDTransportState state() const { return m_state; }
    bool stopAfterEachItem() const { return m_stopAfterEachItem; }
    void setStopAfterEachItem(bool on) { m_stopAfterEachItem = on; }
    bool askForCD() const { return m_askForCDFlag; }
    void setAskForCD(bool on) { m_askForCDFlag = on; }

    // Pressing an item's button down: after the CD check it plays (without a
    // notice); played or not, it becomes the current item and raises
    // itemStarted.
    void clickItem(int index);

    const std::vector<CDItem> &items() const { return m_items; }
    int currentItem() const { return m_current; } // -1 for none
    const CDIndexEntry *currentEntry() const;

    // Scoring.
    void markCorrect();
    void undoMark();
    void resetScores();
    ItemResultSet itemResults() const;
    int markCount() const { return m_markCount; }
    static constexpr int kMarkHistorySize = 100;
    static constexpr int kMaxResultPosition = 127;

Q_SIGNALS:
    void trackChanged();
    void itemStarted(const CDIndexEntry *entry);
    void itemEnded(const CDIndexEntry *entry);
    void stateChanged(CDTransportState state);
    // An item's score or button changed; -1 for all of them.
    void itemChanged(int index);
    void currentItemChanged(int index);

private:
    void buildItems(const CDTrack *track);
    bool checkCd();
    // The check, unless one is running: nullopt then.
    std::optional<bool> checkCdOnce();
    // The item a sequence plays after `index` (the item count after the last).
    int nextItem(int index) const;
    void playItem(int index);
    void setState(CDTransportState state);
    void endSequence();
    void notified(int flags);
    void setCurrent(int index);

    CdAudioDevice *m_device;
    AskForCd m_askForCd;
    std::unique_ptr<CDData> m_data;
    const CDTrack *m_shownTrack = nullptr;
    int m_trackIndex = -1;
    std::vector<CDItem> m_items;
    int m_current = -1;
    CDTransportState m_state = CDTransportState::Stopped;
    bool m_armed = false;
    bool m_stopAfterEachItem = false;
    bool m_askForCDFlag = true;
    bool m_checking = false;
    std::array<int, kMarkHistorySize + 1> m_markHistory{};
    int m_markCount = 0;
};

} // namespace lyr
