// Times of the serial link against lyr-sim at 19200 baud, as ratios to the
// time the bytes need on the wire:
//   - one command frame (4 bytes out, 4 echoed: 8 bytes, 4.17 ms),
//   - one status query (4 bytes each way: 8 bytes, 4.17 ms),
//   - the period of the status poll (100 ms) as the device sees it.
// Usage: lyr_link_bench [--quick] [--frames N] [--seconds S]

#include "SimProcess.h"
#include "link/ASyncIO.h"
#include "link/CommThread.h"
#include "link/CommandQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lyr;

namespace {

// At 19200 baud with 10 bits per byte, one byte takes about 0.521 ms, so the 8 bytes of a frame
// and its echo take about 4.167 ms.
constexpr double kByteMs = 10.0 * 1000.0 / 19200.0; // 8N1: 10 bits per byte
constexpr double kFrameWireMs = 8 * kByteMs;

// Interpolates linearly between neighbouring sorted values; v is a copy, so sorting leaves the
// caller's vector as it was. With 5 values and p = 0.99, rank is 3.96, so the result is v[3] +
// 0.96 × (v[4] − v[3]).
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double rank = p * double(v.size() - 1);
    const size_t lo = size_t(std::floor(rank));
    // Clamping hi keeps p = 1.0 inside the vector; there rank equals lo, so the result is the
    // largest value.
    const size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - double(lo));
}

void report(const char *what, const std::vector<double> &ms)
{
    // The command frame and the status query both put 8 bytes on the wire, so one denominator
    // serves both reports.
    const double median = percentile(ms, 0.5);
    const double p99 = percentile(ms, 0.99);
    std::printf("%-16s n=%zu  median %.3f ms = %.3f x wire  p99 %.3f ms = %.3f x wire"
                "  (wire %.3f ms; goal median <= 1.25 x, p99 <= 2 x)\n",
                what, ms.size(), median, median / kFrameWireMs, p99, p99 / kFrameWireMs,
                kFrameWireMs);
}

// Runs count + 10 frames and drops the first ten. The frame callable still receives those ten
// indices, so its arguments start at 0, not at the first kept run.
template <typename F> std::vector<double> timeFrames(int count, F frame)
{
    std::vector<double> ms;
    ms.reserve(size_t(count));
    for (int i = 0; i < count + 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame(i);
        const auto end = std::chrono::steady_clock::now();
        if (i >= 10) // warm-up
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    int frames = quick ? 50 : 1000;
    double seconds = quick ? 1.5 : 20.0;
    // Stopping at i + 1 < size makes sure each flag has a following value; a flag given last is
    // ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--frames"))
            frames = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
    }
    // A LYR_SIM value that is already set wins; the build's path is only the fallback.
    if (qEnvironmentVariableIsEmpty("LYR_SIM"))
        qputenv("LYR_SIM", LYR_SIM_PATH);

    lyr::test::SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "lyr-sim did not start\n");
        return 1;
    }
    std::printf("lyr-sim at 19200 baud on %s\n", qPrintable(sim.portPath()));

    {
        // The frames run at the communication thread's priority.
        (void)setpriority(PRIO_PROCESS, ::gettid(), getpriority(PRIO_PROCESS, 0) - 1);
        // io lives in this block, so it is destroyed before the CommThread below opens the same
        // port.
        ASyncIO io(sim.portPath());
        report("command frame", timeFrames(frames, [&](int i) {
                   // The second byte cycles through 0x20 to 0x2F, and the third is i truncated to
                   // 8 bits.
                   io.SendCommand(0x30, uint8_t(0x20 + i % 16), uint8_t(i));
               }));
        report("status query", timeFrames(frames, [&](int) { io.StatusCommand(0x80); }));
    }

    // The poll period as the device sees it: distance of successive queries.
    {
        CommandQueue queue;
        CommThread link(sim.portPath(), &queue);
        link.Control('A');
        QElapsedTimer timer;
        timer.start();
        // Events are pumped in slices of up to 50 ms, with 20 ms sleeps between them, for the
        // requested number of seconds.
        while (timer.elapsed() < qint64(seconds * 1000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50),
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The link is stopped before the log is read, so no poll arrives after the analysis
        // starts.
        link.Stop();
    }
    std::vector<double> starts;
    bool afterStart = false;
    for (const QJsonObject &line : sim.log()) {
        const QString event = line[QStringLiteral("event")].toString();
        // Only status entries after the first start entry count; earlier status entries are
        // skipped.
        afterStart = afterStart || event == QLatin1String("start");
        if (afterStart && event == QLatin1String("status"))
            starts.push_back(line[QStringLiteral("t_us")].toDouble() / 1000.0);
    }
    std::vector<double> deviation, period;
    // For poll times 0, 101 and 199 ms, the periods are 101 and 98; with a 100 ms poll period, the
    // deviations are 1 and 2.
    for (size_t i = 1; i < starts.size(); ++i) {
        period.push_back(starts[i] - starts[i - 1]);
        deviation.push_back(std::abs(period.back() - CommThread::kPollPeriodMs));
    }
    // At least two deviations, meaning three polls, are needed before the percentiles are
    // reported.
    if (deviation.size() < 2) {
        std::fprintf(stderr, "too few polls\n");
        return 1;
    }
    std::printf("status poll      n=%zu  period median %.3f ms, deviation from %d ms: median "
                "%.3f ms, p99 %.3f ms  (goal median <= 2 ms)\n",
                period.size(), percentile(period, 0.5), CommThread::kPollPeriodMs,
                percentile(deviation, 0.5), percentile(deviation, 0.99));
    return 0;
}
