#pragma once

#include <QJsonObject>
#include <QString>

namespace lyr::sim {

// The JSON-lines log of everything the workstation sent: one object per
// frame or event, each with "t_us" (microseconds since the simulator
// started) and "event". Written unbuffered, so a reader sees a line as soon
// as the frame is done.
class FrameLog
{
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog &) = delete;
    FrameLog &operator=(const FrameLog &) = delete;

    bool open(const QString &path, QString *error);
    void write(const QString &event, QJsonObject fields = {});

private:
    int m_fd = -1;
};

} // namespace lyr::sim
