#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace lyr::sim {

// A named pipe through which a test (or a person) drives the simulator
// while it runs, one command per line: "press 0" / "press 1" holds down the
// patient button of channel 0 / 1, "release [N]" lets go of one or all,
// "status B" sets the whole status byte, "fault MODE" switches the fault,
// "unplug" pulls the plug. The simulator creates the fifo if needed.
class ControlFifo
{
public:
    ControlFifo() = default;
    ~ControlFifo();
    ControlFifo(const ControlFifo &) = delete;
    ControlFifo &operator=(const ControlFifo &) = delete;

    bool open(const QString &path, QString *error);
    int fd() const { return m_fd; }
    // Reads what arrived and calls onLine for every complete line.
    void readLines(const std::function<void(const QString &line)> &onLine);

private:
    int m_fd = -1;
    QString m_path;
    bool m_created = false;
    QByteArray m_pending;
};

} // namespace lyr::sim
