/*
 * Tests the lyr-admin "render" command end to end. SetUp creates a SQLite database through the
 * tool and fills it with one exam of each kind through the records classes. Each test then runs
 * the tool as a child process and checks three things: its exit code, the first JSON line of its
 * output, and the PNG or PDF file it writes. Pixels are located with LyrStaticAudiogram's own
 * geometry, so the checks follow the drawn layout rather than fixed coordinates. Failures at run
 * time give exit code 1 with an error class, rejected command lines give exit code 2, and every
 * test is skipped when no tool path is known.
 */
#include "TestHome.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "tone/LyrStaticAudiogram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// QImage::pixel values are compared with ==, so a sampled pixel must carry exactly this colour.
// The tests expect red for the right ear, blue for the left ear and maroon for the comparison
// exam.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kMaroon = 0xFF800000;

// Outcome of one tool run; admin() puts -1 in exitCode when the process did not exit normally.
struct AdminRun
{
    int exitCode = -1;
    QByteArray out;
    // Only the first line of standard output is parsed. If that line is missing or is not JSON,
    // the result is an empty object, so the value() checks fail instead of crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(out.split('\n').value(0)).object(); }
};

// Builds a zeroed audiogram block of kAudiogramBlockSize bytes. Each tuple (ear, list, entry) is
// written into the slot that matches the entry's frequency.
QByteArray block(std::initializer_list<std::tuple<int, int, audiogram::MarkerEntry>> entries)
{
    QByteArray b(kAudiogramBlockSize, '\0');
    b[audiogram::earOffset(1)] = 1;
    for (const auto &[ear, list, e] : entries)
        audiogram::writeEntry(
            b, audiogram::entryOffset(ear, list, audiogram::slotOfFrequency(e.frequency)), e);
    return b;
}

// Where a marker of an ear lies in a picture of the given size.
QPoint where(int ear, QSize picture, int frequency, int level, int *markerSize = nullptr)
{
    // The diagram gets the half of the picture the tool draws that ear in: ear 0 the left half,
    // ear 1 the right half. For 1200 x 600, ear 1 gets QRect(600, 0, 600, 600). For an odd width
    // such as 801, ear 1 starts at 400 and is 401 pixels wide.
    LyrStaticAudiogram d{uint8_t(ear)};
    const int half = picture.width() / 2;
    d.setBounds(ear == 0 ? QRect(0, 0, half, picture.height())
                         : QRect(half, 0, picture.width() - half, picture.height()));
    // The marker size lets callers sample a pixel at a known offset from the marker's centre
    // instead of the centre itself.
    if (markerSize)
        *markerSize = d.properties().markerSize();
    return {d.properties().xToPixel(frequency), d.properties().yToPixel(level)};
}

class RenderCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        // An empty path means the tool was not built, and every test in the fixture is skipped.
        m_admin = test::toolPath("LYR_ADMIN");
        if (m_admin.isEmpty())
            GTEST_SKIP() << "LYR_ADMIN is not set: lyr-admin was not built";
        // The database file lives in the per-test home, so each test starts from a new, empty
        // store.
        m_location = QStringLiteral("sqlite:") + m_home.dataHome() + QStringLiteral("/r.sqlite");
        // The tool creates the schema before Database opens the file, so the rows below go into
        // the tool's own tables.
        ASSERT_EQ(admin({"db", "init", "--db", m_location}).exitCode, 0);
        Database db(DatabaseConfig::fromLocation(m_location));
        AudiogramExam a(&db.registry());
        a.PatientID = 1;
        // Main exam: right-ear markers at 1000 Hz / 40 and 2000 Hz / 45, a left-ear marker at 1000
        // Hz / 60, and one entry in list 2 of the left ear.
        a.setData(block({{0, 0, {1000, 40, 1, 0}},
                         {0, 0, {2000, 45, 1, 0}},
                         {1, 0, {1000, 60, 1, 0}},
                         {1, 2, {1000, 35, 3, 0}}}));
        a.insert();
        // The ID is read only after insert(), which assigns it.
        m_exam = a.ID;
        AudiogramExam c(&db.registry());
        c.PatientID = 1;
        // The comparison marker at 4000 Hz lies where the main exam has none, so its maroon pixel
        // cannot be covered by a main-exam marker.
        c.setData(block({{0, 0, {4000, 65, 1, 0}}}));
        c.insert();
        m_comparison = c.ID;
        FowlerExam f(&db.registry());
        f.PatientID = 1;
        // A Fowler block with two points at 1000 Hz in the first diagram.
        // FowlerAndBekesyExamsInPngAndPdf expects them drawn in red and blue within the leftmost
        // 200 pixels.
        QByteArray fowlerBlock(kFowlerBlockSize, '\0');
        fowlerBlock[0] = 1;
        fowler::writePoint(fowlerBlock, 0, 0, 0, {1000, 20, 1});
        fowler::writePoint(fowlerBlock, 0, 0, 1, {1000, 60, 1});
        f.setData(fowlerBlock);
        f.insert();
        m_fowler = f.ID;
        FixedBekesyExam b(&db.registry());
        b.PatientID = 1;
        FixedBekesyRecord record;
        record.Count = 1;
        record.Diagrams[0].Frequency = 1000;
        // One Bekesy diagram at 1000 Hz whose trace in Rows[2] must appear in red in the top-left
        // diagram only.
        record.Diagrams[0].Rows[2] = {{0, 0}, {0, 40}, {1200, 40}};
        b.setData(record);
        b.insert();
        m_bekesy = b.ID;
        // An adaptive exam with no data, used only for its reported type and for being refused as
        // part of a comparison.
        AdaptiveExam adaptive(&db.registry());
        adaptive.PatientID = 1;
        adaptive.insert();
        m_adaptive = adaptive.ID;
    }

    // Runs the tool synchronously for up to 60 seconds and keeps standard output only; standard
    // error is not read.
    AdminRun admin(const QStringList &args)
    {
        QProcess p;
        p.start(m_admin, args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput()};
    }
    // Base arguments for rendering the main exam. Extra options are appended after "--out".
    QStringList render(const QString &out, const QStringList &more = {})
    {
        return QStringList{"render", "--db", m_location, "--exam", QString::number(m_exam),
                           "--out",  out} +
               more;
    }

    test::TestHome m_home;
    QString m_admin;
    QString m_location;
    int m_exam = 0;
    int m_comparison = 0;
    int m_fowler = 0;
    int m_bekesy = 0;
    int m_adaptive = 0;
};

} // namespace

