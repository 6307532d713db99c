/*
 * Prepares and performs the hand-over of the audiometer to an external program. patientFileLines()
 * builds the eleven text lines, and patientFilePath() and writePatientFile() place them next to
 * the program. runWithDevice() configures both channels, hands the device over, runs the program
 * and restores the previous state. The restoring sits in a scope guard, so it runs on a normal
 * return and also when runProgram or any setup call throws.
 */
#include "HearingFieldScaling.h"

#include "ResultExport.h"
#include "gdt/GdtFile.h"
#include "link/Audiometer.h"
#include "platform/Cp1252.h"
#include "platform/OleDate.h"
#include "records/Patient.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace lyr::hearingFieldScaling {

namespace {

constexpr int kLevel = 90;

} // namespace

GDTLines patientFileLines(int patientNumber, const Patient *p, const QString &siteName)
{
    QStringList lines;
    // A negative patient number is treated like a missing patient.
    if (p && patientNumber >= 0) {
        QString born;
        if (p->HasDateOfBirth) {
            const QDate d = oledate::toDate(p->DateOfBirth);
            // 5 March 1950 becomes "05.03.1950".
            born = QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
        }
        lines = {QString::number(patientNumber),
                 p->FirstName,
                 p->LastName,
                 born,
                 p->Street,
                 p->ZipCode,
                 p->City,
                 p->Insurance};
    } else {
        const QString unknown = QStringLiteral("Unbekannt");
        // Eight entries, like the patient branch, so the same three trailing lines follow.
        lines = {QStringLiteral("-1"), unknown, unknown, {}, {}, {}, {}, {}};
    }
    lines << siteName << QString() << QString();
    GDTLines bytes;
    // A CR or LF inside a field would split it into extra lines of the line-based file, so each
    // becomes a blank before the Windows-1252 encoding.
    for (const QString &line : std::as_const(lines))
        bytes << cp1252::encode(QString(line)
                                    .replace(QLatin1Char('\r'), QLatin1Char(' '))
                                    .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return bytes;
}

QString patientFilePath(const QString &programPath)
{
    // absolutePath() of the program file is its folder, so "/opt/x/prog" gives "/opt/x/whf.in".
    return QFileInfo(programPath).absolutePath() + QStringLiteral("/whf.in");
}

void writePatientFile(const QString &path, const GDTLines &lines)
{
    const QFileInfo file(path);
    try {
        WriteGDTFile(file.absolutePath(), file.fileName(), lines);
    } catch (const OSError &error) {
        throw EResultFileError(
            QStringLiteral("Die Probandendatei %1 kann nicht geschrieben werden.\n%2")
                .arg(path, error.message()));
    }
}

int runWithDevice(Audiometer &a, const DeviceSetup &setup, const std::function<int()> &runProgram)
{
    const Preselector right = setup.useCDDigital ? psCDROMRight : psCDRight;
    const Preselector left = setup.useCDDigital ? psCDROMLeft : psCDLeft;
    AudiometerState saved;
    a.saveState(saved);
    // The input levels of the two sources belong to the configuration; the
    // ones of the CD are lent for the run.
    const uint32_t savedRight = uint32_t(a.vuTable(right, 0)) | uint32_t(a.vuTable(right, 1)) << 16;
    const uint32_t savedLeft = uint32_t(a.vuTable(left, 0)) | uint32_t(a.vuTable(left, 1)) << 16;
    // Set only after handOver() returns, so takeBack() runs only if the hand-over took place.
    bool handedOver = false;
    // On leaving, the outputs go off before the input levels and the saved state are put back.
    const auto giveBack = qScopeGuard([&] {
        if (handedOver)
            a.takeBack();
        a.setOutput(0, false);
        a.setOutput(1, false);
        a.setVUTable(right, savedRight);
        a.setVUTable(left, savedLeft);
        a.restoreState(saved);
    });

    // Outputs go off before transducers and sources change, and on only after the level is set.
    a.setOutput(0, false);
    a.setOutput(1, false);
    a.setTransducer(1, tdAC2);
    a.setTransducer(0, tdFFLateral);
    a.setSignalType(0, stPreSelect);
    a.setSignalType(1, stPreSelect);
    // Both preselectors get the configured levels, packed the same way.
    const uint32_t levels = uint32_t(setup.inputLevels[0]) | uint32_t(setup.inputLevels[1]) << 16;
    a.setVUTable(right, levels);
    a.setVUTable(left, levels);
    a.setPreselector(0, right);
    a.setPreselector(1, left);
    a.setLevel(0, kLevel);
    a.setLevel(1, kLevel);
    a.setOutput(0, true);
    a.setOutput(1, true);

    a.handOver();
    handedOver = true;
    // The guard restores the device as the function returns, after runProgram has finished.
    return runProgram();
}

} // namespace lyr::hearingFieldScaling
