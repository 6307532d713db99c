#include "WorkstationParts.h"

#include "settings/ConfigurationDialog.h"
#include "speech/ui/SpeechForm.h"
#include "tone/AudiogramForm.h"
#include "tone/HiAudiogramForm.h"

#include <QDialog>

// Each test window and dialog joins the workstation here when it exists.

namespace lyr {

WorkstationParts defaultWorkstationParts()
{
    WorkstationParts parts;
    parts.audiogramForm = &AudiogramForm::staticMetaObject;
    parts.hiAudiogramForm = &HiAudiogramForm::staticMetaObject;
    parts.freiburgForm = &FreiburgForm::staticMetaObject;
    parts.mainzForm = &MainzForm::staticMetaObject;
    parts.goettingenForm = &GoettingenForm::staticMetaObject;
    parts.marburgForm = &MarburgForm::staticMetaObject;
    parts.configurationDialog = [](QWidget *parent, Configuration &configuration,
                                   Audiometer *audiometer) {
        return editConfiguration(configuration, audiometer, parent) == QDialog::Accepted;
    };
    return parts;
}

} // namespace lyr
