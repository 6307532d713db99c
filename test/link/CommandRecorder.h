#pragma once

#include "link/AudiometerCommands.h"
#include "link/BasicAudiometer.h"

#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace lyr {

inline void PrintTo(const Command &c, std::ostream *os)
{
    char text[24];
    std::snprintf(text, sizeof text, "(%02X,%02X,%02X)", c.code, c.hi, c.lo);
    *os << text;
}

namespace test {

// Collects the commands an audiometer hands to its link, from any thread.
// Must end before the audiometer does.
class CommandRecorder
{
public:
    explicit CommandRecorder(BasicAudiometer &model)
        : m_model(model)
    {
        model.setCommandMonitor([this](const Command &c) {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(c);
        });
    }
    ~CommandRecorder() { m_model.setCommandMonitor({}); }
    CommandRecorder(const CommandRecorder &) = delete;
    CommandRecorder &operator=(const CommandRecorder &) = delete;
    // The commands recorded since the last call.
    std::vector<Command> take()
    {
        std::lock_guard lock(m_mutex);
        std::vector<Command> out;
        out.swap(m_commands);
        return out;
    }

private:
    BasicAudiometer &m_model;
    std::mutex m_mutex;
    std::vector<Command> m_commands;
};

} // namespace test
} // namespace lyr
