/*
 * Shows an owned AdaptiveDiagram. The diagram asks for repaints through its changed handler,
 * paints into the widget's rectangle and receives the new bounds on each resize.
 */
#include "AdaptiveDiagramWidget.h"

#include "speech/AdaptiveDiagram.h"

#include <QPainter>

namespace lyr {

AdaptiveDiagramWidget::AdaptiveDiagramWidget(std::unique_ptr<AdaptiveDiagram> diagram,
                                             QWidget *parent)
    : QWidget(parent)
    , m_diagram(std::move(diagram))
{
    // An opaque paint event means the diagram must cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_diagram->setChangedHandler([this] { update(); });
}

AdaptiveDiagramWidget::~AdaptiveDiagramWidget()
{
    // The handler captures this, so it is cleared before the widget is destroyed.
    m_diagram->setChangedHandler({});
}

void AdaptiveDiagramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_diagram->paint(painter, rect());
}

void AdaptiveDiagramWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_diagram->setBounds(rect());
}

} // namespace lyr
