#pragma once

#include "print/ExamPrinter.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <array>
#include <optional>

namespace lyr {

class SettingsStore;

namespace speechPrint {

// The optional tables of the speech printout. Each is drawn only when the
// settings store holds its key below "\PrintOptions\SpeechExam" with the
// integers "Left", "Top", "Right" and "Bottom" (millimetres of the half page)
// describing a rectangle that is not empty.
enum class Table { Masking, WeberRinne, Impedance };
inline constexpr int kTableCount = 3;
QString tableKeyName(Table table); // "MaskingTable", ...

// The table's rectangle in millimetres; nullopt when the key is absent or a
// value is missing, mistyped or the rectangle empty (the reason is logged).
std::optional<QRectF> tableRect(SettingsStore &store, Table table);

// The printed masking table's cells: [ear][column], columns "Zahlen KL" to
// "Worte FF m.HH3", each the highest masking level of its result slot (empty
// when there is none).
using MaskingTexts = std::array<std::array<QString, 7>, 2>;
MaskingTexts maskingTexts(const QByteArray &speechBlock);

// "Freiburger Sprachtest" (print type 7), "Mainzer Kindertest" (8),
// "Göttinger Kindertest" (9), "Marburger Satztest" (10); empty otherwise.
QString title(int printType);

// The print type of a speech exam type (Freiburg 6 -> 7, Marburg 7 -> 10,
// Mainz 8 -> 8, Göttingen 9 -> 9); 0 for other types.
int printTypeOfExamType(int examType);

// The slot bits of options 0 to 4 as the speech window's visibility menu
// sets them ("Luftleitung" slot 0, ..., "Störschallfeld" the pairs 8 to 17).
uint32_t slotBits(const ExamPrinter &printer);
// The options as the speech window shows its diagrams.
void setOptions(ExamPrinter &printer, uint32_t slotBits, bool comparisonVisible);

} // namespace speechPrint

/// The printout of a speech exam (Freiburg, Mainz, Göttingen, Marburg): the
/// test's title, the speech audiograms of both ears with the results of the
/// slots the options choose and, with "Vergleichsdaten" on, those of the
/// comparison exam, and the optional tables the settings store places.
class SpeechExamPrinter : public ExamPrinter
{
public:
    // store: where the optional tables' rectangles are read; null takes the
    // user's store.
    SpeechExamPrinter(int printType, SettingsStore *store = nullptr);

    int printType() const override { return m_printType; }
    int examType() const override;
    bool drawsComparison() const override;
    void setExams(const ExamLookup &current, const ExamLookup &comparison) override;
    using ExamPrinter::setExams;
    void printBody(QPainter &painter) override;

    static constexpr int kNoiseOption = 4;
    static constexpr int kComparisonOption = 5;

private:
    void printMaskingTable(QPainter &painter, const QRectF &mm, const QByteArray &block) const;
    void printWeberRinneTable(QPainter &painter, const QRectF &mm) const;
    void printImpedanceTable(QPainter &painter, const QRectF &mm) const;
    // A grid of equal rows over the rectangle; columns at the given
    // fractions of its width. Row r's texts fill its cells from the left.
    void printGrid(QPainter &painter, const QRectF &mm, const std::vector<double> &columnEdges,
                   const std::vector<QStringList> &rows) const;

    int m_printType;
    SettingsStore *m_store;
    Exam *m_audiogram = nullptr; // the current list's audiogram, for Weber/Rinne
};

} // namespace lyr
