/*
 * Prints PrintSetups straight to PDF without the main window and checks page layout, headers, cut
 * texts and pen widths by rasterising pages and probing pixels at millimetre positions. The
 * PrintLayout fixture builds a PrintContext whose callbacks give the printers the current exam, a
 * comparison exam and the patient. Two flags, which tests set before calling print, control
 * whether the comparison and the patient are handed out. Further tests call the cell-text helpers
 * on raw audiogram blocks and check AudiogramExamPrinter's geometry directly. Each page has two
 * halves, and the lower one starts kLowerHalf millimetres below the upper.
 */
#include "PrintTestSupport.h"
#include "TestHome.h"
#include "platform/OleDate.h"
#include "platform/Rounding.h"
#include "print/AudiogramExamPrinter.h"
#include "print/ExamPrinters.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace lyr;
using test::mmPixel;

namespace {

// Rasterising at the writer's resolution makes mmPixel land on the pixels the printer computed.
constexpr int kDpi = 600;
// Every position on the lower half is its upper-half position plus this many millimetres.
constexpr double kLowerHalf = 138;

// Bright red: a high red channel with little green and blue.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}
// A darker red, with red between 90 and 170. This range does not overlap isRed's, so markers of
// the two colours are counted apart.
bool isMaroon(QRgb c)
{
    return qRed(c) > 90 && qRed(c) < 170 && qGreen(c) < 50 && qBlue(c) < 50;
}

// A patient, a current and a comparison audiogram, and the site.
class PrintLayout : public testing::Test
{
protected:
    PrintLayout()
    {
        // Two thresholds on ear 0 at 1000 and 2000 Hz and one on ear 1; the comparison holds one
        // threshold at 4000 Hz, 65 dB.
        m_exam.setData(test::audiogramBlock(
            {{0, 0, {1000, 40, 1, 0}}, {0, 0, {2000, 40, 1, 0}}, {1, 0, {1000, 60, 1, 0}}}));
        m_exam.Creation = oledate::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
        m_exam.Examiner = QStringLiteral("Weber");
        m_exam.PatientID = 7;
        m_comparison.setData(test::audiogramBlock({{0, 0, {4000, 65, 1, 0}}}));
        m_comparison.Creation = oledate::fromDateTime(QDateTime(QDate(2024, 9, 28), QTime(14, 30)));
        m_comparison.Examiner = QStringLiteral("Schulz");
        m_patient.LastName = QStringLiteral("Meier");
        m_patient.FirstName = QStringLiteral("Hans");
        m_patient.SexMale = true;
        m_patient.HasDateOfBirth = true;
        m_patient.DateOfBirth = oledate::fromDate(QDate(1950, 3, 2));
        m_patient.Street = QStringLiteral("Hauptstr. 1");
        m_patient.ZipCode = QStringLiteral("12345");
        m_patient.City = QStringLiteral("Musterstadt");

        // Only type 1 has a current exam; every other type gets null.
        m_context.current = [this](int type) -> Exam * { return type == 1 ? &m_exam : nullptr; };
        // The comparison is handed out only while m_withComparison is set, so tests set it before
        // calling print.
        m_context.comparison = [this](int type) -> Exam * {
            return type == 1 && m_withComparison ? &m_comparison : nullptr;
        };
        m_context.site = {QStringLiteral("HNO-Praxis am Markt"),
                          {QStringLiteral("Dr. med. Anna Beispiel"), QStringLiteral("Marktplatz 3"),
                           QStringLiteral("12345 Musterstadt")}};
        // Each call returns a fresh copy owned by the caller, or null while m_withPatient is
        // cleared.
        m_context.patientOf = [this](const Exam &) {
            if (!m_withPatient)
                return std::unique_ptr<Patient>();
            auto p = std::make_unique<Patient>();
            p->assign(m_patient);
            return p;
        };
    }

    // Prints a setup of print types into a PDF; the number of pages.
    int print(std::initializer_list<int> types, const QString &name = QStringLiteral("p.pdf"))
    {
        PrintSetup setup;
        for (int t : types)
            setup.append(createPrinter(t));
        m_pdf = m_home.path() + QLatin1Char('/') + name;
        return writePrintSetupPdf(m_pdf, printJobTitle(QStringLiteral("Meier, Hans")), setup,
                                  m_context);
    }
    // Pages count from 1, as in test::rasterPage.
    QImage page(int n) { return test::rasterPage(m_pdf, n, kDpi); }

