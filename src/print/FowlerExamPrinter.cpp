/*
 * Draws the Fowler printout: the exam's data block is read once, and each of the
 * fowler::kDiagramCount positions gets a static diagram, loaded from its entry when that entry is
 * in use.
 */
#include "FowlerExamPrinter.h"

#include "records/Exam.h"
#include "tone/LyrStaticFowlerDiagram.h"

#include <QPainter>

namespace lyr {

FowlerExamPrinter::FowlerExamPrinter()
    : ExamPrinter({QStringLiteral("Luftleitung"), QStringLiteral("Vergleichsdaten")})
{}

void FowlerExamPrinter::printBody(QPainter &painter)
{
    auto *exam = dynamic_cast<FowlerExam *>(this->exam());
    const QByteArray block = exam ? exam->getData() : QByteArray();
    // An empty block or the air-conduction option turned off gives a count of 0, so the diagrams
    // are still drawn, only empty; fowler::count is asked only of a non-empty block.
    const int count = block.isEmpty() || !visible(kAirConductionOption) ? 0 : fowler::count(block);
    for (int d = 0; d < fowler::kDiagramCount; ++d) {
        LyrStaticFowlerDiagram diagram;
        if (d < count)
            diagram.loadEntry(block, d);
        diagram.setPenWidth(diagramPenWidth());
        painter.save();
        painter.setPen(Qt::black);
        diagram.printTo(painter, mmRect(20 + 38 * d, 50, 40 + 38 * d, 120));
        painter.restore();
    }
}

} // namespace lyr
