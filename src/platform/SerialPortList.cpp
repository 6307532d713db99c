/*
 * Lists serial ports without opening any device. Ports come first from the kernel's tty class
 * folder, then from the udev links in serial/by-id, whose targets are added only if not listed
 * already.
 */
#include "SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lyr {

namespace {

// A serial-core port answers its UART type; 0 is an empty slot of the
// built-in driver (ttyS1 to ttyS31 on most PCs).
bool isEmptyUartSlot(const QDir &tty)
{
    // Only serial-core ports have a "type" file; a content that does not parse as a number counts
    // as an occupied slot.
    QFile type(tty.filePath(QStringLiteral("type")));
    if (!type.open(QIODevice::ReadOnly))
        return false; // not a serial-core port (USB adapters, modems)
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    return ok && value == 0;
}

} // namespace

QStringList availableSerialPorts(const QString &ttyClassFolder, const QString &deviceFolder)
{
    QStringList names;
    const QDir classFolder(ttyClassFolder);
    const QStringList entries =
        classFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : entries) {
        const QDir tty(classFolder.filePath(name));
        // An entry without a "device" link, such as a virtual console or a pseudo terminal, is
        // skipped.
        if (!QFileInfo::exists(tty.filePath(QStringLiteral("device"))))
            continue;
        if (isEmptyUartSlot(tty))
            continue;
        names << name;
    }

    const QDir devices(deviceFolder);
    const QDir byId(devices.filePath(QStringLiteral("serial/by-id")));
    for (const QFileInfo &link : byId.entryInfoList(QDir::Files | QDir::System, QDir::Name)) {
        if (!link.isSymLink() || !link.exists())
            continue;
        // Each by-id link is resolved and named relative to the device folder, e.g.
        // /dev/serial/by-id/usb-X pointing to ../../ttyUSB0 gives "ttyUSB0"; a target outside that
        // folder (a leading "..") or a name already listed is dropped.
        const QString name =
            QDir(devices.canonicalPath()).relativeFilePath(link.canonicalFilePath());
        if (!name.isEmpty() && !name.startsWith(QLatin1String("..")) && !names.contains(name))
            names << name;
    }
    return names;
}

QStringList availableSerialPorts()
{
    return availableSerialPorts(QStringLiteral("/sys/class/tty"), QStringLiteral("/dev"));
}

} // namespace lyr
