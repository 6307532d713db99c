// Port names as the configuration holds them, and the system failures of the
// port layer. The byte traffic is tested against lyr-sim with the link.

#include "platform/SerialPort.h"

#include "platform/LyrError.h"

#include <gtest/gtest.h>

using lyr::OSError;
using lyr::SerialPort;

namespace {

TEST(SerialPort, DevicePathOfAPortName)
{
    const struct
    {
        const char *name;
        const char *path;
    } cases[] = {
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"ttyS1", "/dev/ttyS1"},
        {"pts/3", "/dev/pts/3"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"/tmp/lyr/audiometer", "/tmp/lyr/audiometer"}, // a link made by lyr-sim --link
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"com2", "/dev/ttyS1"},
        {"COM0", "/dev/COM0"}, // no such Windows port: taken as a device name
    };
    for (const auto &c : cases)
        EXPECT_EQ(SerialPort::devicePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.path))
            << c.name;
}

TEST(SerialPort, FailuresAreSystemErrors)
{
    SerialPort port;
    try {
        port.open(QStringLiteral("ttyLyrNoSuchPort"));
        FAIL() << "opened a port that does not exist";
    } catch (const OSError &e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_STREQ(e.className(), "OSError");
        EXPECT_NE(e.message().indexOf(QStringLiteral("/dev/ttyLyrNoSuchPort")), -1);
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_THROW(port.readByte(1), OSError);
    EXPECT_THROW(port.writeByte(0x41, 1), OSError);
}

TEST(SerialPort, ANonTerminalIsRefused)
{
    SerialPort port;
    EXPECT_THROW(port.open(QStringLiteral("/dev/null")), OSError);
    EXPECT_FALSE(port.isOpen());
}

} // namespace
