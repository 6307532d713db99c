#pragma once

#include "link/AudiometerObserver.h"

#include <QGroupBox>
#include <cstdint>

class QLabel;

namespace lyr {

class SpeechChannelStateBox;

// Tells a speech state box about its channel's level, output, transducer and
// source.
class SpeechChannelStateObserver : public AudiometerObserver
{
public:
    explicit SpeechChannelStateObserver(SpeechChannelStateBox &box);
    void changed(int channel, AudiometerEvent kind) override;

private:
    SpeechChannelStateBox &m_box;
};

/// The state of one audiometer channel in the speech window: its level (or
/// "Pegel: AUS"), its transducer and the source its pre-selector takes. The
/// owner sets the caption and attaches observer() to the audiometer; the box
/// detaches it when it goes.
class SpeechChannelStateBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit SpeechChannelStateBox(uint8_t channel, QWidget *parent = nullptr);
    ~SpeechChannelStateBox() override;

    uint8_t channel() const { return m_channel; }
    AudiometerObserver *observer() { return &m_observer; }
    QLabel *levelLabel() const { return m_level; }
    QLabel *transducerLabel() const { return m_transducer; }
    QLabel *signalLabel() const { return m_signal; }

    // The observer's kinds: level, transducer, output and pre-selector.
    static constexpr uint16_t kInterest =
        (1u << aeLevel) | (1u << aeTransducer) | (1u << aeOutput) | (1u << aePreselector);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class SpeechChannelStateObserver;
    void showKind(AudiometerEvent kind);

    uint8_t m_channel;
    QLabel *m_level;
    QLabel *m_transducer;
    QLabel *m_signal;
    SpeechChannelStateObserver m_observer; // last: detaches first
};

} // namespace lyr
