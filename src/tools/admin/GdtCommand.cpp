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

const char *const kSynopsis =
    "gdt export [--db DATABASE] (--patient N | --exam N) [--path DIR] [--tag]\n"
    "                                       write the GDT record of a stored patient or exam\n"
    "                                       (DATABASE sqlite:PATH or postgresql:CONNINFO); the\n"
    "                                       file name is the configured one, and so are the\n"
    "                                       folder and the tag rule unless --path or --tag\n"
    "                                       are given\n"
    "gdt import FILE [--json]               the patient of a GDT patient record, as JSON";

int runImport(Arguments &args)
{
    if (const QStringList unknown = args.unknownOptions({QStringLiteral("json")});
        !unknown.isEmpty())
        return usageError(QStringLiteral("gdt import: unknown option --%1").arg(unknown.first()));
    const QStringList files = args.positional().mid(1);
    if (files.size() != 1)
        return usageError(QStringLiteral("gdt import needs exactly one FILE"));
    const auto patient = GDTToPatient(gdt::readFile(files.first()));
    printJson(patientJson(*patient));
    return ExitOk;
}

// The type of a stored exam, or nullopt when there is no such exam.
std::optional<int> storedExamType(Database &db, int examId)
{
    QSqlQuery &q = db.run(
        QStringLiteral("SELECT \"EXAM TYPE\" FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {examId});
    const std::optional<int> type =
        q.next() ? std::optional<int>(q.value(0).toInt()) : std::nullopt;
    q.finish();
    return type;
}

// The configured file name of an exam's GDT file, as the workstation's export
// button chooses it.
QString fileNameFor(const Configuration &config, const Exam &exam)
{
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

std::optional<int> number(Arguments &args, const QString &name, int &exitCode)
{
    const std::optional<QString> text = args.option(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok) {
        exitCode = usageError(QStringLiteral("gdt export: --%1 expects a number").arg(name));
        return std::nullopt;
    }
    return value;
}

int runExport(Arguments &args)
{
    const QStringList unknown = args.unknownOptions(
        {QStringLiteral("db"), QStringLiteral("patient"), QStringLiteral("exam"),
         QStringLiteral("path"), QStringLiteral("tag"), QStringLiteral("json")});
    if (!unknown.isEmpty())
        return usageError(QStringLiteral("gdt export: unknown option --%1").arg(unknown.first()));
    if (args.positional().size() != 1)
        return usageError(QStringLiteral("gdt export takes no further arguments"));
    int exitCode = ExitOk;
    const std::optional<int> patientId = number(args, QStringLiteral("patient"), exitCode);
    const std::optional<int> examId = number(args, QStringLiteral("exam"), exitCode);
    if (exitCode != ExitOk)
        return exitCode;
    if (patientId.has_value() == examId.has_value())
        return usageError(QStringLiteral("gdt export needs either --patient N or --exam N"));
    const std::optional<DatabaseConfig> dbConfig = configFrom(args, exitCode);
    if (!dbConfig)
        return exitCode;

    Configuration config;
    config.load();
    const QString path = args.option(QStringLiteral("path")).value_or(config.GDTExportPath);
    const GDTFileTag tag = args.flag(QStringLiteral("tag")) || config.GDTAddTagToFilename
                               ? GDTFileTag::CheckValue
                               : GDTFileTag::None;

    const std::unique_ptr<Database> db = openExisting(*dbConfig);
    GDTLines lines;
    QString fileName;
    if (patientId) {
        lines = PatientToGDT(*storedPatient(*db, *patientId));
        fileName = config.GDTPatientFilename;
    } else {
        const std::optional<int> type = storedExamType(*db, *examId);
        if (!type)
            throw ERecordNotFound(
                QStringLiteral("Die Untersuchung %1 ist nicht (mehr) gespeichert.").arg(*examId));
        const std::unique_ptr<Exam> exam = createExam(*type, &db->registry());
        exam->ID = *examId;
        exam->load();
        const std::unique_ptr<Patient> patient = storedPatient(*db, exam->PatientID);
        std::optional<GDTLines> record = ExamToGDT(*exam, *patient);
        if (!record)
            throw EGDTNotExported(QStringLiteral("Untersuchungen vom Typ \"%1\" werden nicht als "
                                                 "GDT-Datei exportiert.")
                                      .arg(examTypeName(exam->ExamType)));
        lines = std::move(*record);
        fileName = fileNameFor(config, *exam);
    }
    const QString written = WriteGDTFile(path, fileName, lines, tag);
    qsizetype bytes = 0;
    for (const QByteArray &l : lines)
        bytes += l.size() + 2;
    printJson(QJsonObject{{QStringLiteral("file"), written},
                          {QStringLiteral("recordType"), patientId ? 6302 : 6310},
                          {QStringLiteral("bytes"), qint64(bytes)}});
    return ExitOk;
}

int run(Arguments &args)
{
    args.declareValueOption(QStringLiteral("db"));
    args.declareValueOption(QStringLiteral("patient"));
    args.declareValueOption(QStringLiteral("exam"));
    args.declareValueOption(QStringLiteral("path"));
    const QStringList positional = args.positional();
    const QString sub = positional.value(0);
    if (sub == QLatin1String("import"))
        return runImport(args);
    if (sub == QLatin1String("export"))
        return runExport(args);
    return usageError(QStringLiteral("gdt: expected export or import"));
}

const AdminCommandRegistration registration(QStringLiteral("gdt"), QString::fromUtf8(kSynopsis),
                                            run);

} // namespace
} // namespace lyr::admin
