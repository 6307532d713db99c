#include "Startup.h"

#include "EarlyDeviceUpload.h"
#include "ErrorDisplay.h"
#include "LyrApplication.h"
#include "LyrMainForm.h"
#include "SingleInstance.h"
#include "SplashForm.h"
#include "StartupLog.h"
#include "TerminationSignals.h"
#include "platform/SettingsStore.h"
#include "records/Database.h"
#include "records/DatabaseConfig.h"
#include "settings/Configuration.h"

#include <QPointer>
#include <QScopeGuard>
#include <memory>

namespace lyr {

Q_LOGGING_CATEGORY(lyrStartup, "lyr.startup", QtWarningMsg)

namespace {
QElapsedTimer g_startupClock;
}

void startStartupClock()
{
    g_startupClock.start();
}

qint64 startupElapsedMs()
{
    return g_startupClock.isValid() ? g_startupClock.elapsed() : 0;
}

namespace {

// Notes the first paint of the main window.
class FirstPaint : public QObject
{
public:
    FirstPaint() = default;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            qCDebug(lyrStartup, "main window shown after %lld ms", startupElapsedMs());
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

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
    startStartupClock();
    LyrApplication app(argc, argv);
    qCDebug(lyrStartup, "application object after %lld ms", startupElapsedMs());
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

    qCDebug(lyrStartup, "single instance checked after %lld ms", startupElapsedMs());
    try {
        // The device's tables are read while the windows are built. Whatever
        // goes wrong here goes wrong again, and is shown, in the main window.
        Configuration configuration;
        configuration.load();
        if (!configuration.NoAudiometer)
            earlydeviceupload::start(configuration.SerialPortName);
    } catch (const std::exception &) {
    }
    qCDebug(lyrStartup, "early upload begun after %lld ms", startupElapsedMs());
    const auto uploadGone = qScopeGuard([] { earlydeviceupload::discard(); });
    std::unique_ptr<SplashForm> splash;
    if (showSplash(SettingsStore::userStore())) {
        splash = std::make_unique<SplashForm>();
        splash->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LyrMainForm> window;
    std::unique_ptr<Database> database;
    try {
        qCDebug(lyrStartup, "splash shown after %lld ms", startupElapsedMs());
        window = std::make_unique<LyrMainForm>(parts);
        mainWindow = window.get();
        qCDebug(lyrStartup, "main window created after %lld ms", startupElapsedMs());
        database = std::make_unique<Database>(DatabaseConfig::fromSettings());
        window->setDatabase(database.get());
        qCDebug(lyrStartup, "database open after %lld ms", startupElapsedMs());
    } catch (const std::exception &error) {
        splash.reset();
        showError(nullptr, error);
        return 1;
    }
    splash.reset();

    FirstPaint firstPaint;
    if (lyrStartup().isDebugEnabled())
        window->installEventFilter(&firstPaint);
    window->show();
    signalsWatch.setWindow(window.get());
    const int result = QApplication::exec();
    window.reset();
    database.reset();
    return result;
}

} // namespace lyr
