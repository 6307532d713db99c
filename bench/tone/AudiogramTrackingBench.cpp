// Pointer tracking in the audiogram window against lyr-sim at 19200 baud:
//  - the time from a pointer move (a level step with the frequency locked)
//    until the attenuator frame is complete at the simulator (the link has its
//    echo back), as a ratio to the link's bound: one frame plus one status
//    poll in progress, 8 + 8 bytes of 10 bits at 19200 baud = 8.33 ms. Goals:
//    median <= 0.7 x, p99 <= 1.2 x. With masking two frames follow a move
//    (signal and masking channel); that case is shown beside it.
//  - the repaint of a measuring diagram of 1000 x 750 pixels while the
//    pointer tracks: every result list filled, comparison data, the cursor.
//    Goal: median <= 4 ms.
// Usage: lyr_audiogram_tracking_bench [--quick] [--moves N]

#define QTEST_QPA_MOUSE_HANDLING

#include "Percentile.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "link/CommThread.h"
#include "link/ConnectorOffsets.h"
#include "platform/LyrError.h"
#include "records/ExamRecord.h"
#include "settings/Configuration.h"
#include "tone/AudiogramForm.h"
#include "tone/DiagramProperties.h"
#include "tone/LyrAudiogramWidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace lyr;

namespace {

constexpr double kBoundMs = 16 * 10 * 1000.0 / 19200.0; // frame and poll, 8.33 ms

using test::percentile;

QPoint pixelOf(const QWidget *diagram, int frequency, int level)
{
    NormAudiogramProperties p;
    p.setRect(EdgeRect::fromQRect(diagram->rect()));
    return {p.xToPixel(frequency), p.yToPixel(level)};
}

// Every list of both ears filled, as in a long examination.
QByteArray fullBlock()
{
    const int kinds[16] = {1, 2, 3, 4, 14, 15, 8, 12, 9, 13, 10, 11, 6, 7, 16, 19};
    QByteArray b(kAudiogramBlockSize, '\0');
    b[audiogram::earOffset(1)] = 1;
    for (int ear = 0; ear < 2; ++ear)
        for (int list = 0; list < 16; ++list)
            for (int s = 0; s < audiogram::kSlotCount; ++s) {
                const int f = audiogram::kStorageFrequencies[size_t(s)];
                const uint8_t flags = list == 0 && s % 4 == 1 ? mfUncertain : 0;
                audiogram::writeEntry(b, audiogram::entryOffset(ear, list, s),
                                      {f, 5 + 5 * list + 3 * s, uint8_t(kinds[list]), flags});
            }
    return b;
}

// Moves the pointer between two levels with the frequency locked and times
// each move until the link has the frame back. Pauses of random length in
// between put the moves anywhere in the status poll's period.
struct Moves
{
    std::vector<double> total;  // move -> frame complete
    std::vector<double> window; // move -> frame queued (the workstation's part)
    int lost = 0;               // moves whose frame did not go out (a link failure)
};

// The same frames queued by a direct call of the model, without window and
// pointer: what the link alone takes on this machine now.
Moves timeDirect(Audiometer &model, int moves)
{
    CommThread *link = model.commThread();
    Moves ms;
    for (int i = 0; i < moves + 5; ++i) {
        QTest::qWait(5 + QRandomGenerator::global()->bounded(60));
        link->WaitUntilSent(500);
        const auto start = std::chrono::steady_clock::now();
        model.setLevel(0, i % 2 == 0 ? 45 : 40);
        const bool sent = link->WaitUntilSent(500);
        const auto end = std::chrono::steady_clock::now();
        if (!sent) {
            ++ms.lost;
            continue;
        }
        if (i >= 5) {
            ms.total.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            ms.window.push_back(0);
        }
    }
    return ms;
}

Moves timeMoves(AudiogramForm &form, Audiometer &model, int moves)
{
    QWidget *diagram = form.diagram(0);
    CommThread *link = model.commThread();
    std::chrono::steady_clock::time_point queued;
    model.setCommandMonitor([&queued](const Command &command) {
        if (command.code == 0x30 && queued == std::chrono::steady_clock::time_point())
            queued = std::chrono::steady_clock::now();
    });
    Moves ms;
    for (int i = 0; i < moves + 5; ++i) {
        QTest::qWait(5 + QRandomGenerator::global()->bounded(60));
        link->WaitUntilSent(500);
        const QPoint to = pixelOf(diagram, 1000, i % 2 == 0 ? 45 : 40);
        queued = {};
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseMove(diagram, to);
        const bool sent = link->WaitUntilSent(500);
        const auto end = std::chrono::steady_clock::now();
        if (!sent || queued == std::chrono::steady_clock::time_point()) {
            ++ms.lost;
            continue;
        }
        if (i >= 5) { // warm-up
            using Ms = std::chrono::duration<double, std::milli>;
            ms.total.push_back(Ms(end - start).count());
            ms.window.push_back(Ms(queued - start).count());
        }
    }
    model.setCommandMonitor({});
    return ms;
}

void reportMoves(const char *what, const Moves &ms)
{
    const double median = percentile(ms.total, 0.5);
    const double p99 = percentile(ms.total, 0.99);
    std::printf("%-26s n=%zu  median %.3f ms = %.2f x bound  p99 %.3f ms = %.2f x bound"
                "  (to the queue: median %.3f ms; lost %d)\n",
                what, ms.total.size(), median, median / kBoundMs, p99, p99 / kBoundMs,
                percentile(ms.window, 0.5), ms.lost);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("LYR_SIM"))
        qputenv("LYR_SIM", LYR_SIM_PATH);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    int moves = quick ? 40 : 400;
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--moves"))
            moves = std::max(10, args[i + 1].toInt());

