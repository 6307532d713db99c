/*
 * Fills a CUE/BIN image with samples computed from each one's place, then writes the CUE sheet
 * listing the tracks. The static sample functions let tests recompute the value expected at any
 * disc frame.
 */
#include "CdImage.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace lyr::test {

int16_t CdImage::leftSample(int discFrame, int sampleInFrame)
{
    // Samples counted from the image start, where disc frame 150 is sector 0 with 588 per frame:
    // frame 151, sample 0 gives n = 588.
    const double n = double(discFrame - 150) * 588 + sampleInFrame;
    return int16_t(std::lround(10000 * std::sin(2 * std::numbers::pi * 1000 * n / 44100)));
}

CdImage CdImage::write(const QString &folder, const QStringList &trackStarts, int sectors)
{
    CdImage image;
    image.sectors = sectors;
    image.bin = QDir(folder).filePath(QStringLiteral("disc.bin"));
    image.cue = QDir(folder).filePath(QStringLiteral("disc.cue"));
    // Four bytes per stereo sample, little-endian, left then right.
    QByteArray data(qsizetype(sectors) * 2352, '\0');
    auto *out = reinterpret_cast<uchar *>(data.data());
    for (int s = 0; s < sectors; ++s) {
        for (int i = 0; i < 588; ++i) {
            const size_t at = (size_t(s) * 588 + size_t(i)) * 4;
            qToLittleEndian<int16_t>(leftSample(s + 150, i), out + at);
            qToLittleEndian<int16_t>(rightSample(s + 150), out + at + 2);
        }
    }
    QFile bin(image.bin);
    // An empty CdImage reports the failure.
    if (!bin.open(QIODevice::WriteOnly) || bin.write(data) != data.size())
        return {};
    QByteArray cue = "FILE \"disc.bin\" BINARY\n";
    for (int i = 0; i < trackStarts.size(); ++i) {
        cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2\n")
                   .arg(i + 1, 2, 10, QLatin1Char('0'))
                   .arg(trackStarts.at(i))
                   .toLatin1();
    }
    QFile file(image.cue);
    if (!file.open(QIODevice::WriteOnly) || file.write(cue) != cue.size())
        return {};
    return image;
}

} // namespace lyr::test
