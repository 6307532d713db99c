/*
 * Helpers shared by the CD test windows: the microphone button, talk-over switching, silencing
 * both channels, and loading each input source's gain into the audiometer's VU table.
 */
#include "SpeechWindowParts.h"

#include "settings/Configuration.h"
#include "speech/CDData.h"

#include <QToolButton>

namespace lyr {

QToolButton *createMicroButton(QWidget *bottomPanel)
{
    auto *button = new QToolButton(bottomPanel);
    button->setObjectName(QStringLiteral("sbtnMicro"));
    button->setText(QStringLiteral("Mikro"));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(1, 1, 97, 22);
    return button;
}

void setTalkOver(Audiometer &a, bool on, AudiometerState &state)
{
    // Switching off is sent only while talk-over is on, so an audiometer without talk-over gets no
    // call.
    if (on)
        a.setTalkOver(true, state);
    else if (a.talkOver())
        a.setTalkOver(false, state);
}

void silenceChannels(Audiometer &a, AudiometerState &talkOverState)
{
    setTalkOver(a, false, talkOverState);
    a.setOutput(0, false);
    a.setOutput(1, false);
}

void applyInputGains(Audiometer &a, const Configuration &c, const CDData *index, bool cdDigital)
{
    // both puts one value into the low and high 16 bits, e.g. 0x0123 becomes 0x01230123; pair puts
    // channel 0 low and channel 1 high.
    const auto both = [](uint16_t v) { return uint32_t(v) | uint32_t(v) << 16; };
    const auto pair = [](const VUPair &p) { return uint32_t(p[0]) | uint32_t(p[1]) << 16; };
    const uint16_t right = index ? index->rightInputLevel : 0;
    const uint16_t left = index ? index->leftInputLevel : 0;
    a.setVUTable(psNone, 0);
    if (cdDigital) {
        a.setVUTable(psCDROMRight, both(right));
        a.setVUTable(psCDROMLeft, both(left));
        a.setVUTable(psCDRight, both(c.VUValues[1][0]));
        a.setVUTable(psCDLeft, both(c.VUValues[1][1]));
    } else {
        // With the external CD the index's levels replace the configured CD gains, and the CD ROM
        // sources get no new value.
        a.setVUTable(psCDRight, both(right));
        a.setVUTable(psCDLeft, both(left));
    }
    a.setVUTable(psAUXRight, both(c.VUValues[2][0]));
    a.setVUTable(psAUXLeft, both(c.VUValues[2][1]));
    a.setVUTable(psMaskingNoise, both(4095));
    a.setVUTable(psMicrophone, pair(c.VUValues[3]));
}

} // namespace lyr
