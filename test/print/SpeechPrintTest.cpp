// The speech printout: title, both speech audiograms at their millimetres,
// the options, the comparison, and the optional tables placed through the
// settings store (and left out when their key is incomplete).

#include "PrintTestSupport.h"
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "print/ExamPrinters.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "print/SpeechExamPrinter.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/Patient.h"
#include "speech/SpeechResults.h"

#include <gtest/gtest.h>

using namespace lyr;
using test::mmPixel;

namespace {

// The same dpi goes to rasterPage and to every mmPixel call, so millimetres map to the right
// pixels.
constexpr int kDpi = 300;

// A colour clearly neither grey nor white: the results' markers.
bool isColoured(QRgb c)
{
    // The spread between the strongest and weakest channel decides. Grey, black and white have a
    // spread near 0, while (200, 40, 40) has 160 and counts; the limit is 80.
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi - lo > 80;
}

SpeechMarker result(int level, int percent, int kind, int masking = 255, uint8_t side = 0)
{
    SpeechMarker m;
    // The Marker part of the SpeechMarker is set from Marker::create with side, level and percent;
    // the masking level is set separately, 255 when none is given.
    static_cast<Marker &>(m) = Marker::create(side, level, percent, 0, uint8_t(kind));
    m.maskingLevel = masking;
    return m;
}

// The plot of an ear's printed audiogram: x from 0 % to 100 %, y from -10 dB
// to 120 dB, both in millimetres.
QPoint markerPixel(int ear, int percent, int level)
{
    // Ear 0's plot starts 23 mm from the left and ear 1's at 147 mm; each is 39 mm wide and 100 mm
    // tall, starting 40 mm down. Example: ear 0 at 60 % and 50 dB lies at 23 + 23.4 = 46.4 mm and
    // 40 + 100 × 60 / 130 = 86.15 mm, which is pixel (548, 1018) at 300 dpi.
    const double left = ear == 0 ? 23 : 147;
    return mmPixel(left + 39.0 * percent / 100, 40 + 100.0 * (level + 10) / 130, kDpi);
}

QRect around(QPoint p, int radius = 25)
{
    // The rectangle is 2·radius + 1 pixels on each side, 51 by default, about 4.3 mm at 300 dpi.
    return QRect(p - QPoint(radius, radius), p + QPoint(radius, radius));
}

// The key ends in a backslash so the table's name can follow it.
const QString kTableKey = kRegistryRoot + QStringLiteral("\\PrintOptions\\SpeechExam\\");

class SpeechPrint : public testing::Test
{
protected:
    SpeechPrint()
    {
        // Right ear: air conduction 50 dB 60 % (masked at 45 dB), bone
        // conduction numbers 40 dB 90 % masked at 35 dB, and a competing-noise
        // pair (speech 70 dB 80 %, noise 60 dB). Left ear: free field 65 dB 40 %.
        SpeechResults right;
        right.add(result(50, 60, 20, 45));
        right.setGroup(sgNumbers);
        right.add(result(40, 90, 29, 35));
        right.setGroup(sgMonosyllables);
        right.setNoiseField(true);
        right.add(result(70, 80, 20, 60));
        right.add(result(60, 80, 44, 70));
        SpeechResults left;
        left.add(result(65, 40, 24, 255, 1));
        QByteArray block = speech::emptyBlock();
        right.store(block, 0, 0);
        left.store(block, 1, 1);
        m_exam.setData(block);

        SpeechResults old;
        old.add(result(90, 20, 20));
        QByteArray oldBlock = speech::emptyBlock();
        old.store(oldBlock, 0, 0);
        // The comparison's other ear gets an empty result list, so only its result at 90 dB and 20
        // % is drawn.
        SpeechResults().store(oldBlock, 1, 1);
        m_comparison.setData(oldBlock);

        // Weber lateralised to the right, Rinne negative on the left.
        QByteArray audiogram = test::audiogramBlock({});
        audiogram::WeberRinne w;
        w.weber = 1;
        w.rinne = {0, 2};
        audiogram::writeWeberRinne(audiogram, w);
        m_audiogram.setData(audiogram);

        // The printer asks the context for its exam by exam type: the speech exam for etFreiburg,
        // and the audiogram for etAudiogram, whose Weber and Rinne values feed a table; any other
        // type gets null.
        m_context.current = [this](int type) -> Exam * {
            return type == etFreiburg ? static_cast<Exam *>(&m_exam)
                   : type == etAudiogram ? static_cast<Exam *>(&m_audiogram)
                                         : nullptr;
        };
        m_context.comparison = [this](int type) -> Exam * {
            return type == etFreiburg ? &m_comparison : nullptr;
        };
        // No patient is given for any exam.
        m_context.patientOf = [](const Exam &) { return std::unique_ptr<Patient>(); };
    }

