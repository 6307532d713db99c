#pragma once

#include "tone/LyrAudiogram.h"
#include "tone/LyrStaticAudiogramWidget.h"

#include <QImage>
#include <QPoint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lyr {

class Audiometer;
class AudiogramObserver;

/// The measuring audiogram as a control: passes the pointer, its buttons and
/// the leaving of the pointer to its LyrAudiogram, holds the pointer for it
/// while its ear is active (a mouse grab, the pointer hidden) and repaints
/// when the audiometer's level, frequency, transducer, output or signal
/// change while it has a role. Keys and the wheel reach it through the
/// window, which passes them to both diagrams.
///
/// Where the window system lets a program move the pointer (X11), the visible
/// pointer is kept where the diagram holds it; elsewhere (Wayland, offscreen)
/// the diagram's own logical position is what counts.
class LyrAudiogramWidget : public LyrStaticAudiogramWidget, private LyrAudiogram::Host
{
    Q_OBJECT
public:
    explicit LyrAudiogramWidget(uint8_t side = 0, QWidget *parent = nullptr);
    ~LyrAudiogramWidget() override;

    LyrAudiogram &audiogram() { return *m_audiogram; }
    const LyrAudiogram &audiogram() const { return *m_audiogram; }

    // Gives the diagram the audiometer and attaches its observer (again
    // after a reconnection: attaching twice is harmless).
    void setAudiometer(Audiometer *audiometer);
    void setPartner(LyrAudiogramWidget *partner);
    // A failure of the audiometer model inside an input handler goes here
    // (the window shows it); without a handler it is logged.
    using ErrorHandler = std::function<void(const std::exception &error)>;
    void setErrorHandler(ErrorHandler handler) { m_onError = std::move(handler); }
    // Gives the pointer back at once, whatever the diagram's state: before a
    // modal box, which could not be clicked otherwise.
    void releasePointer();

Q_SIGNALS:
    // A right click while the ear is not active: the marker menu belongs here.
    void menuRequested(const QPoint &globalPosition);

protected:
    LyrAudiogramWidget(std::unique_ptr<LyrAudiogram> diagram, QWidget *parent);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // While the pointer tracks only the cursor moves: the layers under and
    // over it are kept as pictures until what they show changes.
    void paintEvent(QPaintEvent *event) override;

private:
    void requestRepaint() override;
    void captureChanged(uint8_t from, uint8_t to) override;
    void pointerPlaced(QPoint pixel) override;
    void buttonDown(QMouseEvent *event);
    void guarded(const std::function<void()> &handler);

    LyrAudiogram *m_audiogram;
    std::optional<LyrStaticAudiogram::Look> m_look; // what the layers show
    QImage m_under;
    QImage m_over;
    std::unique_ptr<AudiogramObserver> m_observer;
    ErrorHandler m_onError;
    QPoint m_warpedTo{-1, -1}; // a pointer move to ignore: our own warp
    bool m_canWarp = false;
};

// The high-frequency variant.
class LyrHiAudiogramWidget : public LyrAudiogramWidget
{
    Q_OBJECT
public:
    explicit LyrHiAudiogramWidget(uint8_t side = 0, QWidget *parent = nullptr);
};

} // namespace lyr
