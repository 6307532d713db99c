#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace lyr::sim {

class Device;
class FrameLog;
class SimLink;

// Faults the simulated device can show, to test the workstation's recovery.
enum class Fault {
    None,
    Silent,   // never answers a byte
    Zero,     // answers every byte with 0x00
    Garble,   // garbles the echo of every command frame and status query,
              // but answers the resynchronisation
    NoResync, // garbles like Garble and never answers "z"
};

std::optional<Fault> faultFromName(const QString &name);
QString faultName(Fault fault);

// The device's side of the frames: byte echo, command frames ending in 0xFF,
// the status query, memory reads, start of remote operation and the
// resynchronisation. Logs every frame, injects the configured fault, and
// can pull the plug after a number of frames.
class SimProtocol
{
public:
    SimProtocol(SimLink &link, Device &device, FrameLog &log);

    // The fault starts once afterFrames frames have been served normally and
    // lasts forFrames frames (0: until another fault is set).
    void setFault(Fault fault, int afterFrames = 0, int forFrames = 0);
    // Closes the port after this many frames (0: never).
    void setUnplugAfter(int frames) { m_unplugAfter = frames; }

    // Serves the workstation until the port is unplugged or a quit is
    // requested.
    void run();

    int frameCount() const { return m_frames; }

private:
    Fault activeFault() const;
    std::optional<uint8_t> nextFrameByte();
    bool echo(uint8_t byte);
    void frameDone();

    void commandFrame(uint8_t code);
    void statusQuery();
    void memoryRead();
    void remoteStart();
    void resync();

    SimLink &m_link;
    Device &m_device;
    FrameLog &m_log;
    Fault m_fault = Fault::None;
    int m_faultAfter = 0;
    int m_faultFor = 0;
    int m_unplugAfter = 0;
    int m_frames = 0;
    std::optional<uint8_t> m_pushedBack; // first byte of the next frame, already read
};

} // namespace lyr::sim