    // Prints the printer into a PDF and rasterises its page.
    QImage print(std::unique_ptr<ExamPrinter> printer, const QString &name = QStringLiteral("s"))
    {
        // The printer goes into a one-entry setup, written to a PDF named after name that must
        // have exactly one page; the path stays in m_pdf for later pdfText calls.
        PrintSetup setup;
        setup.append(std::move(printer));
        m_pdf = m_home.path() + QLatin1Char('/') + name + QStringLiteral(".pdf");
        EXPECT_EQ(writePrintSetupPdf(m_pdf, QStringLiteral("Sprache"), setup, m_context), 1);
        return test::rasterPage(m_pdf, 1, kDpi);
    }
    QImage print(const QString &name = QStringLiteral("s"))
    {
        // The default Freiburg printer, with every option as createPrinter sets it.
        return print(createPrinter(ptFreiburg), name);
    }

    // Each edge is stored as a DWORD in millimetres, under the table's own key below kTableKey.
    void placeTable(const QString &table, std::initializer_list<std::pair<const char *, int>> edges)
    {
        SettingsStore &store = SettingsStore::userStore();
        for (const auto &[name, value] : edges)
            store.setValue(kTableKey + table, QLatin1String(name),
                           RegistryValue::fromDword(uint32_t(value)));
    }

    test::TestHome m_home;
    FreiburgExam m_exam;
    FreiburgExam m_comparison;
    AudiogramExam m_audiogram;
    PrintContext m_context;
    QString m_pdf;
};

TEST_F(SpeechPrint, TitleAndBothAudiogramsWithoutTables)
{
    // The plots span ear 0 from (23, 40) to (62, 140) mm and ear 1 from (147, 40) to (186, 140)
    // mm; a dark pixel must lie within 4 pixels of each corner.
    const QImage page = print();
    ASSERT_FALSE(page.isNull());
    // Kept in the build folder to be looked at.
    const QString folder = qEnvironmentVariable("LYR_BINARY_DIR");
    // Only the top 150 mm of the page is kept in the picture.
    if (!folder.isEmpty())
        page.copy(QRect(QPoint(0, 0), mmPixel(210, 150, kDpi)))
            .save(folder + QStringLiteral("/speech-printout.png"));
    const QString text = test::pdfText(m_pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Freiburger Sprachtest")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rechtes Ohr")));
    EXPECT_TRUE(text.contains(QStringLiteral("Linkes Ohr")));
    EXPECT_FALSE(text.contains(QStringLiteral("Vertäubung")));
    EXPECT_FALSE(text.contains(QStringLiteral("Impedanz")));
    EXPECT_FALSE(text.contains(QStringLiteral("Weber")));
    // The plots' corners, and the results at their levels and scores.
    for (const QPoint corner : {mmPixel(23, 40, kDpi), mmPixel(62, 140, kDpi),
                                mmPixel(147, 40, kDpi), mmPixel(186, 140, kDpi)})
        EXPECT_TRUE(test::darkNear(page, corner, 4)) << corner.x() << "," << corner.y();
    // The air-conduction result at 60 % and 50 dB, the bone-conduction numbers at 90 % and 40 dB,
    // and the left ear's free-field result at 40 % and 65 dB must each leave more than 10 coloured
    // pixels in their 51 by 51 square.
    EXPECT_GT(test::countPixels(page, around(markerPixel(0, 60, 50)), &isColoured), 10);
    EXPECT_GT(test::countPixels(page, around(markerPixel(0, 90, 40)), &isColoured), 10);
    EXPECT_GT(test::countPixels(page, around(markerPixel(1, 40, 65)), &isColoured), 10);
    // Nothing of the right ear on the left and the other way round.
    EXPECT_EQ(test::countPixels(page, around(markerPixel(1, 60, 50)), &isColoured), 0);
    // The comparison's result in darker colours.
    EXPECT_GT(test::countPixels(page, around(markerPixel(0, 20, 90)), &isColoured), 10);
}

