// lyr-admin device tone: a service tone through the audiometer model, as a
// test window would present it. The offsets and the calibration are loaded as
// at the workstation's start; then the model takes the port, starts remote
// operation, resets both channels, sets transducer, signal type, frequency and
// level on one channel, switches its output on for a while and off again, and
// ends remote operation. The model checks every request: a frequency or level
// the transducer cannot present is refused (frequency) or clamped (level).
#include "AdminCommand.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "link/EAudiometer.h"
#include "platform/LyrError.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

namespace lyr::admin {

namespace {

// A device code given as its number or its enumerator name ("2", "tdAC2").
std::optional<int> parseCode(const QString &text, const QStringList &names)
{
    // A number is range-checked against the name list: with ten transducer names, "2" gives 2 and
    // "12" gives nullopt. A text that is a number is never looked up as a name. Otherwise the
    // exact, case-sensitive name is searched, so "tdAC2" gives index 2 and "tdac2" gives nullopt.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok)
        return number >= 0 && number < names.size() ? std::optional<int>(number) : std::nullopt;
    const int index = int(names.indexOf(text));
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

// The position of each name is its device code, because parseCode returns the list index;
// reordering the list changes which transducer a number or name selects. Ten names cover codes 0
// to 9.
const QStringList kTransducerNames = {QStringLiteral("tdNone"),       QStringLiteral("tdAC1"),
                                      QStringLiteral("tdAC2"),        QStringLiteral("tdAC3"),
                                      QStringLiteral("tdBCForehead"), QStringLiteral("tdBCMastoid"),
                                      QStringLiteral("tdFFLateral"),  QStringLiteral("tdFFFrontal"),
                                      QStringLiteral("tdFFDiffuse"),  QStringLiteral("tdAC4")};
// Same rule as for the transducers: the index is the signal code, nine names for codes 0 to 8.
const QStringList kSignalNames = {
    QStringLiteral("stNone"),         QStringLiteral("stSine"),
    QStringLiteral("stNarrowBand14"), QStringLiteral("stNarrowBand34"),
    QStringLiteral("stBroadBand"),    QStringLiteral("stPinkNoise"),
    QStringLiteral("stPreSelect"),    QStringLiteral("stMicrophone"),
    QStringLiteral("stAuxiliary")};

// A snapshot of one channel as the model holds it at the time of the call; called after the
// settings it shows the values the model accepted, not the ones requested. The frequency is
// written as a double, the codes as ints beside their names.
QJsonObject channelJson(const Audiometer &model, int ch)
{
    return QJsonObject{
        {QStringLiteral("channel"), ch},
        {QStringLiteral("transducer"), int(model.transducer(ch))},
        {QStringLiteral("transducerName"), TransducerName(model.transducer(ch))},
        {QStringLiteral("signalType"), int(model.signalType(ch))},
        {QStringLiteral("signalTypeName"), SignalTypeName(model.signalType(ch))},
        {QStringLiteral("preselector"), int(model.preselector(ch))},
        {QStringLiteral("frequency"), double(model.frequency(ch))},
        {QStringLiteral("level"), model.level(ch)},
        {QStringLiteral("minLevel"), model.minLevel(ch)},
        {QStringLiteral("maxLevel"), model.maxLevel(ch)},
        {QStringLiteral("output"), model.output(ch)},
        {QStringLiteral("toneMode"), int(model.toneMode(ch))},
        {QStringLiteral("boost"), model.boost(ch)},
        {QStringLiteral("monitor"), model.monitor(ch)},
        {QStringLiteral("patientButton"), model.patientButton(ch)},
    };
}

// Always both channels, 0 and 1, in that order, plus the mode and the channel roles.
QJsonObject stateJson(const Audiometer &model)
{
    return QJsonObject{
        {QStringLiteral("mode"), int(model.mode())},
        {QStringLiteral("signalChannel"), model.signalChannel()},
        {QStringLiteral("maskingChannel"), model.maskingChannel()},
        {QStringLiteral("channels"), QJsonArray{channelJson(model, 0), channelJson(model, 1)}}};
}

// With --json the whole object is printed, including the "presented" snapshot that deviceTone
// inserts.
void printState(const QJsonObject &state, bool json)
{
    if (json) {
        printJson(state);
        return;
    }
    printLine(QStringLiteral("Modus %1, Signalkanal %2, Vertäubungskanal %3")
                  .arg(state.value(QStringLiteral("mode")).toInt())
                  .arg(state.value(QStringLiteral("signalChannel")).toInt())
                  .arg(state.value(QStringLiteral("maskingChannel")).toInt()));
    // The snapshot taken while the tone was on goes in front of the two channels read at the end,
    // so the text shows three lines: the first is prefixed "dargeboten auf", followed by channel 0
    // and channel 1 as they ended.
    QJsonArray channels = state.value(QStringLiteral("channels")).toArray();
    channels.prepend(state.value(QStringLiteral("presented")));
    for (int i = 0; i < channels.size(); ++i) {
        const QJsonObject c = channels.at(i).toObject();
        // Frequency and level go through toInt here, so a fractional frequency is cut to whole
        // hertz in the text, while the JSON keeps it.
        printLine(QStringLiteral("%1Kanal %2: %3, %4, %5 Hz, %6 dB HL, Ausgang %7")
                      .arg(i == 0 ? QStringLiteral("dargeboten auf ") : QString())
                      .arg(c.value(QStringLiteral("channel")).toInt())
                      .arg(c.value(QStringLiteral("transducerName")).toString(),
                           c.value(QStringLiteral("signalTypeName")).toString())
                      .arg(c.value(QStringLiteral("frequency")).toInt())
                      .arg(c.value(QStringLiteral("level")).toInt())
                      .arg(c.value(QStringLiteral("output")).toBool() ? QStringLiteral("an")
                                                                      : QStringLiteral("aus")));
    }
}

// The defaults are only starting values: parseRequest demands every option and overwrites each
// field.
struct ToneRequest
{
    QString port;
    int channel = 0;
    Transducer transducer = tdAC2;
    SignalType signal = stSine;
    int frequency = 1000;
    int level = 0;
    double seconds = 0;
};

// Parses the command line; an error message for a wrong one.
std::optional<QString> parseRequest(Arguments &args, ToneRequest &request)
{
    // All seven options must be given; the first missing one in this order is named in the
    // message.
    for (const char *name :
         {"port", "channel", "transducer", "signal", "frequency", "level", "seconds"}) {
        if (!args.option(QLatin1String(name)))
            return QStringLiteral("device tone braucht --%1.").arg(QLatin1String(name));
    }
    request.port = *args.option(QStringLiteral("port"));
    bool ok = false;
    // The channel must be exactly 0 or 1; "2" or "rechts" is refused.
    request.channel = args.option(QStringLiteral("channel"))->toInt(&ok);
    if (!ok || (request.channel != 0 && request.channel != 1))
        return QStringLiteral("device tone: --channel ist 0 (rechts) oder 1 (links).");
    const auto transducer = parseCode(*args.option(QStringLiteral("transducer")), kTransducerNames);
    if (!transducer)
        return QStringLiteral("device tone: --transducer ist 0 bis 9 oder %1.")
            .arg(kTransducerNames.join(u'|'));
    request.transducer = Transducer(*transducer);
    const auto signal = parseCode(*args.option(QStringLiteral("signal")), kSignalNames);
    if (!signal)
        return QStringLiteral("device tone: --signal ist 0 bis 8 oder %1.").arg(kSignalNames.join(u'|'));
    request.signal = SignalType(*signal);
    // Frequency and level are only checked for being whole numbers here; whether the transducer
    // can present them is left to the model, which refuses the frequency or clamps the level.
    request.frequency = args.option(QStringLiteral("frequency"))->toInt(&ok);
    if (!ok)
        return QStringLiteral("device tone: --frequency braucht ganze Hertz.");
    request.level = args.option(QStringLiteral("level"))->toInt(&ok);
    if (!ok)
        return QStringLiteral("device tone: --level braucht ganze dB HL.");
    // The negated comparison rejects NaN as well as negative values; the upper bound is 3600 s, so
    // seconds * 1000 always fits an int.
    request.seconds = args.option(QStringLiteral("seconds"))->toDouble(&ok);
    if (!ok || !(request.seconds >= 0) || request.seconds > 3600)
        return QStringLiteral("device tone: --seconds ist 0 bis 3600.");
    return std::nullopt;
}

int deviceTone(Arguments &args)
{
    ToneRequest request;
    // Nothing is loaded or opened for a wrong command line.
    if (const auto error = parseRequest(args, request))
        return usageError(*error);
    const bool json = args.flag(QStringLiteral("json"));

    try {
        // Offsets and calibration are loaded and the table made current before the Audiometer is
        // created, as at the workstation's start; any failure here ends the command before the
        // port is taken for remote operation.
        UploadOffsets(request.port);
        const CalibrationUpload calibration = readCalibration(request.port, calibrationCachePath());
        setCurrentCalibrationTable(calibration.table);
        if (!calibration.warning.isEmpty())
            std::fprintf(stderr, "lyr-admin: Warnung: %s\n", qUtf8Printable(calibration.warning));
    } catch (const std::exception &e) {
        // No model exists yet, so there is nothing to switch off.
        return failWith(e);
    }

    auto model = std::make_unique<Audiometer>();
    std::optional<QString> linkError;
    std::optional<QString> linkErrorClass;
    // Only the first link failure is kept, with its message and class; later ones are ignored, so
    // the report names the cause and not its follow-ups.
    model->setOnError([&](BasicAudiometer *, const LyrError &error) {
        if (linkError)
            return;
        linkError = error.message();
        linkErrorClass = QString::fromLatin1(error.className());
        // This ends the event loop only if it is running; a failure reported before exec is caught
        // by the linkError checks below.
        QCoreApplication::exit(ExitFailure);
    });

    // ch is 0 or 1, checked by parseRequest.
    const int ch = request.channel;
    QJsonObject presented; // the channel while the tone was on
    // The order matters: the port is taken and remote operation started before any setting, both
    // channels are reset to a known state, and the transducer is set before frequency and level,
    // which the model checks against it.
    try {
        model->setPort(request.port);
        model->setMode(BasicAudiometer::ModeTable);
        model->reset();
        model->setTransducer(ch, request.transducer);
        model->setSignalType(ch, request.signal);
        model->setFrequency(ch, request.frequency);
        model->setLevel(ch, request.level);
        model->setOutput(ch, true);
        // Taken right after the output is switched on, so it shows the level after clamping; a
        // requested 130 dB HL that the transducer cannot reach appears here as the model's limit.
        presented = channelJson(*model, ch);
    } catch (const std::exception &e) {
        // Destroying the model here also ends remote operation for a setting that was refused.
        model.reset(); // ends remote operation; what is queued still goes out
        return failWith(e);
    }

    // The link hands patient buttons and failures to this thread meanwhile.
    if (!linkError) {
        // seconds * 1000 is truncated to whole milliseconds: 1.5 gives 1500 ms, and 0 ends the
        // loop at its first pass while the output was still switched on.
        QTimer::singleShot(int(request.seconds * 1000), [] { QCoreApplication::exit(ExitOk); });
        QCoreApplication::exec();
    }
    // Output off and the end of remote operation are requested only while the link has not failed.
    if (!linkError) {
        model->setOutput(ch, false);
        model->setMode(BasicAudiometer::ModeOff);
    }
    // The state is read before the model is destroyed, since nothing can be asked of it
    // afterwards.
    QJsonObject state = stateJson(*model);
    state.insert(QStringLiteral("presented"), presented);
    // Destroying the model flushes the queue and joins the link, so any failure of the final
    // frames is already in linkError when it is checked below.
    model.reset(); // sends what is still queued ("3" last) and joins the link
    // A link failure is reported instead of the state, even if the tone was presented.
    if (linkError)
        return fail(*linkError, *linkErrorClass);
    printState(state, json);
    return ExitOk;
}

// Registered as "device tone"; all seven value options are required by parseRequest even though
// the option list does not mark them so.
const AdminCommandRegistration registration({
    .words = {QStringLiteral("device"), QStringLiteral("tone")},
    .description = QStringLiteral(
        "Gibt einen Ton über das Audiometermodell auf Kanal C (0 rechts, 1 links) D\n"
        "Sekunden lang aus und zeigt danach den Zustand beider Kanäle. T und S sind\n"
        "Gerätecodes oder Namen (2 oder tdAC2, 1 oder stSine)."),
    .options = {{QStringLiteral("port"), QStringLiteral("NAME"),
                 QStringLiteral("Die serielle Schnittstelle des Audiometers.")},
                {QStringLiteral("channel"), QStringLiteral("C"), QStringLiteral("Der Kanal.")},
                {QStringLiteral("transducer"), QStringLiteral("T"), QStringLiteral("Der Hörer.")},
                {QStringLiteral("signal"), QStringLiteral("S"), QStringLiteral("Die Signalart.")},
                {QStringLiteral("frequency"), QStringLiteral("F"),
                 QStringLiteral("Die Frequenz in Hz.")},
                {QStringLiteral("level"), QStringLiteral("L"), QStringLiteral("Der Pegel in dB HL.")},
                {QStringLiteral("seconds"), QStringLiteral("D"),
                 QStringLiteral("Wie lange der Ton klingt (0 bis 3600).")},
                jsonOption()},
    .run = deviceTone,
});

} // namespace

} // namespace lyr::admin
