#include "AudiometerChannelStateGroupBox.h"

#include "link/Audiometer.h"
#include "link/ui/ControlGeometry.h"
#include "platform/Rounding.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <algorithm>
#include <map>
#include <tuple>

namespace lyr {

namespace {

// The pixel size, at most `start`, at which every text fits its column. Text
// widths grow in proportion to the size, so one measurement finds the size up
// to rounding and hinting, which the last steps settle. The same boxes ask for
// the same sizes again and again while windows are laid out.
int fittingPixelSize(int start, int leftWidth, int rightWidth, const QStringList &left,
                     const QStringList &right)
{
    static std::map<std::tuple<int, int, int>, int> cache;
    const auto key = std::make_tuple(start, leftWidth, rightWidth);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    QFont font(controlFontFamily());
    // How far the widest text of either column overshoots, as a factor.
    auto overshoot = [&](int size) {
        font.setPixelSize(size);
        const QFontMetrics fm(font);
        double factor = 0;
        for (const QString &t : left)
            factor = std::max(factor, double(fm.horizontalAdvance(t)) / leftWidth);
        for (const QString &t : right)
            factor = std::max(factor, double(fm.horizontalAdvance(t)) / rightWidth);
        return factor;
    };
    constexpr int kSmallest = 6;
    int size = std::max(start, 1);
    if (const double factor = size > kSmallest ? overshoot(size) : 0; factor > 1) {
        const int below = size;
        size = std::max(kSmallest, std::min(below - 1, int(size / factor)));
        while (size + 1 < below && overshoot(size + 1) <= 1)
            ++size;
        while (size > kSmallest && overshoot(size) > 1)
            --size;
    }
    cache.emplace(key, size);
    return size;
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
    QFont font = fontForCellHeight(controlFontFamily(), roundHalfEven(h / 3.6));
    font.setPixelSize(
        fittingPixelSize(font.pixelSize(), leftWidth, rightWidth, left, right));

    const int lineHeight = QFontMetrics(font).height();
    for (QLabel *l : {m_level, m_frequency, m_transducer, m_signal})
        l->setFont(font);
    m_level->setGeometry(10, y1, leftWidth, lineHeight);
    m_frequency->setGeometry(10, y2, leftWidth, lineHeight);
    m_transducer->setGeometry(x2, y1, rightWidth, lineHeight);
    m_signal->setGeometry(x2, y2, rightWidth, lineHeight);
}

} // namespace lyr
