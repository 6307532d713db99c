/*
 * Decodes link command frames, each a code byte and two data bytes, into a two-channel
 * DeviceState. apply() copies the state, runs decode(), restores the copy if the frame is refused,
 * and returns the field-level differences. Channel fields are reported per channel first, then the
 * shared fields under channel -1, each in the fixed orders of channelFields() and sharedFields().
 * snapshot() reports every field as if from nothing. The DeviceTables reference held in m_tables
 * is used whenever a channel's JSON is built.
 */
#include "CommandDecoder.h"

namespace lyr::sim {

namespace {

// Nibble codes back to the workstation's numbering; -1 for a code no setting
// produces.
int preselectorOf(int code)
{
    // Only the low nibble indexes the table, so every code reaches one of its 16 entries. A -1
    // entry makes decode() refuse the frame.
    static constexpr std::array<int, 16> table = {0, -1, -1, -1, -1, -1, -1, -1,
                                                  1, 7,  8,  3,  2,  6,  5,  4};
    return table[size_t(code & 0x0F)];
}

// Codes 0x3 and anything above 0x5 give -1 and so a refused frame.
int channelToneModeOf(int code)
{
    switch (code) {
    case 0x0:
        return 0;
    case 0x1:
        return 3;
    case 0x2:
        return 4;
    case 0x4:
        return 5;
    case 0x5:
        return 6;
    default:
        return -1;
    }
}

// Only 0x00, 0x01 and 0xFF are valid; for example, 0xFF gives index 2.
int fmIndexOf(int code)
{
    switch (code) {
    case 0x00:
        return 0;
    case 0x01:
        return 1;
    case 0xFF:
        return 2;
    default:
        return -1;
    }
}

// Only six nibble values are valid; for example, 4 gives 63 and 3 gives -1.
int monitorLevelOf(int code)
{
    switch (code) {
    case 15:
        return 50;
    case 8:
        return 54;
    case 4:
        return 63;
    case 2:
        return 72;
    case 1:
        return 81;
    case 0:
        return 90;
    default:
        return -1;
    }
}

constexpr uint16_t kLoudestAttenuatorWord = 192; // 130 dB at the attenuator

void appendDiff(QList<StateChange> *changes, int channel, const QJsonObject &before,
                const QJsonObject &after, const QStringList &order)
{
    // Only fields whose value differs are appended, each carrying the value from after.
    for (const QString &field : order) {
        const QJsonValue value = after.value(field);
        if (before.value(field) != value)
            changes->append({channel, field, value});
    }
}

// Field order of the log lines: the order of the pictures' construction.
const QStringList &channelFields()
{
    static const QStringList fields = {
        QStringLiteral("transducerCode"),
        QStringLiteral("transducer"),
        QStringLiteral("boost"),
        QStringLiteral("signalType"),
        QStringLiteral("preselector"),
        QStringLiteral("output"),
        QStringLiteral("highFrequency"),
        QStringLiteral("frequency"),
        QStringLiteral("frequencyIndex"),
        QStringLiteral("calibration"),
        QStringLiteral("calibrationExpected"),
        QStringLiteral("attenuator"),
        QStringLiteral("level"),
        QStringLiteral("hearingLevel"),
        QStringLiteral("toneMode"),
        QStringLiteral("monitor"),
        QStringLiteral("freeFieldNoise"),
        QStringLiteral("mixed"),
        QStringLiteral("vu"),
    };
    return fields;
}

const QStringList &sharedFields()
{
    static const QStringList fields = {
        QStringLiteral("remote"),       QStringLiteral("handedOver"),
        QStringLiteral("narrowBandQ"),  QStringLiteral("globalToneMode"),
        QStringLiteral("fmDeviation"),  QStringLiteral("fmRate"),
        QStringLiteral("monitorLevel"), QStringLiteral("increment"),
    };
    return fields;
}

} // namespace

CommandDecoder::CommandDecoder(const DeviceTables &tables)
    : m_tables(tables)
{}

CommandDecoder::Result CommandDecoder::apply(uint8_t code, uint8_t dataHi, uint8_t dataLo)
{
    // decode() may write some fields before it refuses a frame; for example, 0x27 sets both
    // preselectors before testing them. The copy taken here lets apply() undo that.
    const DeviceState before = m_state;
    Result result;
    result.understood = decode(code, dataHi, dataLo);
    if (!result.understood)
        m_state = before; // a frame is taken whole or not at all
    // After a refusal the state equals the copy, so the change list comes back empty.
    result.changes = changesSince(before);
    return result;
}

QList<StateChange> CommandDecoder::remoteStart()
{
    const DeviceState before = m_state;
    // Always accepted; a change is reported only if remote was off before.
    m_state.remote = true;
    return changesSince(before);
}

QList<StateChange> CommandDecoder::snapshot() const
{
    QList<StateChange> all;
    // A missing field differs from every value, null included.
    for (int ch = 0; ch < kDeviceChannels; ++ch)
        appendDiff(&all, ch, {}, m_state.channelJson(ch, m_tables), channelFields());
    appendDiff(&all, -1, {}, m_state.sharedJson(), sharedFields());
    return all;
}

QList<StateChange> CommandDecoder::changesSince(const DeviceState &before) const
{
    QList<StateChange> changes;
    // The equality test skips building the JSON objects when nothing changed.
    if (before == m_state)
        return changes;
    for (int ch = 0; ch < kDeviceChannels; ++ch)
        appendDiff(&changes, ch, before.channelJson(ch, m_tables),
                   m_state.channelJson(ch, m_tables), channelFields());
    appendDiff(&changes, -1, before.sharedJson(), m_state.sharedJson(), sharedFields());
    return changes;
}

bool CommandDecoder::decode(uint8_t code, uint8_t hi, uint8_t lo)
{
    auto &ch0 = m_state.channels[0];
    auto &ch1 = m_state.channels[1];
    // The data bytes form a big-endian word: hi 0x01 and lo 0x40 give 320.
    const uint16_t word = uint16_t(hi << 8 | lo);
    // Frequency commands carry no channel: they tune every channel whose
    // signal uses that generator.
    auto tune = [this](bool narrowBand, double frequency, int index) {
        for (int ch = 0; ch < kDeviceChannels; ++ch) {
            const int s = m_state.signalType(ch);
            const bool matches = narrowBand ? (s == 2 || s == 3) : s == 1;
            if (matches) {
                m_state.channels[size_t(ch)].frequency = frequency;
                m_state.channels[size_t(ch)].frequencyIndex = index;
            }
        }
    };
    switch (code) {
    case 0x21: // free sine frequency, 1.25 Hz steps
        tune(false, word * 1.25, 0);
        return true;
    case 0x23: // free narrow-band centre frequency, 5 Hz steps
        tune(true, word * 5.0, 0);
        return true;
    case 0x24:
        if (hi > 1)
            return false;
        m_state.narrowBandQ = hi;
        return true;
    case 0x25: // sine frequency by table index
    case 0x37: // narrow-band centre frequency by table index
        // hi is a 1-based table index: hi 1 reads kTableFrequencies[0] and is stored as
        // frequencyIndex 1.
        if (hi < 1 || hi > kTableFrequencyCount)
            return false;
        tune(code == 0x37, kTableFrequencies[size_t(hi - 1)], hi);
        return true;
    case 0x27:
        ch0.preselector = preselectorOf(hi & 0x0F);
        ch1.preselector = preselectorOf(hi >> 4);
        return ch0.preselector >= 0 && ch1.preselector >= 0;
    case 0x28: {
        // The high nibble selects the channel (0x0 for channel 0, 0xF for channel 1), and the
        // other 12 bits are the value. For example, hi 0xF3 with lo 0x20 gives channel 1 a vu of
        // 0x320, which is 800.
        const int tag = hi & 0xF0;
        if (tag != 0x00 && tag != 0xF0)
            return false;
        m_state.channels[tag == 0xF0 ? 1 : 0].vu = uint16_t((hi & 0x0F) << 8 | lo);
        return true;
    }
    case 0x29:
        m_state.monitorLevel = monitorLevelOf(hi & 0x0F);
        ch0.monitor = (hi & 0x10) != 0;
        ch1.monitor = (hi & 0x20) != 0;
        // Bits 4 and 5 switch the monitors; bits 6 and 7 must be clear.
        return m_state.monitorLevel >= 0 && (hi & 0xC0) == 0;
    case 0x2A:
        ch0.freeFieldNoise = (hi & 0x08) != 0;
        ch1.freeFieldNoise = (hi & 0x80) != 0;
        // Only bits 3 and 7 may be set.
        return (hi & 0x77) == 0;
    case 0x2C:
        ch0.signalCode = hi & 0x0F;
        ch1.signalCode = hi >> 4;
        // Both codes must map to a signal type; in addition, channel 0 may not take code 13 and
        // channel 1 may not take code 12.
        return m_state.signalType(0) >= 0 && m_state.signalType(1) >= 0 && ch0.signalCode != 13 &&
               ch1.signalCode != 12;
    case 0x2D:
        ch0.calibration = word;
        return true;
    case 0x2E:
        ch1.calibration = word;
        return true;
    case 0x2F: // switches: outputs 7 and 0, high-frequency paths 4 and 3
        // For outputs, bit 7 of lo is the switch and the remaining bits must match a fixed
        // pattern; for example, hi 7 with lo 0xF0 turns channel 0's output on.
        switch (hi) {
        case 7:
            if ((lo & 0x7F) != 0x70)
                return false;
            ch0.output = (lo & 0x80) != 0;
            return true;
        case 0:
            if ((lo & 0x7F) != 0x00)
                return false;
            ch1.output = (lo & 0x80) != 0;
            return true;
        case 4:
        case 3:
            if (lo != 0x00 && lo != 0xFF)
                return false;
            m_state.channels[hi == 4 ? 0 : 1].highFrequency = lo == 0xFF;
            return true;
        default:
            return false;
        }
    case 0x30:
    case 0x31:
        // The accepted range is inclusive at both ends.
        if (word < kLoudestAttenuatorWord || word > kSoftestAttenuatorWord)
            return false;
        m_state.channels[code == 0x30 ? 0 : 1].attenuator = word;
        return true;
    case 0x32: // low nibbles in DataHi (channel 1 high), high nibbles in DataLo
        // For example, hi 0x21 with lo 0x43 gives channel 0 the code 0x31 and channel 1 the code
        // 0x42. Both channels stop being mixed.
        ch0.transducerCode = uint8_t((hi & 0x0F) | (lo & 0x0F) << 4);
        ch1.transducerCode = uint8_t((hi >> 4) | (lo & 0xF0));
        ch0.mixed = ch1.mixed = false;
        return true;
    case 0x33:
        m_state.remote = false;
        return true;
    case 0x35: {
        const std::optional<double> size = incrementSize(hi);
        if (!size)
            return false;
        // The counter grows on each accepted frame, so a repeated identical frame still makes the
        // state differ from the copy in apply().
        ++m_state.increments;
        m_state.incrementDB = *size;
        m_state.incrementDuration = lo;
        return true;
    }
    case 0x36: { // one transducer carries both channels
        // A nonzero low nibble of hi selects channel 0, and otherwise channel 1 is selected. n
        // must have bit 3 set. For example, hi 0x09 with lo 0x02 gives channel 0 the code 0x21 and
        // marks only that channel as mixed.
        const int ch = (hi & 0x0F) != 0 ? 0 : 1;
        const int n = ch == 0 ? hi & 0x0F : hi >> 4;
        if ((n & 0x08) == 0 || (ch == 0 && (hi & 0xF0) != 0) || (ch == 0 && lo > 0x0F) ||
            (ch == 1 && (lo & 0x0F) != 0))
            return false;
        const uint8_t high = ch == 0 ? uint8_t(lo << 4) : uint8_t(lo & 0xF0);
        m_state.channels[size_t(ch)].transducerCode = uint8_t((n & 0x07) | high);
        m_state.channels[size_t(ch)].mixed = true;
        m_state.channels[size_t(1 - ch)].mixed = false;
        return true;
    }
    case 0x3A:
        m_state.fmDeviation = fmIndexOf(hi);
        m_state.fmRate = fmIndexOf(lo);
        return m_state.fmDeviation >= 0 && m_state.fmRate >= 0;
    case 0x3B:
        // hi 0x80 gives mode 1 and hi 0x40 gives mode 2, with lo required to be zero. The
        // per-channel tone modes stay untouched on this path.
        if (hi != 0) { // a mode for both channels
            if (lo != 0 || (hi != 0x80 && hi != 0x40))
                return false;
            m_state.globalToneMode = hi == 0x80 ? 1 : 2;
            return true;
        }
        ch0.toneMode = channelToneModeOf(lo & 0x0F);
        ch1.toneMode = channelToneModeOf(lo >> 4);
        m_state.globalToneMode = 0;
        return ch0.toneMode >= 0 && ch1.toneMode >= 0;
    case 0x3D:
        // Any nonzero data byte counts as handed over.
        m_state.handedOver = hi != 0 || lo != 0;
        return true;
    default:
        // Unknown codes are refused, so apply() leaves the state unchanged.
        return false;
    }
}

} // namespace lyr::sim
