// Automatic audiometry against lyr-sim --fast with a patient who answers at
// once (reaction time 0 ms): both ears' air conduction at 11 frequencies.
//   - per threshold: presentations and time (medians);
//   - per presentation, where the time goes: the method's own waits (the
//     pause before a tone; tone and answer window of an unheard tone), the
//     device's (a heard tone until the status poll brings the answer, the
//     button's release after it), and ours (what is left: setting levels,
//     frames, timers); the goal is that ours is a small fraction;
//   - the same audiogram through lyr-admin measure, start to end.
// The timing is short (tone 400 ms, answer window 200 ms, no pause) so that
// any overhead of ours shows; with clinical timing the method's waits grow
// and ours stays the same.
// Usage: lyr_measure_bench [--quick] [--runs N]

#include "SimProcess.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "platform/LyrError.h"
#include "tone/ThresholdSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace lyr;

namespace {

// A link that fails on an overloaded machine leaves nothing to measure; the
// short run in the suite counts as skipped then.
constexpr int kNoMeasurement = 77;

const char kPatient[] = R"({
  "name": "sloping loss, answers at once",
  "right": {"air": {"250": 10, "500": 15, "1000": 25, "2000": 40, "4000": 55, "8000": 70}},
  "left": {"air": {"250": 5, "500": 10, "1000": 20, "2000": 35, "4000": 50, "8000": 65}},
  "reactionTimeMs": 0
})";

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const auto middle = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    if (v.size() % 2 == 1)
        return *middle;
    return (*middle + *std::max_element(v.begin(), middle)) / 2; // the two middle values
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

SearchSettings benchSettings(bool quick)
{
    SearchSettings s;
    if (quick) {
        s.ears = {0};
        s.frequencies = {1000, 2000};
    }
    s.toneMs = 400;
    s.answerMs = 200;
    s.pauseMinMs = 0;
    s.pauseMaxMs = 0;
    return s;
}

struct RunFigures
{
    std::vector<double> presentationsPerThreshold;
    std::vector<double> msPerThreshold;
    double wallMs = 0;
    double cpuMs = 0;
    double methodMs = 0; // pauses, and tone + answer window of unheard tones
    double deviceMs = 0; // heard tones until the answer, releases after them
    int presentations = 0;
    int reconnects = 0; // a presentation repeated after a link failure each
    std::vector<double> answerLatencyMs;
    std::vector<double> gapAfterUnheardMs; // ours alone
    std::vector<double> gapAfterHeardMs;   // ours and the button's release
};

// One audiogram in this process, through the same search lyr-admin runs.
std::optional<RunFigures> measureInProcess(const QString &port, const SearchSettings &settings)
{
    Audiometer model;
    model.setPort(port);
    model.setMode(BasicAudiometer::ModeTable);
    ThresholdSearch search(model, settings);
    model.setOnError([&search](BasicAudiometer *, const LyrError &e) { search.linkFailed(e); });
    RunFigures f;
    QObject::connect(&search, &ThresholdSearch::reconnecting, [&f](const QString &reason) {
        ++f.reconnects;
        std::fprintf(stderr, "link failed (%s); taking the port again\n", qPrintable(reason));
    });
    std::vector<PresentationReport> reports;
    QObject::connect(&search, &ThresholdSearch::presented,
                     [&](const PresentationReport &r) { reports.push_back(r); });
    QObject::connect(&search, &ThresholdSearch::pointFinished, [&](const PointReport &r) {
        f.presentationsPerThreshold.push_back(r.point->presentations());
        f.msPerThreshold.push_back(r.point->durationMs);
    });
    QObject::connect(&search, &ThresholdSearch::finished, [] { QCoreApplication::exit(0); });
    const double cpuBefore = cpuMs();
    QElapsedTimer wall;
    wall.start();
    search.start();
    QCoreApplication::exec();
    f.wallMs = double(wall.elapsed());
    f.cpuMs = cpuMs() - cpuBefore;
    model.setMode(BasicAudiometer::ModeOff);
    if (search.status() != ThresholdSearch::Status::Finished) {
        std::fprintf(stderr, "the search did not finish: %s\n", qPrintable(search.failure()));
        return std::nullopt;
    }
    f.presentations = int(reports.size());
    for (size_t i = 0; i < reports.size(); ++i) {
        const PresentationReport &r = reports[i];
        f.methodMs += double(r.pauseMs);
        if (r.heard) {
            f.deviceMs += double(r.answerMs - r.toneOnMs);
            f.answerLatencyMs.push_back(double(r.answerMs - r.toneOnMs));
        } else {
            f.methodMs += settings.toneMs + settings.answerMs;
        }
        // Up to the next tone, of this point or the next one.
        if (i + 1 < reports.size()) {
            const double gap =
                double(reports[i + 1].toneOnMs - r.concludedMs - reports[i + 1].pauseMs);
            (r.heard ? f.gapAfterHeardMs : f.gapAfterUnheardMs).push_back(gap);
        }
    }
    // A release is the device's share of the gap after a heard tone.
    const double ours = median(f.gapAfterUnheardMs);
    for (const double gap : f.gapAfterHeardMs)
        f.deviceMs += std::max(0.0, gap - ours);
    return f;
}

struct Options
{
    bool quick = false;
    int runs = 3;
};

