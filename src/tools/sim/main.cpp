// lyr-sim: a simulated audiometer on a pseudo terminal, for the demo, the
// tests and development without the device.

#include "ControlFifo.h"
#include "FrameLog.h"
#include "MemoryImage.h"
#include "PatientProfile.h"
#include "SimDevice.h"
#include "SimLink.h"
#include "SimProtocol.h"
#include "StateLog.h"

#include <QStringList>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

using namespace lyr::sim;

namespace {

const char kHelp[] =
    "Usage: lyr-sim [options]\n"
    "\n"
    "Simulated audiometer for the Lyr workstation. It opens a pseudo terminal,\n"
    "prints the path of the port to use (for example /dev/pts/3) as the first\n"
    "line on standard output, and speaks the device's side of the serial\n"
    "protocol there: byte echo, command frames ending in 0xFF, status query\n"
    "0x80, memory reads \"U\", start \"A\" and end \"3\" of remote operation,\n"
    "hand-over frames and resynchronisation \"z\". It runs until it is\n"
    "terminated (SIGTERM, SIGINT) or unplugged.\n"
    "\n"
    "Options:\n"
    "  --fast                 Answer at once instead of at the pace of a 19200\n"
    "                         baud line (10 bits per byte, 0.52 ms).\n"
    "  --log FILE             Write one JSON object per line for every frame\n"
    "                         received: {\"t_us\":N,\"event\":E,...} with E one of\n"
    "                         command (code, hi, lo), status (status), memory\n"
    "                         (address, count), start, resync, unplug, and\n"
    "                         incomplete, bad-frame, bad-echo for damaged frames.\n"
    "                         t_us counts microseconds since the start.\n"
    "  --link PATH            Also make PATH a symbolic link to the port.\n"
    "  --memory FILE          Device memory: raw bytes from address 0 (at most\n"
    "                         64 KiB). Default: the factory memory with the\n"
    "                         connector-offset rows and calibration records.\n"
    "  --dump-memory FILE     Write the factory memory image (64 KiB) and exit.\n"
    "  --status B             Initial status byte (bit 0: patient button of\n"
    "                         channel 0, bit 1: channel 1). Default 0.\n"
    "  --status-fifo PATH     Read commands from this named pipe (created if\n"
    "                         missing), one per line:\n"
    "                           press 0|1     hold down a patient button\n"
    "                           release [0|1] let go of one or all buttons\n"
    "                           status B      set the status byte\n"
    "                           fault MODE    switch the fault (or none)\n"
    "                           unplug        close the port\n"
    "                           patient off|on  the patient stops or resumes\n"
    "                                         listening\n"
    "                           louder [F R L]  which ear hears its tone louder\n"
    "                                         now (or tones of F Hz at R and L\n"
    "                                         dB HL); the control line of the\n"
    "                                         log answers right, left or equal\n"
    "  --fault MODE           Inject a fault: silent (no answer at all), zero\n"
    "                         (every byte answered with 0x00), garble (wrong\n"
    "                         echo in every command frame and status query,\n"
    "                         resynchronisation answered), noresync (garbled\n"
    "                         frames and no answer \"z\" to the resynchronisation).\n"
    "  --fault-after N        Serve N frames normally before the fault starts.\n"
    "  --unplug-after N       Close the port after N frames, as if the cable\n"
    "                         were pulled, and exit.\n"
    "  --patient FILE.json    The virtual patient in the booth (format in the\n"
    "                         README); \"none\" for nobody. Default: the demo\n"
    "                         patient (mild high-frequency loss on the right,\n"
    "                         moderate flat loss on the left). The patient\n"
    "                         presses the button of a channel whose tone it hears.\n"
    "  --seed N               Seed of the patient's false responses (overrides\n"
    "                         the file's \"seed\").\n"
    "  --state-log FILE       Write the device's state as JSON lines, one per\n"
    "                         changed field: {\"t_us\":N,\"channel\":0|1|null,\n"
    "                         \"field\":F,\"value\":V}, with \"code\" (the command)\n"
    "                         or \"reason\" (a patient button). The power-on state\n"
    "                         comes first.\n"
    "  --help                 Show this text.\n";

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 'q';
    (void)::write(g_signalPipe[1], &c, 1);
}

int usage(const QString &message)
{
    std::fprintf(stderr, "lyr-sim: %s\n(see lyr-sim --help)\n", qPrintable(message));
    return 2;
}