    test::TestHome m_home;
    AudiogramExam m_exam;
    AudiogramExam m_comparison;
    Patient m_patient;
    PrintContext m_context;
    // The context callbacks read these flags at print time, not when the fixture is built.
    bool m_withComparison = false;
    bool m_withPatient = true;
    QString m_pdf;
};

// First dark column of a band, from x0 rightwards; -1 if none.
int firstDarkColumn(const QImage &image, int x0, int x1, int y0, int y1)
{
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (test::isDark(image.pixel(x, y)))
                return x;
    return -1;
}

} // namespace

TEST_F(PrintLayout, FramesAndHeaderLieAtTheirMillimetresOnBothHalves)
{
    // Two audiogram printers fill both halves of a single page.
    ASSERT_EQ(print({ptAudiogram, ptAudiogram}), 1);
    EXPECT_EQ(test::pdfPageCount(m_pdf), 1);
    const QImage p = page(1);
    ASSERT_FALSE(p.isNull());
    // 210 mm at 600 dpi is about 4961 pixels, while 595 points give about 4958, hence the
    // tolerance of 3.
    ASSERT_NEAR(p.width(), mmPixel(210, 0, kDpi).x(), 3); // A4 is 595 points wide

    // The site frame from (8, 9) to (202, 15), two pixels wide, inside.
    const QPoint tl = mmPixel(8, 9, kDpi);
    const QPoint br = mmPixel(202, 15, kDpi) - QPoint(1, 1);
    EXPECT_TRUE(test::isDark(p.pixel(tl)));
    // A second dark pixel diagonally inside shows the two-pixel pen lies inside the frame line
    // rather than centred on it.
    EXPECT_TRUE(test::isDark(p.pixel(tl + QPoint(1, 1))));
    // Two pixels outside the corner, nothing is dark.
    EXPECT_FALSE(test::darkNear(p, tl - QPoint(2, 2), 1));
    EXPECT_TRUE(test::isDark(p.pixel(br)));
    EXPECT_FALSE(test::darkNear(p, br + QPoint(3, 3), 1));
    // The patient frame from (8, 16) to (202, 24) on both halves; the site
    // frame only above.
    for (double origin : {0.0, kLowerHalf}) {
        EXPECT_TRUE(test::isDark(p.pixel(mmPixel(8, 16 + origin, kDpi)))) << origin;
        EXPECT_TRUE(test::isDark(p.pixel(mmPixel(202, 24 + origin, kDpi) - QPoint(1, 1))));
    }
    // The site frame's position on the lower half stays blank.
    EXPECT_FALSE(test::darkNear(p, mmPixel(8, 9 + kLowerHalf, kDpi), 3));

    // "Name:" at (10, 17): the same pixels 138 mm lower, to the pixel.
    const int dy = mmPixel(0, kLowerHalf, kDpi).y();
    const QRect band(mmPixel(9, 17, kDpi), mmPixel(60, 19.5, kDpi));
    const int upper = firstDarkColumn(p, band.left(), band.right(), band.top(), band.bottom());
    const int lower =
        firstDarkColumn(p, band.left(), band.right(), band.top() + dy, band.bottom() + dy);
    ASSERT_GT(upper, 0);
    // Both halves' text starts within one pixel of each other, and of the 10 mm position within 8
    // pixels (about 0.34 mm at 600 dpi).
    EXPECT_NEAR(upper, lower, 1);
    EXPECT_NEAR(upper, mmPixel(10, 0, kDpi).x(), 8); // the N's side bearing
    const QRect text(band.left(), band.top(), 300, band.height());
    // A 300-pixel-wide strip must match pixel for pixel, so the lower header is the upper one
    // shifted by a whole number of pixels.
    EXPECT_EQ(p.copy(text), p.copy(text.translated(0, dy)));

    // The plot rectangles of both diagrams (23, 70)-(93, 140), (133, 70)-(203, 140).
    for (const QPoint corner : {mmPixel(23, 70, kDpi), mmPixel(133, 70, kDpi),
                                mmPixel(93, 140, kDpi), mmPixel(203, 140, kDpi)})
        EXPECT_TRUE(test::darkNear(p, corner, 2)) << corner.x() << "," << corner.y();

    const QString words = test::pdfText(m_pdf);
    EXPECT_TRUE(words.contains(QStringLiteral("Name: Meier, Hans")));
    EXPECT_TRUE(words.contains(QStringLiteral("Geburtsdatum: 2. März 1950")));
    EXPECT_TRUE(words.contains(QStringLiteral("Geschlecht: männlich")));
    // One or more spaces are allowed between the address parts, because the extracted gap depends
    // on layout.
    EXPECT_TRUE(words.contains(
        QRegularExpression(QStringLiteral("Adresse: Hauptstr\\. 1 +12345 +Musterstadt"))));
    EXPECT_TRUE(words.contains(QStringLiteral("Untersuchung erstellt am: 5. März 2024 14:30")));
    EXPECT_TRUE(words.contains(QStringLiteral("HNO-Praxis am Markt")));
    EXPECT_TRUE(words.contains(
        QStringLiteral("Dr. med. Anna Beispiel \u2022 Marktplatz 3 \u2022 12345 Musterstadt")));
    // One diagram heading per half.
    EXPECT_EQ(words.count(QStringLiteral("Rechtes Ohr")), 2);
}

