/*
 * Implements the device side of the serial protocol. run() ticks the device model and reads a
 * first byte. It hands resync, status, memory-read and remote-start requests to their own handlers
 * and treats any other byte as the code of a command frame. Each handler echoes bytes as the
 * protocol asks, reads the rest of the frame with a gap time-out, and logs the outcome; a
 * completed frame ends with frameDone. A fault set over a window of counted frames makes the
 * device drop bytes, answer zeros or damage echoes.
 */
#include "SimProtocol.h"

#include "Device.h"
#include "FrameLog.h"
#include "SimLink.h"

#include <QJsonArray>
#include <utility>

namespace lyr::sim {

namespace {

constexpr uint8_t kFrameEnd = 0xFF;
constexpr uint8_t kStatusQuery = 0x80;
constexpr uint8_t kMemoryRead = 0x55;  // "U"
constexpr uint8_t kStartRemote = 0x41; // "A"
constexpr uint8_t kResync = 0x7A;      // "z"
// A frame whose next byte does not come within this time is abandoned; the
// workstation waits 40 ms for each echo and then resynchronises.
constexpr int kFrameGapMs = 250;
// How often the device model gets its tick while the line is idle.
constexpr int kTickMs = 5;

} // namespace

// A name not in the list gives nullopt, so the caller can reject it.
std::optional<Fault> faultFromName(const QString &name)
{
    if (name == QLatin1String("none"))
        return Fault::None;
    if (name == QLatin1String("silent"))
        return Fault::Silent;
    if (name == QLatin1String("zero"))
        return Fault::Zero;
    if (name == QLatin1String("garble"))
        return Fault::Garble;
    if (name == QLatin1String("noresync"))
        return Fault::NoResync;
    return std::nullopt;
}

QString faultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return QStringLiteral("none");
    case Fault::Silent:
        return QStringLiteral("silent");
    case Fault::Zero:
        return QStringLiteral("zero");
    case Fault::Garble:
        return QStringLiteral("garble");
    case Fault::NoResync:
        return QStringLiteral("noresync");
    }
    return {};
}

SimProtocol::SimProtocol(SimLink &link, Device &device, FrameLog &log)
    : m_link(link)
    , m_device(device)
    , m_log(log)
{}

// The window counts from the frames already done. With 10 frames done, after 2 and for 3, the
// fault is active while the count is 12, 13 or 14. A forFrames of zero or less never ends it.
void SimProtocol::setFault(Fault fault, int afterFrames, int forFrames)
{
    m_fault = fault;
    m_faultAfter = m_frames + afterFrames;
    m_faultFor = forFrames;
}

Fault SimProtocol::activeFault() const
{
    const bool started = m_frames >= m_faultAfter;
    const bool over = m_faultFor > 0 && m_frames >= m_faultAfter + m_faultFor;
    return started && !over ? m_fault : Fault::None;
}

void SimProtocol::run()
{
    while (m_link.isPlugged() && !m_link.quitRequested()) {
        // The tick runs before each read, and the read waits at most kTickMs, so on an idle line
        // the model advances about every 5 ms.
        m_device.tick(SimLink::nowUs());
        const std::optional<uint8_t> first =
            m_pushedBack ? std::exchange(m_pushedBack, std::nullopt) : m_link.readByte(kTickMs);
        if (!first)
            continue;
        const uint8_t b = *first;
        switch (activeFault()) {
        // Silent and Zero act on each byte read here, so they also swallow the later bytes of a
        // frame one by one; neither calls frameDone.
        case Fault::Silent:
            continue; // the byte goes nowhere
        case Fault::Zero:
            m_link.writeByte(0x00);
            continue;
        case Fault::None:
        case Fault::Garble:
        case Fault::NoResync:
            break;
        }
        switch (b) {
        case kResync:
            resync();
            break;
        case kStatusQuery:
            statusQuery();
            break;
        case kMemoryRead:
            memoryRead();
            break;
        case kStartRemote:
            remoteStart();
            break;
        default:
            commandFrame(b);
            break;
        }
    }
}

std::optional<uint8_t> SimProtocol::nextFrameByte()
{
    const std::optional<uint8_t> b = m_link.readByte(kFrameGapMs);
    // A time-out while still plugged and not quitting is logged as an incomplete frame. A read
    // ended by unplugging or by a quit is not logged.
    if (!b && m_link.isPlugged() && !m_link.quitRequested())
        m_log.write(QStringLiteral("incomplete"));
    return b;
}

bool SimProtocol::echo(uint8_t byte)
{
    m_link.writeByte(byte);
    return m_link.isPlugged();
}

void SimProtocol::frameDone()
{
    ++m_frames;
    // When an unplug count is set, the link closes once that many frames are done, which also ends
    // run().
    if (m_unplugAfter > 0 && m_frames >= m_unplugAfter) {
        m_log.write(QStringLiteral("unplug"), {{QStringLiteral("frames"), m_frames}});
        m_link.unplug();
    }
}

void SimProtocol::resync()
{
    // Under NoResync the device answers 0x00 instead of echoing the resync byte, and logs nothing.
    if (activeFault() == Fault::NoResync) {
        m_link.writeByte(0x00);
        return;
    }
    m_link.writeByte(kResync);
    m_log.write(QStringLiteral("resync"));
}

