/*
 * Runs a private cupsd for one test inside a temporary folder. start() builds the folder tree, a
 * backend script and two configuration files, then starts the scheduler detached and waits for its
 * socket. It then points CUPS_SERVER at that socket and adds a raw queue whose device URI names
 * outputFile(). waitForOutput() polls until that file exists and lpstat lists no pending job. The
 * destructor stops the scheduler by pid and restores the CUPS_SERVER value saved at construction.
 */
#include "CupsScheduler.h"

#include "EventWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

namespace lyr::test {

namespace {

void writeFile(const QString &path, const QByteArray &text, QFile::Permissions permissions)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    f.setPermissions(permissions);
}

// The backend copies the job as it comes (the queue has no filters) into the
// file its device names.
const QByteArray kBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct lyrpdf "Unknown" "Lyr PDF file"'; exit 0; fi
out="${DEVICE_URI#lyrpdf:}"
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
)";

} // namespace

// Saves the caller's CUPS_SERVER before start() overwrites it. An empty value is treated as unset,
// so the destructor unsets rather than restoring an empty string.
CupsScheduler::CupsScheduler()
    : m_oldServer(qgetenv("CUPS_SERVER"))
{}

CupsScheduler::~CupsScheduler()
{
    // m_pid stays -1 unless startDetached succeeded.
    if (m_pid > 0) {
        // Started detached, so not our child: wait until it is gone.
        ::kill(pid_t(m_pid), SIGTERM);
        // Signal 0 only probes: kill fails once the process no longer exists, which ends the wait.
        // The wait gives up after 5 seconds.
        waitUntil([this] { return ::kill(pid_t(m_pid), 0) != 0; }, 5000);
    }
    if (m_oldServer.isEmpty())
        qunsetenv("CUPS_SERVER");
    else
        qputenv("CUPS_SERVER", m_oldServer);
}

QString CupsScheduler::outputFile() const
{
    // The backend strips "lyrpdf:" from the device URI set in start(), so each job is written here
    // and replaces the previous one.
    return m_dir.path() + QStringLiteral("/out/job.pdf");
}

// Returns an empty string on success, otherwise the program name with a reason. Output is merged
// so the text carries the tool's error messages.
QString CupsScheduler::run(const QString &program, const QStringList &arguments) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30000))
        return program + QStringLiteral(" did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return {};
}

QString CupsScheduler::start()
{
    const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
    if (!QFileInfo(cupsd).isExecutable())
        return QStringLiteral("cupsd is not installed (scripts/setup installs cups-daemon)");
    const QString root = m_dir.path();
    QDir dir(root);
    // mkpath creates parent folders too, so "serverbin/backend" also yields "serverbin".
    for (const char *sub : {"spool", "cache", "state", "log", "out", "serverbin/backend"})
        dir.mkpath(QLatin1String(sub));
    // The scheduler's helpers run as its own user: they reach the folders.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Owner rwx, group and others r-x, so helpers running as another user can enter the root.
    QFile::setPermissions(root, open);
    // spool and out are writable by everyone, because jobs are spooled there and the backend
    // writes its output there.
    for (const char *sub : {"spool", "out"})
        QFile::setPermissions(root + QLatin1Char('/') + QLatin1String(sub),
                              open | QFile::WriteGroup | QFile::WriteOther);
    // The links give the private ServerBin the system's daemon helpers and filters.
    QFile::link(QStringLiteral("/usr/lib/cups/daemon"), root + QStringLiteral("/serverbin/daemon"));
    QFile::link(QStringLiteral("/usr/lib/cups/filter"), root + QStringLiteral("/serverbin/filter"));
    writeFile(root + QStringLiteral("/serverbin/backend/lyrpdf"), kBackend, open);

    // Listening on a Unix socket path keeps the scheduler off network ports.
    const QString socket = root + QStringLiteral("/cups.sock");
    writeFile(root + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                             "</Policy>\n")
                  .arg(socket)
                  .toUtf8(),
              QFile::ReadOwner | QFile::WriteOwner);
    // Every writable path points into the temporary root; only DataDir uses system files.
    writeFile(root + QStringLiteral("/cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                             "StateDir %1/state\nTempDir %1/spool\nAccessLog %1/log/access_log\n"
                             "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                             "ServerBin %1/serverbin\nDataDir /usr/share/cups\n")
                  .arg(root)
                  .toUtf8(),
              QFile::ReadOwner | QFile::WriteOwner);

    QProcess scheduler;
    scheduler.setProgram(cupsd);
    // -f keeps cupsd in the foreground, so m_pid is the scheduler itself rather than a forked
    // parent.
    scheduler.setArguments({QStringLiteral("-f"), QStringLiteral("-c"),
                            root + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                            root + QStringLiteral("/cups-files.conf")});
    scheduler.setStandardOutputFile(root + QStringLiteral("/log/cupsd.out"));
    scheduler.setStandardErrorFile(root + QStringLiteral("/log/cupsd.out"));
    if (!scheduler.startDetached(&m_pid))
        return QStringLiteral("cupsd could not be started");
    // The socket file appears only once cupsd listens, so its existence signals readiness.
    if (!waitUntil([&] { return QFileInfo::exists(socket); }, 20000))
        return QStringLiteral("cupsd did not open its socket");
    // Set only after the socket exists, so lpadmin and libcups reach the private scheduler.
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    // -E enables the queue and makes it accept jobs; -m raw means no filters, so the backend
    // receives the job bytes unchanged.
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), queueName(), QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("lyrpdf:") + outputFile(), QStringLiteral("-m"),
                QStringLiteral("raw")});
}

bool CupsScheduler::waitForOutput(int timeoutMs) const
{
    return waitUntil(
        [&] {
            // Checking the file first skips an lpstat run on every poll before any output exists.
            if (!QFileInfo::exists(outputFile()))
                return false;
            QProcess p;
            p.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), queueName()});
            p.waitForFinished(10000);
            // lpstat -o prints one line per pending job, so empty output means the queue has
            // drained.
            return p.readAllStandardOutput().trimmed().isEmpty();
        },
        timeoutMs);
}

} // namespace lyr::test
