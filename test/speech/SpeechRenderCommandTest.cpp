// lyr-admin render of a stored speech exam: both ears' speech audiograms with
// their results, a competing-noise pair with its ellipse, the uncomfortable
// level and the masking table.

#include "TestHome.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "speech/SpeechAudiogram.h"
#include "speech/SpeechExamRender.h"
#include "speech/SpeechResults.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace lyr {
namespace {

SpeechMarker speechResult(uint8_t ear, int level, int percent, int kind, int masking)
{
    SpeechMarker m;
    static_cast<Marker &>(m) = Marker::create(ear, level, percent, 0, uint8_t(kind));
    m.maskingLevel = masking;
    return m;
}

// Right ear: numbers at 30 and 50 dB on air conduction, a competing-noise
// pair of words, the uncomfortable level at 100 dB. Left ear: monosyllables
// by bone conduction with masking.
QByteArray speechBlock()
{
    QByteArray block = speech::emptyBlock();
    SpeechResults right;
    right.setGroup(sgNumbers);
    right.add(speechResult(0, 30, 20, 28, 255));
    right.add(speechResult(0, 50, 90, 28, 255));
    right.setGroup(sgMonosyllables);
    right.setNoiseField(true);
    right.add(speechResult(0, 60, 60, 20, 70));
    right.add(speechResult(0, 70, 60, 44, 60));
    right.setDiscomfortLevel(100);
    right.store(block, 0, 0);
    SpeechResults left;
    left.setGroup(sgMonosyllables);
    left.add(speechResult(1, 80, 40, 21, 55));
    left.store(block, 1, 1);
    return block;
}

// Pixels of a smooth (antialiased) red line.
int countReddish(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 200 && c.green() < 170 && c.blue() < 170 ? 1 : 0;
        }
    return n;
}

int countColour(const QImage &image, const QRect &area, QRgb colour)
{
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

TEST(SpeechRenderCommand, DrawsAStoredSpeechExam)
{
    const QString admin = test::toolPath("LYR_ADMIN");
    if (admin.isEmpty())
        GTEST_SKIP() << "LYR_ADMIN is not set: lyr-admin was not built";
    test::TestHome home;
    const QString location =
        QStringLiteral("sqlite:") + home.dataHome() + QStringLiteral("/speech.sqlite");
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(admin, args);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), p.readAllStandardOutput());
    };
    ASSERT_EQ(
        run({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--db"), location}).first,
        0);
    int examId = 0;
    {
        Database db(DatabaseConfig::fromLocation(location));
        FreiburgExam exam(&db.registry());
        exam.PatientID = 1;
        exam.setData(speechBlock());
        exam.insert();
        examId = exam.ID;
    }
    const QString png = QDir(home.path()).filePath(QStringLiteral("speech.png"));
    const auto [code, out] =
        run({QStringLiteral("render"), QStringLiteral("--db"), location, QStringLiteral("--exam"),
             QString::number(examId), QStringLiteral("--out"), png, QStringLiteral("--width"),
             QStringLiteral("1200"), QStringLiteral("--height"), QStringLiteral("600")});
    ASSERT_EQ(code, 0) << out.constData();
    EXPECT_EQ(QJsonDocument::fromJson(out).object().value(QStringLiteral("Exam")).toInt(), examId);
    QImage image(png);
    if (qEnvironmentVariableIsSet("LYR_PICTURES"))
        image.save(qEnvironmentVariable("LYR_PICTURES") + QStringLiteral("/speech-render.png"));
    ASSERT_EQ(image.size(), QSize(1200, 600));
    image = image.convertToFormat(QImage::Format_RGB32);

    const SpeechExamLayout layout = speechExamLayout(image.rect());
    LyrStaticSpeechAudiogram right(0);
    right.setBounds(layout.diagram[0]);
    const SpeechAudiogramProperties &p = right.properties();
    const int size = p.markerSize();
    const auto at = [&](int percent, int level) {
        return QPoint(p.xToPixel(percent), p.yToPixel(level));
    };
    const QRgb red = 0xFFFF0000;
    const QRgb blue = 0xFF0000FF;
    // The numbers' crosses in red at 20 % / 30 dB and 90 % / 50 dB.
    for (const QPoint &c : {at(20, 30), at(90, 50)})
        EXPECT_GT(countColour(image, QRect(c - QPoint(size, size), c + QPoint(size, size)), red),
                  size)
            << c.x() << "," << c.y();
    // The noise result of the pair in the other ear's colour.
    const QPoint noise = at(60, 70);
    EXPECT_GT(
        countColour(image, QRect(noise - QPoint(size, size), noise + QPoint(size, size)), blue),
        size);
    // The pair's ellipse: 4 % either side of the speech result, around 60 to 70 dB.
    const int d = p.xToPixel(4) - p.xToPixel(0);
    const QPoint side(p.xToPixel(60) - d, p.yToPixel(65));
    EXPECT_GT(countReddish(image, QRect(side - QPoint(2, 2), side + QPoint(2, 2))), 0);
    // The uncomfortable level across the plot.
    const int y = p.yToPixel(100);
    EXPECT_GT(countColour(image, QRect(p.xToPixel(30), y, p.xToPixel(40) - p.xToPixel(30), 1), red),
              p.xToPixel(40) - p.xToPixel(30) - 4);
    // The left ear's bone conduction in blue in the right half.
    LyrStaticSpeechAudiogram left(1);
    left.setBounds(layout.diagram[1]);
    const QPoint bone(left.properties().xToPixel(40), left.properties().yToPixel(80));
    EXPECT_GT(countColour(image, QRect(bone - QPoint(size, size), bone + QPoint(size, size)), blue),
              size);

    // A PDF page as well; an exam of another kind has nothing to draw.
    const QString pdf = QDir(home.path()).filePath(QStringLiteral("speech.pdf"));
    EXPECT_EQ(run({QStringLiteral("render"), QStringLiteral("--db"), location,
                   QStringLiteral("--exam"), QString::number(examId), QStringLiteral("--out"), pdf})
                  .first,
              0);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

} // namespace
} // namespace lyr
