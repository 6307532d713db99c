#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>

namespace lyr::sim {

// The audiometer behind the protocol: what the frames do. SimProtocol frames
// the bytes and calls these; a device model decodes the commands into the
// state of both channels and a virtual patient decides the status byte.
class Device
{
public:
    virtual ~Device() = default;

    // A complete, intact command frame (code, DataHi, DataLo, 0xFF),
    // including the end of remote operation (0x33) and the hand-over (0x3D).
    // Answers extra fields for the frame's log line (decoded state).
    virtual QJsonObject onCommand(uint8_t code, uint8_t dataHi, uint8_t dataLo) = 0;
    // "A" 0xFF: the workstation takes over.
    virtual void onRemoteStart() = 0;
    // The first byte of the answer to a status query: bit 0 the patient
    // button of channel 0, bit 1 that of channel 1.
    virtual uint8_t statusByte() = 0;
    // A byte of the device's memory.
    virtual uint8_t memoryByte(uint16_t address) const = 0;

    // Called between frames, at least every few milliseconds while the line
    // is idle, with the simulator's clock (microseconds since its start).
    virtual void tick(int64_t /*nowUs*/) {}
    // A line of the control fifo that the simulator itself does not know
    // ("patient ..." for instance). Answers whether it was understood; what
    // the device answers goes into `answer`, for the line's log entry.
    virtual bool controlLine(const QString & /*line*/, QJsonObject * /*answer*/) { return false; }
};

} // namespace lyr::sim
