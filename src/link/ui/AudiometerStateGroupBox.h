#pragma once

#include "QueuedObserver.h"

#include <QGroupBox>
#include <QPointer>
#include <memory>

class QLabel;

namespace lyr {

class AudiometerStateGroupBox;
class PatButtonPanel;

/// Keeps the labels and lamps of a state box in step with the audiometer:
/// level, output, frequency, transducer, signal type, tone mode, frequency
/// modulation and patient buttons.
class AudiometerStateGroupBoxObserver : public QueuedObserver
{
    Q_OBJECT
public:
    // Kinds 0, 1, 2, 3, 4, 6 and 9, and 7: a change of the frequency
    // modulation changes the "(FM)" mark of the signal label.
    static constexpr uint16_t kInterest = 607 | (1u << aeFM);

    explicit AudiometerStateGroupBoxObserver(AudiometerStateGroupBox *box);

protected:
    void show(int channel, AudiometerEvent kind) override;

private:
    QPointer<AudiometerStateGroupBox> m_box;
};

/// Both channels of the audiometer at a glance: per channel a column with
/// level, frequency, transducer and signal, and the patient-button lamp. The
/// test window attaches observer() to the audiometer; destroying the box
/// detaches it.
class AudiometerStateGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit AudiometerStateGroupBox(QWidget *parent = nullptr);
    ~AudiometerStateGroupBox() override;

    AudiometerStateGroupBoxObserver *observer() const { return m_observer.get(); }

    QLabel *levelLabel(int channel) const { return m_level[channel & 1]; }
    QLabel *frequencyLabel(int channel) const { return m_frequency[channel & 1]; }
    QLabel *transducerLabel(int channel) const { return m_transducer[channel & 1]; }
    QLabel *signalLabel(int channel) const { return m_signal[channel & 1]; }
    PatButtonPanel *patButtonPanel(int channel) const { return m_panel[channel & 1]; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_level[2];
    QLabel *m_frequency[2];
    QLabel *m_transducer[2];
    QLabel *m_signal[2];
    PatButtonPanel *m_panel[2];
    std::unique_ptr<AudiometerStateGroupBoxObserver> m_observer;
};

// The texts of the labels for a channel's state.
QString stateLevelText(bool output, int level);
QString stateFrequencyText(int frequency);
QString stateTransducerText(int transducer);
QString stateSignalText(int signalType, int toneMode, int fmDeviation);

} // namespace lyr
