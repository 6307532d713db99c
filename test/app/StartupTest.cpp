/*
 * Tests start-up and shutdown behaviour. It covers the rule that decides whether the splash shows,
 * the splash window's flags and bitmap, and how TerminationSignals turns SIGTERM or SIGINT into an
 * ordinary close of the main window. ClosingWindow logs its close and ends the event loop with
 * code 0. Each termination test also arms a 10 s timer that exits with 1, so a missing close shows
 * as a wrong exit code instead of a hang.
 */
#include "TestHome.h"
#include "app/ProgramArt.h"
#include "app/SplashForm.h"
#include "app/TerminationSignals.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

TEST(Splash, ShowSplashRule)
{
    test::TestHome home;
    SettingsStore store(SettingsStore::defaultPath());
    const QString name = QStringLiteral("ShowSplash");

    // No value stored means the splash shows.
    EXPECT_TRUE(showSplash(store)) << "absent";
    // Asking must not create the root key as a side effect.
    EXPECT_FALSE(store.keyExists(kRegistryRoot)) << "the key is only read";

    store.setValue(kRegistryRoot, name, RegistryValue::fromDword(0));
    EXPECT_FALSE(showSplash(store));
    store.setValue(kRegistryRoot, name, RegistryValue::fromDword(7));
    EXPECT_TRUE(showSplash(store));
    store.setValue(kRegistryRoot, name, RegistryValue::fromString(QStringLiteral("0")));
    // Only a DWORD counts: zero hides the splash, any other DWORD shows it, and a string "0" is
    // ignored and falls back to showing it.
    EXPECT_TRUE(showSplash(store)) << "a string is not an integer";
}

TEST(Splash, WindowIsBorderlessOnTopAndOfTheBitmapSize)
{
    SplashForm splash;
    // The window is exactly the bitmap's 512 x 218 pixels.
    EXPECT_EQ(splash.size(), QSize(512, 218));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(SplashForm::bitmap().size(), QSize(512, 218));
}

TEST(Splash, CompiledPictureIsTheDrawing)
{
    // The program carries the splash as unpacked pixels: row length, byte
    // order and colours must give back exactly what the drawing paints.
    QImage drawn(art::kSplashWidth, art::kSplashHeight, QImage::Format_RGB32);
    {
        QPainter painter(&drawn);
        // The painter is scoped so it finishes before the image is compared.
        art::paintSplash(painter);
    }
    const QImage shown = SplashForm::bitmap();
    ASSERT_EQ(shown.format(), QImage::Format_RGB32);
    // Pixel-for-pixel equality; any difference in stride, byte order or colour fails.
    EXPECT_TRUE(shown == drawn);
}

// Records the order in which things happen.
class ClosingWindow : public QWidget
{
public:
    explicit ClosingWindow(QStringList *log)
        : m_log(log)
    {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_log->append(QStringLiteral("window closed"));
        event->accept();
        // Exit is queued rather than called directly, so the close event completes before the loop
        // returns.
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    }

private:
    QStringList *m_log;
};

TEST(Termination, SigtermClosesTheWindowFromTheEventLoop)
{
    QStringList log;
    ClosingWindow window(&log);
    window.show();
    TerminationSignals signals_;
    ASSERT_TRUE(signals_.install());
    signals_.setWindow(&window);
    // The signal is raised from inside the running loop, so the handler must defer the close to
    // the loop instead of closing in the signal handler.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(10000, [] { QApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("window closed")});
    EXPECT_FALSE(window.isVisible());
    // The pending flag is cleared once the close has been carried out.
    EXPECT_FALSE(signals_.closePending());
}

TEST(Termination, OpenMessageBoxIsAnsweredBeforeTheWindowCloses)
{
    QStringList log;
    ClosingWindow window(&log);
    window.show();
    TerminationSignals signals_;
    ASSERT_TRUE(signals_.install());
    signals_.setWindow(&window);
    QTimer::singleShot(0, [&log] {
        // SIGINT arrives while the modal box runs its own nested loop.
        QTimer::singleShot(0, [] { ::raise(SIGINT); });
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Computeraudiometriesystem"),
                        QStringLiteral("Frage"), QMessageBox::Yes | QMessageBox::No);
        const int answer = box.exec();
        log.append(answer == QMessageBox::Yes ? QStringLiteral("yes") : QStringLiteral("not yes"));
    });
    QTimer::singleShot(10000, [] { QApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    // The box must be answered with something other than Yes, and only afterwards may the window
    // close.
    EXPECT_EQ(log, QStringList({QStringLiteral("not yes"), QStringLiteral("window closed")}));
}

TEST(Termination, RequestBeforeTheWindowExistsWaitsForIt)
{
    QStringList log;
    TerminationSignals signals_;
    // With no window set, the request is only remembered.
    signals_.requestClose();
    EXPECT_TRUE(signals_.closePending());
    ClosingWindow window(&log);
    window.show();
    signals_.setWindow(&window);
    // Setting the window does not close it at once; the close waits for exec().
    EXPECT_TRUE(log.isEmpty()) << "the close waits for the application's loop";
    QTimer::singleShot(10000, [] { QApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("window closed")});
}

} // namespace
