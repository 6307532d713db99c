/*
 * Runs read statements directly on the native handle beneath a Qt SQL driver, through sqlite3 for
 * SQLite and libpq for PostgreSQL, with Qt's own query reading as the fallback. attach inspects
 * the driver's handle, binds the engine's functions from the very library the driver's plugin
 * uses, and returns a statement cache for that engine or null. Each cache prepares a statement
 * once per SQL text, binds parameters and walks the rows with a RowReader that mimics the
 * conversions of QueryRowReader. select returns false whenever Qt must run the statement instead.
 * The bound function tables live in globals the readers and caches call through, so binding
 * happens in attach before any statement exists.
 */
#include "DirectStatements.h"

#include "Connection.h"
#include "DatabaseErrors.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <cstdlib>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <type_traits>
#include <vector>

namespace lyr {

// Prefers the engine's own message and falls back to the driver's wording when the engine gave
// none or only spaces; the text passes through maskPasswords before it enters the error.
void raiseDatabaseError(const QString &engineText, const QString &driverText)
{
    QString text = engineText.trimmed();
    if (text.isEmpty())
        text = driverText.trimmed();
    throw EDatabaseError(QStringLiteral("Datenbankfehler: %1").arg(maskPasswords(text)));
}

// --- Qt's rows --------------------------------------------------------------------

bool QueryRowReader::isNull(int column) const
{
    // Qt's path: each read converts the QVariant of the current row of m_query; the direct readers
    // below imitate these conversions.
    return m_query.value(column).isNull();
}

qint64 QueryRowReader::toInt64(int column) const
{
    return m_query.value(column).toLongLong();
}

bool QueryRowReader::toBool(int column) const
{
    return m_query.value(column).toBool();
}

QString QueryRowReader::text(int column) const
{
    return m_query.value(column).toString();
}

QByteArray QueryRowReader::bytes(int column) const
{
    return m_query.value(column).toByteArray();
}

namespace {

// Null as the Qt drivers bind it: a null variant or a null string or array.
bool isNullValue(const QVariant &v)
{
    // A QString or QByteArray that is null, not merely empty, counts as null; an empty but
    // non-null text binds as an empty value.
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    default:
        return false;
    }
}

// QVariant's reading of a text as a truth value.
bool textIsTrue(const QString &s)
{
    // Empty text, "0" and "false" in any letter case are false; anything else, "no" and " 0"
    // included, is true.
    return !(s.isEmpty() || s == QLatin1String("0") ||
             s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// Checks the type name the driver gives its handle before reinterpreting it, so a pointer is read
// only as the handle type it names; a closed driver or another type yields null.
template <typename Handle> Handle *handleOf(QSqlDriver *driver, const char *typeName)
{
    if (!driver || !driver->isOpen())
        return nullptr;
    const QVariant v = driver->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), typeName) != 0)
        return nullptr;
    // The variant stores a pointer to the handle struct, and that pointer is read out.
    return *static_cast<Handle *const *>(v.constData());
}

// libpq's connection, under the name of its type or of its struct.
PGconn *postgresHandle(QSqlDriver *driver)
{
    if (PGconn *conn = handleOf<PGconn>(driver, "PGconn*"))
        return conn;
    return handleOf<PGconn>(driver, "pg_conn*");
}

// --- the engines' libraries ----------------------------------------------------------
//
// The functions are taken from the library the Qt driver itself uses: the
// workstation does not load sqlite3 or libpq (and libpq's many dependencies)
// on its own at start, and a handle is only ever given to the library that
// made it. Without them the reads go through Qt.

#define LYR_SQLITE_FUNCTIONS(X)                                                                    \
    X(sqlite3_bind_blob)                                                                           \
    X(sqlite3_bind_double)                                                                         \
    X(sqlite3_bind_int)                                                                            \
    X(sqlite3_bind_int64)                                                                          \
    X(sqlite3_bind_null)                                                                           \
    X(sqlite3_bind_parameter_count)                                                                \
    X(sqlite3_bind_text16)                                                                         \
    X(sqlite3_clear_bindings)                                                                      \
    X(sqlite3_column_blob)                                                                         \
    X(sqlite3_column_bytes)                                                                        \
    X(sqlite3_column_bytes16)                                                                      \
    X(sqlite3_column_double)                                                                       \
    X(sqlite3_column_int64)                                                                        \
    X(sqlite3_column_text16)                                                                       \
    X(sqlite3_column_type)                                                                         \
    X(sqlite3_errmsg16)                                                                            \
    X(sqlite3_finalize)                                                                            \
    X(sqlite3_prepare_v3)                                                                          \
    X(sqlite3_reset)                                                                               \
    X(sqlite3_step)                                                                                \
    X(sqlite3_stmt_busy)

