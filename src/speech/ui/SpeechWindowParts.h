#pragma once

#include "link/Audiometer.h"

class QToolButton;
class QWidget;

namespace lyr {

class CDData;
class Configuration;

// What the windows of the CD tests share.

// The "Mikro" button at the left of a window's bottom strip: it stays down
// while the examiner talks to the patient.
QToolButton *createMicroButton(QWidget *bottomPanel);
// Talk-over through the microphone on (the channels' state kept in `state`)
// or off again.
void setTalkOver(Audiometer &audiometer, bool on, AudiometerState &state);
// A window going away leaves nothing sounding: talk-over ends, both outputs
// go off.
void silenceChannels(Audiometer &audiometer, AudiometerState &talkOverState);
// The input gains of every source: the CD's two channels at the digital (1, 2)
// or the external input (3, 4) from the index's levels (0 without one), the
// other inputs from the configuration, the internal noise at full scale.
void applyInputGains(Audiometer &audiometer, const Configuration &configuration,
                     const CDData *index, bool cdDigital);

} // namespace lyr
