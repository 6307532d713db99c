/*
 * Paints the lamp of one patient button and keeps it current through an audiometer observer. The
 * observer reacts only to patient-button events on the panel's own channel and reads the button
 * state from the audiometer it is attached to. The panel owns its observer and, when it is
 * replaced, moves the attachment from the old observer's audiometer to the new one. The colour
 * comes from per-channel blue-green-red constants chosen by the pressed state.
 */
#include "PatButtonPanel.h"

#include "ControlGeometry.h"
#include "link/Audiometer.h"

#include <QPainter>
#include <qdrawutil.h>

namespace lyr {

PatButtonObserver::PatButtonObserver(PatButtonPanel *panel)
    : QueuedObserver(nullptr)
    , m_panel(panel)
{
    setInterest(1u << aePatientButton);
}

void PatButtonObserver::show(int channel, AudiometerEvent kind)
{
    // QPointer turns null once the panel is destroyed, so a late notification does nothing.
    if (!m_panel || kind != aePatientButton || channel != m_panel->channel())
        return;
    m_panel->setPressed(owner()->patientButton(channel));
}

PatButtonPanel::PatButtonPanel(QWidget *parent)
    : QFrame(parent)
{
    setChannel(0);
}

PatButtonPanel::~PatButtonPanel()
{
    setObserver(nullptr);
}

void PatButtonPanel::setChannel(uint8_t channel)
{
    // Any channel above 1 becomes 1, which keeps the index into the two-entry colour tables in
    // range.
    m_channel = channel > 1 ? 1 : channel;
    setPressed(false);
}

void PatButtonPanel::setPressed(bool pressed)
{
    m_pressed = pressed;
    if (parentWidget())
        update();
}

QColor PatButtonPanel::colour() const
{
    return colorFromBGR(m_pressed ? kPressedColour[m_channel] : kReleasedColour[m_channel]);
}

void PatButtonPanel::setObserver(std::unique_ptr<PatButtonObserver> observer)
{
    // The audiometer is taken from the old observer, so without an old one the new observer stays
    // unattached.
    Audiometer *audiometer = nullptr;
    if (m_observer) {
        audiometer = m_observer->owner();
        if (audiometer)
            audiometer->detach(m_observer.get());
        m_observer.reset();
    }
    m_observer = std::move(observer);
    if (audiometer && m_observer)
        audiometer->attach(m_observer.get());
}

void PatButtonPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, colour());
    // A raised panel set into the window: lowered outer edge, raised inner one.
    qDrawShadePanel(&painter, all, palette(), /*sunken=*/true, 1);
    qDrawShadePanel(&painter, all.adjusted(1, 1, -1, -1), palette(), /*sunken=*/false, 1);
}

} // namespace lyr
