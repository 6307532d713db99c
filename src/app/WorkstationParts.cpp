#include "WorkstationParts.h"

#include "settings/ConfigurationDialog.h"

#include <QDialog>

// Each test window and dialog joins the workstation here when it exists.

namespace lyr {

WorkstationParts defaultWorkstationParts()
{
    WorkstationParts parts;
    parts.configurationDialog = [](QWidget *parent, Configuration &configuration,
                                   Audiometer *audiometer) {
        return editConfiguration(configuration, audiometer, parent) == QDialog::Accepted;
    };
    return parts;
}

} // namespace lyr
