#pragma once

#include <QString>
#include <QStringList>

namespace lyr {

// The serial ports of this machine, by their names below /dev ("ttyS0",
// "ttyUSB0", "ttyACM1"), unsorted and each once.
//
// The list is read from the kernel's tty class folder: a tty with a device
// behind it is a port, except the slots of the built-in UART driver that no
// chip answers (their "type" is 0, "unknown"). Virtual consoles and pseudo
// terminals have no device and are not listed. The links in /dev/serial/by-id
// add the adapters udev has named, in case the class folder is not there (a
// container without /sys).
//
// Nothing is opened and no library is loaded: listing the ports costs a
// handful of directory reads.
QStringList availableSerialPorts();

// The same from other folders, for tests.
QStringList availableSerialPorts(const QString &ttyClassFolder, const QString &deviceFolder);

} // namespace lyr
