/*
 * Shows one audiometer channel's level, transducer and signal source in three labels and keeps
 * them current from the audiometer's notices. The observer drops notices for other channels and
 * hands the rest to showKind: directly on the box's own thread, otherwise queued to that thread.
 * showKind reads the current value back from the audiometer that holds the observer, not from the
 * notice itself. resizeEvent chooses one font size for all three labels and places them at fixed
 * fractions of the box's height and width.
 */
#include "SpeechChannelStateBox.h"

#include "link/Audiometer.h"
#include "platform/Rounding.h"
#include "speech/SpeechAudiogram.h"

#include <QLabel>
#include <QPointer>
#include <QThread>

namespace lyr {

SpeechChannelStateObserver::SpeechChannelStateObserver(SpeechChannelStateBox &box)
    : m_box(box)
{
    setInterest(SpeechChannelStateBox::kInterest);
}

void SpeechChannelStateObserver::changed(int channel, AudiometerEvent kind)
{
    if (channel != m_box.channel())
        return;
    if (QThread::currentThread() == m_box.thread()) {
        m_box.showKind(kind);
        return;
    }
    // The guarded pointer turns null if the box is destroyed before the queued call runs, so a
    // late notice is dropped.
    QPointer<SpeechChannelStateBox> box(&m_box);
    QMetaObject::invokeMethod(
        &m_box,
        [box, kind] {
            if (box)
                box->showKind(kind);
        },
        Qt::QueuedConnection);
}

SpeechChannelStateBox::SpeechChannelStateBox(uint8_t channel, QWidget *parent)
    : QGroupBox(parent)
    , m_channel(channel)
    , m_level(new QLabel(this))
    , m_transducer(new QLabel(this))
    , m_signal(new QLabel(this))
    , m_observer(*this)
{
    m_level->setObjectName(QStringLiteral("LevelLabel"));
    m_transducer->setObjectName(QStringLiteral("TransducerLabel"));
    m_signal->setObjectName(QStringLiteral("SignalLabel"));
}

SpeechChannelStateBox::~SpeechChannelStateBox()
{
    // Only an observer that is still attached has an owner, so a box whose owner never attached it
    // detaches nothing.
    if (Audiometer *a = m_observer.owner())
        a->detach(&m_observer);
}

void SpeechChannelStateBox::showKind(AudiometerEvent kind)
{
    const Audiometer *a = m_observer.owner();
    // Without an attached audiometer there is nothing to read, and the labels keep their text.
    if (!a)
        return;
    const int ch = m_channel;
    switch (kind) {
    case aeLevel:
    case aeOutput:
        // Output and level share one label: with the output off the level is hidden, so either
        // notice rewrites it.
        m_level->setText(a->output(ch) ? QString::asprintf("Pegel:%d dB HL", a->level(ch))
                                       : QStringLiteral("Pegel: AUS"));
        break;
    case aeTransducer:
        m_transducer->setText(QStringLiteral("Wandler:") + TransducerName(a->transducer(ch)));
        break;
    case aePreselector:
        m_signal->setText(QStringLiteral("Signal:") + PreselectorName(a->preselector(ch)));
        break;
    default:
        // Other kinds change no text, so the labels are not resized.
        return;
    }
    for (QLabel *label : {m_level, m_transducer, m_signal})
        label->adjustSize();
}

void SpeechChannelStateBox::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    const int h = height();
    const int w = width();
    // A font of a third of the box's height, smaller where the longest texts
    // would not fit their places (the level and the signal share a line).
    QFont font(QStringLiteral("DejaVu Sans"));
    const QString level = QStringLiteral("Pegel:120 dB HL");
    const QString signal = QStringLiteral("Signal:") + PreselectorName(psCDROMRight);
    const QString transducer = QStringLiteral("Wandler:") + TransducerName(tdAC2);
    // Starts at the size for a third of the height and shrinks one pixel at a time. It stops when
    // the level sample ends 4 px before the signal column at two fifths of the width, the signal
    // sample ends 4 px before the right edge, and the transducer sample does too. Size 1 is taken
    // even if nothing fits.
    for (int size = pixelSizeForCellHeight(roundHalfEven(h / 3.6)); size >= 1; --size) {
        font.setPixelSize(size);
        const QFontMetrics fm(font);
        if (size == 1 || (8 + fm.horizontalAdvance(level) + 4 <= roundHalfEven(2 * w / 5.0) &&
                          roundHalfEven(2 * w / 5.0) + fm.horizontalAdvance(signal) <= w - 4 &&
                          8 + fm.horizontalAdvance(transducer) <= w - 4))
            break;
    }
    for (QLabel *label : {m_level, m_transducer, m_signal}) {
        label->setFont(font);
        label->adjustSize();
    }
    // The level and the signal begin a third of the height down, the
    // transducer two thirds.
    m_level->move(8, roundHalfEven(h / 3.0));
    m_transducer->move(8, roundHalfEven(2 * h / 3.0));
    m_signal->move(roundHalfEven(2 * w / 5.0), roundHalfEven(h / 3.0));
}

} // namespace lyr
