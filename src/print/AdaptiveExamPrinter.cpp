/*
 * Prints an adaptive exam as three diagrams on one page. They are filled from the exam only when
 * it is an AdaptiveExam; otherwise they print empty.
 */
#include "AdaptiveExamPrinter.h"

#include "records/Exam.h"
#include "speech/AdaptiveDiagram.h"
#include "speech/AdaptiveExamRender.h"

#include <QPainter>

namespace lyr {

AdaptiveExamPrinter::AdaptiveExamPrinter()
    : ExamPrinter({QStringLiteral("Luftleitung")})
{}

void AdaptiveExamPrinter::printBody(QPainter &painter)
{
    LyrAdaptiveBILDDiagram binaural;
    LyrAdaptiveILDDiagram interaural;
    LyrAdaptiveMonauralDiagram monaural;
    if (const auto *exam = dynamic_cast<const AdaptiveExam *>(this->exam()))
        showAdaptiveExam(*exam, binaural, interaural, monaural);
    // The black pen is set between save() and restore(), so the caller's painter state is
    // unchanged afterwards.
    painter.save();
    painter.setPen(Qt::black);
    binaural.printTo(painter, mmRect(20, 50, 60, 120));
    monaural.printTo(painter, mmRect(82, 50, 105, 120));
    interaural.printTo(painter, mmRect(130, 50, 190, 120));
    painter.restore();
}

} // namespace lyr
