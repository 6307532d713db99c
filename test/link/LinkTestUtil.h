#pragma once

#include "platform/LyrError.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace lyr::test {

// What a call threw: the class as the service tools name it and the message.
struct Thrown
{
    std::string className; // empty when nothing was thrown
    std::string message;
};

inline Thrown thrownBy(const std::function<void()> &call)
{
    try {
        call();
    } catch (const LyrError &e) {
        return {e.className(), e.what()};
    } catch (const std::exception &e) {
        return {"std::exception", e.what()};
    }
    return {};
}

} // namespace lyr::test
