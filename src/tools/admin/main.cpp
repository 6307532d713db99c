#include "AdminCommand.h"

#include "platform/LyrError.h"

#include <QGuiApplication>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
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
    if (args.first() == QLatin1String("--version"))
        return std::printf("lyr-admin %s\n", LYR_VERSION) < 0 ? ExitFailure : ExitOk;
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
