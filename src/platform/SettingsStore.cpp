#include "SettingsStore.h"

#include "Assert.h"
#include "AtomicFile.h"
#include "RegFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lyr {

// ---------------------------------------------------------------------------
// Values

RegistryValue RegistryValue::fromDword(uint32_t v)
{
    RegistryValue r;
    r.type = RegistryType::Dword;
    r.dword = v;
    return r;
}

RegistryValue RegistryValue::fromString(const QString &s)
{
    RegistryValue r;
    r.type = RegistryType::String;
    r.string = s;
    return r;
}

RegistryValue RegistryValue::fromBinary(const QByteArray &b)
{
    RegistryValue r;
    r.type = RegistryType::Binary;
    r.binary = b;
    return r;
}

// Values of different types never compare equal; String and ExpandString are compared by their
// text once the types match, and the final false is reached only by a type outside the listed
// enumerators.
bool RegistryValue::operator==(const RegistryValue &other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case RegistryType::Dword:
        return dword == other.dword;
    case RegistryType::String:
    case RegistryType::ExpandString:
        return string == other.string;
    case RegistryType::Binary:
        return binary == other.binary;
    }
    return false;
}

SettingsChange SettingsChange::set(const QString &key, const QString &name, const RegistryValue &v)
{
    return SettingsChange{Kind::SetValue, key, name, v};
}

SettingsChange SettingsChange::removeValue(const QString &key, const QString &name)
{
    // The value part stays empty; only the key and the name matter for a deletion.
    return SettingsChange{Kind::DeleteValue, key, name, {}};
}

// ---------------------------------------------------------------------------
// File helpers

namespace {

// The message of a write that did not happen; the cause is a sentence.
QString failedToSet(const QString &name, const QString &cause)
{
    // The cause's own final period is dropped so the template's period is not doubled, e.g. a
    // cause of "X fehlt." ends the message as ": X fehlt.".
    QString text = cause.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return QStringLiteral("Die Einstellung '%1' ließ sich nicht speichern: %2.").arg(name, text);
}

// What identifies the file we read last. While we keep that file open its
// inode cannot be reused, so a rename by another writer always shows up as a
// different inode; in-place edits show up in size or times.
struct FileIdentity
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileIdentity of(const struct stat &st)
    {
        FileIdentity id;
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtime = st.st_mtim;
        id.ctime = st.st_ctim;
        return id;
    }
    // Nanoseconds of both times are compared, so two writes of the same size within one second
    // still differ wherever the file system records sub-second times.
    bool operator==(const FileIdentity &o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// Owns one file descriptor, -1 when empty; the declared move members make it move-only, and reset
// or destruction closes it.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {}
    Fd(Fd &&o) noexcept
        : m_fd(std::exchange(o.m_fd, -1))
    {}
    Fd &operator=(Fd &&o) noexcept
    {
        // The self-move check keeps the descriptor from being closed by reset and then taken back.
        if (this != &o) {
            reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Exclusive advisory lock on "<file>.lock", held for one read-modify-write.
// The kernel drops it when the holder dies, so a killed writer never blocks
// the next one.
class FileLock
{
public:
    explicit FileLock(const QByteArray &lockPath)
        : m_fd(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (!m_fd.valid())
            return;
        // Blocks until the lock is granted and retries after signals; any other failure closes the
        // descriptor, so locked() answers false and errno tells why.
        while (::flock(m_fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_fd.reset();
                return;
            }
        }
    }
    bool locked() const { return m_fd.valid(); }

private:
    // Destroying the lock closes this descriptor, which releases the flock, so the lock lasts
    // exactly as long as the object's scope.
    Fd m_fd;
};

// Reads to the end of the file in 64 KiB chunks and retries after signals; any other read error
// answers false, with out holding only what was read so far.
bool readAll(int fd, QByteArray &out)
{
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buffer, n);
    }
}

// The file as read through one open descriptor.
struct Snapshot
{
    Fd fd;
    FileIdentity identity;
    QByteArray data;
    bool ok = false;       // false: absent or unreadable (errno tells)
    unsigned strayMode = 0; // not a regular file: its type, and ok is false
};

Snapshot readSnapshot(const QByteArray &path)
{
    Snapshot s;
    // Without waiting: a named pipe in the file's place must not block the
    // workstation, and anything but a regular file is not read at all.
    s.fd = Fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!s.fd.valid())
        return s;
    struct stat st;
    if (::fstat(s.fd.get(), &st) != 0)
        return s;
    // A non-regular file is closed at once and reported as EINVAL, so a caller that checks errno
    // for ENOENT never takes it for an absent file; strayMode carries its type.
    if (!S_ISREG(st.st_mode)) {
        s.strayMode = st.st_mode;
        s.fd.reset();
        errno = EINVAL;
        return s;
    }
    if (!readAll(s.fd.get(), s.data))
        return s;
    // The identity comes from fstat on the same descriptor whose bytes were read, not from a
    // separate stat of the path.
    s.identity = FileIdentity::of(st);
    s.ok = true;
    return s;
}

// Why the file in the store's place cannot be used, for messages.
QString strayFileText(const QString &path, unsigned mode)
{
    return QStringLiteral("Die Einstellungsdatei \"%1\" ist keine gewöhnliche Datei, sondern %2; "
                          "sie wird weder gelesen noch ersetzt")
        .arg(QDir::toNativeSeparators(path), fileKindName(mode));
}

} // namespace

