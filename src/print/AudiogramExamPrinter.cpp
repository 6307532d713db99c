/*
 * Prints the pure-tone audiogram and its high-frequency variant. The audiogramPrint helpers turn
 * the exam's raw audiogram block into table texts. Grid then lays those texts out in pixel cells
 * built from millimetre rectangles, and fresh LyrStaticAudiogram objects, loaded with the same
 * block, draw the two ear diagrams. The option switches also act as diagram visibility:
 * visibilityBits turns options 0 to 8 into the mask each diagram receives, and setOptions maps a
 * mask back. An empty block leaves every value cell blank but still prints titles, grids and
 * diagrams.
 */
#include "AudiogramExamPrinter.h"

#include "gdt/GdtResultLines.h"
#include "platform/Rounding.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "settings/LyrFunctions.h"
#include "tone/LyrStaticAudiogram.h"

#include <QPainter>

namespace lyr {

namespace {

constexpr double kTablePoints = 7;
constexpr double kEarLabelPoints = 9;
// Both widths are device pixels, not millimetres, so lines get relatively thinner on finer pages.
constexpr int kGridPen = 1;
constexpr int kFramePen = 2;

// The list order is the option index: index 9 is kComparisonOption and 0 to 8 line up with
// kOptionBits.
const QStringList &audiogramOptions()
{
    static const QStringList names = {
        QStringLiteral("Luftleitung"),
        QStringLiteral("Knochenleitung"),
        QStringLiteral("Vertäubung Luftleitung"),
        QStringLiteral("Vertäubung Knochenleitung"),
        QStringLiteral("Freifeld Monaural"),
        QStringLiteral("Freifeld Binaural"),
        QStringLiteral("Langenbeck"),
        QStringLiteral("Unbehaglichkeit"),
        QStringLiteral("Tinnitus"),
        QStringLiteral("Vergleichsdaten"),
    };
    return names;
}

// Visibility bits of options 0..8, as the window's visibility menu sets them.
constexpr uint32_t kOptionBits[9] = {0x00003, 0x0000C, 0x00010, 0x00020, 0x003C0,
                                     0x00C00, 0x03000, 0x04000, 0x18000};

// A table of rows and columns in device pixels: the grid in thin lines, the
// frame around it thicker.
struct Grid
{
    QRect outer;
    std::vector<int> columns; // x of the inner column lines
    std::vector<int> rows;    // y of the row edges, top to bottom (rows + 1 values)

