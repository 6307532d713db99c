/*
 * Wraps a display-only audiogram in an opaque widget that owns the diagram. The diagram is laid
 * out to the client rectangle at construction and again on each resize, and it paints the whole
 * client area on each paint event. Both public constructors go through the protected one that
 * takes a ready-made diagram.
 */
#include "LyrStaticAudiogramWidget.h"

#include <QPainter>

namespace lyr {

LyrStaticAudiogramWidget::LyrStaticAudiogramWidget(uint8_t side, QWidget *parent)
    : LyrStaticAudiogramWidget(std::make_unique<LyrStaticAudiogram>(side), parent)
{}

LyrStaticAudiogramWidget::LyrStaticAudiogramWidget(std::unique_ptr<LyrStaticAudiogram> diagram,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_diagram(std::move(diagram))
{
    // The diagram's paint draws its own background over the whole client area, so Qt need not
    // erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_diagram->setBounds(rect());
}

LyrStaticAudiogramWidget::~LyrStaticAudiogramWidget() = default;

LyrStaticHiAudiogramWidget::LyrStaticHiAudiogramWidget(uint8_t side, QWidget *parent)
    : LyrStaticAudiogramWidget(std::make_unique<LyrStaticHiAudiogram>(side), parent)
{}

void LyrStaticAudiogramWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_diagram->setBounds(rect());
}

void LyrStaticAudiogramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_diagram->paint(painter, rect());
}

} // namespace lyr
