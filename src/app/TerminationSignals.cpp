#include "TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lyr {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

// Delay before looking again whether the dialogs that were asked to close
// have left their loops.
constexpr int kRetryMs = 50;

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{}

TerminationSignals::~TerminationSignals()
{
    if (m_notifier) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
}

bool TerminationSignals::install()
{
    if (m_notifier)
        return true;
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        qWarning("Cannot watch for termination signals: %s", strerror(errno));
        return false;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

void TerminationSignals::setWindow(QWidget *window)
{
    m_window = window;
    if (m_pending)
        tryClose();
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        Q_EMIT signalReceived(byte);
    requestClose();
}

void TerminationSignals::requestClose()
{
    m_pending = true;
    tryClose();
}

void TerminationSignals::tryClose()
{
    if (!m_pending || m_retryQueued)
        return;
    // Only the application's own loop may close the window: inside a nested
    // loop the window would be destroyed under the code that opened it, and
    // before the loop runs a closed window would never end it.
    const int loopLevel = QThread::currentThread()->loopLevel();
    QWidget *modal = QApplication::activeModalWidget();
    if (m_window && loopLevel == 1 && !modal) {
        m_pending = false;
        // Nobody is there to answer questions about unsaved results.
        m_window->setProperty("lyrClosingUnasked", true);
        m_window->close();
        return;
    }
    // A message box or dialog is open: close it with its cancel answer and
    // come back when its loop has ended.
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
    if (!m_window)
        return; // setWindow() picks the request up
    m_retryQueued = true;
    QTimer::singleShot(kRetryMs, this, [this] {
        m_retryQueued = false;
        tryClose();
    });
}

} // namespace lyr