    // Spans grid row `row` from rows[row] to rows[row + 1], between two x values the caller picks;
    // row must be below rows.size() - 1.
    QRect cell(int row, int left, int right) const
    {
        return QRect(left, rows[size_t(row)], right - left,
                     rows[size_t(row) + 1] - rows[size_t(row)]);
    }
};

// Draws only inner lines: the loop skips the first and last row edges and columns holds no outer
// edges, because frame() draws the border afterwards. With skipColumnsInFirstRow the column lines
// start at the second row edge, so the first row stays one spanning cell.
void drawGridLines(QPainter &painter, const Grid &g, bool skipColumnsInFirstRow = false)
{
    const QColor black(Qt::black);
    for (size_t r = 1; r + 1 < g.rows.size(); ++r)
        painter.fillRect(QRect(g.outer.left(), g.rows[r], g.outer.width(), kGridPen), black);
    const int top = skipColumnsInFirstRow ? g.rows[1] : g.outer.top();
    for (int x : g.columns)
        painter.fillRect(QRect(x, top, kGridPen, g.outer.bottom() + 1 - top), black);
}

// Edge r lies at r * height / count, rounded, so rows differ by at most a pixel and the last edge
// is exactly the bottom. Example: height 100, count 3 gives offsets 0, 33, 67, 100.
std::vector<int> rowEdges(const QRect &outer, int count)
{
    std::vector<int> rows;
    for (int r = 0; r <= count; ++r)
        rows.push_back(outer.top() + roundHalfEven(double(r) * outer.height() / count));
    return rows;
}

// Only an AudiogramExam carries a block; any other exam or a null one yields an empty array, which
// the printers treat as no data.
QByteArray audiogramBlockOf(Exam *exam)
{
    auto *audiogram = dynamic_cast<AudiogramExam *>(exam);
    return audiogram ? audiogram->getData() : QByteArray();
}

} // namespace

namespace audiogramPrint {

// Splits value into a whole part and a remainder, pads the remainder to the divisor's digit count
// and drops trailing zeros. Example: 750/1000 gives "750", trimmed to "75", so "0,75"; 50/1000
// pads to "050" and prints "0,05".
QString germanDecimal(int value, int divisor)
{
    const int whole = value / divisor;
    int rest = std::abs(value % divisor);
    if (rest == 0)
        return QString::number(whole);
    QString digits =
        QString::number(rest).rightJustified(QString::number(divisor).size() - 1, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // QString::number already signs a nonzero whole part, so the minus is added only for whole 0:
    // -5/10 prints "-0,5", -15/10 prints "-1,5".
    const QString sign = value < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole) + QLatin1Char(',') + digits;
}

// Row 0, the frequencies, is filled even for an empty block; result cells stay blank where that
// test presented nothing or the Lüscher increment is 0.
SisiTexts sisiTexts(const QByteArray &block, int ear)
{
    SisiTexts texts;
    for (int i = 0; i < audiogram::kSisiFrequencyCount; ++i) {
        texts[0][size_t(i)] = germanDecimal(audiogram::kSisiFrequencies[size_t(i)], 1000);
        if (block.isEmpty())
            continue;
        const audiogram::SisiEntry e = audiogram::readSisiEntry(block, ear, i);
        if (e.oneDb.presented > 0)
            texts[1][size_t(i)] =
                QString::number(gdt::sisiPercent(e.oneDb.validAnswers, e.oneDb.presented));
        if (e.xDb.presented > 0)
            texts[2][size_t(i)] = QStringLiteral("%1/%2")
                                      .arg(e.xDb.incrementSetting)
                                      .arg(gdt::sisiPercent(e.xDb.validAnswers, e.xDb.presented));
        // Divided by 10, so a stored 15 prints as "1,5".
        if (e.luescherIncrement != 0)
            texts[3][size_t(i)] = germanDecimal(e.luescherIncrement, 10);
    }
    return texts;
}

WeberRinneTexts weberRinneTexts(const QByteArray &block)
{
    WeberRinneTexts texts;
    if (block.isEmpty())
        return texts;
    const audiogram::WeberRinne w = audiogram::readWeberRinne(block);
    const QString lt = QStringLiteral("<");
    const QString gt = QStringLiteral(">");
    // Row 0 marks the finding per column: 1 puts "<" in the right ear's column, 2 puts ">" right
    // and "<" left, 3 puts ">" in the left ear's column.
    switch (w.weber) {
    case 1:
        texts[0] = {lt, QString()};
        break;
    case 2:
        texts[0] = {gt, lt};
        break;
    case 3:
        texts[0] = {QString(), gt};
        break;
    default: // no finding, or a value no window writes
        break;
    }
    for (int ear = 0; ear < 2; ++ear) {
        const int32_t rinne = w.rinne[size_t(ear)];
        // Rinne 1 prints "+", 2 prints "-"; any other value leaves the ear's cell empty.
        texts[1][size_t(ear)] = rinne == 1   ? QStringLiteral("+")
                                : rinne == 2 ? QStringLiteral("-")
                                             : QString();
    }
    texts[2] = {w.texts[0], w.texts[1]};
    texts[3] = {w.texts[2], w.texts[3]};
    return texts;
}

TinnitusTexts tinnitusTexts(const QByteArray &block)
{
    TinnitusTexts texts;
    if (block.isEmpty())
        return texts;
    for (int ear = 0; ear < 2; ++ear) {
        const audiogram::MarkerEntry e =
            audiogram::readEntry(block, audiogram::tinnitusOffset(ear));
        // An ear's marker fills at most one row: type 18 the Sinus row, type 17 the SBR row; any
        // other type leaves both rows empty for that ear.
        if (e.type == 18)
            texts[0][size_t(ear)] = QString::number(e.frequency);
        else if (e.type == 17)
            texts[1][size_t(ear)] = QString::number(e.frequency);
    }
    return texts;
}

uint32_t visibilityBits(const ExamPrinter &printer)
{
    uint32_t bits = 0;
    for (int i = 0; i < 9; ++i) {
        if (printer.visible(i))
            bits |= kOptionBits[i];
    }
    return bits;
}

void setOptions(ExamPrinter &printer, uint32_t visibility, bool comparisonVisible)
{
    for (int i = 0; i < 9; ++i)
        printer.setVisible(i, (visibility & kOptionBits[i]) == kOptionBits[i]);
    printer.setVisible(AudiogramExamPrinter::kComparisonOption, comparisonVisible);
}

} // namespace audiogramPrint

AudiogramExamPrinter::AudiogramExamPrinter()
    : ExamPrinter(audiogramOptions())
{}

bool AudiogramExamPrinter::drawsComparison() const
{
    // Needs the option on and a comparison exam found by setExams; the footer uses this test for
    // its comparison line.
    return visible(kComparisonOption) && comparisonExam() != nullptr;
}

void AudiogramExamPrinter::printBody(QPainter &painter)
{
    const QByteArray block = audiogramBlockOf(exam());
    const QByteArray comparison =
        drawsComparison() ? audiogramBlockOf(comparisonExam()) : QByteArray();
    // One save/restore around all tables keeps their font and pen from reaching the diagrams.
    painter.save();
    printSisiTable(painter, block, 0);
    printSisiTable(painter, block, 1);
    printWeberRinneTable(painter, block);
    printTinnitusTable(painter, block);
    painter.restore();
    // Empty blocks become null so printDiagrams skips loading them. Each label is centred over its
    // plot, e.g. (23 + 93) / 2 = 58 mm, just below the plot's bottom.
    printDiagrams(painter, block.isEmpty() ? nullptr : &block,
                  comparison.isEmpty() ? nullptr : &comparison, false,
                  {{{23, 70, 93, 140, 58, 141}, {133, 70, 203, 140, 168, 141}}});
}

void AudiogramExamPrinter::printDiagrams(QPainter &painter, const QByteArray *block,
                                         const QByteArray *comparison, bool high,
                                         const std::array<DiagramPlace, 2> &places)
{
    const QString labels[2] = {QStringLiteral(" Rechtes Ohr "), QStringLiteral(" Linkes Ohr ")};
    // Side 0 is the right ear, matching the first label and the first place.
    for (uint8_t side = 0; side < 2; ++side) {
        const DiagramPlace &at = places[side];
        std::unique_ptr<LyrStaticAudiogram> diagram =
            high ? std::make_unique<LyrStaticHiAudiogram>(side)
                 : std::make_unique<LyrStaticAudiogram>(side);
        if (block)
            diagram->loadExamBlock(*block);
        if (comparison)
            diagram->loadComparison(*comparison);
        diagram->setVisibility(audiogramPrint::visibilityBits(*this));
        diagram->setPenWidth(diagramPenWidth());
        // This save/restore keeps whatever printTo leaves on the painter away from the label drawn
        // next.
        painter.save();
        diagram->printTo(painter, mmRect(at.left, at.top, at.right, at.bottom));
        painter.restore();

        painter.save();
        painter.setPen(Qt::black);
        setFont(painter, kEarLabelPoints);
        // The label is cut to the plot's width between at.left and at.right.
        drawText(painter, at.labelX, at.labelY, taCenterX, labels[side], at.left, at.right);
        painter.restore();
    }
}

void AudiogramExamPrinter::printSisiTable(QPainter &painter, const QByteArray &block, int ear) const
{
    const double left = ear == 0 ? 8 : 106;
    const double right = ear == 0 ? 104 : 202;
    const double labelRight = left + 22; // wide enough for "Frequenz(kHz)" at 7 pt
    Grid g;
    g.outer = mmRect(left, 33, right, 46);
    g.rows = rowEdges(g.outer, 4);
    const int firstColumn = mmToDevice(labelRight, 0).x();
    g.columns.push_back(firstColumn);
    // The pixels after the label column are split into nine equal columns: with the label edge at
    // pixel 100 and the frame ending at pixel 1000, inner lines fall at 100, 200, ..., 900.
    const double columnWidth = double(g.outer.right() + 1 - firstColumn) / 9;
    for (int c = 1; c < 9; ++c)
        g.columns.push_back(firstColumn + roundHalfEven(c * columnWidth));

    setFont(painter, kTablePoints);
    painter.setPen(Qt::black);
    const QString titles[4] = {QStringLiteral("Frequenz(kHz)"), QStringLiteral("SISI 1dB(%)"),
                               QStringLiteral("SISI xdB(%)"), QStringLiteral("Lüscher (dB)")};
    const audiogramPrint::SisiTexts texts = audiogramPrint::sisiTexts(block, ear);
    for (int r = 0; r < 4; ++r) {
        drawCellText(painter, g.cell(r, g.outer.left(), firstColumn), titles[r]);
        for (int c = 0; c < 9; ++c) {
            const int x0 = g.columns[size_t(c)];
            // columns holds no right frame edge, so the ninth column ends one past outer.right().
            const int x1 = c + 1 < 9 ? g.columns[size_t(c) + 1] : g.outer.right() + 1;
            drawCellText(painter, g.cell(r, x0, x1), texts[size_t(r)][size_t(c)]);
        }
    }
    // Lines and frame are drawn after the texts, so they paint over any text reaching a cell edge.
    drawGridLines(painter, g);
    frame(painter, g.outer, kFramePen);
}

void AudiogramExamPrinter::printWeberRinneTable(QPainter &painter, const QByteArray &block) const
{
    Grid g;
    g.outer = mmRect(97, 64, 125, 77);
    g.rows = rowEdges(g.outer, 4);
    // The right ear's column, the labels in the middle, the left ear's.
    g.columns = {mmToDevice(104, 0).x(), mmToDevice(118, 0).x()};
    setFont(painter, kTablePoints);
    painter.setPen(Qt::black);
    const QString titles[4] = {QStringLiteral("Weber"), QStringLiteral("Rinne"),
                               QStringLiteral("Fl.Spr."), QStringLiteral("Umg.Spr.")};
    const audiogramPrint::WeberRinneTexts texts = audiogramPrint::weberRinneTexts(block);
    for (int r = 0; r < 4; ++r) {
        drawCellText(painter, g.cell(r, g.outer.left(), g.columns[0]), texts[size_t(r)][0]);
        drawCellText(painter, g.cell(r, g.columns[0], g.columns[1]), titles[r]);
        drawCellText(painter, g.cell(r, g.columns[1], g.outer.right() + 1), texts[size_t(r)][1]);
    }
    drawGridLines(painter, g);
    frame(painter, g.outer, kFramePen);
}

void AudiogramExamPrinter::printTinnitusTable(QPainter &painter, const QByteArray &block) const
{
    Grid g;
    g.outer = mmRect(97, 120, 125, 130);
    g.rows = rowEdges(g.outer, 3);
    g.columns = {mmToDevice(106, 0).x(), mmToDevice(116, 0).x()};
    setFont(painter, kTablePoints);
    painter.setPen(Qt::black);
    // The first row has no values: its title spans the whole width.
    drawCellText(painter, g.cell(0, g.outer.left(), g.outer.right() + 1),
                 QStringLiteral("Tinnitusfrequenz (Hz)"));
    const QString titles[2] = {QStringLiteral("Sinus"), QStringLiteral("SBR")};
    const audiogramPrint::TinnitusTexts texts = audiogramPrint::tinnitusTexts(block);
    // Only grid rows 1 and 2 carry values, so the text arrays are indexed r while the grid row is
    // r + 1.
    for (int r = 0; r < 2; ++r) {
        drawCellText(painter, g.cell(r + 1, g.outer.left(), g.columns[0]), texts[size_t(r)][0]);
        drawCellText(painter, g.cell(r + 1, g.columns[0], g.columns[1]), titles[r]);
        drawCellText(painter, g.cell(r + 1, g.columns[1], g.outer.right() + 1),
                     texts[size_t(r)][1]);
    }
    drawGridLines(painter, g, true);
    frame(painter, g.outer, kFramePen);
}

// No tables here: only the diagrams, with plots 60 mm wide and labels centred at 53 and 163 mm.
void HiAudiogramExamPrinter::printBody(QPainter &painter)
{
    const QByteArray block = audiogramBlockOf(exam());
    const QByteArray comparison =
        drawsComparison() ? audiogramBlockOf(comparisonExam()) : QByteArray();
    printDiagrams(painter, block.isEmpty() ? nullptr : &block,
                  comparison.isEmpty() ? nullptr : &comparison, true,
                  {{{23, 70, 83, 135, 53, 137}, {133, 70, 193, 135, 163, 137}}});
}

} // namespace lyr
