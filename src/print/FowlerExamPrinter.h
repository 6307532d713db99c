#pragma once

#include "print/ExamPrinters.h"

namespace lyr {

/// The Fowler printout: the five balance diagrams of the exam side by side,
/// diagram d with the plot (20 + 38d, 50) to (40 + 38d, 120) mm, filled from
/// the exam's diagram entry d for the entries in use. With "Luftleitung" off
/// the diagrams stay empty; comparison data is never drawn.
class FowlerExamPrinter : public ExamPrinter
{
public:
    static constexpr int kAirConductionOption = 0;
    static constexpr int kComparisonOption = 1;

    FowlerExamPrinter();
    int printType() const override { return ptFowler; }
    int examType() const override { return 2; }
    void printBody(QPainter &painter) override;
};

} // namespace lyr