// ---------------------------------------------------------------------------
// SettingsStore

struct SettingsStore::Private
{
    QString path;
    QByteArray nativePath;
    QByteArray lockPath;

    QMutex mutex;
    regfile::RegistryTree tree;
    FileIdentity identity;
    Fd pinned; // the file the tree came from, kept open (see FileIdentity)
    bool loaded = false;
    QString warning;
    QString problem; // the file cannot be used at all (see fileProblem())

    // Replaces all cached state together; the move assignment closes the descriptor pinned until
    // now.
    void adopt(Fd fd, const FileIdentity &id, const regfile::RegistryTree &t)
    {
        pinned = std::move(fd);
        identity = id;
        tree = t;
        loaded = true;
    }
    // An absent file is cached as an empty tree; with no pinned descriptor upToDate answers false,
    // so the next refresh looks at the path again.
    void adoptAbsent()
    {
        pinned.reset();
        identity = FileIdentity{};
        tree = regfile::RegistryTree{};
        loaded = true;
    }

    void refresh();
    // The cache counts as current only with a pinned descriptor, so an absent or unpinned state is
    // always examined anew.
    bool upToDate(const struct stat &st) const
    {
        return loaded && pinned.valid() && identity == FileIdentity::of(st);
    }
    QString keepBadCopy(const QByteArray &data);
    void reportDamage(const regfile::ParseResult &parsed, const QString &copy);
    void reportStray(unsigned mode);
    // Throws EFileWrite.
    void writeTree(const regfile::RegistryTree &t);
};

