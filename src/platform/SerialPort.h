#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace lyr {

// A serial port in raw 19200 baud 8N1 without flow control, held
// exclusively: the tty's exclusive mode keeps other users out and an
// advisory lock keeps out other Lyr processes (root passes the exclusive
// mode). DTR and RTS are kept low. Every failure of the system is an
// OSError; a read or write that cannot complete in time is not a failure
// here but an empty answer.
class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // The device path of a port name: "ttyUSB0" and "pts/3" lie below /dev,
    // absolute paths stay, "COM1" is /dev/ttyS0.
    static QString devicePath(const QString &portName);

    void open(const QString &portName);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // One byte, waiting at most timeoutMs; nullopt when none arrived.
    std::optional<uint8_t> readByte(int timeoutMs);
    // Writes one byte, waiting at most timeoutMs for room; false when the
    // byte could not be written in time.
    bool writeByte(uint8_t byte, int timeoutMs);
    // Discards whatever has arrived and not been read yet.
    void discardInput();

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace lyr
