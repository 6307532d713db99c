#pragma once

#include "print/ExamPrinters.h"

namespace lyr {

/// The adaptive printout: the binaural diagram (its conditions -90° and
/// +90°) with the plot from x 20 to 60 mm, the monaural diagram from 82 to
/// 105 mm and the interaural diagram from 130 to 190 mm, all between y 50 and
/// 120 mm. Diagrams on paper are never active, so their lines are black.
class AdaptiveExamPrinter : public ExamPrinter
{
public:
    AdaptiveExamPrinter();
    int printType() const override { return ptAdaptive; }
    int examType() const override { return 11; }
    void printBody(QPainter &painter) override;
};

} // namespace lyr
