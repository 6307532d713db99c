#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace lyr {

class SerialPort;

// One open port to the audiometer and the byte-level protocol on it: every
// byte the workstation sends is echoed by the device, frames end in 0xFF,
// and a lost step is recovered by resynchronising with "z".
//
// Not thread-safe: one thread uses an ASyncIO at a time (the communication
// thread, or the calibration upload while the link's own port is closed).
// System failures raise OSError; protocol failures the EASyncIO family.
class ASyncIO
{
public:
    static constexpr int kByteTimeoutMs = 40;  // one-byte read or write
    static constexpr int kResyncTimeMs = 1500; // resynchronisation deadline
    static constexpr int kFrameAttempts = 5;   // command frames and status queries
    static constexpr uint8_t kFrameEnd = 0xFF;
    static constexpr uint8_t kResyncByte = 0x7A;  // "z"
    static constexpr uint8_t kMemoryRead = 0x55;  // "U"
    static constexpr uint8_t kStartRemote = 0x41; // "A"
    static constexpr uint8_t kEndRemote = 0x33;   // "3"

    // Stores the name and opens the port (OSError on failure).
    explicit ASyncIO(const QString &portName);
    ~ASyncIO();
    ASyncIO(const ASyncIO &) = delete;
    ASyncIO &operator=(const ASyncIO &) = delete;

    QString portName() const { return m_portName; }
    bool isOpen() const;

    // Closes if open, then opens and configures the port again.
    void Open();
    void Close();

    // Byte primitives.
    uint8_t GetByte();           // EASyncIOTimeOut "Timeout in GetByte"
    void SendByte(uint8_t b);    // EASyncIOTimeOut "Timeout in SendByte"
    void SendByteAck(uint8_t b); // send, then the echo must equal b
    uint8_t GetByteEcho();       // read a byte and echo it back

    // Sends "z" until the device answers "z" or 1.5 s have passed
    // (EASyncIODisconnected). A read time-out leaves as EASyncIOTimeOut.
    void Resync();

    // Command frame cmd, DataHi, DataLo, 0xFF with up to five attempts,
    // resynchronising after each failed one.
    void SendCommand(uint8_t cmd, uint8_t dataHi, uint8_t dataLo);
    // Status query (0x80); answers the status byte (bit 0 channel 0, bit 1
    // channel 1).
    uint8_t StatusCommand(uint8_t cmd);

    // Reads count bytes of device memory from address into buffer. No retry.
    void ReadMemory(uint8_t *buffer, uint16_t count, uint16_t address);
    QByteArray ReadMemory(uint16_t address, uint16_t count);

    // "3" ends remote operation (a command frame), "A" starts it ("A" and
    // 0xFF, each echoed, no retry); other characters do nothing.
    void SendControl(char c);

private:
    QString m_portName;
    std::unique_ptr<SerialPort> m_port;
};

// True when the port can be opened now (it exists, we may open it and nobody
// holds it). Opens and closes the port once.
bool PortAvailable(const QString &portName);

} // namespace lyr
