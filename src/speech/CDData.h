#pragma once

#include "platform/LyrError.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace lyr {

// What a track of a speech CD holds. The values are stored as one byte each in
// index files and never change.
enum class CDTrackType : uint8_t {
    trNone = 0,     // not used by the tests
    trTest = 1,     // a test list
    trIntro = 2,    // announcement
    trNoise = 3,    // noise, e.g. CCITT noise
    trSound = 4,    // other sounds, sweeps
    trSine = 5,     // sine tones
    trDichotic = 6, // a dichotic test list
};

// The kind of material of a test list.
enum class CDTestType : uint8_t {
    ttNone = 0,
    ttSyllable = 1, // monosyllables
    ttWord = 2,     // numbers, polysyllabic words
    ttSentence = 3,
    ttAdaptive = 4, // adaptive sentence list
};

// A channel of the CD's stereo signal.
enum class CDChannel : uint8_t {
    ccNone = 0,
    ccRightChannel = 1,
    ccLeftChannel = 2,
    ccBothChannels = 3,
};

// A position on the CD in minute, second and frame (75 frames a second). In
// index files it is four bytes: frame, second, minute and a zero byte.
struct CDTime
{
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t frame = 0;

    // frame + 256 * second + 65536 * minute, the little-endian reading of the
    // four stored bytes.
    uint32_t packed() const { return frame | uint32_t(second) << 8 | uint32_t(minute) << 16; }
    // The position in frames from the start of the disc.
    int totalFrames() const { return (minute * 60 + second) * 75 + frame; }
    static CDTime fromFrames(int frames);

    // "mm:ss:ff"
    QString toString() const;
    // Three numbers 0..255 separated by ':'; false on anything else.
    static bool parse(const QString &text, CDTime *out);

    bool operator==(const CDTime &) const = default;
};

// An index file ended before its last field, or could not be read on.
LYR_DECLARE_ERROR(EReadError, LyrError);
// A readable description of an index (JSON) that does not describe one.
LYR_DECLARE_ERROR(ECDIndexFormat, LyrError);

class CDTrack;

// One item of a list: a word, a number, a sentence or, on dichotic lists, two
// items played at once ("22#98").
class CDIndexEntry
{
public:
    QString text;
    CDTime startTime;
    CDTime endTime;
    // Adaptive lists only: element k is the level change in dB after a sentence
    // of which k words were repeated correctly.
    std::vector<int32_t> stepTable;

    // The step for k correct words; 0 outside the table.
    int32_t step(int k) const;
    const CDTrack *track() const { return m_track; }

private:
    friend class CDTrack;
    const CDTrack *m_track = nullptr;
};

// One track or list of a CD and its items.
class CDTrack
{
public:
    CDTrack() = default;
    CDTrack(const CDTrack &) = delete;
    CDTrack &operator=(const CDTrack &) = delete;

    QString name;
    CDTime startTime; // informational; playback uses the item positions
    CDTime endTime;
    CDTrackType trackType = CDTrackType::trNone;
    CDTestType testType = CDTestType::ttNone;
    CDChannel signalChannel = CDChannel::ccNone; // carries the test material
    CDChannel secondChannel = CDChannel::ccNone; // the competing signal, if any
    // Percent credited for one correctly repeated item (on sentence lists: per
    // word).
    uint8_t itemPercent = 0;
    // Adaptive lists only; copied into the adaptive test's track data.
    int32_t progressStart = 0;
    int32_t progressTarget = 0;
    int32_t recordLimit = 0;

    int entryCount() const { return int(m_entries.size()); }
    // nullptr outside 0..entryCount()-1.
    const CDIndexEntry *entry(int i) const;
    CDIndexEntry *entry(int i);
    CDIndexEntry &addEntry();

    bool isTestTrack() const;
    // The loaded percentage for a stored one: 0 and values above 100 become
    // 100 / item count (100 without items).
    static uint8_t effectiveItemPercent(uint8_t stored, int entryCount);

private:
    std::vector<std::unique_ptr<CDIndexEntry>> m_entries;
};

// One CD index: the CD's identity and title, its tracks in disc order, and the
// input gains that bring this CD to the calibrated level.
class CDData
{
public:
    CDData() = default;
    CDData(const CDData &) = delete;
    CDData &operator=(const CDData &) = delete;

    static constexpr uint16_t kDefaultInputLevel = 4095;

    QString identity; // as the drive reports it, a decimal number in text form
    QString title;
    uint16_t rightInputLevel = kDefaultInputLevel;
    uint16_t leftInputLevel = kDefaultInputLevel;

    int trackCount() const { return int(m_tracks.size()); }
    // nullptr outside 0..trackCount()-1.
    const CDTrack *track(int i) const;
    CDTrack *track(int i);
    CDTrack &addTrack();

    // The lists a test can show (test and dichotic tracks, in disc order); list
    // numbers count in this list. Rebuilt by updateTestTracks().
    int testTrackCount() const { return int(m_testTracks.size()); }
    const CDTrack *testTrack(int i) const;
    int testTrackIndex(int i) const; // its index in the track list, -1 outside
    void updateTestTracks();

    // The identity as a number, stored with speech results. Drives report an
    // unsigned 32-bit number; larger values keep their two's-complement form.
    // 0 when the identity is not such a number.
    int32_t identityNumber() const;

    // The input gains under "\PSLevel", keyed by the identity: 4 bytes, right
    // then left level, little-endian. A missing or unreadable value gives 4095
    // for both.
    void loadInputLevels();
    void saveInputLevels() const;

private:
    std::vector<std::unique_ptr<CDTrack>> m_tracks;
    std::vector<int> m_testTracks;
};

} // namespace lyr
