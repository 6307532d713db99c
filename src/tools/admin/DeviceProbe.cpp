// lyr-admin device probe: what the workstation does when it connects to the
// audiometer, without opening the link: the connector offsets, then the
// calibration table (from Calibrat.tbl in the data folder when it is valid,
// else from the device, which rewrites the file). --refresh reads the
// calibration from the device even when the file is valid, for an exchanged
// or recalibrated audiometer.
#include "AdminCommand.h"
#include "link/CalibrationData.h"
#include "platform/LyrError.h"
#include "platform/SerialPortAdvice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

namespace lyr::admin {

namespace {

// Each row of offsets becomes a JSON array of numbers; the uint8_t values are widened to int so
// they are written as numbers and not as characters. The two single offsets sit beside the rows,
// and the text output reads the same keys back, so both outputs show the same values.
QJsonObject offsetsJson(const ConnectorOffsets &offsets)
{
    QJsonArray rows;
    for (const auto &row : offsets.rows) {
        QJsonArray values;
        for (uint8_t v : row)
            values.append(int(v));
        rows.append(values);
    }
    return QJsonObject{{QStringLiteral("rows"), rows},
                       {QStringLiteral("narrowBandOffset"), int(offsets.narrowBandOffset)},
                       {QStringLiteral("foreheadOffset"), int(offsets.foreheadOffset)}};
}

// Each calibration record becomes one array of its 16-bit words, in record order; the index in
// this array is the "Satz" number in the text output.
QJsonArray calibrationJson(const CalibrationTable &table)
{
    QJsonArray records;
    for (const auto &record : table.records) {
        QJsonArray words;
        for (uint16_t w : record)
            words.append(int(w));
        records.append(words);
    }
    return records;
}

// Values are read back with toInt, which matches the ints written by offsetsJson and
// calibrationJson; for example [1, 2, 3] gives "1 2 3".
QString joined(const QJsonArray &values)
{
    QStringList parts;
    for (const QJsonValue &v : values)
        parts << QString::number(v.toInt());
    return parts.join(QLatin1Char(' '));
}

// Text output is built from the JSON objects and not from the structs, so it cannot differ from
// --json. Rows and records are counted from 0, e.g. "Offsets Zeile 0: 1 2 3".
void printText(const QJsonObject &offsets, const QJsonArray &calibration)
{
    const QJsonArray rows = offsets.value(QStringLiteral("rows")).toArray();
    for (int r = 0; r < rows.size(); ++r)
        printLine(QStringLiteral("Offsets Zeile %1: %2").arg(r).arg(joined(rows.at(r).toArray())));
    printLine(QStringLiteral("NarrowBandOffset: %1")
                  .arg(offsets.value(QStringLiteral("narrowBandOffset")).toInt()));
    printLine(QStringLiteral("ForeheadOffset: %1")
                  .arg(offsets.value(QStringLiteral("foreheadOffset")).toInt()));
    for (int r = 0; r < calibration.size(); ++r) {
        printLine(QStringLiteral("Kalibrierung Satz %1: %2")
                      .arg(r)
                      .arg(joined(calibration.at(r).toArray())));
    }
}

// A port this user may not open is said in German with what to do, the
// failure's own text beside it.
int failWithPortAdvice(const QString &port, const std::exception &error)
{
    // An empty advice means no permission problem was found for this port; the plain failure
    // report is used then.
    const QString advice = serialPortPermissionProblem(port);
    const auto *lyrError = dynamic_cast<const LyrError *>(&error);
    // The combined message needs the message and class name of a LyrError, so any other exception
    // also falls back to failWith.
    if (advice.isEmpty() || !lyrError)
        return failWith(error);
    return fail(advice + QStringLiteral("\n(") + lyrError->message() + QLatin1Char(')'),
                QString::fromLatin1(lyrError->className()));
}

int deviceProbe(Arguments &args)
{
    // Only the presence of --port is required, not a value: an empty NAME is accepted and, as the
    // description says, gives the built-in offsets.
    const std::optional<QString> port = args.option(QStringLiteral("port"));
    if (!port)
        return usageError(
            QStringLiteral("device probe braucht --port NAME (\"\" für kein Gerät)."));
    // Without --refresh the cache file is tried first, as at the workstation's start; with it, the
    // device is always asked.
    const CalibrationSource source =
        args.flag(QStringLiteral("refresh")) ? CalibrationSource::Device : CalibrationSource::Cache;

    ConnectorOffsets offsets;
    CalibrationUpload calibration;
    try {
        // Offsets are read before the calibration. An exception from either goes through the port
        // advice, and nothing is printed to standard output.
        offsets = readConnectorOffsets(*port);
        calibration = readCalibration(*port, calibrationCachePath(), source);
    } catch (const std::exception &e) {
        return failWithPortAdvice(*port, e);
    }
    // The warning goes to standard error so that standard output stays one parseable JSON document
    // with --json.
    if (!calibration.warning.isEmpty())
        std::fprintf(stderr, "lyr-admin: Warnung: %s\n", qUtf8Printable(calibration.warning));

    // Both JSON pieces are built once and serve the --json output and the text output alike.
    const QJsonObject offsetsObject = offsetsJson(offsets);
    const QJsonArray calibrationArray = calibrationJson(calibration.table);
    if (args.flag(QStringLiteral("json"))) {
        printJson(QJsonObject{{QStringLiteral("offsets"), offsetsObject},
                              {QStringLiteral("calibration"), calibrationArray}});
    } else {
        printText(offsetsObject, calibrationArray);
    }
    return ExitOk;
}

const AdminCommandRegistration registration({
    .words = {QStringLiteral("device"), QStringLiteral("probe")},
    .description = QStringLiteral(
        "Liest die Anschlussoffsets und die Kalibrierung, wie die Arbeitsstation beim\n"
        "Start: die Kalibrierung aus Calibrat.tbl im Datenordner, wenn die Datei gültig\n"
        "ist, sonst vom Gerät. NAME \"\" gibt die eingebauten Offsets."),
    .options = {{QStringLiteral("port"), QStringLiteral("NAME"),
                 QStringLiteral("Die serielle Schnittstelle des Audiometers.")},
                {QStringLiteral("refresh"), QString(),
                 QStringLiteral("Liest die Kalibrierung auch dann vom Gerät, wenn die Datei\n"
                                "gültig ist (nach einem Tausch oder einer Neukalibrierung).")},
                jsonOption()},
    .run = deviceProbe,
});

} // namespace

} // namespace lyr::admin
