// The Fowler and fixed-frequency Bekesy printouts in a printed PDF: the
// diagrams at their millimetres, the stored pairs and traces where their
// levels put them, the options that choose what is drawn, and no comparison
// data whatever its option says.

#include "PrintTestSupport.h"
#include "TestHome.h"
#include "print/ExamPrinters.h"
#include "print/FixedBekesyExamPrinter.h"
#include "print/FowlerExamPrinter.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::mmPixel;

constexpr int kDpi = 300;
constexpr double kLowerHalf = 138;

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 90 && qGreen(c) < 90;
}
bool isColoured(QRgb c)
{
    return std::abs(qRed(c) - qBlue(c)) > 60 || std::abs(qRed(c) - qGreen(c)) > 60;
}

// The Fowler diagram d's plot: x value 0..9 over 20 mm, -10..110 dB over 70.
QPointF fowlerMm(int d, double x, double level, double top = 0)
{
    return {20 + 38 * d + 20 * x / 9, top + 50 + 70 * (level + 10) / 120};
}

// The Bekesy diagram d's plot: 0..1200 steps over 52 mm, -10..110 dB over 48.
QPointF bekesyMm(int d, double time, double level, double top)
{
    return {18 + 66 * (d % 3) + 52 * time / 1200,
            top + 36 + 60 * (d / 3) + 48 * (level + 10) / 120};
}

QRect around(QPointF mm, double halfMm)
{
    return QRect(mmPixel(mm.x() - halfMm, mm.y() - halfMm, kDpi),
                 mmPixel(mm.x() + halfMm, mm.y() + halfMm, kDpi));
}

class ToneExamPrint : public testing::Test
{
protected:
    ToneExamPrint()
    {
        // Fowler: two diagrams in use, pairs at 1 kHz and 4 kHz.
        QByteArray block(kFowlerBlockSize, '\0');
        writeInt32(block, 0, 2);
        fowler::writePoint(block, 0, 0, 0, {1000, 20, 1});
        fowler::writePoint(block, 0, 0, 1, {1000, 60, 1});
        fowler::writePoint(block, 1, 0, 0, {4000, 30, 1});
        fowler::writePoint(block, 1, 0, 1, {4000, 80, 1});
        // An entry beyond Count is not in use.
        fowler::writePoint(block, 3, 0, 0, {2000, 40, 1});
        fowler::writePoint(block, 3, 0, 1, {2000, 40, 1});
        m_fowler.setData(block);
        QByteArray other(kFowlerBlockSize, '\0');
        writeInt32(other, 0, 3);
        fowler::writePoint(other, 2, 0, 0, {2000, 40, 1});
        fowler::writePoint(other, 2, 0, 1, {2000, 60, 1});
        m_fowlerComparison.setData(other);

        // Bekesy: diagram 0 at 1 kHz with a pulsed right-ear trace and a
        // continuous left-ear one; diagram 4 at 4 kHz.
        FixedBekesyRecord record;
        record.Count = 2;
        record.Diagrams[0].Frequency = 1000;
        record.Diagrams[0].Rows[2] = {{0, 0}, {0, 40}, {600, 40}, {1200, 40}};
        record.Diagrams[0].Rows[1] = {{0, 0}, {0, 80}, {1200, 80}};
        record.Diagrams[1].Frequency = 4000;
        record.Diagrams[1].Rows[3] = {{0, 0}, {0, 60}, {1200, 60}};
        m_bekesy.setData(record);
        FixedBekesyRecord comparison;
        comparison.Count = 3;
        for (int d = 0; d < 3; ++d) {
            comparison.Diagrams[size_t(d)].Frequency = 500;
            comparison.Diagrams[size_t(d)].Rows[2] = {{0, 0}, {0, 20}, {1200, 20}};
        }
        m_bekesyComparison.setData(comparison);

        m_context.current = [this](int type) -> Exam * {
            return type == 2   ? static_cast<Exam *>(&m_fowler)
                   : type == 5 ? static_cast<Exam *>(&m_bekesy)
                               : nullptr;
        };
        m_context.comparison = [this](int type) -> Exam * {
            return type == 2   ? static_cast<Exam *>(&m_fowlerComparison)
                   : type == 5 ? static_cast<Exam *>(&m_bekesyComparison)
                               : nullptr;
        };
        m_context.patientOf = [](const Exam &) { return std::unique_ptr<Patient>(); };
    }

    // Fowler in the upper half, Bekesy in the lower; the page.
    QImage print(const std::function<void(PrintSetup &)> &options = {})
    {
        PrintSetup setup;
        setup.append(createPrinter(ptFowler));
        setup.append(createPrinter(ptFixedBekesy));
        if (options)
            options(setup);
        m_pdf = m_home.path() + QStringLiteral("/tone.pdf");
        EXPECT_EQ(writePrintSetupPdf(m_pdf, QStringLiteral("Fowler"), setup, m_context), 1);
        return test::rasterPage(m_pdf, 1, kDpi);
    }

    test::TestHome m_home;
    FowlerExam m_fowler;
    FowlerExam m_fowlerComparison;
    FixedBekesyExam m_bekesy;
    FixedBekesyExam m_bekesyComparison;
    PrintContext m_context;
    QString m_pdf;
};

