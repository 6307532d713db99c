#include "Startup.h"

#include "ErrorDisplay.h"
#include "LyrApplication.h"
#include "LyrMainForm.h"
#include "SingleInstance.h"
#include "SplashForm.h"
#include "TerminationSignals.h"
#include "platform/SettingsStore.h"
#include "records/Database.h"
#include "records/DatabaseConfig.h"

#include <QPointer>
#include <memory>

namespace lyr {

void bringToFront(QWidget *mainWindow, const QByteArray &activationToken)
{
    qInfo("Another start of the workstation asked it to come to the front");
    // Wayland hands focus over only with the other start's token.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    // A message box or dialog (the retry question while the main window is
    // still being made, for instance) is what the user has to answer first.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    if (!mainWindow)
        return;
    if (mainWindow->windowState() & Qt::WindowMinimized)
        mainWindow->setWindowState((mainWindow->windowState() & ~Qt::WindowMinimized) |
                                   Qt::WindowActive);
    mainWindow->show();
    mainWindow->raise();
    mainWindow->activateWindow();
}

int runWorkstation(int &argc, char **argv, const WorkstationParts &parts)
{
    LyrApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lyr"));

    // Before anything else: a logout during start-up still ends the regular way.
    TerminationSignals signalsWatch;
    signalsWatch.install();

    QPointer<LyrMainForm> mainWindow;
    SingleInstance guard;
    if (!guard.claim())
        return 0; // the running instance comes to the front instead
    QObject::connect(&guard, &SingleInstance::raiseRequested, &app,
                     [&mainWindow](const QByteArray &token) { bringToFront(mainWindow, token); });

    std::unique_ptr<SplashForm> splash;
    if (showSplash(SettingsStore::userStore())) {
        splash = std::make_unique<SplashForm>();
        splash->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LyrMainForm> window;
    std::unique_ptr<Database> database;
    try {
        window = std::make_unique<LyrMainForm>(parts);
        mainWindow = window.get();
        database = std::make_unique<Database>(DatabaseConfig::fromSettings());
        database->makeCurrent();
    } catch (const std::exception &error) {
        splash.reset();
        showError(nullptr, error);
        return 1;
    }
    splash.reset();

    window->show();
    signalsWatch.setWindow(window.get());
    const int result = QApplication::exec();
    window.reset();
    database.reset();
    return result;
}

} // namespace lyr
