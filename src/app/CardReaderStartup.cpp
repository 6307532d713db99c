#include "CardReaderStartup.h"

#include "platform/CardReader.h"

#include <QtGlobal>
#include <memory>
#include <mutex>
#include <thread>

namespace lyr::cardreaderstartup {

namespace {

// Shared by the starting thread and the GUI thread; the starting thread may
// outlive finish() when Init does not end.
struct Start
{
    std::mutex mutex;
    std::unique_ptr<CardReader> reader; // set once Init has ended
    bool taken = false;                 // handed to the GUI thread
    bool abandoned = false;             // finish() did not wait
};

std::shared_ptr<Start> g_start;
std::unique_ptr<CardReader> g_reader;

} // namespace

void start(const QString &library)
{
    finish();
    auto state = std::make_shared<Start>();
    g_start = state;
    std::thread([state, library] {
        auto reader = std::make_unique<CardReader>(library);
        const std::lock_guard lock(state->mutex);
        // Nobody will take it any more: it is closed here.
        if (!state->abandoned)
            state->reader = std::move(reader);
    }).detach();
}

CardReader *reader()
{
    if (!g_reader && g_start) {
        const std::lock_guard lock(g_start->mutex);
        if (g_start->reader) {
            g_reader = std::move(g_start->reader);
            g_start->taken = true;
            if (!g_reader->isAvailable())
                qInfo("Card reader not available: %s", qUtf8Printable(g_reader->problem()));
        }
    }
    return g_reader.get();
}

void finish()
{
    if (g_start) {
        const std::lock_guard lock(g_start->mutex);
        if (!g_start->taken && !g_start->reader) {
            g_start->abandoned = true;
            qInfo("Card reader still initialising at the end; left to itself");
        }
        g_start->reader.reset();
    }
    g_start.reset();
    g_reader.reset();
}

} // namespace lyr::cardreaderstartup
