/*
 * Tests availableSerialPorts against a fake tty class folder and device folder built inside a
 * temporary directory, and once against the real machine. FakeSystem creates both roots in its
 * constructor. addTty and addById then fill them before the folders are passed to
 * availableSerialPorts. Results go through Configuration::sortSerialPortNames, so the expected
 * lists do not depend on the order in which directory entries are read.
 */
#include "platform/SerialPortList.h"

#include "settings/Configuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// A tty class folder and a device folder as the kernel and udev lay them out.
class FakeSystem
{
public:
    FakeSystem()
    {
        // The by-id folder below the device folder is created up front, so a test without addById
        // calls still sees an empty but existing by-id folder.
        QDir().mkpath(ttyFolder());
        QDir().mkpath(deviceFolder() + QStringLiteral("/serial/by-id"));
    }

    QString ttyFolder() const { return m_root.filePath(QStringLiteral("sys/class/tty")); }
    QString deviceFolder() const { return m_root.filePath(QStringLiteral("dev")); }

    // A tty; withDevice: a device behind it; uartType: the "type" file of a
    // serial-core port (-1: none).
    void addTty(const QString &name, bool withDevice, int uartType = -1)
    {
        // Each tty is a folder named after the port; only its "device" subfolder and optional
        // "type" file carry meaning here.
        const QDir tty(ttyFolder() + QLatin1Char('/') + name);
        QDir().mkpath(tty.path());
        if (withDevice)
            QDir().mkpath(tty.filePath(QStringLiteral("device")));
        if (uartType >= 0) {
            QFile type(tty.filePath(QStringLiteral("type")));
            ASSERT_TRUE(type.open(QIODevice::WriteOnly));
            // The number is followed by a newline, as in the kernel's own attribute files, so the
            // reader must tolerate the trailing newline.
            type.write(QByteArray::number(uartType) + '\n');
        }
    }

    void addById(const QString &link, const QString &deviceName)
    {
        QFile device(deviceFolder() + QLatin1Char('/') + deviceName);
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        device.close();
        // The relative target "../../ttyUSB0", taken from dev/serial/by-id/, resolves to
        // dev/ttyUSB0, the same shape udev gives its links.
        ASSERT_TRUE(QFile::link(QStringLiteral("../../") + deviceName,
                                deviceFolder() + QStringLiteral("/serial/by-id/") + link));
    }

private:
    // Removed with everything in it when the FakeSystem goes out of scope, so each test starts
    // from an empty tree.
    QTemporaryDir m_root;
};

TEST(SerialPortList, PortsWithADeviceAreListedButEmptyUartSlotsAndConsolesAreNot)
{
    FakeSystem system;
    system.addTty(QStringLiteral("ttyS0"), true, 4); // a 16550A answers
    system.addTty(QStringLiteral("ttyS1"), true, 0); // an empty slot of the driver
    system.addTty(QStringLiteral("ttyS10"), true, 4);
    system.addTty(QStringLiteral("ttyUSB0"), true); // USB adapters have no type
    system.addTty(QStringLiteral("ttyACM1"), true);
    system.addTty(QStringLiteral("tty1"), false); // virtual console
    system.addTty(QStringLiteral("console"), false);
    system.addTty(QStringLiteral("ptmx"), false);
    system.addById(QStringLiteral("usb-FTDI_FT232R_A1B2-if00-port0"), QStringLiteral("ttyUSB0"));
    // An adapter udev named that the class folder does not show.
    system.addById(QStringLiteral("usb-Prolific_PL2303-if00-port0"), QStringLiteral("ttyUSB3"));

    QStringList ports = availableSerialPorts(system.ttyFolder(), system.deviceFolder());
    // ttyUSB0 appears both as a class folder and as a by-id target but must be listed once;
    // ttyUSB3 comes only from its link; ttyS10 sorts after ttyS0.
    EXPECT_EQ(
        Configuration::sortSerialPortNames(ports),
        (QStringList{QStringLiteral("ttyACM1"), QStringLiteral("ttyS0"), QStringLiteral("ttyS10"),
                     QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB3")}));
}

TEST(SerialPortList, MissingFoldersGiveAnEmptyList)
{
    // Neither root exists, so the function must report no ports rather than fail.
    EXPECT_TRUE(availableSerialPorts(QStringLiteral("/nonexistent/sys/class/tty"),
                                     QStringLiteral("/nonexistent/dev"))
                    .isEmpty());
}

TEST(SerialPortList, ThisMachinesPortsAreNamesBelowDev)
{
    // The list may be empty on a machine without serial ports, and then nothing is checked.
    for (const QString &port : availableSerialPorts()) {
        EXPECT_FALSE(port.startsWith(QLatin1Char('/'))) << port.toStdString();
        EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/") + port)) << port.toStdString();
    }
}

} // namespace
