// lyr-admin render: a stored audiogram, speech, Fowler, fixed-frequency
// Bekesy or adaptive exam as a PNG image or a PDF page, drawn as the test window shows it.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "platform/AtomicFile.h"
#include "platform/LyrError.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/StatementAdapter.h"
#include "speech/AdaptiveExamRender.h"
#include "speech/SpeechExamRender.h"
#include "tone/AudiogramRender.h"
#include "tone/ToneExamRender.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>

namespace lyr::admin {
namespace {

// An exam that is stored but has nothing this command can draw.
LYR_DECLARE_ERROR(EExamNotDrawable, LyrError);

// Reads only the stored type of one exam. Both paths finish the query before leaving, and a
// missing row throws ERecordNotFound.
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
    // The concrete class is chosen by the template argument rather than by createExam, so callers
    // must pass a type that matches ExamClass.
    auto exam = std::make_unique<ExamClass>(&db.registry());
    exam->ID = examId;
    exam->load();
    // The adapter still comes from the stored type; a type without one throws before loadRecord.
    ExamStatementAdapter *adapter = db.examAdapter(type);
    if (!adapter)
        throw EExamNotStorable(
            QStringLiteral("%1 wird nicht gespeichert.").arg(examTypeName(type)));
    adapter->loadRecord(*exam); // names the exam when the record is damaged
    return exam;
}

// Relies on the speech exam types being consecutive values from etFreiburg to etGoettingen.
bool isSpeechExam(int type)
{
    return type >= etFreiburg && type <= etGoettingen;
}

// The results block of a stored audiogram or speech exam.
QByteArray blockOf(Database &db, int examId, int type)
{
    // createExam picks the class from the type. The reference dynamic_cast below throws
    // std::bad_cast if that class is not a BlockExam, so this is called only for audiogram and
    // speech types.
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

// How a stored exam is drawn, with the title of its PDF page.
struct Drawing
{
    // The stored type of the main exam, reported as ExamType in the command's JSON.
    int examType = 0;
    QString title;
    // Captures all the data it draws, so it can run after drawingOf has returned.
    ExamPainting paint;
};

// Reads the main exam's type first, checks and loads any comparison exam, then builds the painter
// for the main exam. Any check that fails throws before the main exam's results are read.
Drawing drawingOf(Database &db, int examId, std::optional<int> comparisonId)
{
    const int type = storedExamType(db, examId);
    const bool speech = isSpeechExam(type);
    // Comparison data of the same kind: an audiogram beside an audiogram,
    // a speech audiogram beside a speech audiogram.
    std::optional<QByteArray> comparison;
    if (comparisonId) {
        // Checks run in this order: the main exam's kind, then the comparison's kind, then whether
        // both are tone or both are speech. For example, a tone audiogram with a speech comparison
        // fails the last check.
        if (type != etAudiogram && !speech)
            throw EExamNotDrawable(QStringLiteral(
                "Vergleichsdaten werden nur zu Ton- und Sprachaudiogrammen gezeichnet."));
        const int comparisonType = storedExamType(db, *comparisonId);
        if (comparisonType != etAudiogram && !isSpeechExam(comparisonType))
            throw EExamNotDrawable(
                QStringLiteral(
                    "Die Untersuchung %1 (%2) ist weder ein Ton- noch ein Sprachaudiogramm.")
                    .arg(*comparisonId)
                    .arg(examTypeName(comparisonType)));
        if (isSpeechExam(comparisonType) != speech)
            throw EExamNotDrawable(
                QStringLiteral(
                    "Die Vergleichsuntersuchung %1 (%2) passt nicht zur Untersuchung %3.")
                    .arg(*comparisonId)
                    .arg(examTypeName(comparisonType))
                    .arg(examId));
        comparison = blockOf(db, *comparisonId, comparisonType);
    }
    if (type == etAudiogram || speech) {
        const QByteArray block = blockOf(db, examId, type);
        // Both painter functions take the same arguments, so one lambda serves either kind.
        const auto paint = speech ? paintSpeechExam : paintAudiogramExam;
        return {type, speech ? QStringLiteral("Sprachaudiogramm") : QStringLiteral("Tonaudiogramm"),
                [paint, block, comparison](QPainter &painter, const QRect &area) {
                    paint(painter, area, block, comparison ? &*comparison : nullptr);
                }};
    }
    switch (type) {
    case etFowler: {
        // Only the results block is kept. The loaded exam is destroyed at the end of this
        // statement.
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
    case etAdaptive: {
        // A shared_ptr keeps the lambda copyable while it holds the whole loaded exam, which the
        // adaptive painter takes instead of a block.
        std::shared_ptr<const AdaptiveExam> exam = loadExam<AdaptiveExam>(db, examId, type);
        return {type, QStringLiteral("Adaptiver Test"),
                [exam](QPainter &painter, const QRect &area) {
                    paintAdaptiveExam(painter, area, *exam);
                }};
    }
    default:
        // Any other stored type, such as a kind without a painter here, is refused with its ID and
        // type name.
        throw EExamNotDrawable(
            QStringLiteral("Die Untersuchung %1 (%2) kann nicht gezeichnet werden.")
                .arg(examId)
                .arg(examTypeName(type)));
    }
}

// A printer page at 600 dots per inch is about 7,000 pixels on its long side;
// 10,000 per side keeps one image below 400 MB of memory.
constexpr int kMinPixels = 16;
constexpr int kMaxPixels = 10000;

// Returns the fallback when the option is absent. A non-number or a value outside 16 to 10000
// stores a usage error in exitCode and returns nullopt. For example, "--width 8" is refused and
// "--width 10000" is accepted.
std::optional<int> pixels(Arguments &args, const QString &name, int fallback, int &exitCode)
{
    const std::optional<QString> text = args.option(name);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < kMinPixels || value > kMaxPixels) {
        exitCode = usageError(QStringLiteral("--%1 braucht eine Pixelzahl von %2 bis %3, nicht "
                                             "\"%4\".")
                                  .arg(name)
                                  .arg(kMinPixels)
                                  .arg(kMaxPixels)
                                  .arg(*text));
        return std::nullopt;
    }
    return value;
}

int runRender(Arguments &args)
{
    bool ok = false;
    const int examId = args.option(QStringLiteral("exam")).value_or(QString()).toInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("render braucht --exam N."));
    std::optional<int> comparisonId;
    // If --comparison is given it must parse as a number; its stored type is checked later, in
    // drawingOf.
    if (const std::optional<QString> c = args.option(QStringLiteral("comparison"))) {
        comparisonId = c->toInt(&ok);
        if (!ok)
            return usageError(
                QStringLiteral("--comparison braucht die Nummer einer Untersuchung."));
    }
    const QString out = args.option(QStringLiteral("out")).value_or(QString());
    // The suffix is lowercased, so "Bild.PNG" counts as PNG. A name without .png or .pdf is
    // refused.
    const QString suffix = QFileInfo(out).suffix().toLower();
    const bool png = suffix == QLatin1String("png");
    if (out.isEmpty() || (!png && suffix != QLatin1String("pdf")))
        return usageError(QStringLiteral("render braucht --out DATEI.png oder --out DATEI.pdf."));
    // A PDF is always one A4 page; a size given for it would be ignored.
    if (!png && (args.option(QStringLiteral("width")) || args.option(QStringLiteral("height"))))
        return usageError(QStringLiteral(
            "--width und --height gelten nur für PNG; ein PDF ist immer eine A4-Seite."));
    int exitCode = ExitOk;
    // The defaults of 1200 by 600 pixels are used for each side not given. Width is checked before
    // height, so only the first bad value is reported.
    const std::optional<int> width = pixels(args, QStringLiteral("width"), 1200, exitCode);
    if (!width)
        return exitCode;
    const std::optional<int> height = pixels(args, QStringLiteral("height"), 600, exitCode);
    if (!height)
        return exitCode;
    const std::optional<DatabaseConfig> config = configFrom(args, exitCode);
    if (!config)
        return exitCode;

    // Refused before the database is read and the picture drawn.
    const AtomicFile file(out);
    file.checkTarget();

    std::unique_ptr<Database> db = openExisting(*config);
    // drawingOf throws for unknown, unstorable or undrawable exams and for comparisons of the
    // wrong kind.
    const Drawing drawing = drawingOf(*db, examId, comparisonId);

    // Out is reported as an absolute path, whatever form was given on the command line.
    QJsonObject result{{QStringLiteral("Exam"), examId},
                       {QStringLiteral("ExamType"), drawing.examType},
                       {QStringLiteral("Out"), QFileInfo(out).absoluteFilePath()}};
    if (comparisonId)
        result.insert(QStringLiteral("Comparison"), *comparisonId);
    if (png) {
        // The PNG is encoded fully in memory before anything is handed to the file, so a failed
        // render never reaches the write.
        const QImage image = renderExamImage(QSize(*width, *height), drawing.paint);
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        // A null image or a failed PNG encoding throws EFileWrite with the requested size.
        if (image.isNull() || !image.save(&bytes, "PNG"))
            throw EFileWrite(QStringLiteral("Das Bild für %1 ließ sich nicht erzeugen (%2 × %3 "
                                            "Pixel).")
                                 .arg(out)
                                 .arg(*width)
                                 .arg(*height),
                             0);
        file.write(bytes.data());
        result.insert(QStringLiteral("Format"), QStringLiteral("png"));
        result.insert(QStringLiteral("Width"), *width);
        result.insert(QStringLiteral("Height"), *height);
    } else {
        // The PDF page is built from the drawing's title and painter; no size options apply to it.
        file.write(examPdf(drawing.title, drawing.paint));
        result.insert(QStringLiteral("Format"), QStringLiteral("pdf"));
        result.insert(QStringLiteral("Page"), QStringLiteral("A4 landscape"));
    }
    printJson(result);
    return ExitOk;
}

// Registers "render" without positional arguments; everything comes from options, and --exam and
// --out are required by runRender.
const AdminCommandRegistration registration({
    .words = {QStringLiteral("render")},
    .description = QStringLiteral(
        "Zeichnet ein gespeichertes Ton- oder Sprachaudiogramm, eine Fowler- oder\n"
        "Festfrequenz-Békésy-Untersuchung oder einen adaptiven Test, wie das Testfenster\n"
        "sie zeigt: als PNG\n"
        "(1200 × 600 Pixel, wenn --width und --height fehlen, höchstens 10000 je Seite)\n"
        "oder als PDF auf einer A4-Seite quer."),
    .options = {dbOption(),
                {QStringLiteral("exam"), QStringLiteral("N"),
                 QStringLiteral("Die Nummer der Untersuchung.")},
                {QStringLiteral("out"), QStringLiteral("FILE"),
                 QStringLiteral("Die Datei, DATEI.png oder DATEI.pdf.")},
                {QStringLiteral("width"), QStringLiteral("W"),
                 QStringLiteral("Breite des Bildes in Pixeln (nur PNG).")},
                {QStringLiteral("height"), QStringLiteral("H"),
                 QStringLiteral("Höhe des Bildes in Pixeln (nur PNG).")},
                {QStringLiteral("comparison"), QStringLiteral("M"),
                 QStringLiteral("Eine Vergleichsuntersuchung derselben Art (Ton- oder\n"
                                "Sprachaudiogramm), mit ihren Vergleichszeichen.")},
                jsonOption()},
    .run = runRender,
});

} // namespace
} // namespace lyr::admin