TEST_F(PrintLayout, PrintersFillHalvesAndPagesInTurn)
{
    // Printers fill halves in order, two per page. An empty type still takes its half, but a page
    // that stays blank is not emitted: [empty, empty, audiogram] gives one page, not two.
    const struct
    {
        std::vector<int> types;
        int pages;
    } cases[] = {
        {{ptAudiogram}, 1},
        {{ptAudiogram, ptHiAudiogram}, 1},
        {{ptAudiogram, ptAudiogram, ptAudiogram}, 2},
        {{ptEmpty, ptEmpty, ptAudiogram}, 1}, // no blank first page
        {{ptEmpty, ptAudiogram}, 1},
        {{ptEmpty, ptEmpty}, 0},
        {{}, 0},
    };
    // Each case gets its own file, so one case's PDF cannot satisfy another case's check.
    int n = 0;
    for (const auto &c : cases) {
        PrintSetup setup;
        for (int t : c.types)
            setup.append(createPrinter(t));
        const QString pdf = m_home.path() + QStringLiteral("/c%1.pdf").arg(n++);
        EXPECT_EQ(writePrintSetupPdf(pdf, QStringLiteral("x"), setup, m_context), c.pages);
        // Zero pages means no job was started, so no file was created.
        if (c.pages == 0) {
            EXPECT_FALSE(QFile::exists(pdf)); // no job, no sheet
            continue;
        }
        EXPECT_EQ(test::pdfPageCount(pdf), c.pages);
    }

    // Three printers: the third on the upper half of page 2, with the site block.
    ASSERT_EQ(print({ptAudiogram, ptAudiogram, ptAudiogram}), 2);
    // The third printer sits on an upper half, so page 2 carries the site block.
    const QImage second = page(2);
    EXPECT_TRUE(test::isDark(second.pixel(mmPixel(8, 9, kDpi))));
    EXPECT_FALSE(test::darkNear(second, mmPixel(8, 16 + kLowerHalf, kDpi), 3));
    // [leer, audiogram]: the lower half only, without the site block.
    ASSERT_EQ(print({ptEmpty, ptAudiogram}), 1);
    const QImage lower = page(1);
    EXPECT_FALSE(test::darkNear(lower, mmPixel(8, 9, kDpi), 3));
    EXPECT_FALSE(test::darkNear(lower, mmPixel(8, 16, kDpi), 3));
    EXPECT_FALSE(test::darkNear(lower, mmPixel(8, 9 + kLowerHalf, kDpi), 3));
    EXPECT_TRUE(test::isDark(lower.pixel(mmPixel(8, 16 + kLowerHalf, kDpi))));
}

