/*
 * Builds quick-playing test material: shortIndex lays lists out on a timeline of CD frames,
 * writeShortDisc turns such an index into a virtual disc whose items are tones, and insertDisc
 * names the disc in a changer's drive. The disc reuses the index's frame positions, so items the
 * transport plays land on their clips.
 */
#include "ShortDisc.h"

#include "platform/cdaudio/VirtualDisc.h"
#include "speech/DemoDisc.h"

#include <QDir>
#include <QFile>

namespace lyr::test {

std::unique_ptr<CDData> shortIndex(const QString &identity, const QString &title,
                                   const std::vector<ShortList> &lists)
{
    auto index = std::make_unique<CDData>();
    index->identity = identity;
    index->title = title;
    // 150 frames are 2 s at 75 frames per second.
    int at = 150; // 00:02:00
    for (const ShortList &list : lists) {
        CDTrack &track = index->addTrack();
        track.name = list.name;
        track.trackType = list.trackType;
        track.testType = list.testType;
        track.signalChannel = list.signalChannel;
        track.secondChannel = list.secondChannel;
        track.startTime = CDTime::fromFrames(at);
        for (const QString &text : list.items) {
            // An 8-frame gap precedes every item and follows the last; two 23-frame items from 150
            // sit at 158–181 and 189–212, and the track ends at 220.
            at += 8;
            CDIndexEntry &e = track.addEntry();
            e.text = text;
            e.startTime = CDTime::fromFrames(at);
            at += list.itemFrames;
            e.endTime = CDTime::fromFrames(at);
        }
        at += 8;
        track.endTime = CDTime::fromFrames(at);
        track.itemPercent = CDTrack::effectiveItemPercent(0, track.entryCount());
    }
    index->updateTestTracks();
    return index;
}

void writeShortDisc(const CDData &index, const QString &folder)
{
    VirtualDisc disc;
    disc.identity = index.identity;
    disc.title = index.title;
    int end = 150;
    for (int t = 0; t < index.trackCount(); ++t) {
        const CDTrack *track = index.track(t);
        disc.tracks.push_back(Msf::fromFrames(track->startTime.totalFrames()));
        for (int e = 0; e < track->entryCount(); ++e) {
            const CDIndexEntry *entry = track->entry(e);
            VirtualDiscClip tone;
            tone.kind = VirtualDiscClip::Kind::Sine;
            // Each item of a track gets its own pitch: the third item plays at 700 Hz.
            tone.frequency = 500 + 100 * e;
            tone.level = -12;
            tone.channels = channelsOf(track->signalChannel);
            tone.start = Msf::fromFrames(entry->startTime.totalFrames());
            tone.end = Msf::fromFrames(entry->endTime.totalFrames());
            disc.clips.push_back(tone);
            if (track->secondChannel != CDChannel::ccNone) {
                // The noise keeps the tone's times and level; only its kind and channels differ.
                VirtualDiscClip noise = tone;
                noise.kind = VirtualDiscClip::Kind::Noise;
                noise.channels = channelsOf(track->secondChannel);
                disc.clips.push_back(noise);
            }
        }
        end = std::max(end, track->endTime.totalFrames());
    }
    // The lead-out lies one second (75 frames) past the latest track end, and never before frame
    // 225.
    disc.leadOut = Msf::fromFrames(end + 75);
    disc.save(folder);
}

void insertDisc(const QString &changer, const QString &name)
{
    QDir().mkpath(changer);
    QFile file(QDir(changer).filePath(QLatin1String(VirtualDisc::kInsertedFile)));
    // Truncating leaves only the new name in the file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(name.toUtf8() + '\n');
}

} // namespace lyr::test
