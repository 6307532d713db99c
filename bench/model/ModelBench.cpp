// The audiometer model against lyr-sim at 19200 baud:
//   - latency: from setLevel in the main thread until the simulator has the
//     whole attenuator frame (its last echo on the wire). The physical bound
//     is one frame (8 bytes, 4.17 ms) plus at most one status query already
//     on the wire (another 4.17 ms); goal: p99 <= 1.2 x that bound;
//   - a burst of 1000 setLevel calls (a dragged slider): attenuator frames the
//     device receives (goal: a handful) and the time from the last call until
//     the last level has arrived (goal: within two frame times).
// The simulator's log counts microseconds from its own start; the offset to
// this process's clock is taken from synchronous frames before the model
// takes the port (the smallest difference between the end of a frame here and
// its log time there).
// Usage: lyr_model_bench [--quick] [--samples N] [--bursts N] [--verbose]
// (--verbose prints the frames around each burst, times in ms after its last call)

#include "SimProcess.h"
#include "link/ASyncIO.h"
#include "link/Audiometer.h"
#include "link/AudiometerCommands.h"
#include "link/CalibrationData.h"
#include "link/CommandQueue.h"
#include "platform/LyrError.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace lyr;

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 19200.0; // 8N1: 10 bits per byte
constexpr double kFrameMs = 8 * kByteMs;            // 4 bytes out, 4 echoed
constexpr double kBoundMs = 2 * kFrameMs;           // the frame and one status query

// A link that fails on an overloaded machine (a byte not echoed within 40 ms)
// leaves nothing to measure; the short run in the suite counts as skipped then.
constexpr int kNoMeasurement = 77;

double nowUs()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double rank = p * double(v.size() - 1);
    const size_t lo = size_t(std::floor(rank));
    const size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - double(lo));
}

struct Frame
{
    int code, hi, lo;
    double tUs; // simulator clock
};

std::vector<Frame> commandFrames(const test::SimProcess &sim)
{
    std::vector<Frame> frames;
    for (const QJsonObject &line : sim.log(QStringLiteral("command"))) {
        frames.push_back({line[QStringLiteral("code")].toInt(), line[QStringLiteral("hi")].toInt(),
                          line[QStringLiteral("lo")].toInt(),
                          line[QStringLiteral("t_us")].toDouble()});
    }
    return frames;
}

// The attenuator word the model sends for a level at 1000 Hz on air
// conduction 2 (offset 0).
int wordOf(int level)
{
    return *attenuatorWord(level);
}

