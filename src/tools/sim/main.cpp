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
#include "platform/RuntimeDir.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

using namespace lyr::sim;

namespace {

// German description that helpText prints ahead of the options; only --help shows it.
const char kDescription[] =
    "Simulierter Audiometer für die Arbeitsstation Lyr. Er öffnet ein Pseudo-Terminal,\n"
    "gibt als erste Zeile der Standardausgabe den Pfad der Schnittstelle aus (etwa\n"
    "/dev/pts/3) und spricht dort die Geräteseite des seriellen Protokolls: Echo jedes\n"
    "Bytes, Befehlsrahmen mit 0xFF am Ende, Statusabfrage 0x80, Speicherlesen \"U\",\n"
    "Beginn \"A\" und Ende \"3\" des Fernbetriebs, Übergaberahmen und Neusynchronisation\n"
    "\"z\". Er läuft, bis er beendet (SIGTERM, SIGINT) oder ausgesteckt wird.";

// Self-pipe for shutdown. onSignal writes to index 1, and main watches index 0 through the link,
// so a quit is handled in the link's loop and not inside the signal handler. Both ends stay -1
// until pipe2 in main succeeds, which happens before any handler is installed.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // Only write(), which is async-signal-safe, is called here. Main's callback for this pipe
    // takes no byte, so only the wake-up matters. The pipe is non-blocking, so a full pipe drops
    // the byte instead of blocking the handler.
    const char c = 'q';
    (void)::write(g_signalPipe[1], &c, 1);
}

// Reports a command line or start-up error on standard error with a hint to --help. Exit status 2
// keeps these apart from the 1 that main returns for exceptions.
int usage(const QString &message)
{
    std::fprintf(stderr, "lyr-sim: %s\n(lyr-sim --help zeigt die Hilfe.)\n", qUtf8Printable(message));
    return 2;
}

// Parses with base 0, so C prefixes apply: "0x1f" gives 31, "017" gives 15 and "17" gives 17.
// Negative values and text that is not a number return false. *value is written either way, so
// callers check the result before using it.
bool parseNumber(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 0);
    return ok && *value >= 0;
}

// One command line option, shared by the parser setup in main, the help in helpText and the checks
// in checkCommandLine.
struct Option
{
    // Spelled without the leading dashes.
    const char *name;
    const char *valueName; // nullptr: a switch
    // German help text; each embedded newline starts a continuation line indented under the first.
    const char *description;
};

// The order here is the order of the help output. Each valueName serves both as the placeholder in
// the help and as the mark that the option takes a value.
const Option kOptions[] = {
    {"fast", nullptr,
     "Antwortet sofort statt im Takt einer Leitung mit 19200 Baud (10 Bit je Byte,\n"
     "0,52 ms)."},
    {"log", "FILE",
     "Schreibt für jeden empfangenen Rahmen ein JSON-Objekt je Zeile:\n"
     "{\"t_us\":N,\"event\":E,...} mit E command (code, hi, lo), status (status),\n"
     "memory (address, count), start, resync, unplug, und incomplete, bad-frame,\n"
     "bad-echo für beschädigte Rahmen. t_us zählt Mikrosekunden seit dem Start."},
    {"link", "PATH", "Legt PATH zusätzlich als symbolischen Link auf die Schnittstelle an."},
    {"memory", "FILE",
     "Gerätespeicher: rohe Bytes ab Adresse 0 (höchstens 64 KiB). Vorgabe: der\n"
     "Werksspeicher mit den Anschlussoffsets und den Kalibriersätzen."},
    {"dump-memory", "FILE", "Schreibt den Werksspeicher (64 KiB) und endet."},
    {"status", "B",
     "Statusbyte beim Start (Bit 0: Patiententaste von Kanal 0, Bit 1: Kanal 1).\n"
     "Vorgabe 0."},
    {"status-fifo", "PATH",
     "Liest Befehle aus dieser benannten Pipe (angelegt, wenn sie fehlt), einen je Zeile:\n"
     "  press 0|1       eine Patiententaste drücken\n"
     "  release [0|1]   eine oder alle Tasten loslassen\n"
     "  status B        das Statusbyte setzen\n"
     "  fault MODE      den Fehler umschalten (oder none)\n"
     "  unplug          die Schnittstelle schließen\n"
     "  patient off|on  der Patient hört nicht mehr zu oder wieder\n"
     "  speech N [P]    wie viele von N Wörtern der Patient von der jetzt dargebotenen\n"
     "                  Sprache nachspricht (Quelle P des Vorwahlschalters); die\n"
     "                  Antwort ist der Protokolleintrag der Zeile (\"repeated\", ...)"},
    {"fault", "MODE",
     "Ein Fehler: silent (keine Antwort), zero (jedes Byte mit 0x00 beantwortet),\n"
     "garble (falsches Echo in jedem Befehlsrahmen und jeder Statusabfrage,\n"
     "Neusynchronisation beantwortet), noresync (verstümmelte Rahmen und kein \"z\")."},
    {"fault-after", "N", "Bedient N Rahmen normal, bevor der Fehler beginnt."},
    {"fault-frames", "N",
     "Der Fehler dauert N Rahmen, dann antwortet das Gerät wieder richtig\n"
     "(Vorgabe 0: bis er umgeschaltet wird)."},
    {"unplug-after", "N",
     "Schließt die Schnittstelle nach N Rahmen, als wäre das Kabel gezogen, und endet."},
    {"patient", "FILE.json",
     "Der virtuelle Patient in der Kabine (Format im README); \"none\" für niemanden.\n"
     "Vorgabe: der Demo-Patient (leichter Hochtonverlust rechts, mittlerer flacher\n"
     "Verlust links). Er drückt die Taste des Kanals, dessen Ton er hört."},
    {"seed", "N", "Startwert der Fehlreaktionen des Patienten (statt \"seed\" der Datei)."},
    {"state-log", "FILE",
     "Schreibt den Zustand des Geräts als JSON-Zeilen, eine je geändertem Feld:\n"
     "{\"t_us\":N,\"channel\":0|1|null,\"field\":F,\"value\":V}, mit \"code\" (dem\n"
     "Befehl) oder \"reason\" (einer Patiententaste). Der Einschaltzustand kommt zuerst."},
};