// Runs with the mutex held, on every read and on fileProblem.
void SettingsStore::Private::refresh()
{
    struct stat st;
    // A stat error other than ENOENT or ENOTDIR, such as EACCES, keeps the tree known before.
    if (::stat(nativePath.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            adoptAbsent();
        return; // a folder we may not enter: keep what we know
    }
    if (upToDate(st))
        return;
    Snapshot snap = readSnapshot(nativePath);
    // problem stays set until a later snapshot of the path is not stray.
    if (snap.strayMode != 0) {
        reportStray(snap.strayMode);
        adoptAbsent();
        loaded = false; // looked at again next time
        return;
    }
    // problem is cleared for every snapshot that is not stray, even one whose read failed.
    problem.clear();
    // ENOENT here covers a file removed between stat and open; any other read error keeps the
    // previous tree.
    if (!snap.ok) {
        if (errno == ENOENT)
            adoptAbsent();
        return;
    }
    regfile::ParseResult parsed = regfile::parse(snap.data);
    if (parsed.unreadableLines == 0) {
        adopt(std::move(snap.fd), snap.identity, parsed.tree);
        return;
    }

    // Damaged. Under the lock, look again (another process may have repaired
    // it meanwhile), keep the damaged file beside it and write what could be
    // read, so the next start does not find the same damage again.
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileLock lock(lockPath);
    if (lock.locked()) {
        Snapshot again = readSnapshot(nativePath);
        // If the file vanished or became unusable meanwhile, an empty tree is adopted.
        if (!again.ok) {
            adoptAbsent();
            return;
        }
        parsed = regfile::parse(again.data);
        if (parsed.unreadableLines == 0) {
            adopt(std::move(again.fd), again.identity, parsed.tree);
            return;
        }
        const QString copy = keepBadCopy(again.data);
        reportDamage(parsed, copy);
        // The file is rewritten only when its damaged bytes were kept; otherwise, or when the
        // write fails, the readable part is used from memory and the damaged file stays pinned, so
        // it is not parsed again until it changes.
        if (!copy.isEmpty()) {
            try {
                writeTree(parsed.tree);
                return;
            } catch (const EFileWrite &e) {
                qWarning("%s", qUtf8Printable(e.message()));
            }
        }
        adopt(std::move(again.fd), again.identity, parsed.tree);
        return;
    }
    // Without the lock, the damage is reported without a copy and the file on disk is left as it
    // is.
    reportDamage(parsed, QString());
    adopt(std::move(snap.fd), snap.identity, parsed.tree);
}

// The copy is named by local time to the second; O_EXCL makes a second copy within the same second
// take "-2", then "-3" and so on up to "-999". It has mode 0600 and is synced before its name is
// returned, a failed write removes it again, and any failure, including all names taken, answers
// an empty string.
QString SettingsStore::Private::keepBadCopy(const QByteArray &data)
{
    const QString base = path + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        Fd fd(::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     0600));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            break;
        }
        if (writeFully(fd.get(), data) && ::fsync(fd.get()) == 0)
            return name;
        ::unlink(QFile::encodeName(name).constData());
        break;
    }
    qWarning("Could not keep a copy of the damaged settings file %s: %s", nativePath.constData(),
             std::strerror(errno));
    return QString();
}

void SettingsStore::Private::reportDamage(const regfile::ParseResult &parsed, const QString &copy)
{
    // The message counts the unreadable lines and names the first, e.g. "3 Zeile(n) ab Zeile 12".
    warning = QStringLiteral("Die Einstellungsdatei %1 war beschädigt: %2 Zeile(n) ab Zeile %3 "
                             "ließen sich nicht lesen. Alle lesbaren Werte bleiben erhalten.")
                  .arg(QDir::toNativeSeparators(path))
                  .arg(parsed.unreadableLines)
                  .arg(parsed.firstUnreadableLine);
    if (!copy.isEmpty())
        warning += QStringLiteral(" Die beschädigte Datei liegt als %1 daneben.")
                       .arg(QFileInfo(copy).fileName());
    qWarning("%s", qUtf8Printable(warning));
}

void SettingsStore::Private::reportStray(unsigned mode)
{
    const QString text = strayFileText(path, mode);
    // Logged only when the text changes, because refresh runs on every read and would otherwise
    // repeat it each time.
    if (problem != text)
        qWarning("%s", qUtf8Printable(text));
    problem = text;
}

// Writes the whole tree atomically (AtomicFile keeps the permissions the user
// gave the file). Called with the lock held. On success the tree becomes the
// cache, pinned to the file just written.
void SettingsStore::Private::writeTree(const regfile::RegistryTree &t)
{
    AtomicFile(path).write(regfile::serialize(t));
    // The file just written is reopened and pinned, so the next refresh sees it as current and
    // does not parse it again.
    Fd fd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        // The tree is not adopted here; loaded false makes the next read parse the file from disk.
        loaded = false; // read it back next time
        return;
    }
    adopt(std::move(fd), FileIdentity::of(st), t);
}

