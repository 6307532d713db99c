#pragma once

#include "QueuedObserver.h"

#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <memory>

namespace lyr {

class PatButtonPanel;

/// Lights a patient-button panel while the patient holds the button of the
/// panel's channel (interested in kind 9 only).
class PatButtonObserver : public QueuedObserver
{
    Q_OBJECT
public:
    explicit PatButtonObserver(PatButtonPanel *panel);

protected:
    void show(int channel, AudiometerEvent kind) override;

private:
    QPointer<PatButtonPanel> m_panel;
};

/// The lamp of one patient button: light red (right ear, channel 0) or light
/// blue (left ear, channel 1) while released, full red or blue while held.
class PatButtonPanel : public QFrame
{
    Q_OBJECT
public:
    // Windows colour values (blue-green-red) per channel.
    static constexpr uint32_t kReleasedColour[2] = {0xD0D0FF, 0xFFD0D0};
    static constexpr uint32_t kPressedColour[2] = {0x0000FF, 0xFF0000};

    explicit PatButtonPanel(QWidget *parent = nullptr);
    // Drops the observer (detaching it) first.
    ~PatButtonPanel() override;

    uint8_t channel() const { return m_channel; }
    // Takes the channel's colour, released.
    void setChannel(uint8_t channel);
    bool pressed() const { return m_pressed; }
    void setPressed(bool pressed);
    QColor colour() const;

    // Replaces the observer: the one held before is detached from its
    // audiometer and destroyed, and the new one is attached to that
    // audiometer. Null drops the observer.
    void setObserver(std::unique_ptr<PatButtonObserver> observer);
    PatButtonObserver *observer() const { return m_observer.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    uint8_t m_channel = 0;
    bool m_pressed = false;
    std::unique_ptr<PatButtonObserver> m_observer;
};

} // namespace lyr
