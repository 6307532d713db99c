#pragma once

#include "speech/CDData.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace lyr::test {

// Test material that plays quickly: an index whose items last a few tenths of
// a second, and a virtual disc for it whose items are tones.
struct ShortList
{
    QString name;
    CDTestType testType = CDTestType::ttWord;
    CDTrackType trackType = CDTrackType::trTest;
    CDChannel signalChannel = CDChannel::ccRightChannel;
    CDChannel secondChannel = CDChannel::ccNone;
    QStringList items;
    int itemFrames = 23; // 0.3 s
};

// Lists one after the other from 00:02:00, items 8 frames apart; the item
// percent is left for the loader's rule (100 / items).
std::unique_ptr<CDData> shortIndex(const QString &identity, const QString &title,
                                   const std::vector<ShortList> &lists);

// A virtual disc for the index in folder: its identity and title, a track per
// list, and a tone on each item's signal channel (noise on the second
// channel where a list has one).
void writeShortDisc(const CDData &index, const QString &folder);

// A changer folder: the discs are sub-folders, `inserted` names the one in
// the drive (empty: no disc).
void insertDisc(const QString &changer, const QString &name);

} // namespace lyr::test
