#pragma once

#include "DeviceState.h"
#include "DeviceTables.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdint>

namespace lyr::sim {

// One field that a frame changed: channel 0 or 1, or -1 for what the
// channels share.
struct StateChange
{
    int channel = -1;
    QString field;
    QJsonValue value;

    bool operator==(const StateChange &) const = default;
};

// The audiometer's command decoder: turns every command frame into the state
// of both channels. It knows the device codes, the switch numbers and how the
// pairs of channels share a byte; it keeps no time and does no input or
// output, so a frame's effect can be checked on its own. Frames it does not
// understand leave the state as it is.
class CommandDecoder
{
public:
    explicit CommandDecoder(const DeviceTables &tables);

    struct Result
    {
        bool understood = false;
        QList<StateChange> changes; // in the order of the fields of the state log
    };

    // A complete command frame (code, DataHi, DataLo).
    Result apply(uint8_t code, uint8_t dataHi, uint8_t dataLo);
    // "A": the workstation takes over.
    QList<StateChange> remoteStart();

    const DeviceState &state() const { return m_state; }
    const DeviceTables &tables() const { return m_tables; }
    // Every field with its value: the first lines of a state log.
    QList<StateChange> snapshot() const;

private:
    bool decode(uint8_t code, uint8_t hi, uint8_t lo);
    QList<StateChange> changesSince(const DeviceState &before) const;

    DeviceTables m_tables;
    DeviceState m_state;
};

} // namespace lyr::sim
