// lyr-admin db init|check|patients|locks: set up, check and list the patient database
// and the records locked in it.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "DbLocks.h"
#include "platform/OleDate.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Patient.h"
#include "records/StatementAdapter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

namespace lyr::admin {

// Only when HasDateOfBirth is set is DateOfBirth turned from its OLE date into an ISO yyyy-MM-dd
// string; otherwise the key holds JSON null, so a reader can tell a missing birth date from a real
// one.
QJsonObject patientJson(const Patient &p)
{
    return QJsonObject{
        {QStringLiteral("ID"), p.ID},
        {QStringLiteral("LastName"), p.LastName},
        {QStringLiteral("FirstName"), p.FirstName},
        {QStringLiteral("SexMale"), p.SexMale},
        {QStringLiteral("HasDateOfBirth"), p.HasDateOfBirth},
        {QStringLiteral("DateOfBirth"),
         p.HasDateOfBirth
             ? QJsonValue(oledate::toDate(p.DateOfBirth).toString(QStringLiteral("yyyy-MM-dd")))
             : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("Street"), p.Street},
        {QStringLiteral("ZipCode"), p.ZipCode},
        {QStringLiteral("City"), p.City},
        {QStringLiteral("Insurance"), p.Insurance},
        {QStringLiteral("AdditionalID"), p.AdditionalID},
        {QStringLiteral("ExternalID"), p.ExternalID},
    };
}

std::unique_ptr<Patient> storedPatient(Database &db, int patientId)
{
    QSqlQuery &q =
        db.run(QStringLiteral("SELECT 1 FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {patientId});
    const bool found = q.next();
    // finish() ends the existence query before load() reads the patient from the same database, so
    // the first query's result is not left open underneath it.
    q.finish();
    if (!found)
        throw ERecordNotFound(
            QStringLiteral("Der Patient %1 ist nicht (mehr) gespeichert.").arg(patientId));
    // The patient is built on the database's registry, and its ID has to be set before load(),
    // which reads the record under that ID.
    auto patient = std::make_unique<Patient>(&db.registry());
    patient->ID = patientId;
    patient->load();
    return patient;
}

// A --db value must start with sqlite: or postgresql:; anything else, for example "--db mysql:x",
// stores usageError's status in exitCode and returns nullopt, and the caller must return that
// status. Without --db the configured database from the settings is used.
std::optional<DatabaseConfig> configFrom(Arguments &args, int &exitCode)
{
    args.declareValueOption(QStringLiteral("db"));
    const std::optional<QString> location = args.option(QStringLiteral("db"));
    if (!location)
        return DatabaseConfig::fromSettings();
    if (!location->startsWith(QLatin1String("sqlite:")) &&
        !location->startsWith(QLatin1String("postgresql:"))) {
        exitCode = usageError(QStringLiteral("--db expects sqlite:PATH or postgresql:CONNINFO"));
        return std::nullopt;
    }
    return DatabaseConfig::fromLocation(*location);
}

std::unique_ptr<Database> openExisting(const DatabaseConfig &config)
{
    return std::make_unique<Database>(config, Database::Mode::ReadOnly);
}

namespace {

// The options are declared and unknown ones rejected before configFrom runs, so a mistyped option
// fails before any database is opened. Only --db, --name and --json are accepted, for every
// subcommand.
int runDb(Arguments &args)
{
    args.declareValueOption(QStringLiteral("db"));
    args.declareValueOption(QStringLiteral("name"));
    const QStringList pos = args.positional();
    if (pos.isEmpty())
        return usageError(QStringLiteral("db needs a subcommand: init, check, patients or locks"));
    const QString sub = pos.first();
    const QStringList unknown =
        args.unknownOptions({QStringLiteral("db"), QStringLiteral("name"), QStringLiteral("json")});
    if (!unknown.isEmpty())
        return usageError(QStringLiteral("unknown option --%1").arg(unknown.first()));
    int exitCode = ExitOk;
    const std::optional<DatabaseConfig> config = configFrom(args, exitCode);
    if (!config)
        return exitCode;

    // init is the only subcommand that opens with Mode::Initialise; check, patients and locks use
    // openExisting and so read only.
    if (sub == QLatin1String("init")) {
        Database db(*config, Database::Mode::Initialise);
        printJson(QJsonObject{{QStringLiteral("database"), config->displayName()},
                              {QStringLiteral("schema"), QStringLiteral("ok")}});
        return ExitOk;
    }
    // Problems are printed as one JSON error object, with the class name and the full list, and
    // exit with ExitFailure rather than throwing, so every problem found is reported, not only the
    // first.
    if (sub == QLatin1String("check")) {
        std::unique_ptr<Database> db = openExisting(*config);
        const QStringList problems = db->check();
        if (!problems.isEmpty()) {
            printJson(
                QJsonObject{{QStringLiteral("error"),
                             QStringLiteral("Die Prüfung der Datenbank hat %1 Problem(e) gefunden.")
                                 .arg(problems.size())},
                            {QStringLiteral("class"), QStringLiteral("EDatabaseError")},
                            {QStringLiteral("problems"), QJsonArray::fromStringList(problems)}});
            return ExitFailure;
        }
        printJson(QJsonObject{{QStringLiteral("database"), config->displayName()},
                              {QStringLiteral("ok"), true},
                              {QStringLiteral("patients"), db->patients().recordCount()},
                              {QStringLiteral("exams"), db->examAdapter(1)->recordCount()}});
        return ExitOk;
    }
    if (sub == QLatin1String("patients")) {
        std::unique_ptr<Database> db = openExisting(*config);
        // Without --name the first argument to listByName is an empty string; with it, the list
        // begins at that name.
        const QString from = args.option(QStringLiteral("name")).value_or(QString());
        const auto list = db->patients().listByName(from, QString(), -1);
        if (args.flag(QStringLiteral("json"))) {
            // One array, empty when there is nobody.
            QJsonArray patients;
            for (const auto &p : list)
                patients.append(patientJson(*p));
            printJson(patients);
            return ExitOk;
        }
        // Each line is ID, tab, last name, then ", first name" only when one is stored and a tab
        // and dd.MM.yyyy only when a birth date is set, for example "17\tMeier, Anna\t03.05.1961".
        for (const auto &p : list) {
            QString line = QStringLiteral("%1\t%2").arg(p->ID).arg(p->LastName);
            if (!p->FirstName.isEmpty())
                line += QStringLiteral(", ") + p->FirstName;
            if (p->HasDateOfBirth)
                line += QLatin1Char('\t') +
                        oledate::toDate(p->DateOfBirth).toString(QStringLiteral("dd.MM.yyyy"));
            printLine(line);
        }
        return ExitOk;
    }
    if (sub == QLatin1String("locks")) {
        std::unique_ptr<Database> db = openExisting(*config);
        const std::vector<HeldLock> locks = heldLocks(*db);
        // In JSON an unknown start of the holder's session is null rather than an empty string.
        if (args.flag(QStringLiteral("json"))) {
            QJsonArray out;
            for (const HeldLock &l : locks)
                out.append(QJsonObject{
                    {QStringLiteral("table"), l.table},
                    {QStringLiteral("record"), l.record},
                    {QStringLiteral("user"), l.user},
                    {QStringLiteral("own"), l.own},
                    {QStringLiteral("since"),
                     l.since.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(l.since)},
                    {QStringLiteral("session"), l.session},
                });
            printJson(out);
            return ExitOk;
        }
        // The two-argument arg() fills %3 with the user and %4 with "\tseit " plus the start time,
        // or with nothing when it is unknown, for example "PATIENT\t42\tanna\tseit
        // 2020-01-01T08:00:00Z".
        for (const HeldLock &l : locks)
            printLine(QStringLiteral("%1\t%2\t%3%4")
                          .arg(l.table)
                          .arg(l.record)
                          .arg(l.user, l.since.isEmpty() ? QString()
                                                         : QStringLiteral("\tseit ") + l.since));
        return ExitOk;
    }
    return usageError(QStringLiteral("unknown db subcommand \"%1\"").arg(sub));
}

// With minArguments and maxArguments both 1, exactly one positional word, the subcommand, reaches
// runDb.
const AdminCommandRegistration registration({
    .words = {QStringLiteral("db")},
    .arguments = QStringLiteral("init|check|patients|locks"),
    .description = QStringLiteral(
        "init: legt Tabellen und Indizes an. check: prüft Schema, Indizes und die\n"
        "Lesbarkeit aller Untersuchungen. patients: die Patienten in Namensfolge, ab\n"
        "--name PREFIX (mit --json: ein Feld, [] für keinen). locks: die jetzt gesperrten\n"
        "Datensätze mit dem Benutzer, der sie einsieht (SQLite: Sperren abgelaufener\n"
        "Sitzungen werden nach höchstens einer Sperrfrist ausgelassen)."),
    .options = {dbOption(),
                {QStringLiteral("name"), QStringLiteral("PREFIX"),
                 QStringLiteral("patients: ab diesem Namen.")},
                jsonOption()},
    .minArguments = 1,
    .maxArguments = 1,
    .run = runDb,
});

} // namespace
} // namespace lyr::admin
