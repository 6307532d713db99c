// lyr-admin render: a stored audiogram, Fowler or fixed-frequency Bekesy exam
// as a PNG image or a PDF page, drawn as the test window shows it.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "platform/LyrError.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/StatementAdapter.h"
#include "tone/AudiogramRender.h"
#include "tone/ToneExamRender.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonObject>

namespace lyr::admin {
namespace {

// An exam that is stored but has nothing this command can draw.
LYR_DECLARE_ERROR(EExamNotDrawable, LyrError);

int storedExamType(Database &db, int examId)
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
    return type;
}

// The stored exam with its results read.
template <class ExamClass> std::unique_ptr<ExamClass> loadExam(Database &db, int examId, int type)
{
    auto exam = std::make_unique<ExamClass>(&db.registry());
    exam->ID = examId;
    exam->load();
    ExamStatementAdapter *adapter = db.examAdapter(type);
    if (!adapter)
        throw EExamNotStorable(
            QStringLiteral("%1 wird nicht gespeichert.").arg(examTypeName(type)));
    adapter->loadRecord(*exam); // names the exam when the record is damaged
    return exam;
}

// The results block of a stored audiogram exam (comparison data).
QByteArray audiogramBlock(Database &db, int examId)
{
    const int type = storedExamType(db, examId);
    if (type != etAudiogram)
        throw EExamNotDrawable(QStringLiteral("Die Untersuchung %1 (%2) ist kein Tonaudiogramm.")
                                   .arg(examId)
                                   .arg(examTypeName(type)));
    return loadExam<AudiogramExam>(db, examId, type)->getData();
}

// How a stored exam is drawn, with the title of its PDF page.
struct Drawing
{
    int examType = 0;
    QString title;
    ExamPainting paint;
};

Drawing drawingOf(Database &db, int examId, std::optional<int> comparisonId)
{
    const int type = storedExamType(db, examId);
    if (comparisonId && type != etAudiogram)
        throw EExamNotDrawable(
            QStringLiteral("Vergleichsdaten werden nur zu Tonaudiogrammen gezeichnet."));
    switch (type) {
    case etAudiogram: {
        const QByteArray block = audiogramBlock(db, examId);
        const std::optional<QByteArray> comparison =
            comparisonId ? std::optional(audiogramBlock(db, *comparisonId)) : std::nullopt;
        return {type, QStringLiteral("Tonaudiogramm"),
                [block, comparison](QPainter &painter, const QRect &area) {
                    paintAudiogramExam(painter, area, block, comparison ? &*comparison : nullptr);
                }};
    }
    case etFowler: {
        const QByteArray block = loadExam<FowlerExam>(db, examId, type)->getData();
        return {type, QStringLiteral("Fowler"), [block](QPainter &painter, const QRect &area) {
                    paintFowlerExam(painter, area, block);
                }};
    }
    case etFixedBekesy: {
        const FixedBekesyRecord record = loadExam<FixedBekesyExam>(db, examId, type)->getData();
        return {type, QStringLiteral("Festfrequenz-Békésy"),
                [record](QPainter &painter, const QRect &area) {
                    paintFixedBekesyExam(painter, area, record);
                }};
    }
    default:
        throw EExamNotDrawable(
            QStringLiteral("Die Untersuchung %1 (%2) kann nicht gezeichnet werden.")
                .arg(examId)
                .arg(examTypeName(type)));
    }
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
    const Drawing drawing = drawingOf(*db, examId, comparisonId);

    QJsonObject result{{QStringLiteral("Exam"), examId},
                       {QStringLiteral("ExamType"), drawing.examType},
                       {QStringLiteral("Out"), QFileInfo(out).absoluteFilePath()}};
    if (comparisonId)
        result.insert(QStringLiteral("Comparison"), *comparisonId);
    if (suffix == QLatin1String("png")) {
        const QImage image = renderExamImage(QSize(*width, *height), drawing.paint);
        if (!image.save(out, "PNG"))
            throw OSError(QStringLiteral("%1: das Bild kann nicht geschrieben werden").arg(out), 0);
        result.insert(QStringLiteral("Format"), QStringLiteral("png"));
        result.insert(QStringLiteral("Width"), *width);
        result.insert(QStringLiteral("Height"), *height);
    } else {
        writeExamPdf(out, drawing.title, drawing.paint);
        result.insert(QStringLiteral("Format"), QStringLiteral("pdf"));
        result.insert(QStringLiteral("Page"), QStringLiteral("A4 landscape"));
    }
    printJson(result);
    return ExitOk;
}

const AdminCommandRegistration registration(
    QStringLiteral("render"),
    QStringLiteral("  render [--db DB] --exam N --out FILE.png|FILE.pdf [--width W] [--height H]\n"
                   "         [--comparison M]       draws a stored audiogram, Fowler or fixed-"
                   "frequency Bekesy exam (PNG 1200 x 600 by default, PDF on A4 landscape)"),
    runRender);

} // namespace
} // namespace lyr::admin