// Builds the German help from kDescription and kOptions, closing with the -h/--help line that
// kOptions does not hold.
QString helpText()
{
    QString text = QStringLiteral("Aufruf: lyr-sim [Optionen]\n\n%1\n\nOptionen:\n")
                       .arg(QString::fromUtf8(kDescription));
    // Each entry starts with two spaces and the spelling padded to 24 columns, so descriptions
    // start at column 26. A spelling of 24 or more characters is not cut; it pushes its first line
    // to the right. Later lines get 26 spaces so they line up.
    auto add = [&text](const QString &spelled, const QString &description) {
        const QString pad(26, QLatin1Char(' '));
        QStringList lines = description.split(QLatin1Char('\n'));
        text += QStringLiteral("  ") + spelled.leftJustified(24) + lines.takeFirst() + QLatin1Char('\n');
        for (const QString &line : lines)
            text += pad + line + QLatin1Char('\n');
    };
    for (const Option &o : kOptions) {
        // Value options show their placeholder, as in --log FILE; switches such as --fast show the
        // name alone.
        add(QStringLiteral("--") + QLatin1String(o.name) +
                (o.valueName ? QLatin1Char(' ') + QLatin1String(o.valueName) : QString()),
            QString::fromUtf8(o.description));
    }
    add(QStringLiteral("-h, --help"), QStringLiteral("Zeigt diese Hilfe."));
    return text;
}

// The checks QCommandLineParser leaves to us, with German messages: a value
// option at the end, a value that is itself an option, a value option given
// twice, a value given to a switch, unknown options.
std::optional<QString> checkCommandLine(const QStringList &args)
{
    auto find = [](const QString &name) -> const Option * {
        for (const Option &o : kOptions) {
            if (name == QLatin1String(o.name))
                return &o;
        }
        return nullptr;
    };
    // Names seen so far, used to reject a value option given twice. Switches are recorded too, but
    // a repeated switch passes, since the check below looks only at value options.
    QStringList given;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // -h and --help are left to the parser, which main checks after this function.
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            continue;
        // Every other argument must start with two dashes, so a positional argument or a
        // single-dash option such as -f fails here.
        if (!a.startsWith(QLatin1String("--")))
            return QStringLiteral("Unerwartetes Argument \"%1\".").arg(a);
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        // The name stops at '=': for "--log=out.json", equals is 5 and mid(2, 3) gives "log".
        // Without '=', the rest of the argument is taken.
        const QString name = a.mid(2, equals < 0 ? -1 : equals - 2);
        const Option *o = find(name);
        if (!o)
            return QStringLiteral("Unbekannte Option --%1.").arg(name);
        if (!o->valueName) {
            if (equals >= 0)
                return QStringLiteral("Die Option --%1 nimmt keinen Wert.").arg(name);
        } else if (equals < 0) {
            // In the separate form, the next argument is the value unless it is missing or starts
            // with "--". So "--log --fast" is refused, while "--status -1" passes here and fails
            // later in parseNumber.
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
                return QStringLiteral("Der Option --%1 fehlt ihr Wert (%2).")
                    .arg(name, QLatin1String(o->valueName));
            // Skips the value so it is not checked as an option.
            ++i;
        }
        if (o->valueName && given.contains(name))
            return QStringLiteral("Die Option --%1 ist mehrfach angegeben.").arg(name);
        given << name;
    }
    // No complaint; the parser gets the arguments next.
    return std::nullopt;
}

} // namespace

