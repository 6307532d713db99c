#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>

namespace lyr {

// Positions of the controls inside the selectors and the state box, computed
// from the control's size alone, so that they can be checked without a
// window. Halves round to even.

struct FrequencySelectionLayout
{
    int fontCellHeight = 0; // round(h / 7)
    QRect frequencyLabel;
    QRect frequencyTrackBar;
    QRect levelLabel; // only in the level-and-frequency selector
    QRect levelTrackBar;
};
FrequencySelectionLayout frequencySelectionLayout(int width, int height, bool withLevel);

struct AudiometerStateLayout
{
    int fontCellHeight = 0; // round(h / 7)
    // Per channel: level, frequency, transducer and signal label, then the
    // patient-button panel.
    QRect levelLabel[2];
    QRect frequencyLabel[2];
    QRect transducerLabel[2];
    QRect signalLabel[2];
    QRect panel[2];
};
AudiometerStateLayout audiometerStateLayout(int width, int height);

// A colour written as a Windows colour value, blue in the high byte and red
// in the low byte: 0x0000FF is red.
QColor colorFromBGR(uint32_t bgr);

// The family the controls write in; the machines carry DejaVu only.
QString controlFontFamily();

// A font of the family whose line (ascent, descent and leading) fits into a
// cell of the given height in pixels: a positive font height of the old
// controls counts the whole cell, not only the characters.
QFont fontForCellHeight(const QString &family, int cellHeight);

} // namespace lyr
