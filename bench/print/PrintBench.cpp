// Measures the time to write a two-page print PDF (an audiogram printout with
// its tables on the upper half of each page, the site, patient and footer
// blocks; two audiogram exams) against drawing the same two audiograms as
// PDF pages the way "lyr-admin render" does. Prints medians and their ratio.
// With --keep FOLDER the files of the last run stay there for a look.

#include "print/ExamPrinters.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/Exam.h"
#include "records/Patient.h"
#include "tone/AudiogramRender.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lyr;

namespace {

// Air and bone conduction of both ears, masking and a tinnitus entry, SISI
// and Weber/Rinne results, so every part of the printout has something.
QByteArray exampleBlock(int shift)
{
    QByteArray b(kAudiogramBlockSize, '\0');
    b[audiogram::earOffset(1)] = 1;
    for (int ear = 0; ear < 2; ++ear) {
        for (int s = 0; s < 11; ++s) {
            const int f = audiogram::kStorageFrequencies[size_t(s)];
            audiogram::writeEntry(b, audiogram::entryOffset(ear, 0, s),
                                  {f, 10 + shift + 4 * s + 15 * ear, 1, 0});
            if (s % 2 == 0)
                audiogram::writeEntry(b, audiogram::entryOffset(ear, 2, s),
                                      {f, 5 + shift + 3 * s + 15 * ear, 3, 0});
            if (s == 8)
                audiogram::writeEntry(b, audiogram::entryOffset(ear, 4, s), {f, 60 + shift, 14, 0});
        }
        audiogram::writeEntry(b, audiogram::tinnitusOffset(ear), {3350 + 1000 * ear, 45, 17, 0});
        for (int i = 0; i < audiogram::kSisiFrequencyCount; i += 2) {
            audiogram::SisiEntry e;
            e.oneDb = {40, 1, 15, uint16_t(5 + i), 20};
            e.xDb = {40, 3, 20, uint16_t(10 + i), 20};
            e.luescherIncrement = uint16_t(5 + 5 * i);
            audiogram::writeSisiEntry(b, ear, i, e);
        }
    }
    audiogram::WeberRinne w;
    w.weber = 2;
    w.rinne = {1, 2};
    w.texts = {QStringLiteral("2m"), QStringLiteral("4m"), QStringLiteral(">6m"),
               QStringLiteral("5m")};
    audiogram::writeWeberRinne(b, w);
    return b;
}

double elapsedMs(const std::function<void()> &run)
{
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int runs = 15;
    QString keep;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else
            runs = std::max(1, args[i].toInt());
    }
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);

    AudiogramExam exams[2];
    for (int i = 0; i < 2; ++i) {
        exams[i].setData(exampleBlock(10 * i));
        exams[i].Creation = 45000.5 + i;
        exams[i].Examiner = QStringLiteral("Weber");
    }
    Patient patient;
    patient.LastName = QStringLiteral("Mustermann");
    patient.FirstName = QStringLiteral("Erika");
    patient.HasDateOfBirth = true;
    patient.DateOfBirth = 20000;

    // Page 1 shows the first exam on its upper half, page 2 the second with
    // the first as comparison: the printers ask for their exams in page order.
    const auto report = [&](const QString &path) {
        PrintSetup setup;
        for (int t : {ptAudiogram, ptEmpty, ptAudiogram})
            setup.append(createPrinter(t));
        PrintContext context;
        int asked = 0;
        context.current = [&](int) -> Exam * { return &exams[asked++ % 2]; };
        context.comparison = [&](int) -> Exam * { return asked == 2 ? &exams[0] : nullptr; };
        context.site = {QStringLiteral("HNO-Praxis am Markt"),
                        {QStringLiteral("Dr. A. Beispiel"), QStringLiteral("Markt 3"),
                         QStringLiteral("12345 Musterstadt")}};
        context.patientOf = [&](const Exam &) {
            auto p = std::make_unique<Patient>();
            p->assign(patient);
            return p;
        };
        return writePrintSetupPdf(path, QStringLiteral("Lyr KX40"), setup, context);
    };
    // Render writes one file per exam, as "lyr-admin render" does.
    const QString reportPath = folder + QStringLiteral("/report.pdf");
    const QString renderPath = folder + QStringLiteral("/render-%1.pdf");
    const QByteArray blocks[2] = {exams[0].getData(), exams[1].getData()};
    const auto render = [&] {
        for (int i = 0; i < 2; ++i)
            writeAudiogramPdf(renderPath.arg(i), blocks[i], i ? &blocks[0] : nullptr);
    };

    if (report(reportPath) != 2) { // also warms up fonts and caches on both sides
        std::fprintf(stderr, "the report did not come out as two pages\n");
        return 1;
    }
    render();
    std::vector<double> reportTimes, renderTimes;
    // The sides take turns, so a noisy moment of the machine hits both.
    for (int i = 0; i < runs; ++i) {
        reportTimes.push_back(elapsedMs([&] { report(reportPath); }));
        renderTimes.push_back(elapsedMs(render));
    }
    std::sort(reportTimes.begin(), reportTimes.end());
    std::sort(renderTimes.begin(), renderTimes.end());
    const double reportMs = reportTimes[reportTimes.size() / 2];
    const double renderMs = renderTimes[renderTimes.size() / 2];
    std::printf("two-page print PDF (600 dpi)        : %8.2f ms median of %d\n", reportMs, runs);
    std::printf("the two audiograms as render draws  : %8.2f ms median of %d\n", renderMs, runs);
    std::printf("ratio print / render                : %8.2f\n", reportMs / renderMs);
    if (!keep.isEmpty())
        std::printf("files kept in %s\n", qPrintable(folder));
    return 0;
}