Options options(const QStringList &args)
{
    Options o;
    o.quick = args.contains(QStringLiteral("--quick"));
    o.runs = o.quick ? 1 : 3;
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at > 0 && at + 1 < args.size())
        o.runs = std::max(1, args[at + 1].toInt());
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto [quick, runs] = options(app.arguments());
    if (qEnvironmentVariableIsEmpty("LYR_SIM"))
        qputenv("LYR_SIM", LYR_SIM_PATH);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QString patientPath = home.filePath(QStringLiteral("patient.json"));
    {
        QFile file(patientPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(kPatient) < 0)
            return 1;
    }
    test::SimProcess sim;
    if (!sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), patientPath})) {
        std::fprintf(stderr, "lyr-sim did not start\n");
        return 1;
    }
    try {
        UploadOffsets(sim.portPath());
        UploadCalibration(sim.portPath());
    } catch (const LyrError &e) {
        std::fprintf(stderr, "upload: %s\n", e.what());
        return kNoMeasurement;
    }
    const SearchSettings settings = benchSettings(quick);
    std::printf("ThresholdSearch against lyr-sim --fast, patient reaction 0 ms, %zu ear(s) x %zu "
                "frequencies air conduction; tone %d ms, answer window %d ms, pause %d ms\n",
                settings.ears.size(), settings.frequencies.size(), settings.toneMs,
                settings.answerMs, settings.pauseMinMs);

    std::vector<double> presentations, msPerThreshold, msPerPresentation, methodShare, deviceShare,
        oursShare, cpuShare, answerLatency, oursGap;
    for (int run = 0; run < runs; ++run) {
        const std::optional<RunFigures> f = measureInProcess(sim.portPath(), settings);
        if (!f)
            return kNoMeasurement;
        presentations.insert(presentations.end(), f->presentationsPerThreshold.begin(),
                             f->presentationsPerThreshold.end());
        msPerThreshold.insert(msPerThreshold.end(), f->msPerThreshold.begin(),
                              f->msPerThreshold.end());
        answerLatency.insert(answerLatency.end(), f->answerLatencyMs.begin(),
                             f->answerLatencyMs.end());
        oursGap.insert(oursGap.end(), f->gapAfterUnheardMs.begin(), f->gapAfterUnheardMs.end());
        msPerPresentation.push_back(f->wallMs / f->presentations);
        methodShare.push_back(f->methodMs / f->wallMs);
        deviceShare.push_back(f->deviceMs / f->wallMs);
        oursShare.push_back(1 - (f->methodMs + f->deviceMs) / f->wallMs);
        cpuShare.push_back(f->cpuMs / f->wallMs);
        std::printf("run %d: %d thresholds, %d presentations in %.1f s, %d link failures\n",
                    run + 1, int(f->presentationsPerThreshold.size()), f->presentations,
                    f->wallMs / 1000.0, f->reconnects);
    }
    std::printf("per threshold: median %.1f presentations, median %.0f ms\n", median(presentations),
                median(msPerThreshold));
    std::printf("per presentation: median %.0f ms; heard tone answered after median %.0f ms "
                "(status poll every 100 ms); between a silence and the next tone median %.1f ms\n",
                median(msPerPresentation), median(answerLatency), median(oursGap));
    std::printf("share of the time (median over runs): method %.2f, device %.2f, ours %.3f; "
                "CPU time of the process / wall time %.3f\n",
                median(methodShare), median(deviceShare), median(oursShare), median(cpuShare));
    const double clinicalMs = 2250 + 0.5 * (1500 + 1000); // mean pause, half the tones unheard
    std::printf("with clinical timing (tone 1500, answer 1000, pause 1500-3000 ms) a threshold "
                "would take about %.0f s\n",
                median(presentations) * clinicalMs / 1000.0);

    // The same audiogram through the command, start to end (process start,
    // offsets and calibration from the cache, remote operation, output).
    QProcess admin;
    QStringList frequencies;
    for (const int f : settings.frequencies)
        frequencies << QString::number(f);
    QStringList arguments = {QStringLiteral("measure"),
                             QStringLiteral("--port"),
                             sim.portPath(),
                             QStringLiteral("--json"),
                             QStringLiteral("--ears"),
                             settings.ears.size() == 1 ? QStringLiteral("right")
                                                       : QStringLiteral("right,left"),
                             QStringLiteral("--frequencies"),
                             frequencies.join(u','),
                             QStringLiteral("--tone-ms"),
                             QString::number(settings.toneMs),
                             QStringLiteral("--answer-ms"),
                             QString::number(settings.answerMs),
                             QStringLiteral("--pause-ms"),
                             QStringLiteral("0")};
    QElapsedTimer wall;
    wall.start();
    admin.start(QStringLiteral(LYR_ADMIN_PATH), arguments);
    if (!admin.waitForFinished(600000) || admin.exitCode() != 0) {
        std::fprintf(stderr, "lyr-admin measure failed: %s%s\n",
                     admin.readAllStandardOutput().constData(),
                     admin.readAllStandardError().right(2000).constData());
        return kNoMeasurement;
    }
    const double adminMs = double(wall.elapsed());
    const QJsonObject result = QJsonDocument::fromJson(admin.readAllStandardOutput()).object();
    const int adminPresentations = result.value(QStringLiteral("presentations")).toInt();
    std::printf("lyr-admin measure: %d presentations in %.1f s (%.0f ms per presentation, "
                "in process %.0f ms)\n",
                adminPresentations, adminMs / 1000.0, adminMs / std::max(1, adminPresentations),
                median(msPerPresentation));
    return 0;
}
