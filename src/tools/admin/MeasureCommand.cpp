// lyr-admin measure: an automatic pure-tone audiogram of the patient in the
// booth, through the audiometer model as the workstation drives it. The
// offsets and the calibration are loaded as at the workstation's start; then
// ThresholdSearch measures every ear and frequency by the ascending method and
// masks the other ear by the plateau method where cross-hearing is possible.
// Progress goes to standard error, the result to standard output, and with a
// patient the audiogram is stored as an exam. Ctrl+C (SIGINT) and SIGTERM stop
// the measurement: tone and noise off, remote operation ended, nothing stored.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "platform/LyrError.h"
#include "platform/OleDate.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/Patient.h"
#include "tone/ThresholdSearch.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace lyr::admin {

namespace {

// Usage text for the help output; it is passed to the registration as it stands.
const char *const kSynopsis =
    "measure --port NAME [--db DATABASE] [--patient N] [--ears right,left] [--bone]\n"
    "        [--frequencies LIST] [--transducer CODE] [--pulsed] [--no-masking]\n"
    "        [--tone-ms MS] [--answer-ms MS] [--pause-ms MIN[,MAX]] [--seed N]\n"
    "        [--examiner NAME] [--json]\n"
    "                                       measure the pure-tone thresholds of the patient\n"
    "                                       in the booth by the ascending method, masking the\n"
    "                                       other ear where cross-hearing is possible; with\n"
    "                                       --patient the audiogram is stored for the patient\n"
    "                                       (in the configured database or DATABASE). LIST:\n"
    "                                       Hz, comma-separated (default 125 ... 8000); CODE:\n"
    "                                       1, 2, 3, 9 or tdAC1 ... tdAC4 (default 2); --bone\n"
    "                                       adds bone conduction (mastoid, 250 ... 4000 Hz)";

// Value options take the next word as their value; they are declared to the parser in
// parseRequest, and together with kFlags they form the complete list of accepted options.
const QStringList kValueOptions = {
    QStringLiteral("port"),    QStringLiteral("db"),          QStringLiteral("patient"),
    QStringLiteral("ears"),    QStringLiteral("frequencies"), QStringLiteral("transducer"),
    QStringLiteral("tone-ms"), QStringLiteral("answer-ms"),   QStringLiteral("pause-ms"),
    QStringLiteral("seed"),    QStringLiteral("examiner")};
const QStringList kFlags = {QStringLiteral("bone"), QStringLiteral("pulsed"),
                            QStringLiteral("no-masking"), QStringLiteral("json")};

// The index is the ear number used throughout: 0 is right, 1 is left, and 1 - ear is the opposite
// ear.
const char *const kEarNames[2] = {"right", "left"};

// Filled by parseRequest; database is set only later, in runMeasure, when a patient is given.
struct MeasureRequest
{
    QString port;
    std::optional<int> patient;
    std::optional<DatabaseConfig> database;
    QString examiner;
    SearchSettings settings;
    bool json = false;
};

// A whole number from min to max, or nullopt.
std::optional<int> wholeNumber(const QString &text, int min, int max)
{
    // Spaces are trimmed, so "500, 1000" in a list is accepted; anything outside min to max gives
    // nullopt.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= min && value <= max ? std::optional<int>(value) : std::nullopt;
}

// A name maps by its position in names to the same position in codes. A number is accepted only if
// it equals one of the four codes, so "5" parses but gives nullopt, while a code from the list is
// converted directly.
std::optional<Transducer> airTransducer(const QString &text)
{
    static const QStringList names = {QStringLiteral("tdAC1"), QStringLiteral("tdAC2"),
                                      QStringLiteral("tdAC3"), QStringLiteral("tdAC4")};
    static const Transducer codes[] = {tdAC1, tdAC2, tdAC3, tdAC4};
    const auto index = names.indexOf(text);
    if (index >= 0)
        return codes[index];
    const std::optional<int> code = wholeNumber(text, 0, 255);
    if (code && std::find(std::begin(codes), std::end(codes), *code) != std::end(codes))
        return Transducer(*code);
    return std::nullopt;
}

// Parses the command line; a message for a wrong one.
std::optional<QString> parseRequest(Arguments &args, MeasureRequest &request)
{
    // The value options must be declared before any option is read or the unknown ones are listed,
    // so that their values are not mistaken for positional words.
    for (const QString &name : kValueOptions)
        args.declareValueOption(name);
    if (const QStringList unknown = args.unknownOptions(kValueOptions + kFlags); !unknown.isEmpty())
        return QStringLiteral("measure: unknown option --%1").arg(unknown.first());
    if (!args.positional().isEmpty())
        return QStringLiteral("measure: unexpected \"%1\"").arg(args.positional().first());
    request.port = args.option(QStringLiteral("port")).value_or(QString());
    if (request.port.isEmpty())
        return QStringLiteral("measure needs --port NAME");
    SearchSettings &s = request.settings;
    s.bone = args.flag(QStringLiteral("bone"));
    s.pulsed = args.flag(QStringLiteral("pulsed"));
    s.masking = !args.flag(QStringLiteral("no-masking"));
    request.json = args.flag(QStringLiteral("json"));
    request.examiner = args.option(QStringLiteral("examiner")).value_or(QString());

    // A patient number runs from 1 to INT32_MAX; --db alone is refused because a database is only
    // used to store a patient's audiogram.
    if (const auto patient = args.option(QStringLiteral("patient"))) {
        request.patient = wholeNumber(*patient, 1, INT32_MAX);
        if (!request.patient)
            return QStringLiteral("measure: --patient expects the number of a stored patient");
    } else if (args.option(QStringLiteral("db"))) {
        return QStringLiteral("measure: --db needs --patient N");
    }
    // The given ears replace the default in the given order. An unknown or empty item is refused,
    // and so is a repeat: "right,right" and "right," both give the error.
    if (const auto ears = args.option(QStringLiteral("ears"))) {
        s.ears.clear();
        for (const QString &ear : ears->split(u',')) {
            const int e = ear.trimmed() == QLatin1String("right")  ? 0
                          : ear.trimmed() == QLatin1String("left") ? 1
                                                                   : -1;
            if (e < 0 || std::find(s.ears.begin(), s.ears.end(), e) != s.ears.end())
                return QStringLiteral("measure: --ears is right, left or both, comma-separated");
            s.ears.push_back(e);
        }
    }
    // Each item must be a whole number from 1 to 20000 that has an audiogram slot; 1000 passes,
    // 1001 does not. Repeated frequencies are not checked here.
    if (const auto list = args.option(QStringLiteral("frequencies"))) {
        s.frequencies.clear();
        for (const QString &item : list->split(u',')) {
            const std::optional<int> f = wholeNumber(item, 1, 20000);
            if (!f || audiogram::slotOfFrequency(*f) < 0)
                return QStringLiteral("measure: --frequencies takes audiogram frequencies "
                                      "(125, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 5000, "
                                      "6000, 8000, 9000, 10000, 11200, 12500, 14000, 16000)");
            s.frequencies.push_back(*f);
        }
    }
    if (const auto code = args.option(QStringLiteral("transducer"))) {
        const std::optional<Transducer> t = airTransducer(*code);
        if (!t)
            return QStringLiteral("measure: --transducer is an air conductor: 1, 2, 3, 9 or "
                                  "tdAC1, tdAC2, tdAC3, tdAC4");
        s.airTransducer = *t;
    }
    // Both times are 0 to 60000 ms, but a zero tone duration is refused while a zero answer time
    // is allowed; the pointer comparison tells the two entries apart.
    const struct
    {
        const char *name;
        int *value;
    } times[] = {{"tone-ms", &s.toneMs}, {"answer-ms", &s.answerMs}};
    for (const auto &t : times) {
        if (const auto text = args.option(QLatin1String(t.name))) {
            const std::optional<int> ms = wholeNumber(*text, 0, 60000);
            if (!ms || (*ms == 0 && t.value == &s.toneMs))
                return QStringLiteral("measure: --%1 is 1 to 60000 ms").arg(QLatin1String(t.name));
            *t.value = *ms;
        }
    }
    // One value sets both bounds: "300" gives 300 to 300 ms, "300,800" gives 300 to 800 ms;
    // "800,300" and "1,2,3" are refused.
    if (const auto pause = args.option(QStringLiteral("pause-ms"))) {
        const QStringList parts = pause->split(u',');
        const std::optional<int> low = wholeNumber(parts.value(0), 0, 60000);
        const std::optional<int> high =
            parts.size() == 2 ? wholeNumber(parts.value(1), 0, 60000) : low;
        if (parts.size() > 2 || !low || !high || *high < *low)
            return QStringLiteral("measure: --pause-ms is MIN or MIN,MAX in ms (0 to 60000)");
        s.pauseMinMs = *low;
        s.pauseMaxMs = *high;
    }
    // The seed must be at least 1, so it always fits the uint32_t.
    if (const auto seed = args.option(QStringLiteral("seed"))) {
        const std::optional<int> value = wholeNumber(*seed, 1, INT32_MAX);
        if (!value)
            return QStringLiteral("measure: --seed is a positive number");
        s.seed = uint32_t(*value);
    }
    return std::nullopt;
}

// The database part of the command, in one place: the patient must be
// stored before anything is measured, and the audiogram becomes a new exam
// of that patient when the measurement has ended.
std::unique_ptr<Database> openPatientDatabase(const DatabaseConfig &config, int patientId)
{
    // The measured audiogram is written, so the database is opened for
    // writing, but it must exist already: nothing is created for a mistyped
    // location.
    auto db = std::make_unique<Database>(config, Database::Mode::ReadWrite);
    // Called only for its check that the patient is stored; the returned record is dropped.
    storedPatient(*db, patientId);
    return db;
}

// Creation and modification get the same time stamp; the new exam's ID is read after insert().
int insertAudiogram(Database &db, int patientId, const QString &examiner, const QByteArray &block)
{
    AudiogramExam exam(&db.registry());
    exam.setPatientID(patientId);
    exam.Examiner = examiner;
    exam.Creation = exam.Modification = oledate::now();
    exam.setData(block);
    exam.Modified = true;
    exam.insert();
    return exam.ID;
}

// Ctrl+C and SIGTERM while measuring: the handler only writes to a pipe; the
// measurement is stopped from the event loop. The previous handlers come back
// when the object goes.
class InterruptWatch
{
public:
    // The pipe is non-blocking so that the drain loop ends and the handler's write cannot block,
    // and close-on-exec so it does not pass to child processes.
    explicit InterruptWatch(std::function<void()> onInterrupt)
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw OSError::fromErrno(QStringLiteral("pipe"));
        // The write end is published before the handlers are installed, so a signal arriving right
        // after sigaction already finds it.
        s_writeEnd = m_pipe[1];
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated,
                         [this, onInterrupt = std::move(onInterrupt)] {
                             char bytes[16];
                             // All pending bytes are drained so that several signals in a burst
                             // lead to one onInterrupt call per notifier activation.
                             while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
                             }
                             onInterrupt();
                         });
        // SA_RESTART lets system calls interrupted by the signal continue; the previous actions
        // are saved for the destructor.
        struct sigaction action = {};
        action.sa_handler = &InterruptWatch::handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    // The previous handlers are restored first, so no signal can reach handle() while the notifier
    // and pipe are taken down.
    ~InterruptWatch()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        m_notifier.reset();
        s_writeEnd = -1;
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

