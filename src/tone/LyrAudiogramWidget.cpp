#include "LyrAudiogramWidget.h"

#include "link/Audiometer.h"
#include "link/ui/QueuedObserver.h"
#include "platform/LyrError.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace lyr {

// Repaints a measuring diagram when the audiometer changes what its cursor
// shows. Interested in level, frequency, transducer, output and signal type
// of both channels: the cursor of the signal ear follows changes the diagram
// did not make itself (a scheme, the boost, a swap, talk-over).
class AudiogramObserver : public QueuedObserver
{
public:
    explicit AudiogramObserver(LyrAudiogramWidget *widget)
        : QueuedObserver(widget)
        , m_widget(widget)
    {
        setInterest((1u << aeLevel) | (1u << aeFrequency) | (1u << aeTransducer) |
                    (1u << aeOutput) | (1u << aeSignalType));
    }

protected:
    void show(int, AudiometerEvent) override
    {
        if (m_widget->audiogram().roles() != LyrAudiogram::NoRole)
            m_widget->update();
    }

private:
    LyrAudiogramWidget *m_widget;
};

LyrAudiogramWidget::LyrAudiogramWidget(uint8_t side, QWidget *parent)
    : LyrAudiogramWidget(std::make_unique<LyrAudiogram>(side), parent)
{}

LyrAudiogramWidget::LyrAudiogramWidget(std::unique_ptr<LyrAudiogram> diagram, QWidget *parent)
    : LyrStaticAudiogramWidget(std::move(diagram), parent)
    , m_audiogram(static_cast<LyrAudiogram *>(&this->diagram()))
{
    m_audiogram->setHost(this);
    m_observer = std::make_unique<AudiogramObserver>(this);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The right button is the diagram's; its menu opens on the press, only
    // when the ear is not active.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Only X11 lets a program move the pointer; Wayland and offscreen keep
    // the diagram's logical pointer alone.
    m_canWarp = QGuiApplication::platformName() == QLatin1String("xcb");
}

LyrAudiogramWidget::~LyrAudiogramWidget()
{
    m_audiogram->setHost(nullptr);
    m_observer.reset();
    releasePointer();
}

LyrHiAudiogramWidget::LyrHiAudiogramWidget(uint8_t side, QWidget *parent)
    : LyrAudiogramWidget(std::make_unique<LyrHiAudiogram>(side), parent)
{}

void LyrAudiogramWidget::setAudiometer(Audiometer *audiometer)
{
    if (Audiometer *old = m_observer->owner(); old && old != audiometer)
        old->detach(m_observer.get());
    m_audiogram->setAudiometer(audiometer);
    if (audiometer)
        audiometer->attach(m_observer.get());
}

void LyrAudiogramWidget::setPartner(LyrAudiogramWidget *partner)
{
    m_audiogram->setPartner(partner ? &partner->audiogram() : nullptr);
}

void LyrAudiogramWidget::releasePointer()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    unsetCursor();
}

// --- host of the diagram ----------------------------------------------------------

void LyrAudiogramWidget::requestRepaint()
{
    update();
}

void LyrAudiogramWidget::captureChanged(uint8_t, uint8_t to)
{
    if (to == LyrAudiogram::CaptureFree) {
        releasePointer();
        return;
    }
    // Moves and clicks anywhere come here while the ear is active; the
    // diagram confines them to its plot. The pointer is hidden meanwhile: the
    // cursor lines show where it is.
    setCursor(Qt::BlankCursor);
    if (isVisible() && QWidget::mouseGrabber() != this)
        grabMouse();
}

void LyrAudiogramWidget::pointerPlaced(QPoint pixel)
{
    if (!m_canWarp || !isVisible() || !isActiveWindow())
        return;
    m_warpedTo = pixel;
    QCursor::setPos(mapToGlobal(pixel));
}

// --- pointer ------------------------------------------------------------------------

void LyrAudiogramWidget::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        if (m_onError) {
            m_onError(error);
        } else {
            const auto *lyrError = dynamic_cast<const LyrError *>(&error);
            qWarning("%s", lyrError ? qPrintable(lyrError->message()) : error.what());
        }
    }
}

void LyrAudiogramWidget::buttonDown(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    guarded([&] {
        switch (event->button()) {
        case Qt::LeftButton:
            m_audiogram->leftButtonDown(at);
            break;
        case Qt::RightButton:
            // Decided from the state before the click: a click that ends an
            // activation does not open the menu as well.
            if (m_audiogram->rightButtonDown(at) == LyrAudiogram::Press::ShowMenu)
                Q_EMIT menuRequested(mapToGlobal(at));
            break;
        case Qt::MiddleButton:
            m_audiogram->middleButton(true);
            break;
        default:
            break;
        }
    });
}

void LyrAudiogramWidget::mousePressEvent(QMouseEvent *event)
{
    buttonDown(event);
}

void LyrAudiogramWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second click is a click of its own.
    buttonDown(event);
}

void LyrAudiogramWidget::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::MiddleButton)
        guarded([&] { m_audiogram->middleButton(false); });
}

void LyrAudiogramWidget::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    if (at == m_warpedTo) { // the move our own warp caused
        m_warpedTo = QPoint(-1, -1);
        return;
    }
    guarded([&] { m_audiogram->pointerMoved(at); });
}

void LyrAudiogramWidget::leaveEvent(QEvent *event)
{
    LyrStaticAudiogramWidget::leaveEvent(event);
    m_audiogram->pointerLeft();
}

void LyrAudiogramWidget::paintEvent(QPaintEvent *)
{
    const QRect client = rect();
    LyrStaticAudiogram::Look look = m_audiogram->look(client);
    const qreal ratio = devicePixelRatioF();
    if (!m_look || !(*m_look == look) || m_under.devicePixelRatio() != ratio) {
        const QSize pixels = client.size() * ratio;
        m_under = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_under.setDevicePixelRatio(ratio);
        m_over = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_over.setDevicePixelRatio(ratio);
        m_over.fill(Qt::transparent);
        {
            QPainter under(&m_under);
            m_audiogram->paintUnder(under, client);
            QPainter over(&m_over);
            m_audiogram->paintOver(over, client);
        }
        m_look = std::move(look);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_under);
    m_audiogram->paintCursor(painter, client);
    painter.drawImage(0, 0, m_over);
}

void LyrAudiogramWidget::hideEvent(QHideEvent *event)
{
    LyrStaticAudiogramWidget::hideEvent(event);
    releasePointer();
}

} // namespace lyr
