#include "Startup.h"

#include "CardReaderStartup.h"
#include "EarlyDeviceUpload.h"
#include "ErrorDisplay.h"
#include "LyrApplication.h"
#include "LyrMainForm.h"
#include "PatientHandOver.h"
#include "SingleInstance.h"
#include "SplashForm.h"
#include "StartupLog.h"
#include "TerminationSignals.h"
#include "platform/CardReader.h"
#include "platform/RuntimeDir.h"
#include "platform/SettingsStore.h"
#include "records/Database.h"
#include "records/DatabaseConfig.h"
#include "settings/Configuration.h"

#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

qint64 processorMs()
{
    timespec used = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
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
            qCDebug(lyrStartup, "main window shown after %lld ms (processor %lld ms)",
                    startupElapsedMs(), processorMs());
            watched->removeEventFilter(this);
        }
        return false;
    }
};

// Runs the opening of the database once, right after the window's first
// paint, or after kLatestMs when the window is not painted (started minimised).
class DatabaseOpening : public QObject
{
public:
    static constexpr int kLatestMs = 500;

    DatabaseOpening(QWidget *window, std::function<void()> open)
        : m_window(window)
        , m_open(std::move(open))
    {
        m_window->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Queued: the paint is finished and shown before the database opens.
        if (watched == m_window && event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void run()
    {
        if (!m_open)
            return;
        m_window->removeEventFilter(this);
        const std::function<void()> open = std::exchange(m_open, nullptr);
        open();
    }

    QWidget *m_window;
    std::function<void()> m_open;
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

namespace {

const QString kHelpText =
    QStringLiteral("Usage: lyr [--version] [--help] [--gdt FILE]\n"
                   "\n"
                   "The Lyr audiometry workstation: drives a two-channel clinical audiometer on a\n"
                   "serial port, runs hearing tests and keeps patients and exams in a database\n"
                   "shared by the practice's workstations. Everything else is set up in the\n"
                   "program's own configuration dialog and stored per user.\n"
                   "\n"
                   "Options:\n"
                   "  --version   print the version and exit\n"
                   "  --help      print this text and exit\n"
                   "  --gdt FILE  take the patient practice software handed over in the GDT\n"
                   "              file FILE (a patient record 6302); the file is removed\n"
                   "              once read\n"
                   "\n"
                   "A second start in the same session brings the running workstation to the\n"
                   "front and ends; given --gdt FILE, it hands the file to the running\n"
                   "workstation, which takes the patient in it.\n"
                   "\n"
                   "Environment:\n"
                   "  XDG_CONFIG_HOME   settings in $XDG_CONFIG_HOME/lyr/registry.reg\n"
                   "                    (default ~/.config/lyr)\n"
                   "  XDG_DATA_HOME     database and calibration cache in $XDG_DATA_HOME/lyr\n"
                   "                    (default ~/.local/share/lyr)\n"
                   "  LYR_SCREENSHOT    save a picture of the main window to this PNG file\n"
                   "                    once it is up, then close\n"
                   "\n"
                   "The serial port needs membership of the group dialout:\n"
                   "  usermod -aG dialout NAME   (run by an administrator; then log in again)\n");

void print(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

// --version and --help are answered before anything else is loaded; every
// other argument is the toolkit's (-platform, -style, ...).
std::optional<int> answerCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--version") {
            print(stdout, QStringLiteral("lyr %1\n").arg(QStringLiteral(LYR_VERSION)));
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            print(stdout, kHelpText);
            return 0;
        }
    }
    return std::nullopt;
}

// LYR_SCREENSHOT=FILE: once the window has been up for LYR_SCREENSHOT_DELAY_MS
// (default 2000), the workstation saves a picture of its main window to FILE
// and closes regularly; the exit status says whether the picture was saved.
void scheduleScreenshot(QWidget *window, bool *failed)
{
    const QString path = qEnvironmentVariable("LYR_SCREENSHOT");
    if (path.isEmpty())
        return;
    bool ok = false;
    int delayMs = qEnvironmentVariableIntValue("LYR_SCREENSHOT_DELAY_MS", &ok);
    if (!ok || delayMs < 0)
        delayMs = 2000;
    QTimer::singleShot(delayMs, window, [window, path, failed] {
        const QPixmap picture = window->grab();
        if (picture.save(path, "PNG")) {
            qInfo("Picture of the workstation saved in %s", qUtf8Printable(path));
        } else {
            qWarning("Picture of the workstation not saved: cannot write %s", qUtf8Printable(path));
            *failed = true;
        }
        window->close();
    });
}

// "--gdt FILE": the hand-over file of the practice software to take at start.
QString handOverFile(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--gdt")
            return QFile::decodeName(argv[i + 1]);
    return QString();
}

} // namespace

int runWorkstation(int &argc, char **argv, const WorkstationParts &parts)
{
    startStartupClock();
    providePrivateRuntimeDir();
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;

    // A second start asks the first to come to the front (and to take the
    // hand-over file it was given) and ends before it loads the window
    // system: it shows nothing, not even the splash.
    const QString handOver = handOverFile(argc, argv);
    SingleInstance guard;
    guard.setHandOverFile(handOver);
    if (guard.raiseRunningInstance())
        return 0;

    LyrApplication app(argc, argv);
    qCDebug(lyrStartup, "application object after %lld ms", startupElapsedMs());
    QCoreApplication::setApplicationName(QStringLiteral("lyr"));
    QGuiApplication::setDesktopFileName(QStringLiteral(LYR_DESKTOP_ID));

    // Before the guard listens: a logout during start-up still ends the
    // regular way.
    TerminationSignals signalsWatch;
    signalsWatch.install();
    QPointer<LyrMainForm> mainWindow;
    QObject::connect(&guard, &SingleInstance::raiseRequested, &app,
                     [&mainWindow](const QByteArray &token) { bringToFront(mainWindow, token); });
    // Files another start was given wait for the window when it is not made
    // yet; the request is served after the socket's handler has ended.
    QStringList waitingHandOvers;
    const auto takeHandOver = [&mainWindow, &waitingHandOvers](const QString &file) {
        if (mainWindow && mainWindow->patientHandOver())
            mainWindow->patientHandOver()->take(file);
        else
            waitingHandOvers << file;
    };
    QObject::connect(&guard, &SingleInstance::handOverRequested, &app,
                     [&app, takeHandOver](const QString &file) {
                         QTimer::singleShot(0, &app, [takeHandOver, file] { takeHandOver(file); });
                     });
    if (!guard.claim())
        return 0; // another start came first after all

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
    // The card reader starts beside the windows, never before them.
    cardreaderstartup::start(CardReader::configuredLibrary());
    const auto cardReaderGone = qScopeGuard([] { cardreaderstartup::finish(); });
    std::unique_ptr<SplashForm> splash;
    if (showSplash(SettingsStore::userStore())) {
        splash = std::make_unique<SplashForm>();
        splash->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LyrMainForm> window;
    try {
        qCDebug(lyrStartup, "splash shown after %lld ms", startupElapsedMs());
        window = std::make_unique<LyrMainForm>(parts);
        mainWindow = window.get();
        qCDebug(lyrStartup, "main window created after %lld ms", startupElapsedMs());
    } catch (const std::exception &error) {
        splash.reset();
        showError(nullptr, error);
        return 1;
    }

    // The database is opened once the window is on the screen (the splash
    // stays in front until then): a server that does not answer keeps the
    // splash up for its time-out and then ends the start with the error.
    std::unique_ptr<Database> database;
    DatabaseOpening opening(window.get(), [&] {
        try {
            database = std::make_unique<Database>(DatabaseConfig::fromSettings());
            window->setDatabase(database.get());
            qCDebug(lyrStartup, "database open after %lld ms", startupElapsedMs());
            splash.reset();
            // This start's own file first, then those of later starts.
            if (!handOver.isEmpty())
                waitingHandOvers.prepend(handOver);
            const QStringList files = std::exchange(waitingHandOvers, {});
            for (const QString &file : files)
                takeHandOver(file);
        } catch (const std::exception &error) {
            splash.reset();
            window->hide();
            showError(nullptr, error);
            QCoreApplication::exit(1);
        }
    });

    FirstPaint firstPaint;
    if (lyrStartup().isDebugEnabled())
        window->installEventFilter(&firstPaint);
    window->show();
    signalsWatch.setWindow(window.get());
    bool screenshotFailed = false;
    scheduleScreenshot(window.get(), &screenshotFailed);
    const int result = QApplication::exec();
    window.reset();
    database.reset();
    return screenshotFailed ? 1 : result;
}

} // namespace lyr
