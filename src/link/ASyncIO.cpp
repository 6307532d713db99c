/*
 * Speaks the audiometer's echo protocol over one SerialPort, which the constructor opens and the
 * destructor closes. GetByte and SendByte each wait kByteTimeoutMs and throw a time-out on
 * failure. SendByteAck and GetByteEcho build the echo handshake from them, and frames are
 * sequences of these. SendCommand and StatusCommand run through withRetries, which resynchronises
 * after a time-out or a bad echo and gives up with a syntax error. ReadMemory and SendControl make
 * a single attempt.
 */
#include "ASyncIO.h"

#include "link/ASyncErrors.h"
#include "platform/LyrError.h"
#include "platform/SerialPort.h"

#include <chrono>

namespace lyr {

namespace {

using Clock = std::chrono::steady_clock;

// One failed attempt of a frame that is worth repeating after a
// resynchronisation; everything else leaves the frame at once.
template <typename Attempt, typename Failure>
auto withRetries(ASyncIO &io, Attempt attempt, Failure failure)
{
    // A resync runs after every failed attempt, the fifth included, before the syntax error is
    // thrown. A resync that itself fails propagates its own exception instead.
    for (int i = 0; i < ASyncIO::kFrameAttempts; ++i) {
        try {
            return attempt();
        } catch (const EASyncIOTimeOut &) {
        } catch (const EASyncIOTransmissionError &) {
        }
        io.Resync(); // its own failures leave the frame
    }
    throw failure();
}

} // namespace

ASyncIO::ASyncIO(const QString &portName)
    : m_portName(portName)
    , m_port(std::make_unique<SerialPort>())
{
    Open();
}

ASyncIO::~ASyncIO()
{
    Close();
}

bool ASyncIO::isOpen() const
{
    return m_port->isOpen();
}

void ASyncIO::Open()
{
    // Closing first lets Open act as a reopen on a port that is already open.
    Close();
    m_port->open(m_portName);
}

void ASyncIO::Close()
{
    m_port->close();
}

uint8_t ASyncIO::GetByte()
{
    const std::optional<uint8_t> b = m_port->readByte(kByteTimeoutMs);
    if (!b)
        throw getByteTimeOut();
    return *b;
}

void ASyncIO::SendByte(uint8_t b)
{
    if (!m_port->writeByte(b, kByteTimeoutMs))
        throw sendByteTimeOut();
}

void ASyncIO::SendByteAck(uint8_t b)
{
    SendByte(b);
    // Any echo other than the byte just sent counts as a transmission error, which withRetries
    // treats as worth repeating.
    if (GetByte() != b)
        throw transmissionError();
}

uint8_t ASyncIO::GetByteEcho()
{
    const uint8_t b = GetByte();
    // The device expects its byte back before it sends the next one.
    SendByte(b);
    return b;
}

void ASyncIO::Resync()
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kResyncTimeMs);
    uint8_t last = 0;
    // At least one "z" exchange runs. A GetByte time-out leaves the loop at once as
    // EASyncIOTimeOut, and the deadline is checked only after a complete exchange.
    do {
        SendByte(kResyncByte);
        last = GetByte();
    } while (last != kResyncByte && !(Clock::now() > deadline));
    // The loop also stops at the deadline, so the last byte read decides between success and
    // failure.
    if (last != kResyncByte)
        throw resyncNotPossible();
}

void ASyncIO::SendCommand(uint8_t cmd, uint8_t dataHi, uint8_t dataLo)
{
    withRetries(
        *this,
        [&] {
            SendByteAck(cmd);
            SendByteAck(dataHi);
            SendByteAck(dataLo);
            SendByteAck(kFrameEnd);
        },
        [&] { return commandSyntaxError(cmd, dataHi, dataLo); });
}

uint8_t ASyncIO::StatusCommand(uint8_t cmd)
{
    return withRetries(
        *this,
        [&] {
            SendByteAck(cmd);
            // This placeholder byte is sent without waiting for an echo. The device answers with
            // three bytes, and only the first is returned.
            SendByte(0x00);
            const uint8_t status = GetByteEcho();
            GetByteEcho(); // second byte: echoed, meaning unused
            GetByte();     // third byte: not echoed, meaning unused
            return status;
        },
        [&] { return statusSyntaxError(cmd); });
}

void ASyncIO::ReadMemory(uint8_t *buffer, uint16_t count, uint16_t address)
{
    SendByteAck(kMemoryRead);
    // Address and count go high byte first, so address 0x1234 is sent as 0x12 and then 0x34.
    SendByteAck(uint8_t(address >> 8));
    SendByteAck(uint8_t(address & 0xFF));
    SendByteAck(uint8_t(count >> 8));
    SendByteAck(uint8_t(count & 0xFF));
    SendByteAck(kFrameEnd);
    // This second frame end gets no echo check and starts the data transfer.
    SendByte(kFrameEnd);
    // Every data byte is echoed back. When count is 0, no data bytes are read, but the closing
    // exchange still runs.
    for (uint16_t i = 0; i < count; ++i)
        buffer[i] = GetByteEcho();
    GetByte(); // closing byte of the device, not echoed
    SendByte(kFrameEnd);
}

QByteArray ASyncIO::ReadMemory(uint16_t address, uint16_t count)
{
    // The buffer is zero-filled and has exactly count bytes, the maximum being 65535.
    QByteArray data(count, '\0');
    ReadMemory(reinterpret_cast<uint8_t *>(data.data()), count, address);
    return data;
}

void ASyncIO::SendControl(char c)
{
    // The char is compared as an unsigned byte, so the result does not depend on whether char is
    // signed.
    if (uint8_t(c) == kEndRemote) {
        SendCommand(kEndRemote, 0, 0);
    } else if (uint8_t(c) == kStartRemote) {
        SendByteAck(kStartRemote);
        SendByteAck(kFrameEnd);
    }
}

bool PortAvailable(const QString &portName)
{
    // Only OSError counts as unavailable. Any other exception from open propagates to the caller.
    try {
        SerialPort port;
        port.open(portName);
        return true; // closed again by the destructor
    } catch (const OSError &) {
        return false;
    }
}

} // namespace lyr
