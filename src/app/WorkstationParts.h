#pragma once

#include "tone/AudioForm.h"

#include <functional>

class QWidget;

namespace lyr {

class Audiometer;
class Configuration;

// What the main window builds on that lives in other parts of the program:
// the test window classes behind its menus and the configuration dialog. A
// part that is not there leaves its menu items disabled.
struct WorkstationParts
{
    AudioFormClass audiogramForm = nullptr;
    AudioFormClass hiAudiogramForm = nullptr;
    AudioFormClass fowlerForm = nullptr;
    AudioFormClass fixedBekesyForm = nullptr;
    AudioFormClass freiburgForm = nullptr;
    AudioFormClass mainzForm = nullptr;
    AudioFormClass goettingenForm = nullptr;
    AudioFormClass marburgForm = nullptr;
    AudioFormClass dichoticForm = nullptr;
    AudioFormClass adaptiveForm = nullptr;

    // Runs the configuration dialog on the record; it may drive the
    // audiometer while it is open. True when it ended with OK.
    std::function<bool(QWidget *parent, Configuration &configuration, Audiometer *audiometer)>
        configurationDialog;
};

// The parts this program is built with.
WorkstationParts defaultWorkstationParts();

} // namespace lyr
