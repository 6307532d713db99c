// Whole-file writes: what may be replaced, what is refused, and that a failed
// write leaves the old file as it was.

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lyr {
namespace {

// Converts a Qt path into the local 8-bit file-name encoding that QFile uses, so the raw POSIX
// calls (lstat, symlink, mkfifo, mknod, chmod) act on the same name that Qt does.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Writes the bytes, truncating any old content. A failed ASSERT here returns only from this
// helper, so a caller keeps running after a failed open.
void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns a marker text when the open fails, so an unreadable target cannot compare equal to an
// empty or expected content.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Uses lstat rather than stat, so a symbolic link reports S_IFLNK instead of the type it points
// to. Returns 0 for a missing path, which matches no typeAfter value used by the cases.
mode_t typeOf(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Checks the effective user, which governs privileged calls such as mknod for a character device.
bool isRoot()
{
    return ::geteuid() == 0;
}

// What stands at the target before the write, and what the write must do.
struct TargetCase
{
    // Printed by PrintTo and also used as the generated test-name suffix, so it must be a valid
    // identifier that is unique per case.
    const char *name;
    // Receives the temporary folder and the target path and builds whatever stands at the target.
    // A failed ASSERT inside it stops only the lambda, not the test.
    std::function<void(const QString &dir, const QString &target)> prepare;
    bool needsRoot;
    const char *message; // nullptr: written; else the start of the refusal
    mode_t typeAfter;    // what the target is afterwards
};

// gtest finds this through argument-dependent lookup and uses it to print the parameter in failure
// output; without it the struct would be shown as raw bytes.
void PrintTo(const TargetCase &c, std::ostream *os)
{
    *os << c.name;
}

class AtomicFileTarget : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(AtomicFileTarget, ReplacesOnlyRegularFiles)
{
    // Each case must either write "new" and have a null message, or throw EFileWrite and have a
    // non-null message; the try and catch below check both outcomes.
    const TargetCase c = GetParam();
    if (c.needsRoot && !isRoot())
        GTEST_SKIP() << "making a device node needs root";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.bin"));
    c.prepare(dir.path(), target);
    // The flags include Hidden and System, so pipes, device nodes, dangling links and dot-named
    // temporary files all appear. That lets the final comparison catch any stray entry.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    try {
        AtomicFile::write(target, "new");
        EXPECT_EQ(c.message, nullptr) << "written";
        EXPECT_EQ(contents(target), QByteArray("new"));
    } catch (const EFileWrite &e) {
        // ASSERT_NE ends the test here, so the prefix check below never runs with a null message.
        ASSERT_NE(c.message, nullptr) << e.what();
        // The %1 in the case's message is replaced by the full target path, and only the start of
        // the text is compared. For NamedPipe, kNotRegular with the path filled in must open the
        // error text, which may continue after it.
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message).arg(target))) << e.what();
    }
    // Link cases stay S_IFLNK: LinkToAFile is written through its link and LinkToANamedPipe is
    // refused, and in neither case is the link itself replaced.
    EXPECT_EQ(typeOf(target), c.typeAfter);
    // No temporary file is left behind, whatever happened.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot),
              before.contains(QStringLiteral("out.bin")) ? before
                                                          : before + QStringList{"out.bin"});
}

// Only a prefix: %1 takes the target path, and the refusal text may go on after this.
const char kNotRegular[] = "Die Datei \"%1\" wird nicht ersetzt: Sie ist keine gewöhnliche Datei";

