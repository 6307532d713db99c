#pragma once

#include "print/ExamPrinters.h"

namespace lyr {

/// The fixed-frequency Bekesy printout: the six diagrams of the exam in two
/// rows of three, diagram d with the plot (18 + 66 (d mod 3), 36 + 60 (d div
/// 3)) to (70 + 66 (d mod 3), 84 + 60 (d div 3)) mm, filled from the exam's
/// diagram slot d for the slots in use. "Dauerton" and "Pulston" choose the
/// traces drawn; comparison data is never drawn.
class FixedBekesyExamPrinter : public ExamPrinter
{
public:
    static constexpr int kContinuousOption = 0;
    static constexpr int kPulsedOption = 1;
    static constexpr int kComparisonOption = 2;

    FixedBekesyExamPrinter();
    int printType() const override { return ptFixedBekesy; }
    int examType() const override { return 5; }
    void printBody(QPainter &painter) override;
};

} // namespace lyr
