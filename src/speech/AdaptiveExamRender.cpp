/*
 * Lays out the adaptive test window's three diagrams and two state boxes on a unit of a twentieth
 * of the height, loads an exam's six tracks into the diagrams, and paints a stored exam without a
 * window. paintAdaptiveExam builds fresh diagrams and fills them through showAdaptiveExam. It then
 * lays them out as if the bevel were 20/17 as tall and shifts them up by the difference, so the
 * strip that holds the state boxes falls away.
 */
#include "AdaptiveExamRender.h"

#include "AdaptiveDiagram.h"
#include "platform/Rounding.h"
#include "records/Exam.h"
#include "tone/DiagramPaint.h"

#include <QPainter>

namespace lyr {

AdaptiveFormLayout adaptiveFormLayout(int w, int h)
{
    const double u = h / 20.0;
    const auto r = [](double x, double y, double width, double height) {
        return QRect(roundHalfEven(x), roundHalfEven(y), roundHalfEven(width),
                     roundHalfEven(height));
    };
    // The diagrams end 8 pixels above the bottom edge: with h = 200, u = 10 and top = 200 - 160 -
    // 8 = 32, so they reach y = 192.
    const double top = h - 16 * u - 8;
    AdaptiveFormLayout layout;
    layout.binaural = r(8, top, 9 * u, 16 * u);
    layout.monaural = r(10 * u, top, 8 * u, 16 * u);
    layout.interaural = r(w - 12 * u - 8, top, 12 * u, 16 * u);
    layout.stateBox[0] = r(8, u, 10 * u, 2 * u);
    layout.stateBox[1] = r(w - 10 * u - 8, u, 10 * u, 2 * u);
    return layout;
}

void showAdaptiveExam(const AdaptiveExam &exam, LyrAdaptiveBILDDiagram &binaural,
                      LyrAdaptiveILDDiagram &interaural, LyrAdaptiveMonauralDiagram &monaural)
{
    monaural.setTrack(0, exam.track(0));
    for (int i = 1; i <= 3; ++i)
        interaural.setTrack(i, exam.track(i));
    for (int i = 4; i <= 5; ++i)
        binaural.setTrack(i, exam.track(i));
    // Runs after the interaural loop because these copies read the interaural diagram's slots 2
    // and 3, which that loop has just filled.
    for (int i = 2; i <= 3; ++i)
        binaural.setTrack(i, *interaural.track(i));
}

void paintAdaptiveExam(QPainter &painter, const QRect &area, const AdaptiveExam &exam)
{
    painter.save();
    painter.fillRect(area, diagramPaint::kBtnFace);
    painter.translate(area.topLeft());
    LyrAdaptiveBILDDiagram binaural;
    LyrAdaptiveILDDiagram interaural;
    LyrAdaptiveMonauralDiagram monaural;
    showAdaptiveExam(exam, binaural, interaural, monaural);
    // The window's bevel without its state boxes: the diagrams fill the height.
    const AdaptiveFormLayout layout = adaptiveFormLayout(area.width(), area.height() * 20 / 17);
    // Example: an area 170 high gives a layout height of 200, so u = 10, top = 32 and shift = 30;
    // the diagrams then span y = 2 to 162 of the area.
    const int shift = area.height() * 20 / 17 - area.height();
    binaural.paint(painter, layout.binaural.translated(0, -shift));
    monaural.paint(painter, layout.monaural.translated(0, -shift));
    interaural.paint(painter, layout.interaural.translated(0, -shift));
    painter.restore();
}

} // namespace lyr