INSTANTIATE_TEST_SUITE_P(
    Targets, AtomicFileTarget,
    ::testing::Values(
        TargetCase{"Absent", [](const QString &, const QString &) {}, false, nullptr, S_IFREG},
        TargetCase{"RegularFile", [](const QString &, const QString &t) { put(t, "old"); }, false,
                   nullptr, S_IFREG},
        TargetCase{"LinkToAFile",
                   [](const QString &d, const QString &t) {
                       // The link is relative ("real"), so it resolves inside the temporary
                       // folder. The contents check then reads "new" through the link.
                       put(d + QStringLiteral("/real"), "old");
                       ASSERT_EQ(::symlink("real", native(t).constData()), 0);
                   },
                   false, nullptr, S_IFLNK},
        TargetCase{"NamedPipe",
                   [](const QString &, const QString &t) {
                       // Opening a FIFO for writing with no reader would block. The case expects a
                       // refusal, and the target is still a pipe afterwards.
                       ASSERT_EQ(::mkfifo(native(t).constData(), 0600), 0);
                   },
                   false, kNotRegular, S_IFIFO},
        TargetCase{"LinkToANamedPipe",
                   [](const QString &d, const QString &t) {
                       // The pipe sits behind a link. It is still refused, and typeAfter S_IFLNK
                       // shows the link was not replaced by a regular file.
                       ASSERT_EQ(::mkfifo(native(d + QStringLiteral("/pipe")).constData(), 0600),
                                 0);
                       ASSERT_EQ(::symlink("pipe", native(t).constData()), 0);
                   },
                   false, kNotRegular, S_IFLNK},
        TargetCase{"Folder",
                   [](const QString &, const QString &t) { ASSERT_TRUE(QDir().mkdir(t)); }, false,
                   kNotRegular, S_IFDIR},
        // The same device as /dev/full, in the test's own folder.
        TargetCase{"Device",
                   [](const QString &, const QString &t) {
                       // mknod for a character device needs privilege, hence needsRoot. After the
                       // refusal the node is still S_IFCHR.
                       ASSERT_EQ(::mknod(native(t).constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
                   },
                   true, kNotRegular, S_IFCHR},
        TargetCase{"ReadOnlyFile",
                   [](const QString &, const QString &t) {
                       put(t, "old");
                       // The read-only file gets its own refusal text rather than kNotRegular, and
                       // it stays a regular file.
                       ASSERT_EQ(::chmod(native(t).constData(), 0444), 0);
                   },
                   false, "Die Datei \"%1\" ist schreibgeschützt und wird nicht überschrieben.",
                   S_IFREG}),
    [](const ::testing::TestParamInfo<TargetCase> &info) { return info.param.name; });

TEST(AtomicFile, LinkIsWrittenThroughAndStaysALink)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real"));
    const QString link = dir.filePath(QStringLiteral("link"));
    put(real, "old");
    // 0640 differs from the mode a freshly created file usually gets, so the final check can show
    // that the written file kept these permissions.
    ASSERT_EQ(::chmod(native(real).constData(), 0640), 0);
    ASSERT_EQ(::symlink("real", native(link).constData()), 0);
    AtomicFile file(link);
    // targetPath() is resolved through the link when the object is built, so the write lands on
    // "real" while "link" stays a symbolic link.
    EXPECT_EQ(QFileInfo(file.targetPath()).fileName(), QStringLiteral("real"));
    file.write("new");
    EXPECT_EQ(contents(real), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(native(real).constData(), &st), 0);
    // The 07777 mask keeps the permission bits plus setuid, setgid and sticky, and drops the
    // file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u); // the file keeps its permissions
}

TEST(AtomicFile, MissingFolderIsNamed)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("fehlt/out.gdt"));
    try {
        AtomicFile::write(target, "x");
        FAIL() << "wrote into a missing folder";
    } catch (const EFileWrite &e) {
        // The message names the file as %1 and the missing folder "fehlt" as %2, in that order.
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_EQ(e.message(), QStringLiteral("Die Datei \"%1\" lässt sich nicht anlegen: Den "
                                              "Ordner \"%2\" gibt es nicht.")
                                   .arg(target, dir.filePath(QStringLiteral("fehlt"))));
    }
}

// A write that does not fit (here: beyond the allowed file size, as on a
// full disk) fails with the cause and leaves the old file whole.
TEST(AtomicFile, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("big.bin"));
    put(target, "old");
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default. Ignoring it makes
    // the write fail with EFBIG instead.
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit{}, saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    // Only the soft limit drops, to 1024 bytes, so it can be raised back afterwards; the
    // 65536-byte write below exceeds it.
    limit.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    QString message;
    int error = 0;
    try {
        AtomicFile::write(target, QByteArray(64 * 1024, 'x'));
    } catch (const EFileWrite &e) {
        message = e.message();
        error = e.errorNumber();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    // The limit and the signal handler are restored before these checks, so a failing expectation
    // leaves later tests unaffected.
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Die Datei \"%1\" ließ sich nicht schreiben: Die "
                                                  "Datei wird größer, als das System erlaubt (")
                                       .arg(target)))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("Die bisherige Datei bleibt unverändert.")));
    EXPECT_EQ(contents(target), QByteArray("old"));
    // QDir::Hidden is included, so a dot-named temporary file left beside big.bin would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
}

// Readers take regular files only: a named pipe would block them for ever.
TEST(AtomicFile, ReaderRefusesWhatIsNoRegularFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    const QString link = dir.filePath(QStringLiteral("link"));
    put(file, "abc");
    ASSERT_EQ(::mkfifo(native(pipe).constData(), 0600), 0);
    ASSERT_EQ(::symlink("file", native(link).constData()), 0);
    EXPECT_EQ(readRegularFile(file), QByteArray("abc"));
    // A symbolic link to a regular file is followed and read like the file itself.
    EXPECT_EQ(readRegularFile(link), QByteArray("abc"));
    const struct
    {
        QString path;
        QString message;
    } refused[] = {
        {pipe, QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Sie ist keine gewöhnliche "
                              "Datei, sondern eine benannte Pipe (FIFO).")
                   .arg(pipe)},
        {dir.path(), QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Sie ist keine "
                                    "gewöhnliche Datei, sondern ein Ordner.")
                         .arg(dir.path())},
        {dir.filePath(QStringLiteral("none")),
         QStringLiteral("Die Datei \"%1\" gibt es nicht.").arg(dir.filePath(QStringLiteral("none")))},
    };
    for (const auto &r : refused) {
        try {
            readRegularFile(r.path);
            // ADD_FAILURE is non-fatal, so the remaining refused paths are still checked.
            ADD_FAILURE() << "read " << r.path.toStdString();
        } catch (const EFileRead &e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
    // The file holds 3 bytes, and the second argument sets a limit of 2.
    EXPECT_THROW(readRegularFile(file, 2), EFileRead); // larger than allowed
}

} // namespace
} // namespace lyr
