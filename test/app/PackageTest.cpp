// What a practice installs: the tree "cmake --install" makes, and the Debian
// package scripts/package makes, unpacked the way dpkg would put it on a
// workstation. The programs are run from there.
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The same id names the desktop entry, the metainfo file and every icon file, and it is also the
// value the entry's Icon key must hold.
const QString kDesktopId = QStringLiteral(LYR_DESKTOP_ID);

// exitCode stays -1 when the process did not finish normally, so every check for 0 fails, and err
// then names the program.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The default timeout of 300000 ms (five minutes) leaves room for slow steps such as cmake
// --install and CPack. On a timeout or a crash the process is killed and reaped, and stdout and
// stderr are only read after a normal exit.
Outcome run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Outcome result;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("did not finish: ") + program;
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString buildFolder()
{
    // LYR_BINARY_DIR in the environment overrides the build folder compiled into the test, so the
    // same tests can check another build.
    return qEnvironmentVariable("LYR_BINARY_DIR", QStringLiteral(LYR_TEST_BINARY_DIR));
}

// Keeps the programs it launches away from the display and from the real user's settings. Qt
// renders offscreen, the XDG config and data folders go below the given home, and GSettings keeps
// its values in memory.
QProcessEnvironment quietEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    return env;
}

// The keys of a desktop entry's main group (INI readers take ";" for a comment).
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Every section header switches inEntry, so keys of other groups, such as desktop actions,
        // are ignored.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        // A line with no "=", or one that starts with "=", is skipped. The value is everything
        // after the first "=", so "Exec=lyr --x=1" gives key Exec and value "lyr --x=1".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inEntry && equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// The programs of an installed tree answer --version and --help.
void expectProgramsRun(const QString &bin, const QString &home)
{
    // Both version lines must match exactly: the program name, a space, LYR_VERSION and a newline.
    // lyr-admin's help must begin with the German "Aufruf:", and lyr-sim only has to exit with 0.
    const QProcessEnvironment env = quietEnvironment(home);
    const Outcome version = run(bin + QStringLiteral("/lyr"), {QStringLiteral("--version")}, env);
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QStringLiteral("lyr %1\n").arg(QStringLiteral(LYR_VERSION)));
    const Outcome adminVersion =
        run(bin + QStringLiteral("/lyr-admin"), {QStringLiteral("--version")}, env);
    EXPECT_EQ(adminVersion.exitCode, 0);
    EXPECT_EQ(adminVersion.out, QStringLiteral("lyr-admin %1\n").arg(QStringLiteral(LYR_VERSION)));
    const Outcome help = run(bin + QStringLiteral("/lyr-admin"), {QStringLiteral("--help")}, env);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Aufruf: lyr-admin"))) << help.out.toStdString();
    const Outcome sim = run(bin + QStringLiteral("/lyr-sim"), {QStringLiteral("--help")}, env);
    EXPECT_EQ(sim.exitCode, 0);
}

// The files every installation holds, below the prefix.
const QStringList kInstalledFiles = {
    QStringLiteral("bin/lyr"),
    QStringLiteral("bin/lyr-admin"),
    QStringLiteral("bin/lyr-sim"),
    QStringLiteral("lib/lyr/liblyrsoundoutput.so"),
    QStringLiteral("share/applications/") + kDesktopId + QStringLiteral(".desktop"),
    QStringLiteral("share/metainfo/") + kDesktopId + QStringLiteral(".metainfo.xml"),
    QStringLiteral("share/icons/hicolor/scalable/apps/") + kDesktopId + QStringLiteral(".svg"),
    QStringLiteral("share/icons/hicolor/48x48/apps/") + kDesktopId + QStringLiteral(".png"),
    QStringLiteral("share/icons/hicolor/256x256/apps/") + kDesktopId + QStringLiteral(".png"),
    QStringLiteral("share/man/man1/lyr.1.gz"),
    QStringLiteral("share/man/man1/lyr-admin.1.gz"),
    QStringLiteral("share/man/man1/lyr-sim.1.gz"),
};

// Installs the build once for the whole suite into a temporary prefix that all tests share. SetUp
// fails each test early with cmake's error output if that install failed, instead of reporting
// each missing file.
class InstallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        s_install =
            run(QStringLiteral(LYR_CMAKE_COMMAND), {QStringLiteral("--install"), buildFolder(),
                                                    QStringLiteral("--prefix"), s_prefix->path()});
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << s_install.err.toStdString(); }
    QString prefix() const { return s_prefix->path(); }

    // Each test gets its own fresh home, so settings written by one launch cannot reach the next
    // test.
    QTemporaryDir m_home;
    // Held through a pointer so the folder is created in SetUpTestSuite and removed, together with
    // the installed tree, in TearDownTestSuite.
    static inline QTemporaryDir *s_prefix = nullptr;
    static inline Outcome s_install;
};