// Each listed name becomes a pointer field in PostgresLibrary, resolved by bindLibrary; a function
// called through pq must be listed, and a listed name the library lacks disables the direct path.
#define LYR_LIBPQ_FUNCTIONS(X)                                                                     \
    X(PQbackendPID)                                                                                \
    X(PQclear)                                                                                     \
    X(PQdescribePrepared)                                                                          \
    X(PQerrorMessage)                                                                              \
    X(PQexecPrepared)                                                                              \
    X(PQfformat)                                                                                   \
    X(PQfreemem)                                                                                   \
    X(PQftype)                                                                                     \
    X(PQgetResult)                                                                                 \
    X(PQgetisnull)                                                                                 \
    X(PQgetlength)                                                                                 \
    X(PQgetvalue)                                                                                  \
    X(PQnfields)                                                                                   \
    X(PQntuples)                                                                                   \
    X(PQprepare)                                                                                   \
    X(PQresultErrorField)                                                                          \
    X(PQresultStatus)                                                                              \
    X(PQtransactionStatus)                                                                         \
    X(PQunescapeBytea)

// Each field is a null pointer of the exact type of the library's declaration, so calls through it
// are checked against the headers.
#define LYR_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
struct SqliteLibrary
{
    LYR_SQLITE_FUNCTIONS(LYR_DECLARE_FUNCTION)
};
struct PostgresLibrary
{
    LYR_LIBPQ_FUNCTIONS(LYR_DECLARE_FUNCTION)
};
#undef LYR_DECLARE_FUNCTION

// The engine's library as the driver's plugin uses it: the one the plugin
// loaded under its soname (never loaded here), provided the plugin resolves
// the engine's functions to that very library and brings no copy of its own.
// The plugin is the shared object that holds the driver class's meta-object.
// Null otherwise.
void *engineLibrary(QSqlDriver *driver, const char *soname, const char *probe)
{
    // RTLD_NOLOAD only finds a library already in the process; if nothing loaded it, nothing is
    // loaded here and the direct path stays off.
    void *library = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    Dl_info info{};
    // dladdr names the shared object that holds the driver's meta-object; reopening it with
    // RTLD_NOLOAD only adds a reference for dlsym.
    void *plugin = dladdr(driver->metaObject(), &info) && info.dli_fname
                       ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD)
                       : nullptr;
    // Looking the probe up through the plugin's handle follows its dependencies, so it finds the
    // copy the plugin calls; only when that address equals the one in the soname's library do both
    // share it.
    const void *viaPlugin = plugin ? dlsym(plugin, probe) : nullptr;
    const void *viaLibrary = dlsym(library, probe);
    // The plugin handle is released at once; the library handle stays open because the bound
    // pointers point into it.
    if (plugin)
        dlclose(plugin);
    if (!viaPlugin || viaPlugin != viaLibrary) {
        qCDebug(lyrDatabase, "reads go through Qt: the driver does not use %s", soname);
        dlclose(library);
        return nullptr;
    }
    return library; // kept open for good
}

// The functions as the driver's library resolves them; null when one is
// missing.
template <typename Library> const Library *bindLibrary(QSqlDriver *driver, Library *lib)
{
    // One template serves both engines; the library type chooses the soname and the probe
    // function.
    constexpr bool sqlite = std::is_same_v<Library, SqliteLibrary>;
    void *handle = sqlite ? engineLibrary(driver, "libsqlite3.so.0", "sqlite3_step")
                          : engineLibrary(driver, "libpq.so.5", "PQexecPrepared");
    if (!handle)
        return nullptr;
    bool complete = true;
    // Casts each dlsym result to the field's exact pointer type; complete turns false at the first
    // missing name, but every name is still looked up.
    auto bind = [&](auto &function, const char *name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        complete = complete && function;
    };
#define LYR_BIND_FUNCTION(name) bind(lib->name, #name);
    if constexpr (sqlite) {
        LYR_SQLITE_FUNCTIONS(LYR_BIND_FUNCTION)
    } else {
        LYR_LIBPQ_FUNCTIONS(LYR_BIND_FUNCTION)
    }
#undef LYR_BIND_FUNCTION
    // A partial set is rejected as a whole, and null leaves the engine to Qt.
    if (!complete)
        qCWarning(lyrDatabase,
                  "database reads go through Qt: the engine's library lacks functions");
    return complete ? lib : nullptr;
}

