#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>

namespace lyr::sim {

// The JSON-lines log of the device's state: one object per changed field,
//   {"t_us":N,"channel":0|1|null,"field":F,"value":V[,"code":C][,"reason":R]}
// with t_us in microseconds since the simulator started, channel null for
// what the channels share, code the command that made the change and reason
// why the patient moved a button. Written unbuffered, one line per write.
class StateLog
{
public:
    StateLog() = default;
    ~StateLog();
    StateLog(const StateLog &) = delete;
    StateLog &operator=(const StateLog &) = delete;

    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_fd >= 0; }
    void write(int64_t tUs, int channel, const QString &field, const QJsonValue &value,
               QJsonObject extra = {});

private:
    int m_fd = -1;
};

} // namespace lyr::sim
