/*
 * Draws the fixed-frequency Bekesy printout. The exam's record is read once, and each diagram slot
 * becomes a static diagram on a grid of three columns in millimetres. Each diagram is drawn with
 * the continuous and pulsed traces that the options select.
 */
#include "FixedBekesyExamPrinter.h"

#include "records/Exam.h"
#include "tone/LyrStaticFixedBekesyDiagram.h"

#include <QPainter>
#include <algorithm>

namespace lyr {

FixedBekesyExamPrinter::FixedBekesyExamPrinter()
    : ExamPrinter({QStringLiteral("Dauerton"), QStringLiteral("Pulston"),
                   QStringLiteral("Vergleichsdaten")})
{}

void FixedBekesyExamPrinter::printBody(QPainter &painter)
{
    auto *exam = dynamic_cast<FixedBekesyExam *>(this->exam());
    const FixedBekesyRecord record = exam ? exam->getData() : FixedBekesyRecord{};
    // The stored count is clamped to 0..Diagrams.size(), so a negative or too large count in the
    // record cannot index past the slots; slots at or past it, or with frequency 0, are drawn
    // empty.
    const int count = std::clamp<int32_t>(record.Count, 0, int(record.Diagrams.size()));
    const std::array<bool, 2> kinds = {visible(kContinuousOption), visible(kPulsedOption)};
    for (int d = 0; d < int(record.Diagrams.size()); ++d) {
        LyrStaticFixedBekesyDiagram diagram;
        if (d < count && record.Diagrams[size_t(d)].Frequency != 0)
            diagram.setData(record.Diagrams[size_t(d)]);
        diagram.setPenWidth(diagramPenWidth());
        // Slot 4 lands in column 1, row 1: left 18 + 66 = 84 mm, top 36 + 60 = 96 mm, a plot of 52
        // x 48 mm.
        const double left = 18 + 66 * (d % 3);
        const double top = 36 + 60 * (d / 3);
        painter.save();
        diagram.printTo(painter, mmRect(left, top, left + 52, top + 48), kinds);
        painter.restore();
    }
}

} // namespace lyr
