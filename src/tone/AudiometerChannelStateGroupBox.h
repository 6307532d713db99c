#pragma once

#include "link/ui/QueuedObserver.h"

#include <QGroupBox>
#include <cstdint>

class QLabel;

namespace lyr {

class AudiometerChannelStateGroupBox;

// Tells the box about changes of its channel; a queued observer, so changes
// from a level sweep's thread are merged and shown in the box's thread.
class AudiometerChannelStateGroupBoxObserver : public QueuedObserver
{
    Q_OBJECT
public:
    explicit AudiometerChannelStateGroupBoxObserver(AudiometerChannelStateGroupBox &box);

protected:
    void show(int channel, AudiometerEvent kind) override;

private:
    AudiometerChannelStateGroupBox &m_box;
};

// The settings of one audiometer channel beside the diagrams: level,
// frequency, transducer and signal, each in a label. The owner sets the
// caption (" Rechtes Ohr ", " Linkes Ohr ") and attaches observer() to the
// audiometer; the box detaches it when it is destroyed.
class AudiometerChannelStateGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit AudiometerChannelStateGroupBox(uint8_t channel, QWidget *parent = nullptr);
    ~AudiometerChannelStateGroupBox() override;

    uint8_t channel() const { return m_channel; }
    AudiometerObserver *observer() { return &m_observer; }

    QLabel *levelLabel() const { return m_level; }
    QLabel *frequencyLabel() const { return m_frequency; }
    QLabel *transducerLabel() const { return m_transducer; }
    QLabel *signalLabel() const { return m_signal; }

    // The observer's kinds: 0, 1, 2, 3, 4, 6 and 7.
    static constexpr uint16_t kInterest = 0x00DF;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class AudiometerChannelStateGroupBoxObserver;
    // In the box's thread: update the label of a kind from the audiometer.
    void showKind(AudiometerEvent kind);
    void layoutLabels();

    uint8_t m_channel;
    QLabel *m_level;
    QLabel *m_frequency;
    QLabel *m_transducer;
    QLabel *m_signal;
    AudiometerChannelStateGroupBoxObserver m_observer; // last: detaches first
};

} // namespace lyr
