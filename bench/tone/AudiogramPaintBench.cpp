// Measures a full repaint of one audiogram diagram with all sixteen result
// lists, the tinnitus entry and a comparison exam filled, at 1000 x 750
// pixels, against filling the same image with the background colour alone.
// Prints medians per frame and their ratio.

#include "records/ExamRecord.h"
#include "tone/LyrStaticAudiogram.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lyr;

namespace {

// Every list of the right ear filled at every frequency of the normal
// audiogram with its own kind, some with flags, so that lines, arrows,
// slashes and decorations all take part.
QByteArray fullBlock()
{
    const int kinds[16] = {1, 2, 3, 4, 14, 15, 8, 12, 9, 13, 10, 11, 6, 7, 16, 19};
    QByteArray b(kAudiogramBlockSize, '\0');
    b[audiogram::earOffset(1)] = 1;
    for (int list = 0; list < 16; ++list)
        for (int s = 0; s < audiogram::kSlotCount; ++s) {
            const int f = audiogram::kStorageFrequencies[size_t(s)];
            int level = 5 + 5 * list + 3 * s;
            uint8_t flags = 0;
            if (list == 1 && s % 5 == 2)
                flags = mfNoResponse;
            if (list == 0 && s % 4 == 1)
                flags = mfUncertain;
            if (list == 14 && s == 8)
                level = 140; // below the axis: arrow
            audiogram::writeEntry(b, audiogram::entryOffset(0, list, s),
                                  {f, level, uint8_t(kinds[list]), flags});
        }
    audiogram::writeEntry(b, audiogram::tinnitusOffset(0), {3350, 45, 17, 0});
    return b;
}

double medianMs(int frames, const std::function<void()> &frame)
{
    std::vector<double> times;
    times.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(5, atoi(argv[1])) : 300;

    const QByteArray block = fullBlock();
    LyrStaticAudiogram diagram(0);
    diagram.setUnheardMarkerVisible(true);
    diagram.loadExamBlock(block);
    diagram.loadComparison(block);
    const QRect area(0, 0, 1000, 750);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);

    auto paintFrame = [&] {
        QPainter p(&image);
        diagram.paint(p, area);
    };
    auto fillFrame = [&] {
        QPainter p(&image);
        p.fillRect(area, QColor(0xF0, 0xF0, 0xF0));
    };
    for (int i = 0; i < 20; ++i) { // warm up fonts and caches
        paintFrame();
        fillFrame();
    }
    if (qEnvironmentVariableIsSet("LYR_BENCH_IMAGE")) { // the measured picture, for a look
        paintFrame();
        image.save(qEnvironmentVariable("LYR_BENCH_IMAGE"));
    }
    const double fill = medianMs(frames, fillFrame);
    const double paint = medianMs(frames, paintFrame);
    std::printf("audiogram repaint 1000x750, 16 lists + tinnitus + comparison, %d frames\n",
                frames);
    std::printf("  median full repaint : %.3f ms\n", paint);
    std::printf("  median background   : %.3f ms\n", fill);
    std::printf("  ratio               : %.1f\n", fill > 0 ? paint / fill : 0.0);
    std::printf("  goal <= 4 ms        : %s\n", paint <= 4.0 ? "met" : "missed");
    return 0;
}
