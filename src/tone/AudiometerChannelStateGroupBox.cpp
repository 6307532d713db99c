#include "AudiometerChannelStateGroupBox.h"

#include "link/Audiometer.h"
#include "platform/Rounding.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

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

void AudiometerChannelStateGroupBoxObserver::show(int channel, AudiometerEvent kind)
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
    m_box.showKind(kind);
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
            break;
        case aeFrequency:
            m_frequency->setText(QString::asprintf("Frequenz:%u Hz", a->frequency(ch)));
            break;
        case aeTransducer:
            m_transducer->setText(QStringLiteral("Wandler:") + TransducerName(a->transducer(ch)));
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
    // Label positions at thirds of the box and a font whose line is a third
    // of its height (round(h / 3.6) for the whole cell). DejaVu runs wider
    // than the font the layout was made for, so the font shrinks further
    // until the longest texts of each column fit, and every label is cut at
    // its column: nothing runs past the frame or into its neighbour.
    const int w = width();
    const int h = height();
    const int x2 = roundHalfEven(w / 3.0);
    const int y1 = roundHalfEven(h / 3.0);
    const int y2 = roundHalfEven(2.0 * h / 3.0);
    constexpr int kGap = 4;
    const int leftWidth = std::max(1, x2 - 10 - kGap);
    const int rightWidth = std::max(1, w - x2 - kGap);

    QStringList left = {QStringLiteral("Pegel:130 dB HL"), QStringLiteral("Frequenz:16000 Hz")};
    QStringList right;
    for (int t = 0; t < kTransducerCount; ++t)
        right << QStringLiteral("Wandler:") + TransducerName(t);
    for (int s = 0; s < kSignalTypeCount; ++s)
        right << QStringLiteral("Signal:") + SignalTypeName(s) + QStringLiteral(" (PM)");
    auto fits = [&](const QFont &font) {
        const QFontMetrics fm(font);
        for (const QString &t : left)
            if (fm.horizontalAdvance(t) > leftWidth)
                return false;
        for (const QString &t : right)
            if (fm.horizontalAdvance(t) > rightWidth)
                return false;
        return true;
    };
    QFont font = fontForCell(roundHalfEven(h / 3.6));
    while (font.pixelSize() > 6 && !fits(font))
        font.setPixelSize(font.pixelSize() - 1);

    const int lineHeight = QFontMetrics(font).height();
    for (QLabel *l : {m_level, m_frequency, m_transducer, m_signal})
        l->setFont(font);
    m_level->setGeometry(10, y1, leftWidth, lineHeight);
    m_frequency->setGeometry(10, y2, leftWidth, lineHeight);
    m_transducer->setGeometry(x2, y1, rightWidth, lineHeight);
    m_signal->setGeometry(x2, y2, rightWidth, lineHeight);
}

} // namespace lyr