SettingsStore::SettingsStore(const QString &filePath)
    : d(std::make_unique<Private>())
{
    // The path is made absolute once, against the working directory at construction.
    d->path = QFileInfo(filePath).absoluteFilePath();
    d->nativePath = QFile::encodeName(d->path);
    d->lockPath = d->nativePath + ".lock";
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::defaultPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is set and absolute; otherwise the path is
    // ~/.config/lyr/registry.reg.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/lyr/registry.reg");
}

// One store per path for the life of the process; the map is keyed by the current defaultPath, so
// a changed XDG_CONFIG_HOME gets its own store. Stores are never removed, so the returned
// references stay valid, and the mutex guards only the map.
SettingsStore &SettingsStore::userStore()
{
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<SettingsStore>> stores;
    const QString path = defaultPath();
    QMutexLocker locker(&mutex);
    auto &store = stores[path];
    if (!store)
        store = std::make_unique<SettingsStore>(path);
    return *store;
}

QString SettingsStore::filePath() const
{
    return d->path;
}

std::optional<RegistryValue> SettingsStore::value(const QString &key, const QString &name) const
{
    QMutexLocker locker(&d->mutex);
    d->refresh();
    if (const RegistryValue *v = d->tree.value(key, name))
        return *v;
    return std::nullopt;
}

bool SettingsStore::keyExists(const QString &key) const
{
    QMutexLocker locker(&d->mutex);
    d->refresh();
    return d->tree.hasKey(key);
}

QStringList SettingsStore::valueNames(const QString &key) const
{
    QMutexLocker locker(&d->mutex);
    d->refresh();
    QStringList names;
    if (const regfile::Key *k = d->tree.key(key)) {
        for (const regfile::Value &v : k->values)
            names << v.name;
    }
    return names;
}

QStringList SettingsStore::subKeys(const QString &key) const
{
    QMutexLocker locker(&d->mutex);
    d->refresh();
    return d->tree.subKeys(key);
}

void SettingsStore::setValue(const QString &key, const QString &name, const RegistryValue &value)
{
    apply({SettingsChange::set(key, name, value)});
}

void SettingsStore::createKey(const QString &key)
{
    SettingsChange change;
    change.kind = SettingsChange::Kind::CreateKey;
    change.key = key;
    apply({change});
}

bool SettingsStore::deleteValue(const QString &key, const QString &name)
{
    // The single change's result: whether the value existed and was removed.
    return apply({SettingsChange::removeValue(key, name)}).value(0);
}

bool SettingsStore::deleteKey(const QString &key)
{
    SettingsChange change;
    change.kind = SettingsChange::Kind::DeleteKey;
    change.key = key;
    return apply({change}).value(0);
}

