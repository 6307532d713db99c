#pragma once

#include "print/ExamPrinter.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <array>

namespace lyr {

class LyrStaticAudiogram;

namespace audiogramPrint {

// The texts of the printed result tables, from an audiogram block. Columns
// run right ear first, as on screen.

// SISI/Lüscher table of one ear: rows "Frequenz(kHz)", "SISI 1dB(%)",
// "SISI xdB(%)", "Lüscher (dB)" over the nine SISI frequencies.
using SisiTexts = std::array<std::array<QString, 9>, 4>;
SisiTexts sisiTexts(const QByteArray &block, int ear);
// "0,75", "1,5", "12,5": kilohertz or tenths as a German number without
// trailing zeros.
QString germanDecimal(int value, int divisor);

// Weber/Rinne table: rows Weber, Rinne, whispered and conversational speech;
// [row][0] the right ear's column, [row][1] the left ear's.
using WeberRinneTexts = std::array<std::array<QString, 2>, 4>;
WeberRinneTexts weberRinneTexts(const QByteArray &block);

// Tinnitus table: [0] the "Sinus" row, [1] the "SBR" row; [row][0] right ear,
// [row][1] left ear.
using TinnitusTexts = std::array<std::array<QString, 2>, 2>;
TinnitusTexts tinnitusTexts(const QByteArray &block);

// The marker groups of options 0 to 8 as visibility bits of a diagram.
uint32_t visibilityBits(const ExamPrinter &printer);
// The options as a window shows its diagrams: option i (0..8) on when its
// marker groups are visible, "Vergleichsdaten" as the comparison's switch.
void setOptions(ExamPrinter &printer, uint32_t visibility, bool comparisonVisible);

} // namespace audiogramPrint

/// The pure-tone audiogram printout: the SISI/Lüscher tables of both ears,
/// the Weber/Rinne and tinnitus tables between the diagrams, and the two
/// audiograms with the exam's results and, with "Vergleichsdaten" on, those
/// of the comparison exam in darker colours.
class AudiogramExamPrinter : public ExamPrinter
{
public:
    AudiogramExamPrinter();

    int printType() const override { return 1; }
    int examType() const override { return 1; }
    bool drawsComparison() const override;
    void printBody(QPainter &painter) override;

    static constexpr int kComparisonOption = 9;

protected:
    struct DiagramPlace
    {
        double left, top, right, bottom; // plot rectangle, mm
        double labelX, labelY;           // " Rechtes Ohr " centred here
    };
    // Draws the two diagrams of the exam (new diagrams made for paper).
    void printDiagrams(QPainter &painter, const QByteArray *block, const QByteArray *comparison,
                       bool high, const std::array<DiagramPlace, 2> &places);

private:
    void printSisiTable(QPainter &painter, const QByteArray &block, int ear) const;
    void printWeberRinneTable(QPainter &painter, const QByteArray &block) const;
    void printTinnitusTable(QPainter &painter, const QByteArray &block) const;
};

/// The high-frequency audiogram printout: only the two diagrams, 4 to 16 kHz.
class HiAudiogramExamPrinter : public AudiogramExamPrinter
{
public:
    int printType() const override { return 2; }
    void printBody(QPainter &painter) override;
};

} // namespace lyr