    test::TestHome home; // settings of its own
    test::SimProcess sim;
    if (!sim.start({QStringLiteral("--patient"), QStringLiteral("none")})) {
        std::fprintf(stderr, "lyr-sim did not start\n");
        return 1;
    }
    setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
    Audiometer model;
    model.setOnError([](BasicAudiometer *, const LyrError &error) {
        std::fprintf(stderr, "link failure: %s\n", qPrintable(error.message()));
    });
    model.setPort(sim.portPath());
    Configuration configuration;
    configuration.EquippedPhones = 0x03FE;
    configuration.SignalLevelStep = 5;
    configuration.MaskingLevelStep = 5;

    AudiogramForm form;
    form.resize(1000, 750 + AudiogramForm::kBottomPanelHeight);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    form.setAudiometer(&model);
    form.applyConfiguration(configuration);
    form.showExam(nullptr);
    sim.waitForEvent(QStringLiteral("start"));
    model.commThread()->WaitUntilSent(2000);

    // Manual presentation, the frequency locked at 1 kHz.
    QWidget *right = form.diagram(0);
    LyrAudiogram &ear = form.diagram(0)->audiogram();
    ear.setSignalMode(SignalMode::Manual);
    form.diagram(1)->audiogram().setSignalMode(SignalMode::Manual);
    for (int click = 0; click < 2; ++click) {
        QTest::mouseMove(right, pixelOf(right, 1000, 40));
        QTest::mouseClick(right, Qt::LeftButton, Qt::NoModifier, pixelOf(right, 1000, 40));
    }
    std::printf("pointer move -> attenuator frame at lyr-sim (19200 baud), bound %.2f ms\n",
                kBoundMs);
    const Moves direct = timeDirect(model, moves);
    reportMoves("link alone (model call)", direct);
    const Moves plain = timeMoves(form, model, moves);
    reportMoves("level, no masking", plain);
    for (int side = 0; side < 2; ++side)
        form.diagram(side)->audiogram().setMaskingMode(MaskingMode::Distanced);
    const Moves masked = timeMoves(form, model, moves);
    reportMoves("level with masking (2 fr.)", masked);
    const double median = percentile(plain.total, 0.5) / kBoundMs;
    const double p99 = percentile(plain.total, 0.99) / kBoundMs;
    std::printf("  goal median <= 0.70 x, p99 <= 1.20 x: %s\n",
                median <= 0.7 && p99 <= 1.2 ? "met" : "missed");
    std::printf("  pointer path / link alone: median %.2f, p99 %.2f\n",
                percentile(plain.total, 0.5) / percentile(direct.total, 0.5),
                percentile(plain.total, 0.99) / percentile(direct.total, 0.99));

    // The repaint while tracking: a diagram of 1000 x 750 with every list,
    // comparison data and the cursor, moved a step before every frame.
    LyrAudiogramWidget big(0);
    big.resize(1000, 750);
    big.show();
    if (!QTest::qWaitForWindowExposed(&big))
        return 1;
    const QByteArray block = fullBlock();
    big.diagram().loadExamBlock(block);
    big.diagram().loadComparison(block);
    big.setAudiometer(&model);
    big.audiogram().activate(LyrAudiogram::BothRoles);
    big.audiogram().setMaskingMode(MaskingMode::Manual);
    QImage image(big.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paint;
    const int frames = quick ? 50 : 500;
    for (int i = 0; i < frames + 10; ++i) {
        model.setLevel(0, 20 + 5 * (i % 10)); // the cursor moves
        const auto start = std::chrono::steady_clock::now();
        big.render(&image);
        const auto end = std::chrono::steady_clock::now();
        if (i >= 10)
            paint.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    const double paintMedian = percentile(paint, 0.5);
    std::printf("repaint while tracking, 1000 x 750, every list + comparison + cursor\n");
    std::printf("  median %.3f ms, p99 %.3f ms; goal median <= 4 ms: %s (%.2f x)\n", paintMedian,
                percentile(paint, 0.99), paintMedian <= 4.0 ? "met" : "missed", paintMedian / 4.0);
    big.audiogram().activate(LyrAudiogram::NoRole);
    model.setMode(BasicAudiometer::ModeOff);
    return 0;
}