bool parseNumber(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 0);
    return ok && *value >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    bool byteTiming = true;
    QString logPath, linkPath, memoryPath, dumpPath, fifoPath, patientPath, stateLogPath;
    std::optional<uint32_t> seed;
    Fault fault = Fault::None;
    int faultAfter = 0, unplugAfter = 0, status = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == QLatin1String("--fast")) {
            byteTiming = false;
        } else if (a == QLatin1String("--log")) {
            if (!value(&logPath))
                return usage(QStringLiteral("--log needs a file"));
        } else if (a == QLatin1String("--link")) {
            if (!value(&linkPath))
                return usage(QStringLiteral("--link needs a path"));
        } else if (a == QLatin1String("--memory")) {
            if (!value(&memoryPath))
                return usage(QStringLiteral("--memory needs a file"));
        } else if (a == QLatin1String("--dump-memory")) {
            if (!value(&dumpPath))
                return usage(QStringLiteral("--dump-memory needs a file"));
        } else if (a == QLatin1String("--status-fifo")) {
            if (!value(&fifoPath))
                return usage(QStringLiteral("--status-fifo needs a path"));
        } else if (a == QLatin1String("--status")) {
            if (!value(&v) || !parseNumber(v, &status) || status > 255)
                return usage(QStringLiteral("--status needs a byte"));
        } else if (a == QLatin1String("--fault")) {
            const std::optional<Fault> f = value(&v) ? faultFromName(v) : std::nullopt;
            if (!f)
                return usage(QStringLiteral("--fault needs silent, zero, garble or noresync"));
            fault = *f;
        } else if (a == QLatin1String("--fault-after")) {
            if (!value(&v) || !parseNumber(v, &faultAfter))
                return usage(QStringLiteral("--fault-after needs a number"));
        } else if (a == QLatin1String("--patient")) {
            if (!value(&patientPath))
                return usage(QStringLiteral("--patient needs a file or none"));
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            const uint32_t n = value(&v) ? v.toUInt(&ok, 0) : 0;
            if (!ok)
                return usage(QStringLiteral("--seed needs a number"));
            seed = n;
        } else if (a == QLatin1String("--state-log")) {
            if (!value(&stateLogPath))
                return usage(QStringLiteral("--state-log needs a file"));
        } else if (a == QLatin1String("--unplug-after")) {
            if (!value(&v) || !parseNumber(v, &unplugAfter))
                return usage(QStringLiteral("--unplug-after needs a number"));
        } else {
            return usage(QStringLiteral("unknown option %1").arg(a));
        }
    }

    MemoryImage memory = MemoryImage::factoryDefault();
    QString error;
    if (!dumpPath.isEmpty()) {
        if (!memory.save(dumpPath, &error))
            return usage(QStringLiteral("cannot write %1: %2").arg(dumpPath, error));
        return 0;
    }
    if (!memoryPath.isEmpty() && !memory.load(memoryPath, &error))
        return usage(QStringLiteral("cannot read %1: %2").arg(memoryPath, error));

    std::optional<PatientProfile> patient = PatientProfile::demo();
    if (patientPath == QLatin1String("none"))
        patient.reset();
    else if (!patientPath.isEmpty() && !(patient = PatientProfile::fromFile(patientPath, &error)))
        return usage(QStringLiteral("cannot read the patient %1: %2").arg(patientPath, error));
    if (patient && seed)
        patient->seed = *seed;

    try {
        SimDevice device(memory, patient, &SimLink::nowUs);
        device.setStatusByte(uint8_t(status));
        StateLog stateLog;
        if (!stateLogPath.isEmpty() && !stateLog.open(stateLogPath, &error))
            return usage(QStringLiteral("cannot write %1: %2").arg(stateLogPath, error));
        if (stateLog.isOpen())
            device.setStateLog(&stateLog);
        FrameLog log;
        if (!logPath.isEmpty() && !log.open(logPath, &error))
            return usage(QStringLiteral("cannot write %1: %2").arg(logPath, error));

        SimLink link(byteTiming);
        if (!linkPath.isEmpty() && !link.makeLink(linkPath))
            return usage(QStringLiteral("cannot make the link %1").arg(linkPath));

        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe");
        struct sigaction sa
        {
        };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
        signal(SIGPIPE, SIG_IGN);
        link.watch(g_signalPipe[0], [&link] { link.requestQuit(); });

        SimProtocol protocol(link, device, log);
        protocol.setFault(fault, faultAfter);
        protocol.setUnplugAfter(unplugAfter);

        ControlFifo fifo;
        if (!fifoPath.isEmpty()) {
            if (!fifo.open(fifoPath, &error))
                return usage(QStringLiteral("cannot open the fifo %1: %2").arg(fifoPath, error));
            link.watch(fifo.fd(), [&] {
                fifo.readLines([&](const QString &line) {
                    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    const QString verb = words.value(0);
                    int n = 0;
                    bool known = true;
                    QJsonObject answer;
                    if (verb == QLatin1String("press") && parseNumber(words.value(1), &n) && n < 8)
                        device.setStatusByte(uint8_t(device.manualStatus() | (1u << n)));
                    else if (verb == QLatin1String("release") && words.size() == 1)
                        device.setStatusByte(0);
                    else if (verb == QLatin1String("release") && parseNumber(words.value(1), &n) &&
                             n < 8)
                        device.setStatusByte(uint8_t(device.manualStatus() & ~(1u << n)));
                    else if (verb == QLatin1String("status") && parseNumber(words.value(1), &n) &&
                             n < 256)
                        device.setStatusByte(uint8_t(n));
                    else if (verb == QLatin1String("fault") && faultFromName(words.value(1)))
                        protocol.setFault(*faultFromName(words.value(1)));
                    else if (verb == QLatin1String("unplug"))
                        link.unplug();
                    else
                        known = device.controlLine(line, &answer);
                    answer.insert(QStringLiteral("line"), line);
                    answer.insert(QStringLiteral("known"), known);
                    log.write(QStringLiteral("control"), answer);
                });
            });
        }

        std::printf("%s\n", qPrintable(link.portPath()));
        std::fflush(stdout);

        protocol.run();
        if (!link.isPlugged() && !link.quitRequested())
            log.write(QStringLiteral("exit"));
        link.unplug();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lyr-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
