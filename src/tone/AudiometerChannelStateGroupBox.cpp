#include "AudiometerChannelStateGroupBox.h"

#include "link/Audiometer.h"
#include "platform/Rounding.h"

#include <QFontMetrics>
#include <QLabel>
#include <QThread>

namespace lyr {

namespace {

// The largest font whose line fits into a cell of the given height: the
// box's font height counts the whole cell, leading included.
QFont fontForCell(int cellHeight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    int size = std::max(1, cellHeight);
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    font.setPixelSize(size);
    return font;
}

} // namespace

AudiometerChannelStateGroupBoxObserver::AudiometerChannelStateGroupBoxObserver(
    AudiometerChannelStateGroupBox &box)
    : m_box(box)
{
    setInterest(AudiometerChannelStateGroupBox::kInterest);
}

void AudiometerChannelStateGroupBoxObserver::changed(int channel, AudiometerEvent kind)
{
    if (channel != m_box.channel())
        return;
    switch (kind) {
    case aeLevel:
    case aeFrequency:
    case aeTransducer:
    case aeOutput:
    case aeSignalType:
    case aeToneMode:
    case aeFM:
        break;
    case aePreselector:
    case aeUnused8:
    case aePatientButton:
    case aeSweepState:
    case aeSweepStep:
        return;
    }
    if (QThread::currentThread() == m_box.thread())
        m_box.showKind(kind);
    else
        m_box.post(kind);
}

AudiometerChannelStateGroupBox::AudiometerChannelStateGroupBox(uint8_t channel, QWidget *parent)
    : QGroupBox(parent)
    , m_channel(channel)
    , m_level(new QLabel(this))
    , m_frequency(new QLabel(this))
    , m_transducer(new QLabel(this))
    , m_signal(new QLabel(this))
    , m_observer(*this)
{
    m_level->setObjectName(QStringLiteral("LevelLabel"));
    m_frequency->setObjectName(QStringLiteral("FrequencyLabel"));
    m_transducer->setObjectName(QStringLiteral("TransducerLabel"));
    m_signal->setObjectName(QStringLiteral("SignalLabel"));
}

AudiometerChannelStateGroupBox::~AudiometerChannelStateGroupBox()
{
    if (Audiometer *a = m_observer.owner())
        a->detach(&m_observer);
}

void AudiometerChannelStateGroupBox::post(AudiometerEvent kind)
{
    const uint32_t bit = 1u << kind;
    if (m_pending.fetch_or(bit) != 0)
        return; // an update is on its way and will show this kind too
    QMetaObject::invokeMethod(this, &AudiometerChannelStateGroupBox::flush, Qt::QueuedConnection);
}

void AudiometerChannelStateGroupBox::flush()
{
    const uint32_t kinds = m_pending.exchange(0);
    for (int k = 0; k < kAudiometerEventCount; ++k)
        if (kinds & (1u << k))
            showKind(AudiometerEvent(k));
}

void AudiometerChannelStateGroupBox::showKind(AudiometerEvent kind)
{
    const Audiometer *a = m_observer.owner();
    if (!a)
        return;
    const int ch = m_channel;
    try {
        switch (kind) {
        case aeLevel:
        case aeOutput:
            m_level->setText(a->output(ch) ? QString::asprintf("Pegel:%d dB HL", a->level(ch))
                                           : QStringLiteral("Pegel: AUS"));
            m_level->adjustSize();
            break;
        case aeFrequency:
            m_frequency->setText(QString::asprintf("Frequenz:%u Hz", a->frequency(ch)));
            m_frequency->adjustSize();
            break;
        case aeTransducer:
            m_transducer->setText(QStringLiteral("Wandler:") + TransducerName(a->transducer(ch)));
            m_transducer->adjustSize();
            break;
        case aeSignalType:
        case aeToneMode:
        case aeFM: {
            const SignalType type = a->signalType(ch);
            QString suffix;
            if (a->toneMode(ch) != tmContinuous)
                suffix = QStringLiteral("(PM)");
            else if (type == stSine && a->fmDeviation() != 0)
                suffix = QStringLiteral("(FM)");
            m_signal->setText(QStringLiteral("Signal:") + SignalTypeName(type) + QLatin1Char(' ') +
                              suffix);
            m_signal->adjustSize();
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &e) {
        qWarning("Channel state not shown: %s", e.what());
    }
}

void AudiometerChannelStateGroupBox::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    layoutLabels();
}

void AudiometerChannelStateGroupBox::layoutLabels()
{
    const int w = width();
    const int h = height();
    const QFont font = fontForCell(roundHalfEven(h / 3.6));
    for (QLabel *l : {m_level, m_frequency, m_transducer, m_signal}) {
        l->setFont(font);
        l->adjustSize();
    }
    m_level->move(10, roundHalfEven(h / 3.0));
    m_frequency->move(10, roundHalfEven(2.0 * h / 3.0));
    m_transducer->move(roundHalfEven(w / 3.0), roundHalfEven(h / 3.0));
    m_signal->move(roundHalfEven(w / 3.0), roundHalfEven(2.0 * h / 3.0));
}

} // namespace lyr