// Every driver of an engine comes from the same plugin: bound once, by the
// first connection's attach, before any statement of that engine exists.
const SqliteLibrary *lite = nullptr;
const PostgresLibrary *pq = nullptr;

const SqliteLibrary *sqliteLibrary(QSqlDriver *driver)
{
    static SqliteLibrary lib;
    // The function-local static binds once, on the first call, and its initialiser also sets lite;
    // later calls, with any driver, return that first result, null included.
    static const SqliteLibrary *const bound = lite = bindLibrary(driver, &lib);
    return bound;
}

const PostgresLibrary *postgresLibrary(QSqlDriver *driver)
{
    static PostgresLibrary lib;
    // The same one-time binding for libpq, which also sets pq.
    static const PostgresLibrary *const bound = pq = bindLibrary(driver, &lib);
    return bound;
}

// --- SQLite -----------------------------------------------------------------------

class SqliteRow : public RowReader
{
public:
    // Reads the current row of a stepping statement; valid only while select's loop stands on a
    // row.
    explicit SqliteRow(sqlite3_stmt *statement)
        : m_statement(statement)
    {}
    bool isNull(int column) const override
    {
        return lite->sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }
    qint64 toInt64(int column) const override
    {
        // Integers are read directly, and a null reads as 0. Other storage classes convert from
        // their text, so the text "12" gives 12 and "abc" gives 0.
        switch (lite->sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
        case SQLITE_NULL:
            return lite->sqlite3_column_int64(m_statement, column);
        default: // as Qt reads the value first
            return text(column).toLongLong();
        }
    }
    bool toBool(int column) const override
    {
        // A float is true when non-zero, a null is false, and text or blob values follow
        // textIsTrue, so "false" is false and "yes" is true.
        switch (lite->sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            return lite->sqlite3_column_int64(m_statement, column) != 0;
        case SQLITE_FLOAT:
            return lite->sqlite3_column_double(m_statement, column) != 0;
        case SQLITE_NULL:
            return false;
        default:
            return textIsTrue(text(column));
        }
    }
    QString text(int column) const override
    {
        if (lite->sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return QString();
        // The same UTF-16 reading the Qt driver does.
        const void *p = lite->sqlite3_column_text16(m_statement, column);
        const int n = lite->sqlite3_column_bytes16(m_statement, column);
        // bytes16 counts bytes after the text16 call has produced UTF-16, so halving it gives the
        // number of QChar units.
        return QString(static_cast<const QChar *>(p), n / int(sizeof(QChar)));
    }
    QByteArray bytes(int column) const override
    {
        if (lite->sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return QByteArray();
        // The blob pointer is valid only until the next step or reset, so the bytes are copied
        // into the QByteArray.
        const void *p = lite->sqlite3_column_blob(m_statement, column);
        const int n = lite->sqlite3_column_bytes(m_statement, column);
        return QByteArray(static_cast<const char *>(p), n);
    }

private:
    sqlite3_stmt *m_statement;
};

// Caches one persistent prepared statement per SQL text on the sqlite3 handle, finalizing them all
// in clear() and on destruction.
class SqliteStatements : public DirectStatements
{
public:
    SqliteStatements(QSqlDriver *driver, sqlite3 *db)
        : m_driver(driver)
        , m_db(db)
    {}
    ~SqliteStatements() override { clear(); }

    void clear() override
    {
        for (sqlite3_stmt *s : std::as_const(m_statements))
            lite->sqlite3_finalize(s);
        m_statements.clear();
    }

    bool select(const QString &sql, const QVariantList &values, const RowVisitor &visit) override
    {
        // Re-read on every select because the driver may have reopened its connection since
        // attach; a closed driver sends the statement back to Qt.
        sqlite3 *db = handleOf<sqlite3>(m_driver, "sqlite3*");
        if (!db)
            return false;
        if (db != m_db) { // the connection was opened anew
            clear();
            m_db = db;
        }
        // Keyed by the exact SQL text, so two spellings of one query are prepared separately.
        sqlite3_stmt *statement = m_statements.value(sql);
        if (!statement) {
            const QByteArray text = sql.toUtf8();
            // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times.
            const int rc = lite->sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
            if (rc != SQLITE_OK || !statement) {
                // sqlite3_finalize accepts null, so a failed prepare is cleaned up either way
                // before fail throws.
                lite->sqlite3_finalize(statement);
                fail(QStringLiteral("Unable to execute statement"));
            }
            m_statements.insert(sql, statement);
        } else if (lite->sqlite3_stmt_busy(statement)) {
            return false; // read again while its rows are visited: Qt reads this one
        }
        // Reset however reading ends: a statement left stepping would hold a
        // read transaction and keep writers and checkpoints waiting.
        struct Reset
        {
            sqlite3_stmt *s;
            ~Reset()
            {
                // Resetting ends the read; clearing bindings keeps the last call's values from
                // staying attached to the cached statement.
                lite->sqlite3_reset(s);
                lite->sqlite3_clear_bindings(s);
            }
        } reset{statement};
        bind(statement, values);
        const SqliteRow row(statement);
        for (;;) {
            const int rc = lite->sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                lite->sqlite3_reset(statement); // the error of the step itself
                fail(QStringLiteral("Unable to fetch row"));
            }
            // A visitor returning false ends the read early; Reset still runs.
            if (!visit(row))
                break;
        }
        return true;
    }

private:
    [[noreturn]] void fail(const QString &driverText) const
    {
        // The engine's message for this connection, with the driver's wording as fallback.
        raiseDatabaseError(QString(static_cast<const QChar *>(lite->sqlite3_errmsg16(m_db))),
                           driverText);
    }

    void bind(sqlite3_stmt *statement, const QVariantList &values) const
    {
        // The number of ? marks must equal values.size(); a mismatch throws before anything is
        // bound.
        if (lite->sqlite3_bind_parameter_count(statement) != values.size())
            raiseDatabaseError(QString(), QStringLiteral("Parameter count mismatch"));
        int rc = SQLITE_OK;
        // Parameters are numbered from 1, and binding stops at the first failure.
        for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
            const QVariant &v = values.at(i);
            const int at = i + 1;
            if (isNullValue(v)) {
                rc = lite->sqlite3_bind_null(statement, at);
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::QByteArray: {
                const auto *b = static_cast<const QByteArray *>(v.constData());
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the variant need not
                // outlive the step.
                rc = lite->sqlite3_bind_blob(statement, at, b->constData(), int(b->size()),
                                             SQLITE_TRANSIENT);
                break;
            }
            // Booleans bind as the integers 0 and 1.
            case QMetaType::Int:
            case QMetaType::Bool:
                rc = lite->sqlite3_bind_int(statement, at, v.toInt());
                break;
            case QMetaType::Double:
                rc = lite->sqlite3_bind_double(statement, at, v.toDouble());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = lite->sqlite3_bind_int64(statement, at, v.toLongLong());
                break;
            case QMetaType::ULongLong:
                rc = lite->sqlite3_bind_int64(statement, at, qint64(v.toULongLong()));
                break;
            default: {
                // Everything else, strings included, binds as the UTF-16 text of
                // QVariant::toString, its length given in bytes.
                const QString s = v.toString();
                rc = lite->sqlite3_bind_text16(
                    statement, at, s.utf16(), int(s.size()) * int(sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("Unable to bind parameters"));
    }

    QSqlDriver *m_driver;
    sqlite3 *m_db;
    QHash<QString, sqlite3_stmt *> m_statements;
};

// --- PostgreSQL -------------------------------------------------------------------

constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;

// Lets Result own a PGresult and free it through the bound PQclear when it leaves scope, when an
// exception is thrown as well.
struct ResultDeleter
{
    void operator()(PGresult *r) const { pq->PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresRow : public RowReader
{
public:
    // Reads one row of a complete result at a time, setRow moving it; the result belongs to
    // select.
    explicit PostgresRow(const PGresult *result)
        : m_result(result)
    {}
    void setRow(int row) { m_row = row; }

    bool isNull(int column) const override { return pq->PQgetisnull(m_result, m_row, column); }
    qint64 toInt64(int column) const override
    {
        if (isNull(column))
            return 0;
        // Text-format integers are parsed in base 10; a value that is no number yields 0.
        return std::strtoll(pq->PQgetvalue(m_result, m_row, column), nullptr, 10);
    }
    bool toBool(int column) const override
    {
        if (isNull(column))
            return false;
        // A boolean column in text format reads as "t" or "f"; other types go through textIsTrue,
        // so the text "1" is true.
        if (pq->PQftype(m_result, column) == kBoolOid)
            return pq->PQgetvalue(m_result, m_row, column)[0] == 't';
        return textIsTrue(text(column));
    }
    QString text(int column) const override
    {
        if (isNull(column))
            return QString();
        return QString::fromUtf8(pq->PQgetvalue(m_result, m_row, column));
    }
    QByteArray bytes(int column) const override
    {
        if (isNull(column))
            return QByteArray();
        const auto *value =
            reinterpret_cast<const unsigned char *>(pq->PQgetvalue(m_result, m_row, column));
        // Format 1 is binary, chosen when the statement reads one bytea column: the value is the
        // raw bytes with an explicit length. Text format is unescaped by libpq.
        if (pq->PQfformat(m_result, column) == 1)
            return QByteArray(reinterpret_cast<const char *>(value),
                              pq->PQgetlength(m_result, m_row, column));
        size_t n = 0;
        unsigned char *raw = pq->PQunescapeBytea(value, &n);
        // A failed unescape yields an empty array, not an error.
        if (!raw)
            return QByteArray();
        QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(n));
        // The unescaped buffer is libpq's and is freed with PQfreemem after the copy.
        pq->PQfreemem(raw);
        return out;
    }

private:
    const PGresult *m_result;
    int m_row = 0;
};

// "?" placeholders as "$1".."$n", outside quoted text and names.
QByteArray numberedPlaceholders(const QString &sql)
{
    // Works on UTF-8 bytes; quotes and ? are ASCII, so bytes of multi-byte characters never match
    // them. A doubled quote, as in 'it''s', closes and reopens the quote, so the text stays quoted
    // throughout.
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    char quote = 0;
    int n = 0;
    for (const char c : in) {
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            // INSERT INTO "T" ("A?", "B") VALUES (?, ?) becomes … VALUES ($1, $2), the ? inside
            // the quoted name left as it is.
            out += QByteArray::number(++n);
        } else {
            out += c;
        }
    }
    return out;
}

// Caches one server-side prepared statement per SQL text, named lyr_1, lyr_2 and so on, runs it
// with PQexecPrepared and visits the whole result held in memory.
class PostgresStatements : public DirectStatements
{
public:
    PostgresStatements(QSqlDriver *driver, PGconn *conn)
        : m_driver(driver)
        , m_conn(conn)
        , m_backend(pq->PQbackendPID(conn))
    {}

    // The server forgets the prepared statements with the connection.
    void clear() override { m_prepared.clear(); }

    bool select(const QString &sql, const QVariantList &values, const RowVisitor &visit) override
    {
        // Re-read each time, as with SQLite; null hands the statement to Qt.
        PGconn *conn = postgresHandle(m_driver);
        if (!conn)
            return false;
        // A connection opened anew may sit where the old one was: its server
        // process tells them apart.
        const int backend = pq->PQbackendPID(conn);
        // A new connection or server process knows none of the prepared names, so the cache is
        // emptied; m_counter keeps counting, so old names are not reused.
        if (conn != m_conn || backend != m_backend) {
            clear();
            m_conn = conn;
            m_backend = backend;
        }
        // Qt leaves the end of a finished query's results on the connection
        // and discards it before its next query; so do we. (A Qt query still
        // reading would lose its rows to any next query, Qt's own as well:
        // the adapters finish every query before the next.)
        if (pq->PQtransactionStatus(m_conn) == PQTRANS_ACTIVE) {
            // PQTRANS_ACTIVE means a command is still in progress on the connection; draining its
            // remaining results brings it back to idle.
            while (PGresult *left = pq->PQgetResult(m_conn))
                pq->PQclear(left);
            // Still active after draining: the direct path steps aside and Qt runs the statement.
            if (pq->PQtransactionStatus(m_conn) == PQTRANS_ACTIVE)
                return false;
        }
        // A default Prepared has an empty name, which marks SQL not yet prepared on this
        // connection.
        Prepared prepared = m_prepared.value(sql);
        if (prepared.name.isEmpty()) {
            const QByteArray name = "lyr_" + QByteArray::number(++m_counter);
            const QByteArray text = numberedPlaceholders(sql);
            // Zero parameter types let the server infer each $n from its use.
            Result made(pq->PQprepare(m_conn, name.constData(), text.constData(), 0, nullptr));
            if (!made || pq->PQresultStatus(made.get()) != PGRES_COMMAND_OK)
                fail(made.get(), QStringLiteral("QPSQL: Unable to prepare statement"));
            // A statement reading only a byte array gets it as it is stored.
            Result described(pq->PQdescribePrepared(m_conn, name.constData()));
            if (!described || pq->PQresultStatus(described.get()) != PGRES_COMMAND_OK)
                fail(described.get(), QStringLiteral("QPSQL: Unable to prepare statement"));
            // binaryResult makes PQexecPrepared request binary results, which for bytea are the
            // stored bytes with no escaping.
            prepared.binaryResult =
                pq->PQnfields(described.get()) == 1 && pq->PQftype(described.get(), 0) == kByteaOid;
            prepared.name = name;
            m_prepared.insert(sql, prepared);
        }

        // Parameters as text, byte arrays as they are.
        std::vector<QByteArray> texts(size_t(values.size()));
        // texts owns the bytes that pointers point into and lives until PQexecPrepared returns; a
        // null value keeps a null pointer, which libpq sends as SQL NULL.
        std::vector<const char *> pointers(size_t(values.size()), nullptr);
        std::vector<int> lengths(size_t(values.size()), 0);
        std::vector<int> formats(size_t(values.size()), 0);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values.at(i);
            const auto at = size_t(i);
            if (isNullValue(v))
                continue;
            switch (v.typeId()) {
            case QMetaType::QByteArray:
                texts[at] = v.toByteArray();
                // Format 1 sends byte arrays as binary with their length, so they need no
                // escaping.
                formats[at] = 1;
                break;
            case QMetaType::Bool:
                texts[at] = v.toBool() ? "TRUE" : "FALSE";
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                // The decimal text of an integer is plain ASCII, so Latin-1 suffices.
                texts[at] = v.toString().toLatin1();
                break;
            default:
                // Other values, strings and dates among them, go as their QVariant text in UTF-8.
                texts[at] = v.toString().toUtf8();
                break;
            }
            pointers[at] = texts[at].constData();
            lengths[at] = int(texts[at].size());
        }
        // The parameter count comes from values; the server reports a count that does not fit the
        // statement as an error.
        Result result(pq->PQexecPrepared(m_conn, prepared.name.constData(), int(values.size()),
                                         pointers.data(), lengths.data(), formats.data(),
                                         prepared.binaryResult ? 1 : 0));
        // A missing result counts as a fatal error.
        const ExecStatusType status = result ? pq->PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const char *state =
                result ? pq->PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
            // Dropping the entry lets the next select prepare the statement anew.
            if (state && qstrcmp(state, "26000") == 0) // the server no longer knows it
                m_prepared.remove(sql);
            fail(result.get(), QStringLiteral("QPSQL: Unable to create query"));
        }
        // The whole result is already in memory; rows are visited in order, and a false from the
        // visitor stops early.
        PostgresRow row(result.get());
        const int rows = pq->PQntuples(result.get());
        for (int r = 0; r < rows; ++r) {
            row.setRow(r);
            if (!visit(row))
                break;
        }
        // true tells the caller the rows were read here and Qt need not run the statement.
        return true;
    }

private:
    // The server-side name and whether the statement's results are fetched in binary.
    struct Prepared
    {
        QByteArray name;
        bool binaryResult = false;
    };

    // As the Qt driver words it: the connection's message and the SQL state.
    [[noreturn]] void fail(const PGresult *result, const QString &driverText) const
    {
        // PQerrorMessage holds the connection's last error; when a result exists, its SQL state is
        // appended in parentheses.
        QString text = QString::fromUtf8(pq->PQerrorMessage(m_conn));
        if (result)
            text += QStringLiteral("(%1)").arg(
                QString::fromLatin1(pq->PQresultErrorField(result, PG_DIAG_SQLSTATE)));
        raiseDatabaseError(text, driverText);
    }

    QSqlDriver *m_driver;
    PGconn *m_conn;
    int m_backend;
    QHash<QString, Prepared> m_prepared;
    // Never reset, so every name is unique for the object's whole life.
    int m_counter = 0;
};

} // namespace

// Picks the engine by the native handle the driver exposes; a missing or incomplete library, or
// any other driver, returns null so every read stays with Qt.
std::unique_ptr<DirectStatements> DirectStatements::attach(QSqlDriver *driver)
{
    if (sqlite3 *db = handleOf<sqlite3>(driver, "sqlite3*")) {
        // The first attach binds the library for the whole process; later attaches reuse that
        // result.
        if (!sqliteLibrary(driver))
            return nullptr;
        return std::make_unique<SqliteStatements>(driver, db);
    }
    if (PGconn *conn = postgresHandle(driver)) {
        if (!postgresLibrary(driver))
            return nullptr;
        return std::make_unique<PostgresStatements>(driver, conn);
    }
    return nullptr;
}

} // namespace lyr
