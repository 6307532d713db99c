/*
 * Builds an in-memory CD index for the speech tests and writes byte files to disk. sampleIndex
 * adds four tracks through addTrack and fills each with timing, list settings and entries made by
 * addEntry. It calls updateTestTracks once every track is in place, then hands ownership to the
 * caller. writeFile returns the path on success and an empty string on failure.
 */
#include "SpeechTestSupport.h"

#include <QFile>

namespace lyr::test {

std::unique_ptr<CDData> sampleIndex()
{
    auto data = std::make_unique<CDData>();
    data->identity = QStringLiteral("424242");
    data->title = QStringLiteral("Prüf-CD – Zahlen, Sätze € ‚Test‘");

    // The tracks follow one another without gaps: each starts at the CDTime where the previous one
    // ends, from {0, 2, 0} to {1, 40, 0}.
    CDTrack &numbers = data->addTrack();
    numbers.name = QStringLiteral("Mehrsilbige Wörter Gruppe 1");
    numbers.startTime = CDTime{0, 2, 0};
    numbers.endTime = CDTime{0, 30, 10};
    numbers.trackType = CDTrackType::trTest;
    numbers.testType = CDTestType::ttWord;
    numbers.signalChannel = CDChannel::ccRightChannel;
    numbers.itemPercent = 50;
    const char *texts[] = {"98", "22"};
    for (int i = 0; i < 2; ++i) {
        CDIndexEntry &e = numbers.addEntry();
        e.text = QString::fromLatin1(texts[i]);
        // Entry i starts at second 4 + 5i and ends at 8 + 5i, so entry 0 spans {0, 4, 10} to {0,
        // 8, 74} and entry 1 spans {0, 9, 10} to {0, 13, 74}, both inside the track.
        e.startTime = CDTime{0, uint8_t(4 + 5 * i), 10};
        e.endTime = CDTime{0, uint8_t(8 + 5 * i), 74};
    }

    CDTrack &adaptive = data->addTrack();
    adaptive.name = QStringLiteral("Testliste 1 - Track 1-3");
    adaptive.startTime = CDTime{0, 30, 10};
    adaptive.endTime = CDTime{1, 10, 0};
    adaptive.trackType = CDTrackType::trTest;
    adaptive.testType = CDTestType::ttAdaptive;
    adaptive.signalChannel = CDChannel::ccLeftChannel;
    adaptive.secondChannel = CDChannel::ccRightChannel;
    adaptive.itemPercent = 50;
    adaptive.progressStart = 51;
    adaptive.progressTarget = 100;
    adaptive.recordLimit = -150;
    CDIndexEntry &s1 = adaptive.addEntry();
    s1.text = QStringLiteral("Peter bekommt drei grüne Messer");
    s1.startTime = CDTime{0, 32, 0};
    s1.endTime = CDTime{0, 35, 40};
    // Only the first sentence gets a step table; the second is left without one.
    s1.stepTable = {3, 2, 1, 0, -1, -2};
    CDIndexEntry &s2 = adaptive.addEntry();
    s2.text = QStringLiteral("Kerstin malt neun alte Ringe");
    s2.startTime = CDTime{0, 36, 0};
    s2.endTime = CDTime{0, 39, 40};

    CDTrack &dichotic = data->addTrack();
    dichotic.name = QStringLiteral("Zahlen (kurze Pausen) Gruppe 1");
    dichotic.startTime = CDTime{1, 10, 0};
    dichotic.endTime = CDTime{1, 20, 0};
    dichotic.trackType = CDTrackType::trDichotic;
    dichotic.testType = CDTestType::ttWord;
    dichotic.signalChannel = CDChannel::ccRightChannel;
    dichotic.secondChannel = CDChannel::ccLeftChannel;
    dichotic.itemPercent = 100;
    CDIndexEntry &d = dichotic.addEntry();
    // The dichotic entry joins the two captions of the word track with '#'.
    d.text = QStringLiteral("22#98");
    d.startTime = CDTime{1, 12, 0};
    d.endTime = CDTime{1, 14, 0};

    CDTrack &noise = data->addTrack();
    noise.name = QStringLiteral("CCITT Rauschen ");
    noise.startTime = CDTime{1, 20, 0};
    noise.endTime = CDTime{1, 40, 0};
    noise.trackType = CDTrackType::trNoise;
    noise.signalChannel = CDChannel::ccBothChannels;
    noise.itemPercent = 100;
    CDIndexEntry &n = noise.addEntry();
    n.text = QStringLiteral("Rauschen");
    n.startTime = CDTime{1, 21, 0};
    n.endTime = CDTime{1, 30, 0};

    data->updateTestTracks();
    return data;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed open skips the write; a short write also yields an empty string, so callers check
    // the result with isEmpty.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace lyr::test
