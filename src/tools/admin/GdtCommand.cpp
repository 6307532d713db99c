// lyr-admin gdt: exchange files with practice management software without the
// workstation: write the GDT record of a stored patient or exam, and read a
// patient record as the patient entry would take it over.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "gdt/GdtErrors.h"
#include "gdt/GdtExport.h"
#include "gdt/GdtFile.h"
#include "gdt/GdtImport.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/Patient.h"
#include "settings/Configuration.h"

#include <QJsonObject>
#include <QSqlQuery>

namespace lyr::admin {

namespace {

// The FILE argument is guaranteed by minArguments = 1, so first() always has an element. Reading
// or conversion errors are not caught here and leave as exceptions.
int runImport(Arguments &args)
{
    const auto patient = GDTToPatient(gdt::readFile(args.positional().first()));
    printJson(patientJson(*patient));
    return ExitOk;
}

// The type of a stored exam, or nullopt when there is no such exam.
std::optional<int> storedExamType(Database &db, int examId)
{
    // db.run returns a query held by the database; finish() releases its result set before the
    // next statement reuses it.
    QSqlQuery &q = db.run(
        QStringLiteral("SELECT \"EXAM TYPE\" FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {examId});
    // Only the first row is read; the type is nullopt when no row matches the exam ID.
    const std::optional<int> type =
        q.next() ? std::optional<int>(q.value(0).toInt()) : std::nullopt;
    q.finish();
    return type;
}

// The configured file name of an exam's GDT file, as the workstation's export
// button chooses it.
QString fileNameFor(const Configuration &config, const Exam &exam)
{
    // The four speech audiogram types share one configured file name; every other type gets an
    // empty name.
    switch (exam.ExamType) {
    case etAudiogram:
        return config.GDTAudiogramFilename;
    case etFowler:
        return config.GDTFowlerFilename;
    case etFixedBekesy:
        return config.GDTFixedBekesyFilename;
    case etFreiburg:
    case etMarburg:
    case etMainz:
    case etGoettingen:
        return config.GDTSpeechaudiogramFilename;
    default:
        return {};
    }
}

// Returns nullopt both for an absent option and for one that is not a number; only in the second
// case is exitCode set, so callers must check exitCode before reading nullopt as "not given".
std::optional<int> number(Arguments &args, const QString &name, int &exitCode)
{
    const std::optional<QString> text = args.option(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok) {
        exitCode = usageError(
            QStringLiteral("gdt export: --%1 braucht eine Nummer, nicht \"%2\".").arg(name, *text));
        return std::nullopt;
    }
    return value;
}

int runExport(Arguments &args)
{
    // Both numbers are parsed before exitCode is checked, so a bad --exam after a good --patient
    // still ends with the usage error.
    int exitCode = ExitOk;
    const std::optional<int> patientId = number(args, QStringLiteral("patient"), exitCode);
    const std::optional<int> examId = number(args, QStringLiteral("exam"), exitCode);
    if (exitCode != ExitOk)
        return exitCode;
    // Exactly one of --patient and --exam is allowed: both given or neither given is the same
    // usage error.
    if (patientId.has_value() == examId.has_value())
        return usageError(QStringLiteral("gdt export braucht entweder --patient N oder --exam N."));
    // A failure here has already put its exit code into exitCode.
    const std::optional<DatabaseConfig> dbConfig = configFrom(args, exitCode);
    if (!dbConfig)
        return exitCode;

    Configuration config;
    config.load();
    // --path replaces the configured export folder; the file tag is added when either --tag or the
    // configuration asks for it.
    const QString path = args.option(QStringLiteral("path")).value_or(config.GDTExportPath);
    const GDTFileTag tag = args.flag(QStringLiteral("tag")) || config.GDTAddTagToFilename
                               ? GDTFileTag::CheckValue
                               : GDTFileTag::None;

    // The database must already exist; nothing is created for a wrong location.
    const std::unique_ptr<Database> db = openExisting(*dbConfig);
    GDTLines lines;
    QString fileName;
    if (patientId) {
        lines = PatientToGDT(*storedPatient(*db, *patientId));
        fileName = config.GDTPatientFilename;
    } else {
        // The type is read first because createExam needs it to build the right exam class before
        // the record can be loaded.
        const std::optional<int> type = storedExamType(*db, *examId);
        if (!type)
            throw ERecordNotFound(
                QStringLiteral("Die Untersuchung %1 ist nicht (mehr) gespeichert.").arg(*examId));
        const std::unique_ptr<Exam> exam = createExam(*type, &db->registry());
        // The ID must be set before load(), which reads the stored exam by it.
        exam->ID = *examId;
        exam->load();
        const std::unique_ptr<Patient> patient = storedPatient(*db, exam->PatientID);
        // ExamToGDT gives nullopt for exam types that are not exported as GDT; that becomes an
        // EGDTNotExported naming the type.
        std::optional<GDTLines> record = ExamToGDT(*exam, *patient);
        if (!record)
            throw EGDTNotExported(QStringLiteral("Untersuchungen vom Typ \"%1\" werden nicht als "
                                                 "GDT-Datei exportiert.")
                                      .arg(examTypeName(exam->ExamType)));
        lines = std::move(*record);
        fileName = fileNameFor(config, *exam);
    }
    const QString written = WriteGDTFile(path, fileName, lines, tag);
    // The size counts each line plus two bytes for its line end; three lines of 20 bytes give 66.
    qsizetype bytes = 0;
    for (const QByteArray &l : lines)
        bytes += l.size() + 2;
    // The record type is 6302 for a patient record and 6310 for an exam record.
    printJson(QJsonObject{{QStringLiteral("file"), written},
                          {QStringLiteral("recordType"), patientId ? 6302 : 6310},
                          {QStringLiteral("bytes"), qint64(bytes)}});
    return ExitOk;
}

// Registered as "gdt export"; the choice between --patient and --exam is enforced in runExport.
const AdminCommandRegistration exportCommand({
    .words = {QStringLiteral("gdt"), QStringLiteral("export")},
    .description = QStringLiteral(
        "Schreibt den GDT-Satz eines gespeicherten Patienten oder einer Untersuchung. Der\n"
        "Dateiname ist der eingestellte, ebenso Ordner und Kennung, wenn --path oder --tag\n"
        "fehlen."),
    .options = {dbOption(),
                {QStringLiteral("patient"), QStringLiteral("N"),
                 QStringLiteral("Die Nummer des Patienten.")},
                {QStringLiteral("exam"), QStringLiteral("N"),
                 QStringLiteral("Die Nummer der Untersuchung.")},
                {QStringLiteral("path"), QStringLiteral("DIR"),
                 QStringLiteral("Der Ordner, in den die Datei geschrieben wird.")},
                {QStringLiteral("tag"), QString(),
                 QStringLiteral("Hängt die Prüfsumme der Datei an ihren Namen.")},
                jsonOption()},
    .run = runExport,
});

// Exactly one positional FILE is accepted; the command prints JSON whatever the flags.
const AdminCommandRegistration importCommand({
    .words = {QStringLiteral("gdt"), QStringLiteral("import")},
    .arguments = QStringLiteral("FILE"),
    .description = QStringLiteral("Der Patient eines GDT-Patientensatzes (6302) als JSON."),
    .options = {jsonOption()},
    .minArguments = 1,
    .maxArguments = 1,
    .run = runImport,
});

} // namespace
} // namespace lyr::admin