private:
    // Only write() and errno are touched here, so the handler does nothing that is unsafe in a
    // signal handler. A full pipe makes the write fail, which is harmless: a byte is already
    // waiting for the notifier.
    static void handle(int)
    {
        const int saved = errno;
        const char byte = 1;
        if (s_writeEnd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(s_writeEnd, &byte, 1);
        }
        errno = saved;
    }

    // Static because the handler is a plain function with no object; a sig_atomic_t holds it so
    // the handler reads a whole value. It holds one write end at a time.
    static inline volatile sig_atomic_t s_writeEnd = -1;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

// For example ear 0, air, 1000 gives "right air 1000 Hz".
QString pointName(int ear, Conduction c, int frequency)
{
    return QStringLiteral("%1 %2 %3 Hz")
        .arg(QLatin1String(kEarNames[ear]),
             c == Conduction::Air ? QStringLiteral("air") : QStringLiteral("bone"))
        .arg(frequency);
}

// Flushed after every line, so progress shows at once while standard output carries only the
// result.
void progress(const QString &line)
{
    const QByteArray out = line.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

// A point with no response reports the highest level tried, e.g. "no response up to 90 dB HL".
QString outcomeText(const ThresholdOutcome &o)
{
    if (o.noResponse)
        return QStringLiteral("no response up to %1 dB HL").arg(o.level);
    return QStringLiteral("%1 dB HL%2")
        .arg(o.level)
        .arg(o.uncertain ? QStringLiteral(" (uncertain)") : QString());
}

// The noise, when present, is named for the opposite ear, 1 - r.ear; e.g. "right air 1000 Hz: 40
// dB HL, noise 50 dB HL in the left ear: heard".
void reportPresentation(const PresentationReport &r)
{
    QString line = QStringLiteral("%1: %2 dB HL")
                       .arg(pointName(r.ear, r.conduction, r.frequency))
                       .arg(r.level);
    if (r.maskingLevel)
        line += QStringLiteral(", noise %1 dB HL in the %2 ear")
                    .arg(*r.maskingLevel)
                    .arg(QLatin1String(kEarNames[1 - r.ear]));
    progress(line + (r.heard ? QStringLiteral(": heard") : QStringLiteral(": not heard")));
}

// A point that needed masking reports its masked outcome with the noise level; otherwise the
// unmasked outcome.
void reportPoint(const PointReport &r)
{
    const MeasuredPoint &p = *r.point;
    QString line = pointName(r.ear, r.conduction, r.frequency) + QStringLiteral(": ");
    if (r.maskedStep)
        line += QStringLiteral("masked %1, noise %2 dB HL")
                    .arg(outcomeText(*p.masked))
                    .arg(p.maskingLevel);
    else
        line += outcomeText(p.unmasked);
    progress(line + QStringLiteral(" (%1 presentations)").arg(p.presentations()));
}

QJsonValue levelOrNull(const ThresholdOutcome &o)
{
    return o.noResponse ? QJsonValue(QJsonValue::Null) : QJsonValue(o.level);
}

// "threshold" is null for no response while "level" still gives the level reached; "maskingLevel"
// is null when the point was not masked.
QJsonObject pointJson(const MeasuredPoint &p)
{
    const ThresholdOutcome &final = p.final();
    return {{QStringLiteral("threshold"), levelOrNull(final)},
            {QStringLiteral("level"), final.level},
            {QStringLiteral("noResponse"), final.noResponse},
            {QStringLiteral("uncertain"), final.uncertain},
            {QStringLiteral("masked"), p.masked.has_value()},
            {QStringLiteral("maskingLevel"),
             p.masked ? QJsonValue(p.maskingLevel) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("unmaskedThreshold"), levelOrNull(p.unmasked)},
            {QStringLiteral("presentations"), p.presentations()},
            {QStringLiteral("durationMs"), p.durationMs}};
}

// Every requested ear appears, even with no points; a conduction with no points is left out.
// Presentations are summed over all points, e.g. 12 at 1000 Hz plus 9 at 2000 Hz give 21.
QJsonObject resultJson(const MeasureRequest &request, const MeasuredAudiogram &result,
                       int64_t elapsedMs, std::optional<int> examId)
{
    QJsonObject ears;
    int presentations = 0;
    for (const int ear : request.settings.ears) {
        QJsonObject conductions;
        for (const Conduction c : {Conduction::Air, Conduction::Bone}) {
            QJsonObject points;
            for (const auto &[f, point] : result.of(ear, c)) {
                points.insert(QString::number(f), pointJson(point));
                presentations += point.presentations();
            }
            if (!points.isEmpty())
                conductions.insert(
                    c == Conduction::Air ? QStringLiteral("air") : QStringLiteral("bone"), points);
        }
        ears.insert(QLatin1String(kEarNames[ear]), conductions);
    }
    // QJsonValue() is null, so "patient" and "exam" are null when no patient was given;
    // "boneTransducer" is added only with --bone.
    QJsonObject out{
        {QStringLiteral("ears"), ears},
        {QStringLiteral("transducer"), int(result.airTransducer)},
        {QStringLiteral("toneMode"), request.settings.pulsed ? int(tmPulse11) : int(tmContinuous)},
        {QStringLiteral("masking"), request.settings.masking},
        {QStringLiteral("presentations"), presentations},
        {QStringLiteral("durationMs"), double(elapsedMs)},
        {QStringLiteral("patient"), request.patient ? QJsonValue(*request.patient) : QJsonValue()},
        {QStringLiteral("exam"), examId ? QJsonValue(*examId) : QJsonValue()}};
    if (request.settings.bone)
        out.insert(QStringLiteral("boneTransducer"), int(result.boneTransducer));
    return out;
}

// Frequencies are right-aligned in seven places; a conduction with no points prints no heading.
void printText(const MeasureRequest &request, const MeasuredAudiogram &result,
               std::optional<int> examId)
{
    for (const int ear : request.settings.ears) {
        for (const Conduction c : {Conduction::Air, Conduction::Bone}) {
            if (result.of(ear, c).empty())
                continue;
            const Transducer t =
                c == Conduction::Air ? result.airTransducer : result.boneTransducer;
            printLine(
                QStringLiteral("%1 ear, %2 conduction (%3):")
                    .arg(QLatin1String(kEarNames[ear]),
                         c == Conduction::Air ? QStringLiteral("air") : QStringLiteral("bone"),
                         TransducerName(t)));
            for (const auto &[f, p] : result.of(ear, c)) {
                QString line = QStringLiteral("%1 Hz  %2").arg(f, 7).arg(outcomeText(p.final()));
                if (p.masked)
                    line += QStringLiteral(", masked with %1 dB HL (unmasked %2)")
                                .arg(p.maskingLevel)
                                .arg(outcomeText(p.unmasked));
                printLine(line);
            }
        }
    }
    if (examId)
        printLine(
            QStringLiteral("stored as exam %1 of patient %2").arg(*examId).arg(*request.patient));
}

int runMeasure(Arguments &args)
{
    MeasureRequest request;
    if (const auto error = parseRequest(args, request))
        return usageError(*error);
    // The database configuration is resolved only when a patient is given; configFrom puts its own
    // exit code into exitCode on failure.
    if (request.patient) {
        int exitCode = ExitOk;
        request.database = configFrom(args, exitCode);
        if (!request.database)
            return exitCode;
    }

    std::unique_ptr<Database> db;
    try {
        // The patient is checked before the device is touched, so a wrong number fails before
        // offsets or calibration are loaded.
        if (request.patient)
            db = openPatientDatabase(*request.database, *request.patient);
        UploadOffsets(request.port);
        // UploadCalibration is used here with no cache path or source.
        const CalibrationUpload calibration = UploadCalibration(request.port);
        if (!calibration.warning.isEmpty())
            progress(QStringLiteral("lyr-admin: warning: ") + calibration.warning);
    } catch (const std::exception &e) {
        return failWith(e);
    }

    auto model = std::make_unique<Audiometer>();
    // The search keeps a reference to the model, so it must be destroyed first; each shutdown path
    // below resets search before model.
    auto search = std::make_unique<ThresholdSearch>(*model, request.settings);
    // Link failures are passed to the search, which decides whether to take the port again or
    // fail.
    model->setOnError(
        [&search](BasicAudiometer *, const LyrError &error) { search->linkFailed(error); });
    QObject::connect(search.get(), &ThresholdSearch::presented, &reportPresentation);
    QObject::connect(search.get(), &ThresholdSearch::pointFinished, &reportPoint);
    QObject::connect(search.get(), &ThresholdSearch::reconnecting, [](const QString &reason) {
        progress(QStringLiteral("link failed (%1); taking the port again").arg(reason));
    });
    // The loop ends with 0 on every finish; the outcome is read from search->status() afterwards.
    QObject::connect(search.get(), &ThresholdSearch::finished, [] { QCoreApplication::exit(0); });

    std::optional<InterruptWatch> interrupts;
    try {
        // The watch is set up inside the try, so a failing pipe is reported like a failure to open
        // the port. The abort runs from the event loop, not from the signal handler.
        interrupts.emplace([&search] { search->abort(); });
        model->setPort(request.port);
        model->setMode(BasicAudiometer::ModeTable);
    } catch (const std::exception &e) {
        search.reset();
        model.reset();
        return failWith(e);
    }
    search->start();
    QCoreApplication::exec();
    // The previous signal handlers are back before shutdown, so a Ctrl+C from here on acts as it
    // did before the measurement.
    interrupts.reset();
    // Everything needed is copied out before the search is destroyed.
    const ThresholdSearch::Status status = search->status();
    const QString failure = search->failure();
    const QString failureClass = search->failureClass();
    const MeasuredAudiogram result = search->result();
    const int64_t elapsedMs = search->elapsedMs();
    search.reset();
    // Switching off after the search is gone means no step of the search can switch a tone on
    // again.
    model->setMode(BasicAudiometer::ModeOff); // both channels muted, remote operation ended
    model.reset();                            // sends what is still queued and joins the link

    // Only a finished search goes on to storing and printing; Idle and Running after the loop are
    // reported with the search's own failure text, like Failed.
    switch (status) {
    case ThresholdSearch::Status::Finished:
        break;
    case ThresholdSearch::Status::Aborted: // only by Ctrl+C or SIGTERM
        return fail(QStringLiteral("Die Messung wurde abgebrochen."),
                    QStringLiteral("EMeasurement"));
    case ThresholdSearch::Status::Idle:
    case ThresholdSearch::Status::Running:
    case ThresholdSearch::Status::Failed:
        return fail(failure, failureClass);
    }

    // An exam is stored only after a finished measurement with --patient; an aborted or failed one
    // stores nothing.
    std::optional<int> examId;
    if (db) {
        try {
            examId = insertAudiogram(*db, *request.patient, request.examiner, result.toBlock());
        } catch (const std::exception &e) {
            return failWith(e);
        }
    }
    // The result is printed after storing, so the output can give the new exam number.
    if (request.json)
        printJson(resultJson(request, result, elapsedMs, examId));
    else
        printText(request, result, examId);
    return ExitOk;
}

// Registered with the one word "measure", the synopsis text and runMeasure.
const AdminCommandRegistration registration(QStringLiteral("measure"),
                                            QString::fromLatin1(kSynopsis), runMeasure);

} // namespace

} // namespace lyr::admin
