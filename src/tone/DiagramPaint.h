#pragma once

#include "platform/EdgeRect.h"

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace lyr {

// What every result diagram shares when it paints itself into its client area
// (on screen, into images and PDF pages): the button-face background, the
// etched frame around it and the diagram font. The colours are fixed to one
// light grey scheme, so that pictures do not change with the widget style.
namespace diagramPaint {

inline const QColor kBtnFace(0xF0, 0xF0, 0xF0);
inline const QColor kBtnHighlight(0xFF, 0xFF, 0xFF);
inline const QColor kBtnShadow(0xA0, 0xA0, 0xA0);

// A one-pixel frame just inside the rectangle.
void frameRect(QPainter &painter, const EdgeRect &r, const QColor &colour);
// The etched frame of a diagram's client area.
void etchedFrame(QPainter &painter, const QRect &client);
// The diagram font: a character height of -fontHeight pixels (at least 1).
void setFont(QPainter &painter, int fontHeight);
// A text whose top-left corner is at (left, top), in the painter's font.
void text(QPainter &painter, int left, int top, const QString &s, const QColor &colour);
// "Hörpegel in dB" turned by 90 degrees at x = plot left - 3 text heights,
// centred on the plot's height.
void levelAxisTitle(QPainter &painter, const EdgeRect &plot);

} // namespace diagramPaint
} // namespace lyr