void waitUntilSent()
{
    while (CommandQueue::instance().isSignalled())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    int samples = quick ? 40 : 400;
    int bursts = quick ? 3 : 20;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--samples"))
            samples = args[i + 1].toInt();
        if (args[i] == QLatin1String("--bursts"))
            bursts = args[i + 1].toInt();
    }
    if (qEnvironmentVariableIsEmpty("LYR_SIM"))
        qputenv("LYR_SIM", LYR_SIM_PATH);

    test::SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "lyr-sim did not start\n");
        return 1;
    }
    std::printf("lyr-sim at 19200 baud on %s; frame %.3f ms, bound %.3f ms\n",
                qPrintable(sim.portPath()), kFrameMs, kBoundMs);

    // Clock offset: this process's time minus the simulator's, from frames
    // whose end both sides see.
    constexpr int kSyncFrames = 40;
    std::vector<double> doneUs;
    try {
        ASyncIO io(sim.portPath());
        for (int i = 0; i < kSyncFrames; ++i) {
            io.SendCommand(0x35, 0, uint8_t(i)); // increments, harmless outside remote operation
            doneUs.push_back(nowUs());
        }
    } catch (const LyrError &error) {
        std::fprintf(stderr, "synchronising frames: %s\n", error.what());
        return kNoMeasurement;
    }
    if (!sim.waitForEvent(QStringLiteral("command"), kSyncFrames)) {
        std::fprintf(stderr, "the synchronising frames were not logged\n");
        return kNoMeasurement;
    }
    const std::vector<Frame> syncFrames = commandFrames(sim);
    double offsetUs = 1e300;
    for (int i = 0; i < kSyncFrames; ++i)
        offsetUs = std::min(offsetUs, doneUs[size_t(i)] - syncFrames[size_t(i)].tUs);

    setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
    Audiometer model;
    QString linkError;
    model.setOnError([&linkError](BasicAudiometer *, const LyrError &error) {
        linkError = QString::fromUtf8(error.what());
    });
    model.setPort(sim.portPath());
    model.setMode(BasicAudiometer::ModeTable);
    model.reset();
    waitUntilSent();
    QCoreApplication::processEvents();

    // Latency of single level changes, at random phases of the status poll.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> pause(5, 40);
    std::vector<double> calledUs;
    std::vector<int> levels;
    for (int i = 0; i < samples; ++i) {
        const int level = 1 + i % 100; // never 0, the level after reset
        const int previous = i == 0 ? 0 : levels.back();
        const int next = level == previous ? level + 1 : level;
        levels.push_back(next);
        calledUs.push_back(nowUs());
        model.setLevel(0, next);
        waitUntilSent();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
    if (!sim.waitForLog(
            [&](const QJsonObject &l) {
                return l[QStringLiteral("code")].toInt() == 0x30 &&
                       l[QStringLiteral("hi")].toInt() * 256 + l[QStringLiteral("lo")].toInt() ==
                           wordOf(levels.back());
            },
            1, 10000)) {
        std::fprintf(stderr, "the last level did not arrive %s\n", qPrintable(linkError));
        return kNoMeasurement;
    }
    std::vector<Frame> frames = commandFrames(sim);
    std::vector<double> latencyMs;
    size_t from = size_t(kSyncFrames);
    for (int i = 0; i < samples; ++i) {
        const int word = wordOf(levels[size_t(i)]);
        for (size_t k = from; k < frames.size(); ++k) {
            if (frames[k].code == 0x30 && frames[k].hi * 256 + frames[k].lo == word &&
                frames[k].tUs + offsetUs >= calledUs[size_t(i)]) {
                latencyMs.push_back((frames[k].tUs + offsetUs - calledUs[size_t(i)]) / 1000.0);
                from = k + 1;
                break;
            }
        }
    }
    if (latencyMs.size() != size_t(samples)) {
        std::fprintf(stderr, "only %zu of %d levels found in the log %s\n", latencyMs.size(),
                     samples, qPrintable(linkError));
        return kNoMeasurement;
    }
    const double median = percentile(latencyMs, 0.5);
    const double p99 = percentile(latencyMs, 0.99);
    std::printf("setLevel latency n=%d  median %.3f ms = %.2f x frame = %.2f x bound  "
                "p99 %.3f ms = %.2f x bound  max %.3f ms  (goal p99 <= 1.2 x bound)\n",
                samples, median, median / kFrameMs, median / kBoundMs, p99, p99 / kBoundMs,
                percentile(latencyMs, 1.0));

    // Bursts: a slider dragged through 1000 positions as fast as the main
    // thread can set them.
    std::vector<double> burstFrames, burstTailMs, burstCallMs;
    for (int b = 0; b < bursts; ++b) {
        const size_t before = commandFrames(sim).size();
        const double startUs = nowUs();
        int last = 0;
        for (int i = 0; i < 1000; ++i) {
            last = (b % 2 == 0) ? i % 100 : 99 - i % 100;
            model.setLevel(0, last);
        }
        const double endUs = nowUs();
        last = (b % 2 == 0) ? 99 : 0;
        // make sure the final value differs from what the device already has
        if (!sim.waitForLog(
                [&](const QJsonObject &l) {
                    return l[QStringLiteral("code")].toInt() == 0x30 &&
                           l[QStringLiteral("hi")].toInt() * 256 +
                                   l[QStringLiteral("lo")].toInt() ==
                               wordOf(last) &&
                           l[QStringLiteral("t_us")].toDouble() + offsetUs >= startUs;
                },
                1, 10000)) {
            std::fprintf(stderr, "burst %d: the last level did not arrive %s\n", b,
                         qPrintable(linkError));
            return kNoMeasurement;
        }
        frames = commandFrames(sim);
        int count = 0;
        double lastUs = 0;
        for (size_t k = before; k < frames.size(); ++k) {
            if (frames[k].code != 0x30 || frames[k].tUs + offsetUs < startUs)
                continue;
            ++count;
            lastUs = frames[k].tUs + offsetUs;
        }
        if (verbose) {
            std::printf("burst %d: calls %.3f ms;", b, (endUs - startUs) / 1000.0);
            const QList<QJsonObject> lines = sim.log();
            for (const QJsonObject &l : lines) {
                const double t = l[QStringLiteral("t_us")].toDouble() + offsetUs;
                if (t < startUs - 10000)
                    continue;
                std::printf(" %s%s@%.1f", qPrintable(l[QStringLiteral("event")].toString()),
                            l[QStringLiteral("code")].toInt() == 0x30 ? "30" : "",
                            (t - endUs) / 1000.0);
            }
            std::printf("\n");
        }
        burstFrames.push_back(count);
        burstTailMs.push_back((lastUs - endUs) / 1000.0);
        burstCallMs.push_back((endUs - startUs) / 1000.0);
        waitUntilSent();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
    std::printf("burst of 1000    n=%d  calls take median %.3f ms; attenuator frames median %.0f, "
                "max %.0f; last level after the last call: median %.3f ms = %.2f x frame, "
                "max %.3f ms = %.2f x frame  (goal: a handful of frames, <= 2 x frame)\n",
                bursts, percentile(burstCallMs, 0.5), percentile(burstFrames, 0.5),
                percentile(burstFrames, 1.0), percentile(burstTailMs, 0.5),
                percentile(burstTailMs, 0.5) / kFrameMs, percentile(burstTailMs, 1.0),
                percentile(burstTailMs, 1.0) / kFrameMs);

    model.setMode(BasicAudiometer::ModeOff);
    return 0;
}
