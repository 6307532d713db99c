#pragma once

#include "WorkstationParts.h"

class QWidget;

namespace lyr {

// The way from process start to the running workstation: the single-instance
// guard (a second start brings the first to the front and ends with 0 without
// showing anything), the splash, the main window, the database, the message
// loop. Returns the exit code.
int runWorkstation(int &argc, char **argv,
                   const WorkstationParts &parts = defaultWorkstationParts());

// Brings the running workstation to the front: a dialog that is open comes
// first; a minimised main window is restored.
void bringToFront(QWidget *mainWindow, const QByteArray &activationToken);

} // namespace lyr
