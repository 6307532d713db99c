#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace lyr::test {

// A disc image libcdio reads like a drive: a CUE sheet and raw audio sectors
// (2352 bytes each, 16-bit stereo, left first). Every sample tells where it
// is: the right channel holds the sector's number counted from the start of
// the image (wrapping at 32768), the left channel a 1 kHz tone at about a
// third of full scale that starts at the first sector.
struct CdImage
{
    QString cue;
    QString bin;
    int sectors = 0;

    // Tracks start at the given positions ("mm:ss:ff" from the start of the
    // image, the first "00:00:00").
    static CdImage write(const QString &folder, const QStringList &trackStarts, int sectors);

    // The samples the image holds for a disc frame (the frame counted with the
    // two-second lead-in, as positions on a disc are).
    static int16_t rightSample(int discFrame) { return int16_t((discFrame - 150) % 32768); }
    static int16_t leftSample(int discFrame, int sampleInFrame);
};

} // namespace lyr::test
