// lyr-admin report: a patient's exams printed into a PDF file, page for page
// as the workstation prints them, for the practice's document archive.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "platform/LyrError.h"
#include "platform/SettingsStore.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <map>

namespace lyr::admin {
namespace {

// The patient and the exams to print, read completely, so that printing
// needs the database no more.
struct ReportData
{
    std::unique_ptr<Patient> patient;
    std::vector<std::unique_ptr<Exam>> exams; // at most one per exam type
};

// All database access of the report. Without a list of exams, the newest
// exam of each type is printed, as the workstation lists one per type.
ReportData loadReport(const DatabaseConfig &config, int patientId, const QList<int> &examIds)
{
    // The patient's existence is checked with a bare query before anything is loaded, so a wrong
    // number fails with ERecordNotFound and not inside Patient::load().
    std::unique_ptr<Database> db = openExisting(config);
    QSqlQuery &q =
        db->run(QStringLiteral("SELECT 1 FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {patientId});
    const bool found = q.next();
    // finish() ends the query's result set before further queries run on the same database.
    q.finish();
    if (!found)
        throw ERecordNotFound(
            QStringLiteral("Den Probanden %1 gibt es nicht (mehr).").arg(patientId));

    ReportData data;
    // The patient is bound to this database's registry, and ID is set before load() is called.
    data.patient = std::make_unique<Patient>(&db->registry());
    data.patient->ID = patientId;
    data.patient->load();

    // A std::map keyed by exam type keeps one exam per type, and its ascending key order becomes
    // the order of data.exams and so of the printed pages and the reported IDs.
    std::map<int, std::unique_ptr<Exam>> byType;
    for (std::unique_ptr<Exam> &exam : data.patient->listExams()) {
        // With an explicit list, unlisted exams are skipped; without one, all of the patient's
        // exams compete for their type's slot.
        if (!examIds.isEmpty() && !examIds.contains(exam->ID))
            continue;
        auto &slot = byType[exam->ExamType];
        // Only with an explicit list is a second exam of a type an error. For example, --exams 5,9
        // with both exams of one type fails instead of silently keeping one of them.
        if (!examIds.isEmpty() && slot)
            throw LyrError(QStringLiteral("Die Untersuchungen %1 und %2 sind vom selben Typ (%3); "
                                          "gedruckt wird eine je Typ.")
                               .arg(slot->ID)
                               .arg(exam->ID)
                               .arg(examTypeName(exam->ExamType)));
        // The newest Creation wins, and a tie goes to the higher ID. For example, two exams
        // created at the same moment with IDs 12 and 15 leave 15 in the slot, and the older exam
        // is destroyed when its slot is overwritten.
        if (!slot || exam->Creation > slot->Creation ||
            (exam->Creation == slot->Creation && exam->ID > slot->ID))
            slot = std::move(exam);
    }
    // Each requested ID must have survived into byType. An ID that listExams did not return, such
    // as another patient's exam, raises ERecordNotFound. This check runs after the same-type check
    // above.
    for (int id : examIds) {
        const bool listed = std::any_of(byType.begin(), byType.end(),
                                        [id](const auto &e) { return e.second->ID == id; });
        if (!listed)
            throw ERecordNotFound(
                QStringLiteral("Die Untersuchung %1 gehört nicht zum Probanden %2.")
                    .arg(id)
                    .arg(patientId));
    }
    // db is destroyed when this function returns, so anything printing needs has to be read inside
    // this loop. Exam types other than the two named are moved over without a getData() call.
    for (auto &[type, exam] : byType) {
        // The results are read now; a damaged record names its exam.
        if (auto *block = dynamic_cast<BlockExam *>(exam.get()))
            block->getData();
        else if (auto *bekesy = dynamic_cast<FixedBekesyExam *>(exam.get()))
            bekesy->getData();
        data.exams.push_back(std::move(exam));
    }
    return data;
}

// Parses a comma-separated list. Empty parts are skipped and each part is trimmed, so " 3,,4"
// gives [3, 4] and "" gives an empty list. A single non-integer part makes the whole result
// nullopt.
std::optional<QList<int>> examList(const QString &text)
{
    QList<int> ids;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        ids << id;
    }
    return ids;
}

int runReport(Arguments &args)
{
    // Only the five options that take a value are declared; --stored and --json are accepted below
    // as flags.
    for (const char *o : {"db", "patient", "exams", "setup", "out"})
        args.declareValueOption(QString::fromLatin1(o));
    const QStringList unknown = args.unknownOptions(
        {QStringLiteral("db"), QStringLiteral("patient"), QStringLiteral("exams"),
         QStringLiteral("setup"), QStringLiteral("stored"), QStringLiteral("out"),
         QStringLiteral("json")});
    if (!unknown.isEmpty())
        return usageError(QStringLiteral("unknown option --%1").arg(unknown.first()));
    if (!args.positional().isEmpty())
        return usageError(QStringLiteral("report takes no positional arguments"));

    bool ok = false;
    // A missing --patient yields an empty string, whose toInt() fails and gives the usage error.
    const int patientId = args.option(QStringLiteral("patient")).value_or(QString()).toInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("report needs --patient N"));
    QList<int> examIds;
    if (const std::optional<QString> text = args.option(QStringLiteral("exams"))) {
        const std::optional<QList<int>> ids = examList(*text);
        // "--exams ," parses to an empty list and is refused like text that is not a number.
        if (!ids || ids->isEmpty())
            return usageError(QStringLiteral("--exams expects exam numbers separated by commas"));
        examIds = *ids;
    }
    const std::optional<QString> setupFile = args.option(QStringLiteral("setup"));
    // The two setup sources exclude each other; with neither given, the stored setup is used.
    if (setupFile && args.flag(QStringLiteral("stored")))
        return usageError(QStringLiteral("report takes either --setup FILE or --stored"));
    const QString out = args.option(QStringLiteral("out")).value_or(QString());
    // The suffix test ignores case, so "a.PDF" is accepted and "a" is refused.
    if (out.isEmpty() || QFileInfo(out).suffix().toLower() != QLatin1String("pdf"))
        return usageError(QStringLiteral("report needs --out FILE.pdf"));
    int exitCode = ExitOk;
    const std::optional<DatabaseConfig> config = configFrom(args, exitCode);
    if (!config)
        return exitCode;

    // The print setup: a file holding the stored value's bytes (the setup
    // and its check value), or the workstation's stored setup.
    SettingsStore &store = SettingsStore::userStore();
    PrintSetup setup;
    if (setupFile) {
        QFile file(*setupFile);
        if (!file.open(QIODevice::ReadOnly))
            throw OSError(QStringLiteral("%1: %2").arg(*setupFile, file.errorString()), 0);
        // The whole file is passed to fromBlob(), which decides whether it is valid. pack() is
        // applied only to a setup read from a file.
        if (!printSetupStore::fromBlob(file.readAll(), setup))
            throw EPrintSetupDamaged(
                QStringLiteral("%1 ist keine gültige Druckeinstellung.").arg(*setupFile));
        setup.pack();
    } else {
        printSetupStore::load(store, setup);
    }

    // The database is opened only after every argument check, so a usage error never touches it.
    const ReportData data = loadReport(*config, patientId, examIds);
    // Exams are unique per type, so the first match is the only one.
    const auto find = [&data](int type) -> Exam * {
        for (const auto &exam : data.exams) {
            if (exam->ExamType == type)
                return exam.get();
        }
        return nullptr;
    };
    PrintContext context;
    context.current = find;
    // A report has no comparison exams: every lookup yields null.
    context.comparison = [](int) -> Exam * { return nullptr; };
    context.site = printSetupStore::loadPrintSite(store);
    context.printOptions = printSetupStore::loadPrintOptions(store);
    // Each call returns a fresh copy owned by the caller, so the print code cannot change
    // data.patient.
    context.patientOf = [&data](const Exam &) {
        auto copy = std::make_unique<Patient>();
        copy->assign(*data.patient);
        return copy;
    };
    const QString name =
        QStringLiteral("%1, %2").arg(data.patient->LastName, data.patient->FirstName);
    const int pages = writePrintSetupPdf(out, printJobTitle(name), setup, context);
    // A job that produced no page is reported as an error instead of an empty success.
    if (pages == 0)
        return fail(kPrintNothingSelected, QStringLiteral("EPrintError"));

    // The IDs appear in data.exams order, that is, by ascending exam type.
    QJsonArray printed;
    for (const auto &exam : data.exams)
        printed.append(exam->ID);
    printJson(QJsonObject{{QStringLiteral("Patient"), patientId},
                          {QStringLiteral("Exams"), printed},
                          {QStringLiteral("Pages"), pages},
                          {QStringLiteral("Out"), QFileInfo(out).absoluteFilePath()}});
    return ExitOk;
}

const AdminCommandRegistration registration(
    QStringLiteral("report"),
    QStringLiteral("  report [--db DB] --patient N [--exams ID,ID] [--setup FILE|--stored]\n"
                   "         --out FILE.pdf         prints a patient's exams as the workstation "
                   "does (A4, stored print setup by default)"),
    runReport);

} // namespace
} // namespace lyr::admin
