#pragma once

#include "link/AudiometerTypes.h"

#include <QString>
#include <Qt>
#include <initializer_list>
#include <vector>

class QAction;
class QFrame;
class QToolButton;
class QWidget;

namespace lyr {

class Audiometer;
struct AudiometerState;
class Configuration;

// Pieces every test window is built of, so that the windows look and behave
// alike: the sunken frame above the key row, the key row itself, the
// microphone's calibration and talk-over.
namespace testForm {

// The sunken frame ("Bevel1") that a window lays its boxes and diagrams on.
QFrame *createBevel(QWidget *parent);

// One function key of the row at the bottom of a test window.
struct SpeedKey
{
    const char *actionName; // "actMicro"
    const char *caption;    // "Mikro F5"
    const char *buttonName; // "sbtnMicro"
    const char *hint;       // "|schaltet das Mikrofon": the part after "|" is the status tip
    Qt::Key key;
    bool toggle;
};
// The keys as actions of the owner (their shortcuts work when the main window
// offers keys to the test window) with a button of at least 96 x 22 pixels
// each, left to right on a panel of the owner.
struct SpeedRow
{
    QWidget *panel = nullptr;
    std::vector<QAction *> actions;
    std::vector<QToolButton *> buttons;
};
SpeedRow createSpeedRow(QWidget *owner, std::initializer_list<SpeedKey> keys);

// The microphone's VU values of the configuration, for talk-over.
void applyMicrophoneVU(Audiometer *audiometer, const Configuration &configuration);

// The talk-over key: on, talk over both channels at the level; off, bring
// back what was saved when it went on (nothing when talk-over is not on).
void switchTalkOver(Audiometer *audiometer, bool on, int level, AudiometerState &saved);

} // namespace testForm
} // namespace lyr