QList<bool> SettingsStore::apply(const QList<SettingsChange> &changes)
{
    if (changes.isEmpty())
        return {};
    const SettingsChange &first = changes.first();
    const bool namesValue = first.kind == SettingsChange::Kind::SetValue ||
                            first.kind == SettingsChange::Kind::DeleteValue;
    // Every error message names the first change's value name (or its key for key changes), even
    // when a later change is the one at fault.
    const QString reported = namesValue ? first.name : first.key;
    for (const SettingsChange &c : changes) {
        bool keyOk = false;
        regfile::RegistryTree::normalizeKey(c.key, &keyOk);
        // All changes are checked before any lock or file access, so one bad key or name rejects
        // the whole list and writes nothing.
        if (!keyOk || !regfile::RegistryTree::isStorableName(c.name)) {
            throw ERegistryException(failedToSet(
                reported, QStringLiteral("Schlüssel und Namen dürfen keine Steuerzeichen enthalten")));
        }
    }

    // Every writer takes the mutex first and the file lock second, and holds both until the write
    // is done.
    QMutexLocker locker(&d->mutex);
    const QString folder = QFileInfo(d->path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw ERegistryException(failedToSet(
            reported, QStringLiteral("Der Ordner \"%1\" lässt sich nicht anlegen")
                          .arg(QDir::toNativeSeparators(folder))));
    }
    FileLock lock(d->lockPath);
    if (!lock.locked()) {
        throw ERegistryException(failedToSet(
            reported, QStringLiteral("Die Sperrdatei \"%1\" lässt sich nicht anlegen (%2)")
                          .arg(QFile::decodeName(d->lockPath),
                               QString::fromLocal8Bit(std::strerror(errno)))));
    }
    try {
        AtomicFile(d->path).checkTarget();
    } catch (const EFileWrite &e) {
        throw ERegistryException(failedToSet(reported, e.message()));
    }

    // Read-modify-write: start from what is on disk now, so a change another
    // process made since our last read is kept.
    regfile::RegistryTree base;
    bool damaged = false;
    struct stat st;
    // When the pinned file still matches the path, the cached tree serves as the base without
    // rereading.
    if (::stat(d->nativePath.constData(), &st) == 0 && d->upToDate(st)) {
        base = d->tree;
    } else {
        Snapshot snap = readSnapshot(d->nativePath);
        if (snap.ok) {
            regfile::ParseResult parsed = regfile::parse(snap.data);
            if (parsed.unreadableLines != 0) {
                // Writing would drop the unreadable lines: only with a copy.
                damaged = true;
                const QString copy = d->keepBadCopy(snap.data);
                d->reportDamage(parsed, copy);
                // Without a copy nothing is written, because the write would lose the unreadable
                // lines for good.
                if (copy.isEmpty())
                    throw ERegistryException(failedToSet(
                        reported, QStringLiteral("Die beschädigte Einstellungsdatei lässt sich "
                                                 "nicht sichern")));
            }
            base = parsed.tree;
            // The fresh read becomes the cache even if the write that follows fails.
            d->adopt(std::move(snap.fd), snap.identity, parsed.tree);
        } else if (snap.strayMode != 0) {
            d->reportStray(snap.strayMode);
            throw ERegistryException(failedToSet(reported, d->problem));
        } else if (errno == ENOENT) {
            // A missing file gives an empty base; the file is created only if some change takes
            // effect.
            d->adoptAbsent();
        } else {
            throw ERegistryException(failedToSet(
                reported, QStringLiteral("Die Einstellungsdatei \"%1\" lässt sich nicht lesen (%2)")
                              .arg(QDir::toNativeSeparators(d->path),
                                   QString::fromLocal8Bit(std::strerror(errno)))));
        }
    }

    regfile::RegistryTree next = base;
    QList<bool> results;
    bool changed = false;
    // Changes are applied in order to one tree; results holds one entry per change, true where
    // that change altered the tree.
    for (const SettingsChange &c : changes) {
        bool r = false;
        switch (c.kind) {
        case SettingsChange::Kind::SetValue:
            r = next.setValue(c.key, c.name, c.value);
            break;
        case SettingsChange::Kind::DeleteValue:
            r = next.deleteValue(c.key, c.name);
            break;
        case SettingsChange::Kind::CreateKey:
            r = next.ensureKey(c.key);
            break;
        case SettingsChange::Kind::DeleteKey:
            r = next.deleteKey(c.key);
            break;
        }
        results << r;
        changed = changed || r;
    }
    // With nothing changed the file stays untouched; a damaged file is rewritten even then, its
    // unreadable lines being kept in the copy.
    if (!changed && !damaged)
        return results;
    try {
        // On success writeTree makes next the cache, pinned to the new file.
        d->writeTree(next);
    } catch (const EFileWrite &e) {
        throw ERegistryException(failedToSet(reported, e.message()));
    }
    return results;
}

// Answers the last damage message without refreshing; nothing here clears it once set.
QString SettingsStore::lastWarning() const
{
    QMutexLocker locker(&d->mutex);
    return d->warning;
}

// refresh runs first, so the answer reflects the file as it is now.
QString SettingsStore::fileProblem() const
{
    QMutexLocker locker(&d->mutex);
    d->refresh();
    return d->problem;
}

