/*
 * Shows each channel's audiometer state as label texts and a patient-button lamp. The box builds
 * its labels and then its observer; once attached, the audiometer reports change kinds to show(),
 * which reads the current values back from the audiometer and rewrites only the label that kind
 * affects through the state*Text functions. Fonts and rectangles follow the box size on every
 * resize.
 */
#include "AudiometerStateGroupBox.h"

#include "ControlGeometry.h"
#include "PatButtonPanel.h"
#include "link/Audiometer.h"

#include <QLabel>

namespace lyr {

QString stateLevelText(bool output, int level)
{
    // With the output off no number is shown, so a level kept while the output is off stays
    // hidden.
    return output ? QStringLiteral("Pegel:%1 dB HL").arg(level) : QStringLiteral("Pegel: AUS");
}

QString stateFrequencyText(int frequency)
{
    return QStringLiteral("Frequenz:%1 Hz").arg(frequency);
}

QString stateTransducerText(int transducer)
{
    return QStringLiteral("Wandler:%1").arg(TransducerShortName(transducer));
}

QString stateSignalText(int signalType, int toneMode, int fmDeviation)
{
    QString suffix;
    // Any tone mode other than continuous takes the (PM) mark before FM is considered; the FM mark
    // needs a sine signal and a nonzero deviation, which is one value for both channels.
    if (toneMode != tmContinuous)
        suffix = QStringLiteral("(PM)");
    else if (signalType == stSine && fmDeviation != 0)
        suffix = QStringLiteral("(FM)");
    // With no mark the text keeps its blank before the (empty) mark.
    return QStringLiteral("Signal:%1 %2").arg(SignalTypeName(signalType), suffix);
}

AudiometerStateGroupBoxObserver::AudiometerStateGroupBoxObserver(AudiometerStateGroupBox *box)
    : QueuedObserver(nullptr)
    , m_box(box)
{
    setInterest(kInterest);
}

void AudiometerStateGroupBoxObserver::show(int ch, AudiometerEvent kind)
{
    // The box is held through QPointer, so an event arriving after the box is destroyed finds null
    // and does nothing.
    if (!m_box)
        return;
    const Audiometer &audiometer = *owner();
    switch (kind) {
    // A level change and an output change rewrite the same label, because its text depends on both
    // values.
    case aeLevel:
    case aeOutput:
        m_box->levelLabel(ch)->setText(stateLevelText(audiometer.output(ch), audiometer.level(ch)));
        break;
    case aeFrequency:
        m_box->frequencyLabel(ch)->setText(stateFrequencyText(int(audiometer.frequency(ch))));
        break;
    case aeTransducer:
        m_box->transducerLabel(ch)->setText(stateTransducerText(audiometer.transducer(ch)));
        break;
    case aeSignalType:
    case aeToneMode:
    case aeFM:
        m_box->signalLabel(ch)->setText(stateSignalText(
            audiometer.signalType(ch), audiometer.toneMode(ch), audiometer.fmDeviation()));
        break;
    case aePatientButton:
        m_box->patButtonPanel(ch)->setPressed(audiometer.patientButton(ch));
        break;
    // These kinds have no label in this box.
    case aePreselector:
    case aeUnused8:
    case aeSweepState:
    case aeSweepStep:
        break;
    }
}

AudiometerStateGroupBox::AudiometerStateGroupBox(QWidget *parent)
    : QGroupBox(parent)
{
    setFont(QFont(controlFontFamily()));
    // Channel 0 names its labels Right and channel 1 Left, giving object names such as
    // lblLevelRight and lblSignalLeft.
    const char *side[2] = {"Right", "Left"};
    for (int ch = 0; ch < 2; ++ch) {
        const auto make = [&](const char *name) {
            auto *label = new QLabel(this);
            label->setObjectName(
                QStringLiteral("lbl%1%2").arg(QLatin1String(name), QLatin1String(side[ch])));
            return label;
        };
        m_level[ch] = make("Level");
        m_frequency[ch] = make("Frequency");
        m_transducer[ch] = make("Transducer");
        m_signal[ch] = make("Signal");
        m_panel[ch] = new PatButtonPanel(this);
        m_panel[ch]->setChannel(uint8_t(ch));
    }
    // The observer is made last, once every label and panel that show() reaches exists.
    m_observer = std::make_unique<AudiometerStateGroupBoxObserver>(this);
}

AudiometerStateGroupBox::~AudiometerStateGroupBox()
{
    m_observer.reset(); // detaches before the labels go
}

void AudiometerStateGroupBox::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    const AudiometerStateLayout layout = audiometerStateLayout(width(), height());
    // The font is fitted to a cell of one seventh of the height before the labels get their new
    // rectangles.
    setFont(fontForCellHeight(controlFontFamily(), layout.fontCellHeight));
    for (int ch = 0; ch < 2; ++ch) {
        m_level[ch]->setGeometry(layout.levelLabel[ch]);
        m_frequency[ch]->setGeometry(layout.frequencyLabel[ch]);
        m_transducer[ch]->setGeometry(layout.transducerLabel[ch]);
        m_signal[ch]->setGeometry(layout.signalLabel[ch]);
        m_panel[ch]->setGeometry(layout.panel[ch]);
    }
}

} // namespace lyr
