/*
 * Fills the workstation's parts with the test window classes and dialogs linked into this program.
 * Each test window slot gets its class's meta-object, and the configuration and patient entry
 * slots get lambdas that run the dialogs themselves, so the main window reaches them only through
 * these pointers and functions.
 */
#include "WorkstationParts.h"

#include "CardReaderStartup.h"
#include "records/ui/PatientEntryForm.h"
#include "settings/ConfigurationDialog.h"
#include "speech/ui/AdaptiveForm.h"
#include "speech/ui/DichoticForm.h"
#include "speech/ui/SpeechForm.h"
#include "tone/AudiogramForm.h"
#include "tone/FixedBekesyForm.h"
#include "tone/FowlerForm.h"
#include "tone/HiAudiogramForm.h"

#include <QDialog>

// Each test window and dialog joins the workstation here when it exists.

namespace lyr {

WorkstationParts defaultWorkstationParts()
{
    WorkstationParts parts;
    parts.audiogramForm = &AudiogramForm::staticMetaObject;
    parts.hiAudiogramForm = &HiAudiogramForm::staticMetaObject;
    parts.fowlerForm = &FowlerForm::staticMetaObject;
    parts.fixedBekesyForm = &FixedBekesyForm::staticMetaObject;
    parts.freiburgForm = &FreiburgForm::staticMetaObject;
    parts.mainzForm = &MainzForm::staticMetaObject;
    parts.goettingenForm = &GoettingenForm::staticMetaObject;
    parts.marburgForm = &MarburgForm::staticMetaObject;
    parts.dichoticForm = &DichoticForm::staticMetaObject;
    parts.adaptiveForm = &AdaptiveForm::staticMetaObject;
    parts.configurationDialog = [](QWidget *parent, Configuration &configuration,
                                   Audiometer *audiometer) {
        // True only on QDialog::Accepted; a cancelled or closed dialog gives false.
        return editConfiguration(configuration, audiometer, parent) == QDialog::Accepted;
    };
    parts.patientEntry = [](QWidget *parent, Patient &patient, const QString &caption,
                            QPoint position, const QString &gdtImportFile) {
        // The card reader was started with the workstation.
        PatientEntryContext context;
        context.cardReader = cardreaderstartup::reader();
        // Besides the reader as it stands when the dialog opens, the dialog gets the lookup
        // function itself so that it can ask for the reader again later.
        context.laterCardReader = &cardreaderstartup::reader;
        return executePatientEntry(parent, patient, caption, position, gdtImportFile, context);
    };
    // The parts are returned by value, so a caller may replace single members before handing them
    // on.
    return parts;
}

} // namespace lyr
