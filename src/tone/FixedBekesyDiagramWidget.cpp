/*
 * Puts an LyrFixedBekesyDiagram into a widget: its callbacks become repaints and signals, resizes
 * pass new bounds, and painting hands it the whole widget rect. A left click inside the plot
 * starts the diagram, one left of the plot sets the microphone level, and any other click does
 * nothing.
 */
#include "FixedBekesyDiagramWidget.h"

#include "link/Audiometer.h"
#include "platform/Rounding.h"
#include "platform/ui/Guarded.h"

#include <QMouseEvent>
#include <QPainter>

namespace lyr {

FixedBekesyDiagramWidget::FixedBekesyDiagramWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_diagram.setBounds(rect());
    m_diagram.onRepaint = [this] { update(); };
    m_diagram.onStateChange = [this] { Q_EMIT stateChanged(); };
    m_diagram.onAutomaticEnd = [this] { Q_EMIT automaticEnd(); };
    m_diagram.onMicLevelChange = [this] {
        update();
        Q_EMIT micLevelChanged();
    };
}

FixedBekesyDiagramWidget::~FixedBekesyDiagramWidget()
{
    // The callbacks capture this; clearing them first means none of them reaches this widget once
    // its destruction has begun.
    m_diagram.onRepaint = nullptr;
    m_diagram.onStateChange = nullptr;
    m_diagram.onAutomaticEnd = nullptr;
    m_diagram.onMicLevelChange = nullptr;
}

QRect FixedBekesyDiagramWidget::plotRect() const
{
    const EdgeRect p = m_diagram.properties().plotRect();
    // Built from two corner points, the QRect includes both the right and the bottom edge.
    return QRect(QPoint(p.left, p.top), QPoint(p.right, p.bottom));
}

void FixedBekesyDiagramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_diagram.paint(painter, rect());
}

void FixedBekesyDiagramWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_diagram.setBounds(rect());
}

void FixedBekesyDiagramWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QRect plot = plotRect();
    runGuarded(window(), [&] {
        if (plot.contains(at)) {
            m_diagram.start();
        } else if (at.x() < plot.left()) {
            const int level = m_diagram.properties().yToValue(at.y());
            // Rounded to whole tens: value 47 gives 4.7 and so 50, value 43 gives 4.3 and so 40.
            m_diagram.setMicLevel(roundHalfEven(level / 10.0) * 10);
            if (Audiometer *a = m_diagram.audiometer())
                a->setTalkOverLevel(m_diagram.micLevel());
        }
    });
}

} // namespace lyr
