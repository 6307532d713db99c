/*
 * Turns a stored exam into a GDT result file. resultFileName picks the configured name by exam
 * type. writeResultFile converts the exam, writes it, and rethrows an OSError as EResultFileError.
 * returnResultToPracticeSoftware acts only when result return is configured, and it shows any
 * failure instead of throwing.
 */
#include "ResultExport.h"

#include "ErrorDisplay.h"
#include "gdt/GdtExport.h"
#include "gdt/GdtFile.h"
#include "records/Exam.h"
#include "settings/Configuration.h"

namespace lyr {

QString resultFileName(const Configuration &c, int examType)
{
    // The four speech tests share one file name. Any other type gets an empty name, which
    // writeResultFile takes as "not exported".
    switch (examType) {
    case etAudiogram:
        return c.GDTAudiogramFilename;
    case etFowler:
        return c.GDTFowlerFilename;
    case etFixedBekesy:
        return c.GDTFixedBekesyFilename;
    case etFreiburg:
    case etMarburg:
    case etMainz:
    case etGoettingen:
        return c.GDTSpeechaudiogramFilename;
    default:
        return {};
    }
}

QString writeResultFile(const Configuration &c, Exam &exam, const Patient &patient)
{
    const QString name = resultFileName(c, exam.ExamType);
    if (name.isEmpty())
        return {};
    const std::optional<GDTLines> lines = ExamToGDT(exam, patient);
    // When ExamToGDT yields nothing, no file is written and the result is empty, exactly as for a
    // type that is not exported.
    if (!lines)
        return {};
    try {
        return WriteGDTFile(c.GDTExportPath, name, *lines,
                            c.GDTAddTagToFilename ? GDTFileTag::CheckValue : GDTFileTag::None);
    } catch (const OSError &error) {
        // Only OSError is rethrown with the file name and folder; other exceptions pass through
        // unchanged.
        throw EResultFileError(
            QStringLiteral("Die GDT-Datei %1 kann im Exportpfad %2 nicht geschrieben werden.\n%3")
                .arg(name, c.GDTExportPath, error.message()));
    }
}

QString returnResultToPracticeSoftware(const Configuration &c, Exam &exam, const Patient &patient,
                                       QWidget *parent)
{
    if (!c.GDTReturnResults)
        return {};
    // Any std::exception is caught, so an empty result can mean disabled, not exported, or failed.
    try {
        return writeResultFile(c, exam, patient);
    } catch (const std::exception &error) {
        // showError logs the failure as well; the stored exam is untouched.
        showError(parent, error);
        return {};
    }
}

} // namespace lyr
