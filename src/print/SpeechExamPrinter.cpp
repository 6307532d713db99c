/*
 * Lays out a speech exam's printout: the test's title, one speech audiogram per ear and up to
 * three optional tables placed by the settings store. printBody reads the exam's data block, and
 * the comparison exam's when that is drawn. It draws each table whose rectangle tableRect yields,
 * then the title, then both diagrams with their ear labels. Every table goes through printGrid,
 * which splits a millimetre rectangle into equal rows and fractional columns. The speechPrint
 * helpers translate between the first five options and the diagram's slot bits.
 */
#include "SpeechExamPrinter.h"

#include "platform/Rounding.h"
#include "platform/SettingsStore.h"
#include "print/AudiogramExamPrinter.h"
#include "print/ExamPrinters.h"
#include "records/Exam.h"
#include "settings/LyrFunctions.h"
#include "speech/MaskingTable.h"
#include "speech/SpeechAudiogram.h"
#include "speech/SpeechResults.h"

#include <QLoggingCategory>
#include <QPainter>

namespace lyr {

namespace {

Q_LOGGING_CATEGORY(lcSpeechPrint, "lyr.print.speech")

constexpr double kTitlePoints = 12;
constexpr double kEarLabelPoints = 9;
constexpr double kTablePoints = 7;
// The diagrams' labels: 6 pt, so that the scale and title above a plot stay
// below the footer.
constexpr double kDiagramLabelMm = 6 * 25.4 / 72;
constexpr int kGridPen = 1;
constexpr int kFramePen = 2;

// Slot bits of options 0 to 4, as the speech window's visibility menu has them.
constexpr uint32_t kOptionBits[5] = {0x00001, 0x00002, 0x0003C, 0x000C0, 0x3FF00};

// The list's order fixes the option indices, so "Störschallfeld" is index 4 (kNoiseOption) and
// "Vergleichsdaten" index 5 (kComparisonOption).
const QStringList &speechOptions()
{
    static const QStringList names = {
        QStringLiteral("Luftleitung"),       QStringLiteral("Knochenleitung"),
        QStringLiteral("Freifeld Monaural"), QStringLiteral("Freifeld Binaural"),
        QStringLiteral("Störschallfeld"),    QStringLiteral("Vergleichsdaten"),
    };
    return names;
}

// Empty when the exam is null or not a BlockExam (dynamic_cast of null yields null), or when
// reading throws LyrError; callers treat an empty block as no results.
QByteArray blockOf(Exam *exam)
{
    auto *block = dynamic_cast<BlockExam *>(exam);
    if (!block)
        return {};
    try {
        return block->getData();
    } catch (const LyrError &error) {
        // A damaged record prints as an empty diagram, never stops the job.
        qCWarning(lcSpeechPrint, "%s", error.what());
        return {};
    }
}

} // namespace

namespace speechPrint {

// The final return is reached only for a value outside the three enumerators.
QString tableKeyName(Table table)
{
    switch (table) {
    case Table::Masking:
        return QStringLiteral("MaskingTable");
    case Table::WeberRinne:
        return QStringLiteral("WeberRinneTable");
    case Table::Impedance:
        return QStringLiteral("ImpedanceTable");
    }
    return {};
}

// Each of the four values must be a DWORD, else the table is dropped. Example: Left 10, Top 150,
// Right 100, Bottom 180 gives a 90 by 30 mm rectangle; Right equal to Left counts as empty.
std::optional<QRectF> tableRect(SettingsStore &store, Table table)
{
    const QString key =
        kRegistryRoot + QStringLiteral("\\PrintOptions\\SpeechExam\\") + tableKeyName(table);
    DefaultedRegistry registry(store);
    if (!registry.openKeyReadOnly(key))
        return std::nullopt;
    int edges[4] = {};
    const char *names[4] = {"Left", "Top", "Right", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<RegistryValue> v = registry.value(QLatin1String(names[i]));
        if (!v || v->type != RegistryType::Dword) {
            qCWarning(lcSpeechPrint, "%s: \"%s\" is %s; the table is not printed.",
                      qUtf8Printable(key), names[i], v ? "not an integer" : "missing");
            return std::nullopt;
        }
        // Read as a signed 32-bit number, so an edge can be negative.
        edges[i] = int32_t(v->dword);
    }
    if (edges[2] <= edges[0] || edges[3] <= edges[1]) {
        qCWarning(lcSpeechPrint, "%s: the rectangle (%d, %d)-(%d, %d) is empty; the table is not "
                                 "printed.",
                  qUtf8Printable(key), edges[0], edges[1], edges[2], edges[3]);
        return std::nullopt;
    }
    return QRectF(QPointF(edges[0], edges[1]), QPointF(edges[2], edges[3]));
}

// One MaskingTable serves both ears: it is filled with an ear's results before that ear's texts
// are read. An empty block leaves every cell empty.
MaskingTexts maskingTexts(const QByteArray &speechBlock)
{
    MaskingTexts texts;
    if (speechBlock.isEmpty())
        return texts;
    MaskingTable table;
    for (uint8_t ear = 0; ear < 2; ++ear) {
        SpeechResults results;
        results.load(speechBlock, ear, ear);
        table.fill(ear, results);
        for (int c = 0; c < MaskingTable::kRowCount; ++c)
            texts[ear][size_t(c)] = table.text(c, ear);
    }
    return texts;
}

// Any other print type gives an empty title, which is still drawn.
QString title(int printType)
{
    switch (printType) {
    case ptFreiburg:
        return QStringLiteral("Freiburger Sprachtest");
    case ptMainz:
        return QStringLiteral("Mainzer Kindertest");
    case ptGoettingen:
        return QStringLiteral("Göttinger Kindertest");
    case ptMarburg:
        return QStringLiteral("Marburger Satztest");
    default:
        return {};
    }
}

// Inverts examTypeOfPrintType by trying the four speech print types, so both mappings stay
// consistent; the first match wins.
int printTypeOfExamType(int examType)
{
    for (int p : {ptFreiburg, ptMainz, ptGoettingen, ptMarburg}) {
        if (examTypeOfPrintType(p) == examType)
            return p;
    }
    return 0;
}

// ORs the masks of the visible options; for example, options 0 and 2 visible give 0x1 | 0x3C =
// 0x3D.
uint32_t slotBits(const ExamPrinter &printer)
{
    uint32_t bits = 0;
    for (int i = 0; i < 5; ++i) {
        if (printer.visible(i))
            bits |= kOptionBits[i];
    }
    return bits;
}

// An option is switched on only when every bit of its mask is set: 0x0C covers only part of 0x3C,
// so option 2 stays off. The comparison option has no slot bits and is set on its own.
void setOptions(ExamPrinter &printer, uint32_t slotBits, bool comparisonVisible)
{
    for (int i = 0; i < 5; ++i)
        printer.setVisible(i, (slotBits & kOptionBits[i]) == kOptionBits[i]);
    printer.setVisible(SpeechExamPrinter::kComparisonOption, comparisonVisible);
}

} // namespace speechPrint

SpeechExamPrinter::SpeechExamPrinter(int printType, SettingsStore *store)
    : ExamPrinter(speechOptions())
    , m_printType(printType)
    , m_store(store)
{}

int SpeechExamPrinter::examType() const
{
    return examTypeOfPrintType(m_printType);
}

// Both the option and a comparison exam are needed; otherwise printBody reads no comparison block.
bool SpeechExamPrinter::drawsComparison() const
{
    return visible(kComparisonOption) && comparisonExam() != nullptr;
}

// Keeps the current list's audiogram for the Weber/Rinne table. Without a lookup it stays null,
// and blockOf turns that into an empty block.
void SpeechExamPrinter::setExams(const ExamLookup &current, const ExamLookup &comparison)
{
    ExamPrinter::setExams(current, comparison);
    m_audiogram = current ? current(etAudiogram) : nullptr;
}

void SpeechExamPrinter::printBody(QPainter &painter)
{
    const QByteArray block = blockOf(exam());
    const QByteArray comparison = drawsComparison() ? blockOf(comparisonExam()) : QByteArray();

    // The rectangles are read again for every printout, so changed settings take effect on the
    // next print.
    SettingsStore &store = m_store ? *m_store : SettingsStore::userStore();
    if (const auto at = speechPrint::tableRect(store, speechPrint::Table::Masking))
        printMaskingTable(painter, *at, block);
    if (const auto at = speechPrint::tableRect(store, speechPrint::Table::WeberRinne))
        printWeberRinneTable(painter, *at);
    if (const auto at = speechPrint::tableRect(store, speechPrint::Table::Impedance))
        printImpedanceTable(painter, *at);

    painter.save();
    painter.setPen(Qt::black);
    setFont(painter, kTitlePoints);
    drawText(painter, 105, 39, taCenterX | taCenterY, speechPrint::title(m_printType), 8, 202);
    painter.restore();

    struct Place
    {
        double left, top, right, bottom, labelX;
    };
    // Millimetre places of the right ear (index 0) and the left ear (index 1). Both diagrams run
    // from 40 to 140, and the label is drawn at 141, just below them.
    const Place places[2] = {{23, 40, 62, 140, 42}, {147, 40, 186, 140, 167}};
    const QString labels[2] = {QStringLiteral(" Rechtes Ohr "), QStringLiteral(" Linkes Ohr ")};
    const uint32_t bits = speechPrint::slotBits(*this);
    for (uint8_t ear = 0; ear < 2; ++ear) {
        const Place &at = places[ear];
        LyrStaticSpeechAudiogram diagram(ear);
        if (!block.isEmpty())
            diagram.loadResults(block);
        if (!comparison.isEmpty())
            diagram.loadComparison(comparison);
        // The low byte carries the marker bits of options 0 to 3. The noise pairs (bits 8 to 17)
        // are passed as a single flag from option 4.
        diagram.setMarkerVisibility(bits & 0xFF);
        diagram.setPairsVisible(visible(kNoiseOption));
        diagram.setPenWidth(diagramPenWidth());
        painter.save();
        diagram.printTo(painter, mmRect(at.left, at.top, at.right, at.bottom),
                        roundHalfEven(kDiagramLabelMm * metrics().pxPerMmY));
        painter.restore();

        painter.save();
        painter.setPen(Qt::black);
        setFont(painter, kEarLabelPoints);
        drawText(painter, at.labelX, 141, taCenterX, labels[ear], at.left - 10, at.right + 10);
        painter.restore();
    }
}

// Each row edge rounds r × height / count on its own, so rounding errors do not add up. For 100 px
// and 3 rows the edges are 0, 33, 67 and 100. The closing column edge is right() + 1 because
// QRect's right() is one pixel inside.
void SpeechExamPrinter::printGrid(QPainter &painter, const QRectF &mm,
                                  const std::vector<double> &columnEdges,
                                  const std::vector<QStringList> &rows) const
{
    const QRect outer = mmRect(mm.left(), mm.top(), mm.right(), mm.bottom());
    const int count = int(rows.size());
    std::vector<int> rowEdge;
    for (int r = 0; r <= count; ++r)
        rowEdge.push_back(outer.top() + roundHalfEven(double(r) * outer.height() / count));
    std::vector<int> columnX{outer.left()};
    for (double edge : columnEdges)
        columnX.push_back(outer.left() + roundHalfEven(edge * outer.width()));
    columnX.push_back(outer.right() + 1);
    const int columns = int(columnX.size()) - 1;

    painter.save();
    painter.setPen(Qt::black);
    // Fits the row height, at most the tables' size elsewhere.
    const double rowMm = mm.height() / count;
    // For example, a 5 mm row gives 5 × 0.6 × 72 / 25.4 ≈ 8.5 pt, capped at 7.
    setFont(painter, std::min(kTablePoints, rowMm * 0.6 * 72 / 25.4));
    const QColor black(Qt::black);
    for (int r = 0; r < count; ++r) {
        const QStringList &texts = rows[size_t(r)];
        const int top = rowEdge[size_t(r)];
        const int height = rowEdge[size_t(r) + 1] - top;
        // The first row gets no rule because the frame draws that edge.
        if (r > 0)
            painter.fillRect(QRect(outer.left(), top, outer.width(), kGridPen), black);
        // The row's last text spans the columns left over.
        const int cells = std::max<int>(1, std::min<int>(int(texts.size()), columns));
        for (int c = 0; c < cells; ++c) {
            const int left = columnX[size_t(c)];
            const int right = c + 1 == cells ? columnX.back() : columnX[size_t(c) + 1];
            if (c > 0)
                painter.fillRect(QRect(left, top, kGridPen, height), black);
            drawCellText(painter, QRect(left, top, right - left, height), texts.value(c));
        }
    }
    // Drawn last, so its wider pen lies over the ends of the grid lines.
    frame(painter, outer, kFramePen);
    painter.restore();
}

void SpeechExamPrinter::printMaskingTable(QPainter &painter, const QRectF &mm,
                                          const QByteArray &block) const
{
    const speechPrint::MaskingTexts values = speechPrint::maskingTexts(block);
    QStringList columns = {QString(),
                           QStringLiteral("Zahlen KL"),
                           QStringLiteral("Worte KL"),
                           QStringLiteral("Zahlen FF"),
                           QStringLiteral("Worte FF o.HH"),
                           QStringLiteral("Worte FF m.HH1"),
                           QStringLiteral("Worte FF m.HH2"),
                           QStringLiteral("Worte FF m.HH3")};
    // The levels are those the audiometer's masking channel was set to.
    QStringList units{QString()};
    for (int c = 0; c < 7; ++c)
        units << QStringLiteral("dB HL");
    QStringList right{QStringLiteral("Rechts")}, left{QStringLiteral("Links")};
    for (size_t c = 0; c < 7; ++c) {
        right << values[0][c];
        left << values[1][c];
    }
    std::vector<double> edges;
    for (int c = 1; c < 8; ++c)
        edges.push_back(0.09 + (c - 1) * 0.13);
    // Five rows: the title, which spans the full width, then headings, units, the right ear
    // (values[0]) and the left ear (values[1]).
    printGrid(painter, mm, edges,
              {{QStringLiteral("Vertäubung (dB)")}, columns, units, right, left});
}

void SpeechExamPrinter::printWeberRinneTable(QPainter &painter, const QRectF &mm) const
{
    // The values come from the audiogram exam, not from the speech exam being printed.
    const QByteArray block = blockOf(m_audiogram);
    const audiogramPrint::WeberRinneTexts texts = audiogramPrint::weberRinneTexts(block);
    const QString titles[4] = {QStringLiteral("Weber"), QStringLiteral("Rinne"),
                               QStringLiteral("Fl.Spr."), QStringLiteral("Umg.Spr.")};
    std::vector<QStringList> rows;
    for (size_t r = 0; r < 4; ++r)
        rows.push_back({texts[r][0], titles[r], texts[r][1]});
    // The right ear's column, the labels in the middle, the left ear's.
    printGrid(painter, mm, {0.25, 0.75}, rows);
}

void SpeechExamPrinter::printImpedanceTable(QPainter &painter, const QRectF &mm) const
{
    // An empty form, filled in by hand.
    const QStringList frequencies = {QStringLiteral("0,5 kHz"), QStringLiteral("1 kHz"),
                                     QStringLiteral("2 kHz"), QStringLiteral("4 kHz")};
    // Five edges make six columns. "Stapedius-Reflex", the third text of the second row, spans
    // columns 2 to 5. The five empty strings in the ear rows keep the cell dividers drawn.
    printGrid(painter, mm, {0.2, 0.36, 0.52, 0.68, 0.84},
              {{QStringLiteral("Impedanz")},
               {QStringLiteral("Sondenohr"), QStringLiteral("P/C"),
                QStringLiteral("Stapedius-Reflex")},
               QStringList{QString(), QString()} + frequencies,
               QStringList{QStringLiteral("Rechts")} + QStringList(5),
               QStringList{QStringLiteral("Links")} + QStringList(5)});
}

} // namespace lyr
