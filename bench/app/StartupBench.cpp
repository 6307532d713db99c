// Start-up of the workstation until its main window is painted, against a
// minimal Qt Widgets window, and its resident memory once it is up.
//
//   lyr_startup_bench [--quick] [--runs N]
//
// --quick: three runs, without the simulated audiometer.
//
// Every run is a new process in a settings and data profile of its own (one
// profile per scenario, warmed up once so the database and the calibration
// cache exist, as on a workstation in use).
#include "SimProcess.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Sample
{
    double ms = 0;
    double processorMs = 0; // of all the program's threads, as it reports it
    double rssMb = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts the program and waits until it reports its painted main window.
bool runOnce(const QString &program, const QProcessEnvironment &env, Sample *sample)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return false;
    QByteArray output;
    const auto shownLine = [&output]() -> QByteArray {
        const qsizetype at = output.indexOf("main window shown");
        const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
        return end < 0 ? QByteArray() : output.mid(at, end - at);
    };
    while (shownLine().isEmpty()) {
        if (!process.waitForReadyRead(30000)) {
            std::fprintf(stderr, "%s did not show its window:\n%s\n", qPrintable(program),
                         output.constData());
            process.kill();
            process.waitForFinished();
            return false;
        }
        output += process.readAllStandardError();
    }
    sample->ms = double(clock.nsecsElapsed()) / 1e6;
    // "main window shown ... (processor N ms)"
    const QByteArray line = shownLine();
    const qsizetype processor = line.indexOf("(processor ");
    if (processor >= 0)
        sample->processorMs = line.mid(processor + 11).split(' ').value(0).toDouble();
    sample->rssMb = residentMb(process.processId());
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return true;
}

struct Scenario
{
    const char *name;
    QString program;
    QStringList simArguments; // empty: no device
    bool device = false;
    bool splash = true; // the user's "ShowSplash"
};

// One scenario's profile (and simulator), warmed up by one start.
class Prepared
{
public:
    explicit Prepared(const Scenario &scenario)
        : m_scenario(scenario)
    {}

    bool prepare()
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                     m_profile.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_profile.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lyr.startup.debug=true"));
        if (!m_env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The profile's store is written before the first start.
        qputenv("XDG_CONFIG_HOME", m_profile.filePath(QStringLiteral("config")).toLocal8Bit());
        if (!m_scenario.splash)
            lyr::SettingsStore::userStore().setValue(
                lyr::kRegistryRoot, QStringLiteral("ShowSplash"), lyr::RegistryValue::fromDword(0));
        if (m_scenario.device) {
            qputenv("LYR_SIM", LYR_SIM_PATH);
            if (!m_sim.start(m_scenario.simArguments))
                return false;
            // The simulator's port.
            const QString key = lyr::kRegistryRoot + QStringLiteral("\\Configuration");
            lyr::SettingsStore &store = lyr::SettingsStore::userStore();
            store.setValue(key, QStringLiteral("NoAudiometer"), lyr::RegistryValue::fromDword(0));
            store.setValue(key, QStringLiteral("SerialPortName"),
                           lyr::RegistryValue::fromString(m_sim.portPath()));
        }
        Sample warmUp;
        return run(&warmUp);
    }

    bool run(Sample *sample)
    {
        if (runOnce(m_scenario.program, m_env, sample))
            return true;
        std::fprintf(stderr, "%s failed\n", m_scenario.name);
        if (m_scenario.device)
            for (const QJsonObject &line : m_sim.log())
                std::fprintf(stderr, "  sim: %s\n",
                             QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return false;
    }

    const Scenario &scenario() const { return m_scenario; }
    std::vector<Sample> samples;

private:
    Scenario m_scenario;
    QTemporaryDir m_profile;
    QProcessEnvironment m_env;
    lyr::test::SimProcess m_sim;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 15;
    const QStringList args = app.arguments();
    // The short version in the test suite leaves the simulator out: on a
    // machine busy with a parallel build the device's byte time-outs expire and
    // the retry question would wait for an answer nobody gives.
    const bool quick = args.contains(QStringLiteral("--quick"));
    if (quick)
        runs = 3;
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt > 0 && runsAt + 1 < args.size())
        runs = std::max(1, args[runsAt + 1].toInt());

    const Scenario scenarios[] = {
        {"minimal Qt Widgets window", QStringLiteral(LYR_MINIMAL_PATH), {}, false},
        {"lyr, no audiometer", QStringLiteral(LYR_APP_PATH), {}, false},
        {"lyr, lyr-sim --fast", QStringLiteral(LYR_APP_PATH), {QStringLiteral("--fast")}, true},
        {"lyr, lyr-sim at 19200 baud", QStringLiteral(LYR_APP_PATH), {}, true},
        {"lyr, lyr-sim --fast, no splash",
         QStringLiteral(LYR_APP_PATH),
         {QStringLiteral("--fast")},
         true,
         false},
    };
    // The runs of all scenarios take turns, so that a change in the machine's
    // load falls on all of them alike.
    std::vector<std::unique_ptr<Prepared>> prepared;
    for (const Scenario &scenario : scenarios) {
        if (quick && scenario.device)
            continue;
        prepared.push_back(std::make_unique<Prepared>(scenario));
        if (!prepared.back()->prepare())
            return 1;
    }
    for (int i = 0; i < runs; ++i) {
        for (auto &p : prepared) {
            Sample sample;
            if (!p->run(&sample))
                return 1;
            p->samples.push_back(sample);
        }
    }
    double baseline = 0;
    double baselineProcessor = 0;
    double baselineRss = 0;
    std::printf("start-up to the painted main window, %d runs each (median); processor time of\n"
                "the program's threads until then, which a busy machine disturbs less\n",
                runs);
    for (const auto &p : prepared) {
        std::vector<double> ms, processor, rss;
        for (const Sample &sample : p->samples) {
            ms.push_back(sample.ms);
            processor.push_back(sample.processorMs);
            rss.push_back(sample.rssMb);
        }
        const double m = median(ms);
        const double c = median(processor);
        const double r = median(rss);
        if (baseline == 0) {
            baseline = m;
            baselineProcessor = c;
            baselineRss = r;
        }
        std::printf("  %-32s %7.1f ms (x %.2f)   processor %6.1f ms (x %.2f)   resident %5.1f MB "
                    "(x %.2f)\n",
                    p->scenario().name, m, m / baseline, c,
                    baselineProcessor > 0 ? c / baselineProcessor : 0.0, r, r / baselineRss);
    }
    std::printf("goals: start-up <= 1.6 x the minimal window without a device, <= 2 x with "
                "lyr-sim --fast; resident memory <= 80 MB\n");
    return 0;
}
