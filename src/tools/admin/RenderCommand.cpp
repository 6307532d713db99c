// lyr-admin render: a stored audiogram or speech exam as a PNG image or a PDF
// page.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "platform/LyrError.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/StatementAdapter.h"
#include "speech/SpeechExamRender.h"
#include "tone/AudiogramRender.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonObject>

namespace lyr::admin {
namespace {

// An exam that is stored but has no audiogram to draw.
LYR_DECLARE_ERROR(ENotAnAudiogram, LyrError);

bool isSpeechExam(int type)
{
    return type >= etFreiburg && type <= etGoettingen;
}

// The results block of a stored audiogram or speech exam, with its type.
QByteArray examBlock(Database &db, int examId, int *examType)
{
    QSqlQuery &q = db.run(
        QStringLiteral("SELECT \"EXAM TYPE\" FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {examId});
    if (!q.next()) {
        q.finish();
        throw ERecordNotFound(
            QStringLiteral("Die Untersuchung %1 ist nicht (mehr) gespeichert.").arg(examId));
    }
    const int type = q.value(0).toInt();
    q.finish();
    if (type != etAudiogram && !isSpeechExam(type))
        throw ENotAnAudiogram(
            QStringLiteral("Die Untersuchung %1 (%2) ist weder ein Ton- noch ein Sprachaudiogramm.")
                .arg(examId)
                .arg(examTypeName(type)));
    *examType = type;
    std::unique_ptr<Exam> exam = createExam(type, &db.registry());
    exam->ID = examId;
    exam->load();
    ExamStatementAdapter *adapter = db.examAdapter(type);
    if (!adapter)
        throw EExamNotStorable(
            QStringLiteral("Untersuchungen dieser Art (%1) werden nicht gespeichert.")
                .arg(examTypeName(type)));
    adapter->loadRecord(*exam); // names the exam when the record is damaged
    return dynamic_cast<BlockExam &>(*exam).getData();
}

std::optional<int> positive(Arguments &args, const QString &name, int fallback, int &exitCode)
{
    const std::optional<QString> text = args.option(name);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < 16 || value > 20000) {
        exitCode = usageError(
            QStringLiteral("--%1 expects a number of pixels from 16 to 20000").arg(name));
        return std::nullopt;
    }
    return value;
}

int runRender(Arguments &args)
{
    for (const char *o : {"db", "exam", "out", "width", "height", "comparison"})
        args.declareValueOption(QString::fromLatin1(o));
    const QStringList unknown =
        args.unknownOptions({QStringLiteral("db"), QStringLiteral("exam"), QStringLiteral("out"),
                             QStringLiteral("width"), QStringLiteral("height"),
                             QStringLiteral("comparison"), QStringLiteral("json")});
    if (!unknown.isEmpty())
        return usageError(QStringLiteral("unknown option --%1").arg(unknown.first()));
    if (!args.positional().isEmpty())
        return usageError(QStringLiteral("render takes no positional arguments"));

    bool ok = false;
    const int examId = args.option(QStringLiteral("exam")).value_or(QString()).toInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("render needs --exam N"));
    std::optional<int> comparisonId;
    if (const std::optional<QString> c = args.option(QStringLiteral("comparison"))) {
        comparisonId = c->toInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--comparison expects an exam number"));
    }
    const QString out = args.option(QStringLiteral("out")).value_or(QString());
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (out.isEmpty() || (suffix != QLatin1String("png") && suffix != QLatin1String("pdf")))
        return usageError(QStringLiteral("render needs --out FILE.png or --out FILE.pdf"));
    int exitCode = ExitOk;
    const std::optional<int> width = positive(args, QStringLiteral("width"), 1200, exitCode);
    if (!width)
        return exitCode;
    const std::optional<int> height = positive(args, QStringLiteral("height"), 600, exitCode);
    if (!height)
        return exitCode;
    const std::optional<DatabaseConfig> config = configFrom(args, exitCode);
    if (!config)
        return exitCode;

    std::unique_ptr<Database> db = openExisting(*config);
    int type = 0;
    const QByteArray block = examBlock(*db, examId, &type);
    QByteArray comparison;
    if (comparisonId) {
        int comparisonType = 0;
        comparison = examBlock(*db, *comparisonId, &comparisonType);
        if (isSpeechExam(comparisonType) != isSpeechExam(type))
            throw ENotAnAudiogram(
                QStringLiteral(
                    "Die Vergleichsuntersuchung %1 (%2) passt nicht zur Untersuchung %3.")
                    .arg(*comparisonId)
                    .arg(examTypeName(comparisonType))
                    .arg(examId));
    }
    const QByteArray *comparisonBlock = comparisonId ? &comparison : nullptr;
    const bool speech = isSpeechExam(type);

    QJsonObject result{{QStringLiteral("Exam"), examId},
                       {QStringLiteral("Out"), QFileInfo(out).absoluteFilePath()}};
    if (comparisonId)
        result.insert(QStringLiteral("Comparison"), *comparisonId);
    if (suffix == QLatin1String("png")) {
        const QImage image =
            speech ? renderSpeechExamImage(QSize(*width, *height), block, comparisonBlock)
                   : renderAudiogramImage(QSize(*width, *height), block, comparisonBlock);
        if (!image.save(out, "PNG"))
            throw OSError(QStringLiteral("%1: das Bild kann nicht geschrieben werden").arg(out), 0);
        result.insert(QStringLiteral("Format"), QStringLiteral("png"));
        result.insert(QStringLiteral("Width"), *width);
        result.insert(QStringLiteral("Height"), *height);
    } else {
        if (speech)
            writeSpeechExamPdf(out, block, comparisonBlock);
        else
            writeAudiogramPdf(out, block, comparisonBlock);
        result.insert(QStringLiteral("Format"), QStringLiteral("pdf"));
        result.insert(QStringLiteral("Page"), QStringLiteral("A4 landscape"));
    }
    printJson(result);
    return ExitOk;
}

const AdminCommandRegistration registration(
    QStringLiteral("render"),
    QStringLiteral(
        "  render [--db DB] --exam N --out FILE.png|FILE.pdf [--width W] [--height H]\n"
        "         [--comparison M]       draws a stored audiogram or speech exam\n"
        "                                (PNG 1200 x 600 by default, PDF on A4 landscape)"),
    runRender);

} // namespace
} // namespace lyr::admin