TEST_F(InstallTest, TreeHoldsProgramsModuleDesktopEntryIconsAndManualPages)
{
    for (const QString &file : kInstalledFiles)
        EXPECT_TRUE(QFile::exists(prefix() + QLatin1Char('/') + file)) << file.toStdString();
    // Nothing of the build's own tools or tests.
    const QStringList programs = QDir(prefix() + QStringLiteral("/bin")).entryList(QDir::Files);
    // The list is compared exactly, so any extra file in bin, such as a test program, fails the
    // test.
    EXPECT_EQ(programs, (QStringList{QStringLiteral("lyr"), QStringLiteral("lyr-admin"),
                                     QStringLiteral("lyr-sim")}));
    expectProgramsRun(prefix() + QStringLiteral("/bin"), m_home.path());

    // The icons are the same drawing at two sizes.
    for (const int size : {48, 256}) {
        // QImage gives a null image of size 0x0 when the file is missing or unreadable, so the
        // size check also catches a missing icon.
        const QImage icon(prefix() + QStringLiteral("/share/icons/hicolor/%1x%1/apps/").arg(size) +
                          kDesktopId + QStringLiteral(".png"));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    QFile svg(prefix() + QStringLiteral("/share/icons/hicolor/scalable/apps/") + kDesktopId +
              QStringLiteral(".svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    // Only the presence of an "<svg" tag is checked, not whether the drawing renders.
    EXPECT_TRUE(svg.readAll().contains("<svg"));
}

TEST_F(InstallTest, DesktopEntryAndMetainfoAreValid)
{
    const QString desktop =
        prefix() + QStringLiteral("/share/applications/") + kDesktopId + QStringLiteral(".desktop");
    const QMap<QString, QString> entry = desktopEntry(desktop);
    EXPECT_EQ(entry.value(QStringLiteral("Name[de]")), QStringLiteral("Lyr Audiometrie"));
    EXPECT_TRUE(entry.value(QStringLiteral("Comment[de]")).startsWith(QStringLiteral("Hörtests")));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), kDesktopId);
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("lyr"));
    EXPECT_EQ(entry.value(QStringLiteral("Categories")),
              QStringLiteral("Science;MedicalSoftware;"));

    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validate.isEmpty()) << "desktop-file-utils is missing (scripts/setup)";
    const Outcome desktopCheck = run(validate, {desktop});
    // Empty output is required on top of exit code 0, so warnings printed by the validator also
    // fail the test.
    EXPECT_EQ(desktopCheck.exitCode, 0) << desktopCheck.out.toStdString();
    EXPECT_TRUE(desktopCheck.out.isEmpty()) << desktopCheck.out.toStdString();

    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    ASSERT_FALSE(appstream.isEmpty()) << "appstream is missing (scripts/setup)";
    // --no-net keeps appstreamcli from checking URLs over the network, so validation works
    // offline.
    const Outcome metainfoCheck =
        run(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                        prefix() + QStringLiteral("/share/metainfo/") + kDesktopId +
                            QStringLiteral(".metainfo.xml")});
    EXPECT_EQ(metainfoCheck.exitCode, 0) << metainfoCheck.out.toStdString();
}

TEST_F(InstallTest, ManualPagesComeFromTheProgramsHelp)
{
    for (const QString &tool : {QStringLiteral("lyr"), QStringLiteral("lyr-admin")}) {
        // gzip -dc writes the decompressed roff page to stdout. Only lyr and lyr-admin are read,
        // and each must have a NAME section, a SERIAL PORT section mentioning usermod, and the
        // version.
        const Outcome page =
            run(QStringLiteral("gzip"),
                {QStringLiteral("-dc"),
                 prefix() + QStringLiteral("/share/man/man1/") + tool + QStringLiteral(".1.gz")});
        ASSERT_EQ(page.exitCode, 0);
        EXPECT_TRUE(page.out.contains(QStringLiteral(".SH NAME"))) << tool.toStdString();
        EXPECT_TRUE(page.out.contains(QStringLiteral(".SH \"SERIAL PORT\"")));
        EXPECT_TRUE(page.out.contains(QStringLiteral("usermod")));
        EXPECT_TRUE(page.out.contains(QStringLiteral(LYR_VERSION)));
    }
}

