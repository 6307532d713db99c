#pragma once

#include "AdminCommand.h"

#include <QString>

// The "device" family: talking to an audiometer on a port. Each verb lives
// in a file of its own (DevicePoll.cpp, ...) and registers itself here.
namespace lyr::admin {

struct DeviceVerb
{
    QString name;        // "poll"
    QString synopsis;    // lines for the usage text, each starting with "device <name>"
    CommandFunction run; // gets the arguments after the verb
};

struct DeviceVerbRegistration
{
    DeviceVerbRegistration(const QString &name, const QString &synopsis, CommandFunction run);
};

} // namespace lyr::admin