TEST_F(RenderCommand, DrawsTheRightEarLeftAndTheLeftEarRight)
{
    const QString out = m_home.path() + QStringLiteral("/exam.png");
    const AdminRun r = admin(render(out));
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    EXPECT_EQ(r.json().value("Exam").toInt(), m_exam);
    EXPECT_EQ(r.json().value("Format").toString(), QStringLiteral("png"));
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(1200, 600));
    int d = 0;
    // With the default 1200 x 600, the right-ear marker at 1000 Hz / 40 must show red one marker
    // size to the right of its centre.
    const QPoint right = where(0, image.size(), 1000, 40, &d);
    EXPECT_EQ(image.pixel(right.x() + d, right.y()), kRed);
    const QPoint left = where(1, image.size(), 1000, 60);
    // The left ear must be drawn in the right half: x of at least 600 in a 1200-pixel picture.
    EXPECT_GE(left.x(), 600);
    EXPECT_EQ(image.pixel(left.x() + 2, left.y() + 2), kBlue);
    // Copied beside the build for a look.
    QFile::remove(qEnvironmentVariable("LYR_BINARY_DIR", QDir::tempPath()) +
                  QStringLiteral("/render-exam.png"));
    QFile::copy(out, qEnvironmentVariable("LYR_BINARY_DIR", QDir::tempPath()) +
                         QStringLiteral("/render-exam.png"));
}

TEST_F(RenderCommand, SizeAndComparisonExam)
{
    // The upper-case extension must still select PNG, because the run is asserted to succeed.
    const QString out = m_home.path() + QStringLiteral("/small.PNG");
    const AdminRun r = admin(render(
        out, {"--width", "800", "--height", "400", "--comparison", QString::number(m_comparison)}));
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(800, 400));
    int d = 0;
    const QPoint c = where(0, image.size(), 4000, 65, &d);
    EXPECT_EQ(image.pixel(c.x() + d, c.y()), kMaroon);
}

