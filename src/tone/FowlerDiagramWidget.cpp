/*
 * Hosts an LyrFowlerDiagram in a widget. The diagram paints into the widget, asks for repaints and
 * reports capture changes through callbacks, and the widget turns mouse events and control keys
 * into calls on the diagram. When the diagram's capture becomes 1, the mouse is grabbed with a
 * blank cursor. placePointer then moves the real pointer to the comparison level, and the one move
 * that this causes is skipped so that it does not reset the level. Handlers that act on the
 * diagram run through runGuarded with the window.
 */
#include "FowlerDiagramWidget.h"

#include "link/Audiometer.h"
#include "platform/ui/Guarded.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace lyr {

FowlerDiagramWidget::FowlerDiagramWidget(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent gives the diagram the whole rect, so Qt does not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A comparison follows the pointer without a button held.
    setMouseTracking(true);
    m_diagram.setBounds(rect());
    m_diagram.onRepaint = [this] { update(); };
    m_diagram.onCaptureChange = [this] { captureChange(); };
}

FowlerDiagramWidget::~FowlerDiagramWidget()
{
    // Both callbacks capture this. They are cleared first so that the member diagram, which is
    // destroyed after this body, cannot call back into the widget while it is being torn down.
    m_diagram.onCaptureChange = nullptr;
    m_diagram.onRepaint = nullptr;
    if (m_grabbed)
        releaseMouse();
}

QRect FowlerDiagramWidget::plotRect() const
{
    // The diagram's edges are inclusive, and a QRect built from two corners keeps the right and
    // bottom edge inside.
    const EdgeRect p = m_diagram.properties().plotRect();
    return QRect(QPoint(p.left, p.top), QPoint(p.right, p.bottom));
}

QPoint FowlerDiagramWidget::clamped(QPoint at) const
{
    const QRect plot = plotRect();
    return QPoint(std::clamp(at.x(), plot.left(), plot.right()),
                  std::clamp(at.y(), plot.top(), plot.bottom()));
}

void FowlerDiagramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_diagram.paint(painter, rect());
}

void FowlerDiagramWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_diagram.setBounds(rect());
}

void FowlerDiagramWidget::captureChange()
{
    if (m_diagram.capture() == 1) {
        // Only a visible widget is grabbed, and a repeated notice while already grabbed grabs
        // nothing more.
        if (!m_grabbed && isVisible()) {
            grabMouse(QCursor(Qt::BlankCursor));
            m_grabbed = true;
        }
    } else if (m_grabbed) {
        releaseMouse();
        m_grabbed = false;
        // Drops any pending placement so that a later move is not taken for the one placePointer
        // caused.
        m_placedAt.reset();
    }
    Q_EMIT captureChanged();
}

void FowlerDiagramWidget::placePointer()
{
    Audiometer *a = m_diagram.audiometer();
    if (!a || !m_grabbed)
        return;
    const FowlerDiagramProperties &p = m_diagram.properties();
    const int s = a->signalChannel();
    // x comes from the signal channel and y from its current level, both clamped into the plot so
    // that the grabbed pointer stays inside it.
    const QPoint at = clamped(QPoint(p.xToPixel(s), p.yToPixel(a->level(s))));
    m_pointer = at;
    m_placedAt = at;
    QCursor::setPos(mapToGlobal(at));
}

void FowlerDiagramWidget::leftClick(QPoint at)
{
    if (m_diagram.capture() == 1) {
        m_diagram.storeAndRaise();
        return;
    }
    const QRect plot = plotRect();
    // Example: with a plot from x 0 to 100, a click at 50 gives 50 >= 50 and compares ear 1, while
    // a click at 49 gives 49 >= 51, false, and compares ear 0.
    if (plot.contains(at)) {
        // The left ear's axis is on the right; the middle belongs to it.
        const int ear = at.x() - plot.left() >= plot.right() - at.x() ? 1 : 0;
        m_diagram.startComparison(ear);
        placePointer();
    } else if (at.y() >= plot.top() && at.y() <= plot.bottom()) {
        Q_EMIT marginClicked(m_diagram.properties().yToValue(at.y()));
    }
}

void FowlerDiagramWidget::pointerAt(QPoint at)
{
    m_pointer = at;
    if (m_diagram.capture() == 1)
        m_diagram.pointerLevel(m_diagram.properties().yToValue(at.y()));
}

void FowlerDiagramWidget::mousePressEvent(QMouseEvent *event)
{
    QPoint at = event->position().toPoint();
    // During a comparison, a click outside the plot counts as one at the nearest plot point.
    if (m_diagram.capture() == 1)
        at = clamped(at);
    m_pointer = at;
    runGuarded(window(), [&] {
        switch (event->button()) {
        case Qt::LeftButton:
            leftClick(at);
            break;
        case Qt::RightButton:
            m_diagram.endComparison();
            break;
        case Qt::MiddleButton:
            m_diagram.middlePress();
            break;
        default:
            break;
        }
    });
}

void FowlerDiagramWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton)
        runGuarded(window(), [&] { m_diagram.middleRelease(); });
}

void FowlerDiagramWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Without capture only the position is kept, for a later key click at the pointer.
    if (m_diagram.capture() != 1) {
        m_pointer = event->position().toPoint();
        return;
    }
    const QPoint at = clamped(event->position().toPoint());
    // The move that placing the pointer causes, whenever it arrives, sets
    // nothing: the level was set exactly already.
    if (m_placedAt && at == *m_placedAt) {
        m_placedAt.reset();
        return;
    }
    runGuarded(window(), [&] { pointerAt(at); });
}

void FowlerDiagramWidget::keyAction(uint16_t key)
{
    switch (m_diagram.keyAction(key)) {
    case LyrFowlerDiagram::KeyRequest::ClickAtPointer: {
        // A click at the pointer, then that position as a move.
        const QPoint at = clamped(m_pointer);
        leftClick(at);
        pointerAt(at);
        break;
    }
    case LyrFowlerDiagram::KeyRequest::EndAtPointer:
        m_diagram.endComparison();
        break;
    case LyrFowlerDiagram::KeyRequest::Done:
        // After the diagram has handled the key itself, the hidden pointer is moved to where the
        // level now is.
        placePointer();
        break;
    case LyrFowlerDiagram::KeyRequest::None:
        break;
    }
}

} // namespace lyr