TEST_F(SpeechPrint, TitlesFollowThePrintType)
{
    const struct
    {
        int printType;
        int examType;
        const char *title;
    } cases[] = {{ptFreiburg, etFreiburg, "Freiburger Sprachtest"},
                 {ptMainz, etMainz, "Mainzer Kindertest"},
                 {ptGoettingen, etGoettingen, "Göttinger Kindertest"},
                 {ptMarburg, etMarburg, "Marburger Satztest"}};
    for (const auto &c : cases) {
        // For each speech type, the title, the mapping from exam type back to print type and the
        // printer's exam type must agree, and each printer has six options.
        EXPECT_EQ(speechPrint::title(c.printType), QString::fromUtf8(c.title));
        EXPECT_EQ(speechPrint::printTypeOfExamType(c.examType), c.printType);
        const auto printer = createPrinter(c.printType);
        EXPECT_EQ(printer->examType(), c.examType);
        EXPECT_EQ(printer->visibilityCount(), 6);
    }
    // A non-speech exam type maps to print type 0, and the audiogram print type has no speech
    // title.
    EXPECT_EQ(speechPrint::printTypeOfExamType(etAudiogram), 0);
    EXPECT_TRUE(speechPrint::title(ptAudiogram).isEmpty());
}

TEST_F(SpeechPrint, OptionsChooseTheSlotsAndTheComparison)
{
    auto printer = createPrinter(ptFreiburg);
    // Turning off option 0, the noise option and the comparison option removes the air-conduction
    // result, the noise-field pair at 80 % and 70 dB, and the old exam's result at 20 % and 90 dB,
    // while the bone-conduction numbers stay.
    printer->setVisible(0, false);                                  // Luftleitung
    printer->setVisible(SpeechExamPrinter::kNoiseOption, false);     // Störschallfeld
    printer->setVisible(SpeechExamPrinter::kComparisonOption, false); // Vergleichsdaten
    const QImage page = print(std::move(printer), QStringLiteral("options"));
    EXPECT_EQ(test::countPixels(page, around(markerPixel(0, 60, 50)), &isColoured), 0);
    EXPECT_EQ(test::countPixels(page, around(markerPixel(0, 80, 70)), &isColoured), 0);
    EXPECT_EQ(test::countPixels(page, around(markerPixel(0, 20, 90)), &isColoured), 0);
    EXPECT_GT(test::countPixels(page, around(markerPixel(0, 90, 40)), &isColoured), 10);
    EXPECT_FALSE(test::pdfText(m_pdf).contains(QStringLiteral("Vergleichsuntersuchung")));

    // The default printer draws the noise-field pair and names the comparison exam in its text.
    const QImage all = print(QStringLiteral("all"));
    EXPECT_GT(test::countPixels(all, around(markerPixel(0, 80, 70)), &isColoured), 10);
    EXPECT_TRUE(test::pdfText(m_pdf).contains(QStringLiteral("Vergleichsuntersuchung")));

    // The window's menu bits give the options and back.
    SpeechExamPrinter p(ptFreiburg);
    // setOptions turns a bit mask into option states and slotBits gives the same mask back; the
    // visible checks below show what this mask does to each option.
    speechPrint::setOptions(p, 0x3FF02, false);
    EXPECT_EQ(speechPrint::slotBits(p), 0x3FF02u);
    EXPECT_FALSE(p.visible(0));
    EXPECT_TRUE(p.visible(1));
    EXPECT_FALSE(p.visible(2));
    EXPECT_TRUE(p.visible(SpeechExamPrinter::kNoiseOption));
    EXPECT_FALSE(p.visible(SpeechExamPrinter::kComparisonOption));
}