TEST_F(RenderCommand, PdfIsAnA4LandscapePage)
{
    const QString out = m_home.path() + QStringLiteral("/exam.pdf");
    const AdminRun r = admin(render(out));
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // The page size is read from the PDF's MediaBox in points. A4 landscape is about 842 x 595.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
            .match(QString::fromLatin1(pdf));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_NEAR(box.captured(1).toDouble(), 842, 1); // A4 landscape in points
    EXPECT_NEAR(box.captured(2).toDouble(), 595, 1);

    // Without pdftoppm the test ends after the MediaBox check.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        return;
    QProcess p;
    p.start(pdftoppm, {"-png", "-r", "100", "-singlefile", out, m_home.path() + "/page"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QImage page(m_home.path() + QStringLiteral("/page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());
    // A coloured pixel in its correct half adds 1; one in the wrong half subtracts 1000. For
    // example, 50 correct red pixels plus one stray red pixel in the right half give -950, so any
    // stray pixel fails the check. A pixel counts as a colour when that channel exceeds both
    // others by more than 60.
    int red = 0, blue = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                red += x < page.width() / 2 ? 1 : -1000;
            if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
                blue += x >= page.width() / 2 ? 1 : -1000;
        }
    EXPECT_GT(red, 10);  // right ear, left half only
    EXPECT_GT(blue, 10); // left ear, right half only
}

TEST_F(RenderCommand, FailuresAndWrongCommandLines)
{
    const QString out = m_home.path() + QStringLiteral("/x.png");
    // Exam 999 does not exist in the new database, which gives exit code 1 and the ERecordNotFound
    // class.
    AdminRun r = admin({"render", "--db", m_location, "--exam", "999", "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("ERecordNotFound"));
    // Adaptive exams are drawn too, but never beside comparison data.
    const QString adaptive = m_home.path() + QStringLiteral("/adaptive.png");
    r = admin(
        {"render", "--db", m_location, "--exam", QString::number(m_adaptive), "--out", adaptive});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.json().value("ExamType").toInt(), 11);
    EXPECT_TRUE(QFile::exists(adaptive));
    r = admin({"render", "--db", m_location, "--exam", QString::number(m_adaptive), "--comparison",
               QString::number(m_exam), "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EExamNotDrawable"));
    // A Fowler exam cannot be combined with an audiogram in either role; both orders give
    // EExamNotDrawable.
    r = admin({"render", "--db", m_location, "--exam", QString::number(m_exam), "--comparison",
               QString::number(m_fowler), "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EExamNotDrawable"));
    r = admin({"render", "--db", m_location, "--exam", QString::number(m_fowler), "--comparison",
               QString::number(m_exam), "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EExamNotDrawable"));
    // The output directory does not exist, so writing fails with EFileWrite.
    r = admin(render(m_home.path() + QStringLiteral("/missing/dir/x.png")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EFileWrite"));
    r = admin(render(m_home.path() + QStringLiteral("/missing/dir/x.pdf")));
    EXPECT_EQ(r.exitCode, 1);
    // None of the failing runs above left a file at the shared output path.
    EXPECT_FALSE(QFile::exists(out));

    // Each of these is a command-line error with exit code 2: an unknown extension, no --exam,
    // width 0, a non-numeric comparison ID, and a --colour value.
    EXPECT_EQ(admin(render(m_home.path() + QStringLiteral("/x.gif"))).exitCode, 2);
    EXPECT_EQ(admin({"render", "--db", m_location, "--out", out}).exitCode, 2);
    EXPECT_EQ(admin(render(out, {"--width", "0"})).exitCode, 2);
    EXPECT_EQ(admin(render(out, {"--comparison", "x"})).exitCode, 2);
    EXPECT_EQ(admin(render(out, {"--colour", "red"})).exitCode, 2);
    // One call cannot ask for gigabytes; a PDF page has no pixel size.
    EXPECT_EQ(admin(render(out, {"--width", "10001"})).exitCode, 2);
    // A pixel height with PDF output is refused before any file is written.
    EXPECT_EQ(admin(render(m_home.path() + QStringLiteral("/x.pdf"), {"--height", "800"})).exitCode,
              2);
    EXPECT_FALSE(QFile::exists(m_home.path() + QStringLiteral("/x.pdf")));
}

// Fowler and Bekesy exams as their windows show them: five balance diagrams
// side by side, six Bekesy diagrams in two rows of three.
TEST_F(RenderCommand, FowlerAndBekesyExamsInPngAndPdf)
{
    const QString png = m_home.path() + QStringLiteral("/fowler.png");
    AdminRun r = admin({"render", "--db", m_location, "--exam", QString::number(m_fowler), "--out",
                        png, "--width", "1000", "--height", "500"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(r.json().value("ExamType").toInt(), 2);
    QImage image(png);
    ASSERT_EQ(image.size(), QSize(1000, 500));
    // Counts exact-colour pixels with inclusive bounds. QRect(200, 0, 800, 500) covers x from 200
    // to 999, which is every Fowler diagram after the first.
    auto count = [&](const QRect &area, QRgb colour) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    };
    // 1000 pixels over five diagrams side by side gives 200 pixels per diagram.
    EXPECT_GT(count(QRect(0, 0, 200, 500), kRed), 5); // the pair in diagram 0
    EXPECT_GT(count(QRect(0, 0, 200, 500), kBlue), 5);
    EXPECT_EQ(count(QRect(200, 0, 800, 500), kRed), 0); // the others are empty

    const QString bekesyPng = m_home.path() + QStringLiteral("/bekesy.png");
    r = admin(
        {"render", "--db", m_location, "--exam", QString::number(m_bekesy), "--out", bekesyPng});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(r.json().value("ExamType").toInt(), 5);
    image = QImage(bekesyPng);
    // With no size options, the Bekesy picture is 1200 x 600. Two rows of three make each diagram
    // 400 x 300, so diagram 0 is the top-left QRect(0, 0, 400, 300).
    ASSERT_EQ(image.size(), QSize(1200, 600));
    EXPECT_GT(count(QRect(0, 0, 400, 300), kRed), 50); // the trace in diagram 0
    EXPECT_EQ(count(QRect(400, 0, 800, 600), kRed), 0);
    // Copies are made only when LYR_SCREENSHOT_DIR is set.
    if (const QByteArray dir = qgetenv("LYR_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QFile::copy(png, QString::fromLocal8Bit(dir) + QStringLiteral("/render-fowler.png"));
        QFile::copy(bekesyPng, QString::fromLocal8Bit(dir) + QStringLiteral("/render-bekesy.png"));
    }

    // For the PDFs, only the file header is checked.
    for (int exam : {m_fowler, m_bekesy}) {
        const QString pdf = m_home.path() + QStringLiteral("/exam%1.pdf").arg(exam);
        r = admin({"render", "--db", m_location, "--exam", QString::number(exam), "--out", pdf});
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    }
}