void SimProtocol::commandFrame(uint8_t code)
{
    uint8_t bytes[3] = {code, 0, 0};
    // Each byte is echoed as soon as it arrives. A missing byte abandons the frame, leaving only
    // the incomplete entry in the log.
    echo(code);
    for (int i = 1; i < 3; ++i) {
        const std::optional<uint8_t> b = nextFrameByte();
        if (!b)
            return;
        bytes[i] = *b;
        echo(*b);
    }
    const std::optional<uint8_t> end = nextFrameByte();
    if (!end)
        return;
    QJsonObject fields{{QStringLiteral("code"), bytes[0]},
                       {QStringLiteral("hi"), bytes[1]},
                       {QStringLiteral("lo"), bytes[2]}};
    const Fault fault = activeFault();
    // The damaged frame still counts toward the fault window and the unplug count, but the device
    // never sees it. XOR with a nonzero value changes the byte, so the echo never matches the end
    // byte.
    if (fault == Fault::Garble || fault == Fault::NoResync) {
        // The frame reached the device damaged: it answers with a wrong echo
        // and ignores the frame.
        echo(uint8_t(*end ^ 0x5A));
        fields.insert(QStringLiteral("garbled"), true);
        m_log.write(QStringLiteral("command"), fields);
        frameDone();
        return;
    }
    echo(*end);
    // A wrong end byte is echoed as received and logged as bad-frame; the frame is neither applied
    // nor counted.
    if (*end != kFrameEnd) {
        fields.insert(QStringLiteral("end"), *end);
        m_log.write(QStringLiteral("bad-frame"), fields);
        return;
    }
    const QJsonObject decoded = m_device.onCommand(bytes[0], bytes[1], bytes[2]);
    // Keys from the device's answer replace same-named keys in the frame record.
    for (auto it = decoded.begin(); it != decoded.end(); ++it)
        fields.insert(it.key(), it.value());
    m_log.write(QStringLiteral("command"), fields);
    frameDone();
}

void SimProtocol::statusQuery()
{
    const Fault fault = activeFault();
    // Under a damaging fault only the altered echo goes out. The workstation's next byte is not
    // read here, so run() takes it as the first byte of a new frame.
    if (fault == Fault::Garble || fault == Fault::NoResync) {
        echo(uint8_t(kStatusQuery ^ 0x5A));
        m_log.write(QStringLiteral("status"), {{QStringLiteral("garbled"), true}});
        frameDone();
        return;
    }
    echo(kStatusQuery);
    if (!nextFrameByte()) // 0x00 from the workstation, not echoed
        return;
    const uint8_t status = m_device.statusByte();
    // Status, then two bytes without meaning for the workstation; it echoes
    // the first two.
    const uint8_t answer[3] = {status, 0x00, kFrameEnd};
    // The status byte and 0x00 must come back unchanged. A mismatch or time-out abandons the query
    // without counting it. The closing 0xFF is sent without waiting for an echo.
    for (int i = 0; i < 2; ++i) {
        m_link.writeByte(answer[i]);
        const std::optional<uint8_t> back = nextFrameByte();
        if (!back)
            return;
        if (*back != answer[i]) {
            m_log.write(QStringLiteral("bad-echo"),
                        {{QStringLiteral("sent"), answer[i]}, {QStringLiteral("got"), *back}});
            return;
        }
    }
    m_link.writeByte(answer[2]);
    m_log.write(QStringLiteral("status"), {{QStringLiteral("status"), status}});
    frameDone();
}

void SimProtocol::memoryRead()
{
    echo(kMemoryRead);
    uint8_t header[5] = {};
    for (uint8_t &h : header) {
        const std::optional<uint8_t> b = nextFrameByte();
        if (!b)
            return;
        h = *b;
        echo(h);
    }
    // Address and count are big-endian: header bytes 0x01 0x00 0x00 0x04 0xFF ask for 4 bytes from
    // address 256.
    const uint16_t address = uint16_t(header[0] << 8 | header[1]);
    const uint16_t count = uint16_t(header[2] << 8 | header[3]);
    QJsonObject fields{{QStringLiteral("address"), address}, {QStringLiteral("count"), count}};
    if (header[4] != kFrameEnd) {
        m_log.write(QStringLiteral("bad-frame"), fields);
        return;
    }
    if (!nextFrameByte()) // 0xFF, not echoed: go ahead
        return;
    uint8_t sum = 0;
    // Addresses wrap at 16 bits, so a read past 0xFFFF continues from 0. The checksum is the byte
    // sum modulo 256: 0x80 and 0x90 give 0x10.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t value = m_device.memoryByte(uint16_t(address + i));
        sum = uint8_t(sum + value);
        m_link.writeByte(value);
        const std::optional<uint8_t> back = nextFrameByte();
        if (!back)
            return;
        if (*back != value) {
            fields.insert(QStringLiteral("failedAt"), int(i));
            m_log.write(QStringLiteral("bad-echo"), fields);
            return;
        }
    }
    m_link.writeByte(sum); // closing byte, not echoed
    // The workstation's final 0xFF. The data are delivered either way; a
    // workstation that went on without it already sent its next frame.
    const std::optional<uint8_t> end = nextFrameByte();
    // A time-out here still completes the read. Any byte other than 0xFF is kept for run() to
    // treat as the first byte of the next frame.
    if (end && *end != kFrameEnd)
        m_pushedBack = end;
    m_log.write(QStringLiteral("memory"), fields);
    frameDone();
}

void SimProtocol::remoteStart()
{
    // Uses the same echo and end check as a command frame; only a correct end byte reaches the
    // device.
    echo(kStartRemote);
    const std::optional<uint8_t> end = nextFrameByte();
    if (!end)
        return;
    echo(*end);
    if (*end != kFrameEnd) {
        m_log.write(QStringLiteral("bad-frame"),
                    {{QStringLiteral("code"), kStartRemote}, {QStringLiteral("end"), *end}});
        return;
    }
    m_device.onRemoteStart();
    m_log.write(QStringLiteral("start"));
    frameDone();
}

} // namespace lyr::sim