TEST_F(InstallTest, StartedFromTheMenuTheGuardStillKeepsOneWorkstation)
{
    // The desktop runs the entry's Exec line with its own working folder.
    const QString exec = desktopEntry(prefix() + QStringLiteral("/share/applications/") +
                                      kDesktopId + QStringLiteral(".desktop"))
                             .value(QStringLiteral("Exec"));
    ASSERT_FALSE(exec.isEmpty());
    QProcessEnvironment env = quietEnvironment(m_home.path());
    // The installed bin folder goes first on PATH, and findExecutable, searching only that folder,
    // must resolve the Exec command to the installed lyr.
    env.insert(QStringLiteral("PATH"),
               prefix() + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    // Turns on the lyr.startup debug category so the instances log to stderr the lines the test
    // waits for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lyr.startup.debug=true"));
    const QStringList command = QProcess::splitCommand(exec);
    const QString program =
        QStandardPaths::findExecutable(command.first(), {prefix() + QStringLiteral("/bin")});
    ASSERT_EQ(program, prefix() + QStringLiteral("/bin/lyr"));

    QProcess first;
    first.setProcessEnvironment(env);
    // The two starts use different working folders (/ and the home), so the single-instance guard
    // must not depend on the current folder.
    first.setWorkingDirectory(QStringLiteral("/"));
    first.start(program, command.mid(1));
    QByteArray firstLog;
    // Polls for up to 60 s. readAllStandardError drains the buffer, so each read is appended to
    // firstLog before the search.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            firstLog += first.readAllStandardError();
            return firstLog.contains("main window shown");
        },
        60000))
        << firstLog.constData();

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(m_home.path());
    second.start(program, command.mid(1));
    // The second start must exit with 0 on its own and show no window; afterwards the first must
    // log that it was asked to come to the front.
    EXPECT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardError().contains("main window shown"))
        << "the second start shows nothing";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            firstLog += first.readAllStandardError();
            return firstLog.contains("asked it to come to the front");
        },
        10000));
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(DebianPackage, ControlFileListAndTheUnpackedProgramsRun)
{
    const QString build = buildFolder();
    // Builds the Debian package with CPack from the build folder's CPackConfig.cmake; it is
    // expected in the build folder as lyr_<LYR_VERSION>_amd64.deb.
    const Outcome cpack =
        run(QStringLiteral(LYR_CPACK_COMMAND),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             build + QStringLiteral("/CPackConfig.cmake")});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.out.toStdString() << cpack.err.toStdString();
    const QString package =
        QDir(build).filePath(QStringLiteral("lyr_%1_amd64.deb").arg(QStringLiteral(LYR_VERSION)));
    ASSERT_TRUE(QFile::exists(package)) << cpack.out.toStdString();

    const Outcome info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), package});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    // dpkg-deb -I indents each control field by one space. A field that is absent makes
    // captured(1) return an empty string, so the checks on it fail instead of crashing.
    const auto field = [&](const QString &name) {
        const QRegularExpression line(QStringLiteral("^ ") + name + QStringLiteral(": (.*)$"),
                                      QRegularExpression::MultilineOption);
        return line.match(info.out).captured(1);
    };
    EXPECT_EQ(field(QStringLiteral("Package")), QStringLiteral("lyr"));
    EXPECT_EQ(field(QStringLiteral("Version")), QStringLiteral(LYR_VERSION));
    EXPECT_EQ(field(QStringLiteral("Architecture")), QStringLiteral("amd64"));
    const QString depends = field(QStringLiteral("Depends"));
    // From the libraries (dpkg-shlibdeps) and the plugins the programs load.
    for (const QString &needed :
         {QStringLiteral("libqt6widgets6"), QStringLiteral("libqt6sql6 "),
          QStringLiteral("libqt6sql6-sqlite"), QStringLiteral("libqt6sql6-psql"),
          QStringLiteral("libpq5"), QStringLiteral("libc6")})
        EXPECT_TRUE(depends.contains(needed))
            << needed.toStdString() << " in " << depends.toStdString();
    // The client library, never the server.
    EXPECT_FALSE(depends.contains(QStringLiteral("postgresql"))) << depends.toStdString();
    EXPECT_TRUE(field(QStringLiteral("Recommends")).contains(QStringLiteral("cups")));

    const Outcome contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), package});
    ASSERT_EQ(contents.exitCode, 0);
    // dpkg-deb -c lists paths as "./usr/..." with one entry per line; the trailing newline stops
    // "bin/lyr" from being matched by "bin/lyr-admin".
    for (const QString &file : kInstalledFiles)
        EXPECT_TRUE(contents.out.contains(QStringLiteral("./usr/") + file + QLatin1Char('\n')))
            << file.toStdString();

    QTemporaryDir unpacked;
    // The package is unpacked without installing it, and the programs are run from its usr/bin
    // with a fresh temporary home.
    const Outcome extract =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package, unpacked.path()});
    ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    QTemporaryDir home;
    expectProgramsRun(unpacked.path() + QStringLiteral("/usr/bin"), home.path());
}

} // namespace
