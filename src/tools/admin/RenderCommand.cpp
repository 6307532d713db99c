// lyr-admin render: a stored audiogram or speech exam as a PNG image or a PDF
// page.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "platform/AtomicFile.h"
#include "platform/LyrError.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/StatementAdapter.h"
#include "speech/SpeechExamRender.h"
#include "tone/AudiogramRender.h"

#include <QBuffer>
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

// A printer page at 600 dots per inch is about 7,000 pixels on its long side;
// 10,000 per side keeps one image below 400 MB of memory.
constexpr int kMinPixels = 16;
constexpr int kMaxPixels = 10000;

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
    if (const std::optional<QString> c = args.option(QStringLiteral("comparison"))) {
        comparisonId = c->toInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--comparison braucht die Nummer einer Untersuchung."));
    }
    const QString out = args.option(QStringLiteral("out")).value_or(QString());
    const QString suffix = QFileInfo(out).suffix().toLower();
    const bool png = suffix == QLatin1String("png");
    if (out.isEmpty() || (!png && suffix != QLatin1String("pdf")))
        return usageError(QStringLiteral("render braucht --out DATEI.png oder --out DATEI.pdf."));
    // A PDF is always one A4 page; a size given for it would be ignored.
    if (!png && (args.option(QStringLiteral("width")) || args.option(QStringLiteral("height"))))
        return usageError(QStringLiteral(
            "--width und --height gelten nur für PNG; ein PDF ist immer eine A4-Seite."));
    int exitCode = ExitOk;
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
    if (png) {
        const QImage image =
            speech ? renderSpeechExamImage(QSize(*width, *height), block, comparisonBlock)
                   : renderAudiogramImage(QSize(*width, *height), block, comparisonBlock);
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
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
        file.write(speech ? speechExamPdf(block, comparisonBlock)
                          : audiogramPdf(block, comparisonBlock));
        result.insert(QStringLiteral("Format"), QStringLiteral("pdf"));
        result.insert(QStringLiteral("Page"), QStringLiteral("A4 landscape"));
    }
    printJson(result);
    return ExitOk;
}

const AdminCommandRegistration registration({
    .words = {QStringLiteral("render")},
    .description = QStringLiteral(
        "Zeichnet ein gespeichertes Ton- oder Sprachaudiogramm: als PNG (1200 × 600 Pixel,\n"
        "wenn --width und --height fehlen, höchstens 10000 je Seite) oder als PDF auf einer\n"
        "A4-Seite quer."),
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
                 QStringLiteral("Eine Vergleichsuntersuchung, mit ihren Vergleichszeichen.")},
                jsonOption()},
    .run = runRender,
});

} // namespace
} // namespace lyr::admin