TEST_F(ToneExamPrint, FowlerPairsLieOnTheirAxesAtTheirLevels)
{
    const QImage page = print();
    ASSERT_FALSE(page.isNull());
    if (const QByteArray dir = qgetenv("LYR_SCREENSHOT_DIR"); !dir.isEmpty())
        page.save(QString::fromLocal8Bit(dir) + QStringLiteral("/tone-printout.png"));
    // Diagram 0: right ear at 20 dB (red), left ear at 60 dB (blue).
    EXPECT_GT(test::countPixels(page, around(fowlerMm(0, 1, 20), 1.2), &isRed), 10);
    EXPECT_GT(test::countPixels(page, around(fowlerMm(0, 8, 60), 1.2), &isBlue), 10);
    EXPECT_TRUE(test::darkNear(page,
                               mmPixel(fowlerMm(0, 4.5, 40).x(), fowlerMm(0, 4.5, 40).y(), kDpi),
                               3)); // the line between them
    EXPECT_GT(test::countPixels(page, around(fowlerMm(1, 1, 30), 1.2), &isRed), 10);
    EXPECT_GT(test::countPixels(page, around(fowlerMm(1, 8, 80), 1.2), &isBlue), 10);
    // Diagram 2 holds only the comparison's pair, diagram 3 an entry beyond
    // the count: both stay empty, as do the plots' other parts.
    for (int d : {2, 3, 4}) {
        const QRect plot(mmPixel(20 + 38 * d, 50, kDpi), mmPixel(40 + 38 * d, 120, kDpi));
        EXPECT_EQ(test::countPixels(page, plot, &isColoured), 0) << d;
    }
    // The axes' grid is there in every diagram: the 50 dB line.
    for (int d = 0; d < 5; ++d)
        EXPECT_TRUE(test::darkNear(
            page, mmPixel(fowlerMm(d, 0.5, 50).x(), fowlerMm(d, 0.5, 50).y(), kDpi), 2))
            << d;
    const QString text = test::pdfText(m_pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("1000Hz"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("4000Hz")));
    EXPECT_FALSE(text.contains(QStringLiteral("Vergleichsuntersuchung")));
}

TEST_F(ToneExamPrint, BekesyTracesLieAtTheirLevelsInTwoRowsOfThree)
{
    const QImage page = print();
    // Diagram 0: the pulsed right-ear trace at 40 dB, solid red.
    const QRect pulsed(mmPixel(bekesyMm(0, 100, 40, kLowerHalf).x(),
                               bekesyMm(0, 100, 40, kLowerHalf).y() - 0.6, kDpi),
                       mmPixel(bekesyMm(0, 1100, 40, kLowerHalf).x(),
                               bekesyMm(0, 1100, 40, kLowerHalf).y() + 0.6, kDpi));
    EXPECT_GE(test::countPixels(page, pulsed, &isRed), pulsed.width() * 9 / 10); // solid
    // The continuous left-ear trace at 80 dB, dotted blue.
    const QRect dotted(mmPixel(bekesyMm(0, 100, 80, kLowerHalf).x(),
                               bekesyMm(0, 100, 80, kLowerHalf).y() - 0.6, kDpi),
                       mmPixel(bekesyMm(0, 1100, 80, kLowerHalf).x(),
                               bekesyMm(0, 1100, 80, kLowerHalf).y() + 0.6, kDpi));
    EXPECT_GT(test::countPixels(page, dotted, &isBlue), dotted.width() / 4);
    // Slot 1 is the second diagram of the first row.
    EXPECT_GT(test::countPixels(page, around(bekesyMm(1, 600, 60, kLowerHalf), 0.8), &isBlue), 5);
    // The second row is empty, and the comparison's traces are nowhere.
    for (int d = 2; d < 6; ++d) {
        const QPointF a = bekesyMm(d, 0, -10, kLowerHalf), b = bekesyMm(d, 1200, 110, kLowerHalf);
        const QRect plot(mmPixel(a.x(), a.y(), kDpi), mmPixel(b.x(), b.y(), kDpi));
        EXPECT_EQ(test::countPixels(page, plot, &isColoured), 0) << d;
    }
    EXPECT_EQ(test::countPixels(page, around(bekesyMm(0, 600, 20, kLowerHalf), 0.8), &isRed), 0);
}

// "Luftleitung" off leaves the Fowler diagrams empty; "Dauerton" and
// "Pulston" choose the Bekesy traces; "Vergleichsdaten" on draws nothing more.
TEST_F(ToneExamPrint, OptionsChooseWhatIsDrawn)
{
    const QImage page = print([](PrintSetup &setup) {
        setup.printer(0)->setVisible(FowlerExamPrinter::kAirConductionOption, false);
        setup.printer(0)->setVisible(FowlerExamPrinter::kComparisonOption, true);
        setup.printer(1)->setVisible(FixedBekesyExamPrinter::kPulsedOption, false);
        setup.printer(1)->setVisible(FixedBekesyExamPrinter::kComparisonOption, true);
    });
    const QRect fowlerPlots(mmPixel(20, 50, kDpi), mmPixel(192, 120, kDpi));
    EXPECT_EQ(test::countPixels(page, fowlerPlots, &isColoured), 0);
    EXPECT_EQ(test::countPixels(page, around(bekesyMm(0, 600, 40, kLowerHalf), 1), &isRed), 0);
    EXPECT_GT(test::countPixels(page, around(bekesyMm(0, 600, 80, kLowerHalf), 1), &isBlue), 3);
    EXPECT_EQ(test::countPixels(page, around(bekesyMm(0, 600, 20, kLowerHalf), 1), &isRed), 0);
}

} // namespace
} // namespace lyr