TEST_F(PrintLayout, LowerHeaderFollowsTheOptionAndTheFooterStays)
{
    // printOptions 0 drops the lower half's patient header, while the footer with the exam date
    // stays on both halves.
    m_context.printOptions = 0;
    ASSERT_EQ(print({ptAudiogram, ptAudiogram}), 1);
    const QImage p = page(1);
    EXPECT_TRUE(test::isDark(p.pixel(mmPixel(8, 16, kDpi))));
    EXPECT_FALSE(test::darkNear(p, mmPixel(8, 16 + kLowerHalf, kDpi), 3));
    const QRect footer(mmPixel(10, 25 + kLowerHalf, kDpi), mmPixel(60, 27 + kLowerHalf, kDpi));
    // More than 100 dark pixels show that some footer text is drawn there.
    EXPECT_GT(test::countPixels(p, footer, &test::isDark), 100);
    EXPECT_EQ(test::pdfText(m_pdf).count(QStringLiteral("Untersuchung erstellt am:")), 2);
    EXPECT_EQ(test::pdfText(m_pdf).count(QStringLiteral("Name:")), 1);
}

TEST_F(PrintLayout, ComparisonIsDrawnOnlyWithItsOption)
{
    m_withComparison = true;
    const QRect rightDiagram(mmPixel(23, 70, kDpi), mmPixel(93, 138, kDpi));
    // The comparison's threshold at 4000 Hz (73 mm) and 65 dB (107.5 mm).
    const QRect marker(mmPixel(71, 105.5, kDpi), mmPixel(75, 109.5, kDpi));
    ASSERT_EQ(print({ptAudiogram}, QStringLiteral("with.pdf")), 1);
    EXPECT_GT(test::countPixels(page(1), marker, &isMaroon), 20);
    EXPECT_TRUE(test::pdfText(m_pdf).contains(
        QStringLiteral("Vergleichsuntersuchung erstellt am: 28. September")));

    PrintSetup setup;
    setup.append(createPrinter(ptAudiogram));
    // Switching the option off on the printer alone hides the comparison, even though the context
    // still offers it.
    setup.printer(0)->setVisible(AudiogramExamPrinter::kComparisonOption, false);
    m_pdf = m_home.path() + QStringLiteral("/without.pdf");
    // Reassigning m_pdf makes page() read the new file.
    ASSERT_EQ(writePrintSetupPdf(m_pdf, QStringLiteral("x"), setup, m_context), 1);
    const QImage without = page(1);
    EXPECT_EQ(test::countPixels(without, marker, &isMaroon), 0);
    // The current exam's red markers stay in the right diagram, so only the comparison was
    // dropped.
    EXPECT_GT(test::countPixels(without, rightDiagram, &isRed), 20); // the current exam stays
    EXPECT_FALSE(test::pdfText(m_pdf).contains(QStringLiteral("Vergleichsuntersuchung")));
}

TEST_F(PrintLayout, WithoutPatientTheHeaderValuesAreEmpty)
{
    // patientOf now returns null: the labels print, but their values stay empty.
    m_withPatient = false;
    ASSERT_EQ(print({ptAudiogram}), 1);
    const QString words = test::pdfText(m_pdf);
    EXPECT_TRUE(words.contains(QStringLiteral("Geschlecht:")));
    // No sex value is printed at all.
    EXPECT_FALSE(words.contains(QStringLiteral("weiblich")));
    EXPECT_FALSE(words.contains(QStringLiteral("Meier")));
}

TEST_F(PrintLayout, LongTextsAreCutBeforeTheirNeighbours)
{
    m_withComparison = true;
    m_comparison.Examiner = QStringLiteral("Prof. Dr. med. Maximiliane Mustermann-Schulze");
    // W and M are wide glyphs, so 30 to 40 of them are too wide for their fields, and the third
    // site line is empty.
    m_context.site = {QString(40, QLatin1Char('W')),
                      {QString(30, QLatin1Char('M')), QString(35, QLatin1Char('M')), QString()}};
    ASSERT_EQ(print({ptAudiogram}), 1);
    const QImage p = page(1);
    // Between the comparison date (from x 10) and "gemessen von:" at x 80.
    EXPECT_EQ(test::countPixels(p, QRect(mmPixel(79.2, 28, kDpi), mmPixel(79.9, 30.5, kDpi)),
                                &test::isDark),
              0);
    // The system line ends inside the frame.
    EXPECT_EQ(test::countPixels(p, QRect(mmPixel(201.2, 25, kDpi), mmPixel(209, 27.5, kDpi)),
                                &test::isDark),
              0);
    // Both site texts are cut; an empty city leaves no separator behind.
    const QString words = test::pdfText(m_pdf);
    // U+2026 is the ellipsis that cut texts end with; at least two texts were cut.
    EXPECT_GE(words.count(QChar(0x2026)), 2);
    // An empty site line would leave two separators with only spaces between them, and that must
    // not appear.
    EXPECT_FALSE(words.contains(QStringLiteral("\u2022  \u2022")));
}

