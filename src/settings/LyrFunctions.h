#pragma once

#include "platform/EdgeRect.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

class QFontMetrics;
class QPainter;

// Small helpers shared by many windows and by the printouts.
namespace lyr {

/// Starts a program and waits until it ends; returns its exit code, or -1 when
/// it could not be started (then at once). The command line is split like a
/// shell's (quotes keep paths with blanks together); the program runs in its
/// own folder. While waiting, the calling thread keeps handling paint events
/// and timers but no user input. `showMode` is the window show mode the
/// program is asked for; window managers place programs themselves here, so it
/// is accepted and not used. A program killed by a signal gives 128 + signal.
int RunAndWait(const QString &commandLine, int showMode = 10);
/// The same for a program named by its path (which may hold blanks) and its
/// arguments, without splitting anything.
int RunProgramAndWait(const QString &program, const QStringList &arguments = {});

/// Position of v among the count + 1 values values[0..count], or -1.
int IndexOfValue(uint16_t v, const uint16_t *values, int count);

/// Text anchors of AlignTextOrigin (mask values).
enum TextAnchor : int {
    taRightAlign = 0x02,  // x -= width
    taCenterX = 0x08,     // x -= round(width / 2), before taRightAlign
    taBottomAlign = 0x10, // y -= height
    taCenterY = 0x40,     // y -= round(height / 2), before taBottomAlign
};

/// Moves a text origin so that the text is anchored as `anchor` says.
void AlignTextOrigin(const QFontMetrics &metrics, const QString &text, int anchor, int &y, int &x);
void AlignTextOrigin(const QPainter &canvas, const QString &text, int anchor, int &y, int &x);

void SetRectHeight(EdgeRect &rect, int height); // bottom := top + height
void SetRectWidth(EdgeRect &rect, int width);   // right := left + width
int RectHeight(const EdgeRect &rect);
int RectWidth(const EdgeRect &rect);

/// True when the point lies in the rectangle, right and bottom edges included.
bool PointInRect(const EdgeRect &rect, const QPoint &point);

/// Sort order of list views: 1 if b > a, 0 if equal, -1 if b < a.
int CompareDoubles(double a, double b);

/// The parts of a patient's address the database explorer sorts by.
struct Address
{
    QString City;
    QString ZipCode;
    QString Street;
};

/// Compares by city, then postal code, then street, in German order and
/// ignoring case ("Ärzteweg" sorts with the A); -1, 0 or 1.
int CompareAddresses(const Address &a, const Address &b);

/// A window of the given size placed at (left, top) lies on a screen of the
/// given size: left + width < screen width, left < screen width, and the same
/// for top and height.
bool PositionFitsScreen(int left, int top, int width, int height, const QSize &screen);

} // namespace lyr
