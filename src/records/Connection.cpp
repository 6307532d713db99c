#include "Connection.h"

#include "DatabaseErrors.h"
#include "NetworkFileSystem.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lyr {

Q_LOGGING_CATEGORY(lyrDatabase, "lyr.records.database", QtWarningMsg)

namespace {

QAtomicInt g_connectionCounter;

// Server-side limit of one statement unless the server or the connection
// string sets one: a statement waiting for a lock never waits for ever.
constexpr int kStatementTimeoutMs = 60000;

bool onReadOnlyFileSystem(const QString &path)
{
    struct statvfs fs
    {
    };
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

} // namespace

Connection::Connection(const DatabaseConfig &config, Access access)
    : m_config(config)
    , m_access(access)
    , m_connectionName(QStringLiteral("lyr-db-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
    , m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (m_config.userName.isEmpty())
        m_config.userName = DatabaseConfig::loginName();
    try {
        if (engine() == DatabaseEngine::SQLite)
            openSqlite();
        else
            openPostgres();
        m_direct = DirectStatements::attach(database().driver());
    } catch (...) {
        close();
        throw;
    }
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    qDeleteAll(m_statements);
    m_statements.clear();
    // SQLite refuses to close a connection with statements still prepared.
    m_direct.reset();
    {
        QSqlDatabase conn = QSqlDatabase::database(m_connectionName, false);
        conn.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// --- opening ---------------------------------------------------------------------

void Connection::openSqlite()
{
    const QString path = m_config.name;
    if (path.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Es ist keine Datenbankdatei angegeben."));
    const QFileInfo info(path);
    // WAL's shared memory and SQLite's locks do not work across machines:
    // two workstations would overwrite each other's changes unnoticed.
    const QString network = networkFileSystemOf(path);
    if (!network.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Die Datenbankdatei %1 liegt auf einem Netzlaufwerk (%2). Eine "
                           "SQLite-Datenbank kann nicht über das Netz geteilt werden; mehrere "
                           "Arbeitsplätze teilen ihre Daten über einen PostgreSQL-Server.")
                .arg(path, network));
    if (info.exists() && !info.isFile())
        throw EDatabaseError(
            QStringLiteral("%1 ist keine Datenbankdatei (keine gewöhnliche Datei).").arg(path));
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (m_access != Access::CreateWithFolder)
            throw EDatabaseError(
                QStringLiteral("Der Ordner %1 der Datenbankdatei gibt es nicht.").arg(folder));
        if (!QDir().mkpath(folder))
            throw EDatabaseError(
                QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(folder));
    }
    if (!info.exists()) {
        if (m_access == Access::ReadOnly || m_access == Access::ReadWrite)
            throw EDatabaseError(QStringLiteral("Die Datenbankdatei %1 gibt es nicht.").arg(path));
        // The file holds patient data: readable by its owner only.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw EDatabaseError(
                QStringLiteral("Die Datenbankdatei %1 kann nicht angelegt werden.").arg(path));
        if (fd >= 0)
            ::close(fd);
    }

    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (m_access != Access::ReadOnly) {
        const QString error = openSqliteConnection(conn, path, {});
        if (!error.isEmpty())
            throw EDatabaseError(
                QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: %2").arg(path, error));
        // A stored exam survives a power cut.
        execute(QStringLiteral("PRAGMA synchronous=FULL"));
        return;
    }
    // A reader changes nothing: no journal mode, no schema, no keys. It reads
    // beside a writer through the write-ahead log; a copy on a read-only
    // medium (where no log can be made beside it) is read as a file that
    // nobody changes.
    const QString error = openSqliteConnection(conn, path, QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (error.isEmpty())
        return;
    if (onReadOnlyFileSystem(folder)) {
        QUrl uri = QUrl::fromLocalFile(info.absoluteFilePath());
        uri.setQuery(QStringLiteral("immutable=1"));
        if (openSqliteConnection(conn, uri.toString(QUrl::FullyEncoded),
                                 QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"))
                .isEmpty())
            return;
    }
    throw EDatabaseError(
        QStringLiteral("Die Datenbank %1 kann nicht gelesen werden: %2").arg(path, error));
}

// Opens and reads once, since SQLite opens a file lazily: a file it cannot
// read fails here and not at the first statement. The engine's message when
// it fails, else empty.
QString Connection::openSqliteConnection(QSqlDatabase &conn, const QString &databaseName,
                                         const QString &options)
{
    conn.close();
    conn.setDatabaseName(databaseName);
    conn.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000") +
                           (options.isEmpty() ? QString() : QLatin1Char(';') + options));
    if (!conn.open())
        return conn.lastError().text();
    QSqlQuery probe(conn);
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
        const QString error = probe.lastError().text();
        probe = QSqlQuery();
        conn.close();
        return error.isEmpty() ? QStringLiteral("?") : error;
    }
    return {};
}

void Connection::openPostgres()
{
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    // The connection string goes to libpq as it is, with a time limit for
    // connecting; passwords come from it or from libpq's usual sources
    // (.pgpass, service files) and are never shown.
    conn.setConnectOptions(m_config.postgresConnectOptions());
    if (!conn.open()) {
        const QString reason = m_config.masked(conn.lastError().databaseText().trimmed());
        qCWarning(lyrDatabase).noquote()
            << "connecting to" << m_config.displayName() << "failed:" << reason;
        throw EDatabaseError(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: %2")
                                 .arg(m_config.displayName(), reason));
    }
    execute(QStringLiteral("SET application_name = 'lyr'"));
    // Notices ("relation already exists, skipping") are not for the user.
    execute(QStringLiteral("SET client_min_messages = warning"));
    // Times and dates are read as text in this form.
    execute(QStringLiteral("SET datestyle = 'ISO, YMD'"));
    {
        QSqlQuery q(conn);
        if (q.exec(QStringLiteral("SHOW statement_timeout")) && q.next() &&
            q.value(0).toString() == QLatin1String("0"))
            execute(QStringLiteral("SET statement_timeout = %1").arg(kStatementTimeoutMs));
    }
    if (m_access == Access::ReadOnly)
        execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
}

void Connection::useWriteAheadLog()
{
    // Readers then read beside a writer, and a writer's commit waits for
    // one log write.
    if (engine() == DatabaseEngine::SQLite && !isReadOnly())
        execute(QStringLiteral("PRAGMA journal_mode=WAL"));
}

// --- statements -------------------------------------------------------------------

void Connection::execute(const QString &sql)
{
    QSqlQuery q(database());
    if (!q.exec(sql))
        fail(q, sql);
}

void Connection::fail(const QSqlQuery &query, const QString &sql) const
{
    const QSqlError e = query.lastError();
    QString engineText = e.databaseText().trimmed();
    if (engineText.isEmpty())
        engineText = e.driverText().trimmed();
    qCWarning(lyrDatabase).noquote()
        << "statement failed:" << sql << "--" << m_config.masked(engineText);
    raiseDatabaseError(m_config.masked(e.databaseText()), e.driverText());
}

void Connection::select(const QString &sql, const QVariantList &values, const RowVisitor &visit)
{
    if (m_direct && m_directReads) {
        try {
            if (m_direct->select(sql, values, visit))
                return;
        } catch (const EDatabaseError &e) {
            qCWarning(lyrDatabase).noquote() << "statement failed:" << sql << "--" << e.message();
            throw;
        }
    }
    QSqlQuery &q = run(sql, values);
    // Finished however reading ends: PostgreSQL serves one query at a time.
    struct Finish
    {
        QSqlQuery &q;
        ~Finish() { q.finish(); }
    } finish{q};
    const QueryRowReader row(q);
    while (q.next())
        if (!visit(row))
            break;
}

bool Connection::selectFirst(const QString &sql, const QVariantList &values,
                             const std::function<void(const RowReader &)> &read)
{
    bool found = false;
    select(sql, values, [&](const RowReader &r) {
        found = true;
        read(r);
        return false;
    });
    return found;
}

QSqlQuery &Connection::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery *&q = m_statements[sql];
    if (!q) {
        auto fresh = std::make_unique<QSqlQuery>(database());
        fresh->setForwardOnly(true);
        if (!fresh->prepare(sql)) {
            m_statements.remove(sql);
            fail(*fresh, sql);
        }
        q = fresh.release();
    }
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    if (!q->exec())
        fail(*q, sql);
    return *q;
}

void Connection::transaction(const std::function<void()> &body)
{
    if (m_transactionDepth > 0) { // nested: part of the outer one
        body();
        return;
    }
    // SQLite: a writer takes the write lock at the start, so two writers
    // queue up instead of failing when one upgrades a read; a reader takes
    // none (it reads one snapshot beside any writer).
    const bool writeLock = engine() == DatabaseEngine::SQLite && !isReadOnly();
    execute(writeLock ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    ++m_transactionDepth;
    try {
        body();
        --m_transactionDepth;
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        m_transactionDepth = 0;
        try {
            execute(QStringLiteral("ROLLBACK"));
        } catch (const LyrError &) {
        }
        throw;
    }
}

} // namespace lyr
