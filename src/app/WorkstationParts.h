#pragma once

#include "tone/AudioForm.h"

#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

namespace lyr {

class Audiometer;
class Configuration;
class Patient;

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

    // Runs the patient entry dialog on the patient (ID -1 for a new one) with
    // the caption, at the position, with the GDT file it may import. True
    // when it ended with OK; the patient then holds what was entered. A
    // stored patient chosen among the similar ones of a new patient comes
    // back locked once; the caller gives that lock back.
    std::function<bool(QWidget *parent, Patient &patient, const QString &caption, QPoint position,
                       const QString &gdtImportFile)>
        patientEntry;
};

// The parts this program is built with.
WorkstationParts defaultWorkstationParts();

} // namespace lyr