TEST(PrintTables, CellTextsFollowTheRecord)
{
    QByteArray block = test::audiogramBlock({});
    audiogram::SisiEntry e;
    e.oneDb = {40, 1, 15, 13, 20}; // 13 of 20: 65
    e.xDb = {40, 3, 40, 23, 40};   // 23 of 40 is 57.5: 58
    e.luescherIncrement = 15;      // 1,5
    audiogram::writeSisiEntry(block, 0, 0, e);
    audiogram::SisiEntry zero;
    zero.oneDb = {40, 1, 3, 0, 20}; // no valid answer: "0"
    zero.luescherIncrement = 50;    // 5
    audiogram::writeSisiEntry(block, 1, 8, zero);
    // Rows run by column: row 0 holds the column frequencies in kHz with a decimal comma, and rows
    // 1 to 3 come from the entry written to that column. Ear 0 was written in column 0 and ear 1
    // in column 8.
    const auto right = audiogramPrint::sisiTexts(block, 0);
    const auto left = audiogramPrint::sisiTexts(block, 1);
    EXPECT_EQ(right[0][0], QStringLiteral("0,5"));
    EXPECT_EQ(right[0][1], QStringLiteral("0,75"));
    EXPECT_EQ(right[0][3], QStringLiteral("1,5"));
    EXPECT_EQ(right[0][8], QStringLiteral("8"));
    EXPECT_EQ(right[1][0], QStringLiteral("65"));
    EXPECT_EQ(right[2][0], QStringLiteral("3/58"));
    EXPECT_EQ(right[3][0], QStringLiteral("1,5"));
    EXPECT_EQ(right[1][1], QString()); // nothing presented: empty
    EXPECT_EQ(left[1][8], QStringLiteral("0"));
    EXPECT_EQ(left[2][8], QString());
    EXPECT_EQ(left[3][8], QStringLiteral("5"));
    // An empty block gives empty cells.
    EXPECT_EQ(audiogramPrint::sisiTexts(QByteArray(), 0)[1][0], QString());

    // Weber by code: right ear's column first; Rinne per ear.
    const struct
    {
        int weber;
        std::array<int, 2> rinne;
        std::array<const char *, 2> weberCells, rinneCells;
    } cases[] = {
        {0, {0, 0}, {"", ""}, {"", ""}},     {1, {1, 2}, {"<", ""}, {"+", "-"}},
        {2, {2, 1}, {">", "<"}, {"-", "+"}}, {3, {0, 1}, {"", ">"}, {"", "+"}},
        {4, {3, 7}, {"", ""}, {"", ""}},
    };
    for (const auto &c : cases) {
        audiogram::WeberRinne w;
        w.weber = c.weber;
        w.rinne = {c.rinne[0], c.rinne[1]};
        // The free texts are copied unchanged: the first two into row 2, and the third into row
        // 3's first cell.
        w.texts = {QStringLiteral("1m"), QStringLiteral("2m"), QStringLiteral(">6m"), QString()};
        audiogram::writeWeberRinne(block, w);
        const auto t = audiogramPrint::weberRinneTexts(block);
        EXPECT_EQ(t[0][0], QLatin1String(c.weberCells[0])) << c.weber;
        EXPECT_EQ(t[0][1], QLatin1String(c.weberCells[1])) << c.weber;
        EXPECT_EQ(t[1][0], QLatin1String(c.rinneCells[0])) << c.weber;
        EXPECT_EQ(t[1][1], QLatin1String(c.rinneCells[1])) << c.weber;
        EXPECT_EQ(t[2][0], QStringLiteral("1m"));
        EXPECT_EQ(t[2][1], QStringLiteral("2m"));
        EXPECT_EQ(t[3][0], QStringLiteral(">6m"));
    }

    // Tinnitus: narrow-band noise in the "SBR" row, a sine in "Sinus".
    audiogram::writeEntry(block, audiogram::tinnitusOffset(0), {3350, 40, 17, 0});
    audiogram::writeEntry(block, audiogram::tinnitusOffset(1), {6000, 50, 18, 0});
    auto t = audiogramPrint::tinnitusTexts(block);
    EXPECT_EQ(t[1][0], QStringLiteral("3350"));
    EXPECT_EQ(t[0][1], QStringLiteral("6000"));
    EXPECT_EQ(t[0][0], QString());
    EXPECT_EQ(t[1][1], QString());
    // Rewriting ear 0 with type 19 removes its frequency from both rows.
    audiogram::writeEntry(block, audiogram::tinnitusOffset(0), {3350, 40, 19, 0});
    t = audiogramPrint::tinnitusTexts(block);
    EXPECT_EQ(t[1][0], QString()); // other types print nothing
}

