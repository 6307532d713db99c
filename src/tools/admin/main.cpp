#include "AdminCommand.h"

#include "platform/LyrError.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lyr::admin;

namespace {

void printUsage(FILE *to)
{
    QString text = QStringLiteral("Usage: lyr-admin <command> ...\n\nService and administration "
                                  "tasks of the Lyr audiometry workstation.\n\n");
    for (const AdminCommand &c : adminCommands())
        text += c.synopsis.trimmed() + QLatin1Char('\n');
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), to);
}

// Without a session (a service account, a cron job, ssh without logind) Qt
// warns on every start that XDG_RUNTIME_DIR is not set and falls back to a
// folder of the user's own in the temporary folder. That folder is made here
// as Qt would make it, so the user reads no warning.
void providePrivateRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const passwd *pw = getpwuid(geteuid());
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(geteuid());
    const QByteArray dir = QFile::encodeName(QDir::tempPath() + QStringLiteral("/runtime-") + user);
    ::mkdir(dir.constData(), 0700);
    struct stat st
    {
    };
    if (::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace

int main(int argc, char **argv)
{
    providePrivateRuntimeDir();
    // Rendering needs fonts and paint devices but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lyr-admin"));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString family = args.takeFirst();
    for (const AdminCommand &c : adminCommands()) {
        if (c.family != family)
            continue;
        Arguments arguments(args);
        try {
            return c.run(arguments);
        } catch (const std::exception &e) {
            return failWith(e);
        }
    }
    usageError(QStringLiteral("unknown command \"%1\"").arg(family));
    printUsage(stderr);
    return ExitUsage;
}