// ---------------------------------------------------------------------------
// Registry

namespace {

QString absoluteKey(const QString &path)
{
    return QLatin1Char('\\') + regfile::RegistryTree::normalizeKey(path);
}

} // namespace

Registry::Registry()
    : m_store(&SettingsStore::userStore())
{}

Registry::Registry(SettingsStore &store)
    : m_store(&store)
{}

// A key with a leading backslash is absolute, and so is every key when none is open; otherwise it
// is appended to the open key, e.g. open "\A" and key "B" give "\A\B" before normalizing.
QString Registry::resolve(const QString &key) const
{
    if (key.startsWith(QLatin1Char('\\')) || !m_open)
        return absoluteKey(key);
    return absoluteKey(m_current + QLatin1Char('\\') + key);
}

bool Registry::openKey(const QString &key, bool canCreate)
{
    // A key opened for writing comes into being with its first value; merely
    // opening it never writes the file.
    const QString path = resolve(key);
    if (!canCreate && !m_store->keyExists(path))
        return false;
    // The key is resolved before closeKey, so a relative key goes below the key open until now;
    // closing also drops any changes collected and not committed.
    closeKey();
    m_current = path;
    m_open = true;
    m_readOnly = false;
    return true;
}

bool Registry::openKeyReadOnly(const QString &key)
{
    const QString path = resolve(key);
    if (!m_store->keyExists(path))
        return false;
    closeKey();
    m_current = path;
    m_open = true;
    m_readOnly = true;
    return true;
}

// Ends collecting and discards every change queued since beginUpdate.
void Registry::closeKey()
{
    m_current.clear();
    m_open = false;
    m_readOnly = false;
    m_collecting = false;
    m_pending.clear();
}

bool Registry::keyExists(const QString &key) const
{
    return m_store->keyExists(resolve(key));
}

bool Registry::valueExists(const QString &name) const
{
    return value(name).has_value();
}

std::optional<RegistryType> Registry::dataType(const QString &name) const
{
    const std::optional<RegistryValue> v = value(name);
    if (!v)
        return std::nullopt;
    return v->type;
}

QStringList Registry::valueNames() const
{
    return m_store->valueNames(m_current);
}

QStringList Registry::keyNames() const
{
    return m_store->subKeys(m_current);
}

std::optional<RegistryValue> Registry::value(const QString &name) const
{
    return m_store->value(m_current, name);
}