TEST(PrintGeometry, PenWidthAndMillimetresFollowTheResolution)
{
    const struct
    {
        int dpi;
        int pen;
    } cases[] = {{300, 2}, {600, 3}, {1200, 3}, {150, 2}};
    for (const auto &c : cases) {
        AudiogramExamPrinter printer;
        printer.setMetrics(PageMetrics::fullPage(c.dpi));
        EXPECT_EQ(printer.diagramPenWidth(), c.pen) << c.dpi;
    }
    // 12 pixels per millimetre exactly (304.8 dpi) is not above 12.
    PageMetrics twelve = PageMetrics::fullPage(300);
    // 304.8 / 25.4 is exactly 12.0, so the comparison must be strictly greater.
    twelve.pxPerMmY = 12.0;
    AudiogramExamPrinter printer;
    printer.setMetrics(twelve);
    EXPECT_EQ(printer.diagramPenWidth(), 2);

    // The origin and each position are rounded on their own; the printable
    // area's offset is subtracted once.
    PageMetrics m = PageMetrics::fullPage(600);
    m.offsetX = 50;
    m.offsetY = 40;
    printer.setMetrics(m);
    printer.setOrigin(0, 138);
    EXPECT_EQ(printer.mmToDevice(10, 17),
              QPoint(roundHalfEven(10 * 600 / 25.4) - 50,
                     roundHalfEven(17 * 600 / 25.4) - 40 + roundHalfEven(138 * 600 / 25.4)));
}

// Prints the same audiogram at 300 and 600 dpi on zero-margin A4 and compares the red joining
// line's thickness in pixels.
TEST(PrintGeometry, DiagramLinesAreWiderOnFinerDevices)
{
    test::TestHome home;
    AudiogramExam exam;
    exam.setData(test::audiogramBlock({{0, 0, {1000, 40, 1, 0}}, {0, 0, {2000, 40, 1, 0}}}));
    PrintContext context;
    // Every type gets the same exam.
    context.current = [&exam](int) -> Exam * { return &exam; };
    int thickness[2] = {};
    int i = 0;
    for (int dpi : {300, 600}) {
        PrintSetup setup;
        setup.append(createPrinter(ptAudiogram));
        const QString pdf = home.path() + QStringLiteral("/pen%1.pdf").arg(dpi);
        {
            QPdfWriter writer(pdf);
            writer.setResolution(dpi);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(0, 0, 0, 0)));
            ASSERT_EQ(printPrintSetup(writer, setup, context), 1);
        }
        // The line joining 1000 Hz (53 mm) and 2000 Hz (63 mm) at 40 dB, seen
        // at the writer's own resolution.
        const QImage p = test::rasterPage(pdf, 1, dpi);
        // A 2 mm wide strip between the two markers, spanning the plot's height, so only the
        // joining line's red is counted.
        const QRect strip(mmPixel(57, 70, dpi), mmPixel(59, 139, dpi));
        // Red pixels divided by the strip's width give the line's mean thickness in pixels;
        // std::max guards against a zero width.
        thickness[i++] = test::countPixels(p, strip, &isRed) / std::max(1, strip.width());
    }
    EXPECT_GE(thickness[0], 1);
    EXPECT_GT(thickness[1], thickness[0]);
}
