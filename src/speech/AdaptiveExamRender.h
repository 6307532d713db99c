#pragma once

#include <QRect>

class QPainter;

namespace lyr {

class AdaptiveExam;
class LyrAdaptiveBILDDiagram;
class LyrAdaptiveILDDiagram;
class LyrAdaptiveMonauralDiagram;

// Where the parts of the adaptive test window go in its bevel of w by h
// pixels: u = h / 20, the diagrams 16u high along the bottom, the channels'
// state boxes at the top.
struct AdaptiveFormLayout
{
    QRect binaural;
    QRect monaural;
    QRect interaural;
    QRect stateBox[2]; // right ear (channel 0), left ear
};
AdaptiveFormLayout adaptiveFormLayout(int w, int h);

// The exam's tracks into the diagrams' slots: track 0 into the monaural
// diagram, 1 to 3 into the interaural one, 4 and 5 into the binaural one, and
// the interaural tracks 2 and 3 as copies into the binaural diagram's spare
// slots. None of them counts as modified.
void showAdaptiveExam(const AdaptiveExam &exam, LyrAdaptiveBILDDiagram &binaural,
                      LyrAdaptiveILDDiagram &interaural, LyrAdaptiveMonauralDiagram &monaural);

// A picture of a stored adaptive exam without the workstation: the three
// diagrams where the window shows them, on the window's background.
void paintAdaptiveExam(QPainter &painter, const QRect &area, const AdaptiveExam &exam);

} // namespace lyr