namespace {

// Throws when the value is absent or its type is not among the allowed ones; otherwise it answers
// a reference into the caller's optional.
const RegistryValue &require(const std::optional<RegistryValue> &v, const QString &name,
                             std::initializer_list<RegistryType> types)
{
    if (!v)
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    for (RegistryType t : types) {
        if (v->type == t)
            return *v;
    }
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

} // namespace

int Registry::readInteger(const QString &name) const
{
    const std::optional<RegistryValue> v = value(name);
    // The 32-bit word is read as signed, e.g. 0xFFFFFFFF gives -1, the inverse of writeInteger's
    // cast.
    return static_cast<int32_t>(require(v, name, {RegistryType::Dword}).dword);
}

bool Registry::readBool(const QString &name) const
{
    return readInteger(name) != 0;
}

QString Registry::readString(const QString &name) const
{
    const std::optional<RegistryValue> v = value(name);
    return require(v, name, {RegistryType::String, RegistryType::ExpandString}).string;
}

QByteArray Registry::readBinaryData(const QString &name) const
{
    const std::optional<RegistryValue> v = value(name);
    return require(v, name, {RegistryType::Binary}).binary;
}

void Registry::write(const QString &name, const RegistryValue &value)
{
    // Writing needs a key opened with openKey; one opened read-only or none at all is refused.
    if (!m_open || m_readOnly)
        throw ERegistryException(
            failedToSet(name, QStringLiteral("Kein Schlüssel ist zum Schreiben geöffnet")));
    // While collecting, the change is only queued; the file is touched at commitUpdate.
    if (m_collecting)
        m_pending << SettingsChange::set(m_current, name, value);
    else
        m_store->setValue(m_current, name, value);
}

void Registry::writeInteger(const QString &name, int value)
{
    write(name, RegistryValue::fromDword(static_cast<uint32_t>(value)));
}

void Registry::writeBool(const QString &name, bool value)
{
    write(name, RegistryValue::fromDword(value ? 1 : 0));
}

void Registry::writeString(const QString &name, const QString &value)
{
    write(name, RegistryValue::fromString(value));
}

void Registry::writeExpandString(const QString &name, const QString &value)
{
    RegistryValue v = RegistryValue::fromString(value);
    v.type = RegistryType::ExpandString;
    write(name, v);
}

void Registry::writeBinaryData(const QString &name, const QByteArray &value)
{
    write(name, RegistryValue::fromBinary(value));
}

bool Registry::deleteValue(const QString &name)
{
    if (!m_open || m_readOnly)
        return false;
    if (m_collecting) {
        // While collecting, the answer is whether the value exists in the store now; changes still
        // queued are not taken into account.
        const bool exists = valueExists(name);
        m_pending << SettingsChange::removeValue(m_current, name);
        return exists;
    }
    return m_store->deleteValue(m_current, name);
}

bool Registry::deleteKey(const QString &key)
{
    // Unlike deleteValue, no key needs to be open; only read-only mode refuses.
    if (m_readOnly)
        return false;
    const QString path = resolve(key);
    if (m_collecting) {
        const bool exists = m_store->keyExists(path);
        SettingsChange change;
        change.kind = SettingsChange::Kind::DeleteKey;
        change.key = path;
        m_pending << change;
        return exists;
    }
    return m_store->deleteKey(path);
}

void Registry::beginUpdate()
{
    m_collecting = true;
}

void Registry::commitUpdate()
{
    m_collecting = false;
    // Collecting ends and the queue is emptied before apply, so when apply throws the queued
    // changes are gone; an empty queue writes nothing.
    const QList<SettingsChange> changes = std::exchange(m_pending, {});
    m_store->apply(changes);
}

// ---------------------------------------------------------------------------
// DefaultedRegistry

int DefaultedRegistry::readBinaryDataDef(const QString &name, void *buffer,
                                         const void *defaultValue, int size) const
{
    LYR_ASSERT(buffer && size >= 0, return 0);
    const std::optional<RegistryValue> v = value(name);
    // Stored data is used only when it is binary, fits in size bytes and is not empty while size
    // is positive; e.g. with size 8 a 3-byte value copies 3 bytes and answers 3, while a 10-byte
    // value answers 8 with the default copied in, or the buffer untouched when no default is
    // given.
    const bool usable = v && v->type == RegistryType::Binary && v->binary.size() <= size &&
                        !(v->binary.isEmpty() && size > 0);
    if (!usable) {
        if (size > 0 && defaultValue)
            std::memcpy(buffer, defaultValue, size_t(size));
        return size;
    }
    std::memcpy(buffer, v->binary.constData(), size_t(v->binary.size()));
    return int(v->binary.size());
}

bool DefaultedRegistry::readBoolDef(const QString &name, bool defaultValue) const
{
    const std::optional<RegistryValue> v = value(name);
    // A value of any other type is treated like an absent one.
    return v && v->type == RegistryType::Dword ? v->dword != 0 : defaultValue;
}

int DefaultedRegistry::readIntegerDef(const QString &name, int defaultValue) const
{
    const std::optional<RegistryValue> v = value(name);
    // A Dword is read as signed, as in readInteger; any other type gives the default.
    return v && v->type == RegistryType::Dword ? static_cast<int32_t>(v->dword) : defaultValue;
}

QString DefaultedRegistry::readStringDef(const QString &name, const QString &defaultValue) const
{
    const std::optional<RegistryValue> v = value(name);
    if (v && (v->type == RegistryType::String || v->type == RegistryType::ExpandString))
        return v->string;
    return defaultValue;
}

} // namespace lyr
