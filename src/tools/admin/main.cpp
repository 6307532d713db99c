#include "AdminCommand.h"

#include "platform/LyrError.h"
#include "platform/RuntimeDir.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lyr::admin;

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// Qt warns when the session has no runtime folder and then uses one of its
// own; a service tool run from cron or a shell without a desktop session has
// none, and the warning tells its user nothing.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    g_defaultHandler(type, context, message);
}

// A result that never reached its reader (a full disk, a closed pipe) is a
// failure, not a success.
int checkOutput(int exitCode)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return exitCode;
    const int error = errno;
    const QByteArray text =
        QStringLiteral("lyr-admin: Die Ausgabe ließ sich nicht schreiben (%1).\n")
            .arg(QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO)))
            .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return exitCode == ExitOk ? ExitFailure : exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    lyr::providePrivateRuntimeDir();
    g_defaultHandler = qInstallMessageHandler(messageHandler);
    // Rendering needs fonts and paint devices but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lyr-admin"));
    return checkOutput(dispatch(app.arguments().mid(1)));
}
