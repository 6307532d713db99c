// lyr-admin db backup|restore: a consistent copy of the patients and exams
// while workstations run, and its way back into an empty database.
//
// A backup is an SQLite database of its own (readable by its owner only),
// whatever the engine it was taken from: it holds the two tables with their
// numbers and records and the schema version, can be opened by Lyr and by
// any SQLite tool, and restores into either engine.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "DbCopyReport.h"
#include "platform/LyrError.h"
#include "records/Database.h"
#include "records/DatabaseCopy.h"
#include "records/DatabaseErrors.h"
#include "records/ExamRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lyr::admin {

namespace {

const QString kOut = QStringLiteral("out");

DatabaseConfig backupFile(const QString &path)
{
    DatabaseConfig config;
    config.engine = DatabaseEngine::SQLite;
    config.name = path;
    config.userName = DatabaseConfig::loginName();
    return config;
}

[[noreturn]] void raiseFileError(const QString &what, const QString &path)
{
    const int error = errno;
    throw OSError(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))),
                  error);
}

// Checks a database after a copy: the file or server in order, every record
// readable but those the source held damaged already, and the same content
// as the copy wrote.
void checkCopy(Database &db, const CopyReport &report, const QString &what)
{
    QStringList problems = db.check();
    for (const DamagedRecord &d : report.damaged)
        problems.removeAll(EExamRecordDamaged(d.examId, d.examType, d.reason).message());
    if (!problems.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Prüfung %1 hat %2 Problem(e) gefunden: %3")
                                 .arg(what)
                                 .arg(problems.size())
                                 .arg(problems.join(QStringLiteral("; "))));
    if (!(contentDigest(db.connection()) == report.source))
        throw EDatabaseError(
            QStringLiteral("Der Inhalt %1 weicht von der Quelle ab.").arg(what));
}

int backup(Arguments &args)
{
    int exitCode = ExitOk;
    const std::optional<DatabaseConfig> config = configFrom(args, exitCode);
    if (!config)
        return exitCode;
    const QString out = QFileInfo(*args.option(kOut)).absoluteFilePath();
    if (QFileInfo::exists(out))
        throw EDatabaseError(
            QStringLiteral("Die Datei %1 besteht schon; eine Sicherung überschreibt nichts.").arg(out));
    // Written beside its place under a name of its own and put there only
    // when complete and checked: an interrupted backup leaves no file that
    // looks like one.
    QTemporaryFile part(out + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        throw EDatabaseError(QStringLiteral("Die Sicherung kann nicht nach %1 geschrieben werden (%2).")
                                 .arg(out, part.errorString()));
    part.close();
    CopyReport report;
    {
        Database source(*config, Database::Mode::ReadOnly);
        Database copy(backupFile(part.fileName()), Database::Mode::Initialise);
        report = copyRecords(source, copy, CopyTarget::MustBeEmpty, copyProgressOnTerminal());
    }
    {
        Database written(backupFile(part.fileName()), Database::Mode::ReadOnly);
        checkCopy(written, report, QStringLiteral("der Sicherung"));
    }
    // link() never replaces a file that appeared meanwhile.
    if (::link(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(out).constData()) != 0)
        raiseFileError(QStringLiteral("Die Sicherung kann nicht abgelegt werden:"), out);
    const int dir = ::open(QFile::encodeName(QFileInfo(out).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    QJsonObject result = copyReportJson(report);
    result.insert(QStringLiteral("database"), config->displayName());
    result.insert(QStringLiteral("backup"), out);
    result.insert(QStringLiteral("checked"), true);
    printJson(result);
    return ExitOk;
}

int restore(Arguments &args)
{
    int exitCode = ExitOk;
    const std::optional<DatabaseConfig> config = configFrom(args, exitCode);
    if (!config)
        return exitCode;
    const QString file = args.positional().value(0);
    if (!QFileInfo(file).isFile())
        throw EDatabaseError(QStringLiteral("Die Sicherung %1 ist nicht da.").arg(file));
    Database source(backupFile(file), Database::Mode::ReadOnly);
    Database target(*config, Database::Mode::Initialise);
    const CopyReport report =
        copyRecords(source, target, CopyTarget::MustBeEmpty, copyProgressOnTerminal());
    checkCopy(target, report, QStringLiteral("der wiederhergestellten Datenbank"));
    QJsonObject result = copyReportJson(report);
    result.insert(QStringLiteral("database"), config->displayName());
    result.insert(QStringLiteral("backup"), QFileInfo(file).absoluteFilePath());
    result.insert(QStringLiteral("checked"), true);
    printJson(result);
    return ExitOk;
}

const AdminCommandRegistration backupRegistration({
    .words = {QStringLiteral("db"), QStringLiteral("backup")},
    .description = QStringLiteral(
        "Sichert alle Patienten und Untersuchungen in eine neue SQLite-Datei, als\n"
        "einheitlichen Stand auch während an Arbeitsplätzen gearbeitet wird, und\n"
        "prüft die Sicherung. Eine bestehende Datei wird nicht überschrieben."),
    .options = {dbOption(),
                {kOut, QStringLiteral("DATEI"), QStringLiteral("Die Datei der Sicherung.")}},
    .run = [](Arguments &args) {
        if (!args.option(kOut))
            return usageError(QStringLiteral("db backup erwartet --out DATEI."));
        return backup(args);
    },
});

const AdminCommandRegistration restoreRegistration({
    .words = {QStringLiteral("db"), QStringLiteral("restore")},
    .arguments = QStringLiteral("DATEI"),
    .description = QStringLiteral(
        "Stellt eine Sicherung in einer leeren Datenbank wieder her (mit denselben\n"
        "Nummern) und prüft sie danach. Eine Datenbank mit Patienten oder\n"
        "Untersuchungen wird abgelehnt."),
    .options = {dbOption()},
    .minArguments = 1,
    .maxArguments = 1,
    .run = restore,
});

} // namespace
} // namespace lyr::admin