TEST_F(SpeechPrint, TablesArePrintedWhereTheSettingsPlaceThem)
{
    // Three table rectangles given as left, top, right and bottom in millimetres.
    placeTable(QStringLiteral("MaskingTable"), {{"Left", 70}, {"Top", 100}, {"Right", 140}, {"Bottom", 125}});
    placeTable(QStringLiteral("WeberRinneTable"), {{"Left", 90}, {"Top", 50}, {"Right", 120}, {"Bottom", 66}});
    placeTable(QStringLiteral("ImpedanceTable"), {{"Left", 70}, {"Top", 127}, {"Right", 140}, {"Bottom", 137}});
    const QImage page = print(QStringLiteral("tables"));
    const QString text = test::pdfText(m_pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Vertäubung (dB)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rechts")));
    EXPECT_TRUE(text.contains(QStringLiteral("Impedanz")));
    EXPECT_TRUE(text.contains(QStringLiteral("Weber")));
    // The frames' corners lie at the stored millimetres.
    for (const QPoint corner : {mmPixel(70, 100, kDpi), mmPixel(140, 125, kDpi),
                                mmPixel(90, 50, kDpi), mmPixel(70, 137, kDpi)})
        EXPECT_TRUE(test::darkNear(page, corner, 3)) << corner.x() << "," << corner.y();
    // The listed corners above must each have a dark pixel within 3 pixels, while nothing dark
    // lies 2 mm above and left of the masking table's corner, so that frame is not drawn larger.
    EXPECT_FALSE(test::darkNear(page, mmPixel(68, 98, kDpi), 3));

    // maskingTexts reads the speech block into cells of strings; the 35 comes from the
    // bone-conduction numbers result, and the other checked cells stay empty.
    const speechPrint::MaskingTexts cells = speechPrint::maskingTexts(m_exam.getData());
    EXPECT_EQ(cells[0][0], QStringLiteral("35")); // numbers, bone conduction
    EXPECT_TRUE(cells[0][1].isEmpty());
    EXPECT_TRUE(cells[1][3].isEmpty());
    // An empty data array gives empty cells rather than failing.
    const speechPrint::MaskingTexts none = speechPrint::maskingTexts(QByteArray());
    EXPECT_TRUE(none[0][0].isEmpty());
}

TEST_F(SpeechPrint, IncompleteTableKeysPrintNoTable)
{
    SettingsStore &store = SettingsStore::userStore();
    // No "Bottom"; a string where an integer belongs; an empty rectangle.
    placeTable(QStringLiteral("MaskingTable"), {{"Left", 70}, {"Top", 100}, {"Right", 140}});
    placeTable(QStringLiteral("WeberRinneTable"), {{"Left", 90}, {"Top", 50}, {"Right", 120}});
    store.setValue(kTableKey + QStringLiteral("WeberRinneTable"), QStringLiteral("Bottom"),
                   RegistryValue::fromString(QStringLiteral("66")));
    placeTable(QStringLiteral("ImpedanceTable"), {{"Left", 70}, {"Top", 127}, {"Right", 70}, {"Bottom", 137}});
    // tableRect gives no rectangle for any of the three.
    for (auto table : {speechPrint::Table::Masking, speechPrint::Table::WeberRinne,
                       speechPrint::Table::Impedance})
        EXPECT_FALSE(speechPrint::tableRect(store, table).has_value());
    // The page still prints with its title; only the tables are left out.
    print(QStringLiteral("incomplete"));
    const QString text = test::pdfText(m_pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Freiburger Sprachtest")));
    EXPECT_FALSE(text.contains(QStringLiteral("Vertäubung")));
    EXPECT_FALSE(text.contains(QStringLiteral("Weber")));
    EXPECT_FALSE(text.contains(QStringLiteral("Impedanz")));
}

} // namespace