// Start-up runs in a fixed order. Options are checked and converted, then the device, logs and
// link are built, and signals are routed into the link's loop. Only then is the port path printed
// and the protocol run until a quit, an unplug or an exception.
int main(int argc, char **argv)
{
    lyr::providePrivateRuntimeDir();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lyr-sim"));
    QCommandLineParser parser;
    // The parser gets the same kOptions, so value() and isSet() below read the options that
    // checkCommandLine checked.
    for (const Option &o : kOptions) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name),
                                            QString::fromUtf8(o.description),
                                            o.valueName ? QString::fromLatin1(o.valueName)
                                                        : QString()));
    }
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe."));
    parser.addOption(help);
    const QStringList args = app.arguments();
    // The program name is dropped before the check; only an error message comes back.
    if (const auto wrong = checkCommandLine(args.mid(1)))
        return usage(*wrong);
    // Anything the parser still refuses after checkCommandLine is reported with the parser's own
    // text.
    if (!parser.parse(args))
        return usage(QStringLiteral("Die Befehlszeile ist fehlerhaft (%1).").arg(parser.errorText()));
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(helpText()), stdout);
        return 0;
    }
    auto value = [&](const char *name) { return parser.value(QString::fromLatin1(name)); };
    auto isSet = [&](const char *name) { return parser.isSet(QString::fromLatin1(name)); };

    // Replies are paced at the line rate unless --fast is given.
    const bool byteTiming = !isSet("fast");
    const QString logPath = value("log"), linkPath = value("link"), memoryPath = value("memory"),
                  dumpPath = value("dump-memory"), fifoPath = value("status-fifo"),
                  patientPath = value("patient"), stateLogPath = value("state-log");
    // Empty unless --seed is given; it then replaces the patient's seed below.
    std::optional<uint32_t> seed;
    Fault fault = Fault::None;
    // These are the values when the options are absent. parseNumber rejects negatives, so each
    // stays at 0 or above.
    int faultAfter = 0, faultFrames = 0, unplugAfter = 0, status = 0;
    // The status byte must be 0 to 255, because it is cast to uint8_t for the device.
    if (isSet("status") && (!parseNumber(value("status"), &status) || status > 255))
        return usage(QStringLiteral("--status braucht ein Byte (0 bis 255)."));
    if (isSet("fault")) {
        const std::optional<Fault> f = faultFromName(value("fault"));
        if (!f)
            return usage(QStringLiteral("--fault ist silent, zero, garble oder noresync."));
        fault = *f;
    }
    if (isSet("fault-after") && !parseNumber(value("fault-after"), &faultAfter))
        return usage(QStringLiteral("--fault-after braucht eine Zahl."));
    if (isSet("fault-frames") && !parseNumber(value("fault-frames"), &faultFrames))
        return usage(QStringLiteral("--fault-frames braucht eine Zahl."));
    if (isSet("unplug-after") && !parseNumber(value("unplug-after"), &unplugAfter))
        return usage(QStringLiteral("--unplug-after braucht eine Zahl."));
    if (isSet("seed")) {
        bool ok = false;
        // Base 0, like parseNumber; text that toUInt cannot convert is refused.
        seed = value("seed").toUInt(&ok, 0);
        if (!ok)
            return usage(QStringLiteral("--seed braucht eine Zahl."));
    }

    MemoryImage memory = MemoryImage::factoryDefault();
    QString error;
    // --dump-memory writes the factory image and exits with 0 before --memory is read, so the dump
    // is the factory content whatever file --memory names.
    if (!dumpPath.isEmpty()) {
        if (!memory.save(dumpPath, &error))
            return usage(error);
        return 0;
    }
    // Loaded only when given; a failed load ends start-up with the loader's message.
    if (!memoryPath.isEmpty() && !memory.load(memoryPath, &error))
        return usage(error);

    // The demo patient is the default. "none" removes the patient, and any other path must load or
    // start-up stops.
    std::optional<PatientProfile> patient = PatientProfile::demo();
    if (patientPath == QLatin1String("none"))
        patient.reset();
    else if (!patientPath.isEmpty() && !(patient = PatientProfile::fromFile(patientPath, &error)))
        return usage(QStringLiteral("Der Patient %1 ist nicht lesbar: %2").arg(patientPath, error));
    // A --seed without a patient has nothing to seed and is dropped.
    if (patient && seed)
        patient->seed = *seed;

    try {
        // The device is given SimLink::nowUs as its clock function.
        SimDevice device(memory, patient, &SimLink::nowUs);
        device.setStatusByte(uint8_t(status));
        StateLog stateLog;
        // The state log is attached to the device only when a path is given and the file opens.
        if (!stateLogPath.isEmpty() && !stateLog.open(stateLogPath, &error))
            return usage(QStringLiteral("%1 lässt sich nicht schreiben (%2).").arg(stateLogPath, error));
        if (stateLog.isOpen())
            device.setStateLog(&stateLog);
        FrameLog log;
        if (!logPath.isEmpty() && !log.open(logPath, &error))
            return usage(QStringLiteral("%1 lässt sich nicht schreiben (%2).").arg(logPath, error));

        // byteTiming chooses between paced and immediate replies.
        SimLink link(byteTiming);
        if (!linkPath.isEmpty() && !link.makeLink(linkPath))
            return usage(QStringLiteral("Der Link %1 lässt sich nicht anlegen.").arg(linkPath));

        // The pipe must exist before the handlers below, since onSignal writes to its index 1.
        // O_CLOEXEC closes it across exec, and O_NONBLOCK keeps the handler from blocking.
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe");
        // Zero-initialised, so sa_flags is 0.
        struct sigaction sa
        {
        };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        // SIGHUP also quits, so closing the controlling terminal ends the simulator by the same
        // path.
        sigaction(SIGHUP, &sa, nullptr);
        // With SIGPIPE ignored, a write to a closed peer fails with an error instead of ending the
        // process.
        signal(SIGPIPE, SIG_IGN);
        // Data on the pipe's read end asks the link to quit, which is how a signal ends
        // protocol.run below.
        link.watch(g_signalPipe[0], [&link] { link.requestQuit(); });

        SimProtocol protocol(link, device, log);
        protocol.setFault(fault, faultAfter, faultFrames);
        protocol.setUnplugAfter(unplugAfter);

        ControlFifo fifo;
        if (!fifoPath.isEmpty()) {
            if (!fifo.open(fifoPath, &error))
                return usage(QStringLiteral("Die Pipe %1 lässt sich nicht öffnen (%2).").arg(fifoPath, error));
            // Each line read from the FIFO is handled in the link's loop. Lines are split on
            // spaces with empty parts dropped, so extra spaces are harmless.
            link.watch(fifo.fd(), [&] {
                fifo.readLines([&](const QString &line) {
                    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    const QString verb = words.value(0);
                    int n = 0;
                    bool known = true;
                    QJsonObject answer;
                    // Keys are bits of the manual status byte: with 0x01 set, "press 1" gives
                    // 0x03, and "release 0" then gives 0x02. A verb whose argument fails its
                    // check, such as "press 9", falls through to the device's own control lines
                    // below.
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
                    // Every line, known or not, goes to the frame log as a control event, carrying
                    // the line and any answer the device filled in.
                    answer.insert(QStringLiteral("line"), line);
                    answer.insert(QStringLiteral("known"), known);
                    log.write(QStringLiteral("control"), answer);
                });
            });
        }

        // The port path is the first line on standard output. The flush makes it visible at once
        // to a parent reading through a pipe, where stdout is fully buffered. Printing it only now
        // means signals and the FIFO are already wired when a client connects.
        std::printf("%s\n", qPrintable(link.portPath()));
        std::fflush(stdout);

        protocol.run();
        // An exit event is logged only when the link was unplugged without a quit request, for
        // example by --unplug-after or the FIFO's unplug, and not by a signal.
        if (!link.isPlugged() && !link.quitRequested())
            log.write(QStringLiteral("exit"));
        // Closes the port on every normal way out of the loop.
        link.unplug();
    } catch (const std::exception &e) {
        // Failures thrown during set-up or run, such as the pipe creation, end with status 1.
        std::fprintf(stderr, "lyr-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
