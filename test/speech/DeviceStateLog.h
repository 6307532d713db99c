#pragma once

#include <QJsonValue>
#include <QString>

namespace lyr::test {

// The last value lyr-sim's state log (--state-log) holds for a field of a
// channel (-1 for the fields both channels share); undefined before any.
QJsonValue lastDeviceState(const QString &stateLog, int channel, const QString &field);
// Waits (running the event loop) until the device shows the value; a busy
// machine may hold the commands back a while.
bool deviceReaches(const QString &stateLog, int channel, const QString &field,
                   const QJsonValue &value, int timeoutMs);

} // namespace lyr::test
