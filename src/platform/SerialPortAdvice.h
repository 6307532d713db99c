#pragma once

#include <QString>

namespace lyr {

// What the examiner (and the practice's administrator) reads when a serial
// port cannot be opened: a German sentence that names the cause and, where
// there is one, the remedy. The system's own text goes beside it.
//
// On Debian only members of the group "dialout" may open /dev/ttyS* and
// /dev/ttyUSB*. A user outside it is told the group and the command an
// administrator runs ("usermod -aG dialout NAME", then log in again). Nothing
// here asks for privileges or changes the system.
QString serialPortFailureText(const QString &portName, int errorNumber);

// Opens the port as the link does and closes it again. Empty when it opens;
// else the German text of why not (serialPortFailureText).
QString serialPortOpenProblem(const QString &portName);

// The same for a port this user may not open (EACCES, EPERM) only; empty for
// a port that opens or fails for another reason.
QString serialPortPermissionProblem(const QString &portName);

// The group whose members may open the device: its own group when that may
// read and write it, otherwise "dialout".
QString serialPortGroup(const QString &devicePath);

} // namespace lyr
