// lyr-admin db migrate: moves every patient and exam from one database into
// another, SQLite to PostgreSQL or back.
#include "AdminCommand.h"
#include "DbCopyReport.h"
#include "records/Database.h"
#include "records/DatabaseCopy.h"

namespace lyr::admin {

namespace {

const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");
const QString kForce = QStringLiteral("force");

// A missing option and a wrong prefix give the same usage error. Unlike configFrom there is no
// fallback to the configured database, so both ends must be named.
std::optional<DatabaseConfig> locationOption(Arguments &args, const QString &name, int &exitCode)
{
    const std::optional<QString> location = args.option(name);
    if (!location || (!location->startsWith(QLatin1String("sqlite:")) &&
                      !location->startsWith(QLatin1String("postgresql:")))) {
        exitCode = usageError(
            QStringLiteral("--%1 erwartet sqlite:PFAD oder postgresql:VERBINDUNG").arg(name));
        return std::nullopt;
    }
    return DatabaseConfig::fromLocation(*location);
}

// --from is checked before --to, so when both are wrong only --from is reported. The outcome of
// the comparison is the "equal" field that copyReportJson writes; after the copy no separate check
// of the target is run.
int migrate(Arguments &args)
{
    int exitCode = ExitOk;
    const std::optional<DatabaseConfig> from = locationOption(args, kFrom, exitCode);
    if (!from)
        return exitCode;
    const std::optional<DatabaseConfig> to = locationOption(args, kTo, exitCode);
    if (!to)
        return exitCode;
    // The source is only read: its workstations may go on working, though
    // what they store after the start is not copied.
    Database source(*from, Database::Mode::ReadOnly);
    // The target is opened with Mode::Initialise so that its tables are set up before copyRecords
    // writes into it; whether existing rows are refused or replaced then depends on --force.
    Database target(*to, Database::Mode::Initialise);
    const CopyReport report =
        copyRecords(source, target, args.flag(kForce) ? CopyTarget::Replace : CopyTarget::MustBeEmpty,
                    copyProgressOnTerminal());
    QJsonObject result = copyReportJson(report);
    result.insert(kFrom, from->displayName());
    result.insert(kTo, to->displayName());
    printJson(result);
    return ExitOk;
}

const AdminCommandRegistration registration({
    .words = {QStringLiteral("db"), QStringLiteral("migrate")},
    .description = QStringLiteral(
        "Kopiert alle Patienten und Untersuchungen mit ihren Nummern in eine andere\n"
        "Datenbank (SQLite nach PostgreSQL oder zurück), in einer Transaktion, und\n"
        "vergleicht am Ende Anzahlen und Prüfsummen beider Seiten. Ein Ziel mit\n"
        "Patienten oder Untersuchungen wird abgelehnt, mit --force ersetzt."),
    .options = {{kFrom, QStringLiteral("DB"),
                 QStringLiteral("Quelle: sqlite:PFAD oder postgresql:VERBINDUNG.")},
                {kTo, QStringLiteral("DB"),
                 QStringLiteral("Ziel: sqlite:PFAD oder postgresql:VERBINDUNG.")},
                {kForce, {}, QStringLiteral("Ersetzt die Patienten und Untersuchungen des Ziels.")}},
    .run = migrate,
});

} // namespace
} // namespace lyr::admin
