#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

namespace lyr {

// Turns SIGTERM and SIGINT (a desktop logout, a shutdown, Ctrl+C in a
// terminal) into a regular close of the main window, so that results are
// stored, remote operation is ended and the window state is saved.
//
// The signal handler only writes to a pipe; the close runs later in the GUI
// thread, and only at the top of the event loop: a window must not be
// destroyed under a message box or dialog that is still on the stack, so open
// dialogs are rejected first and the close waits until their loops have ended.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Installs the handlers for SIGTERM and SIGINT (once per process).
    bool install();

    // The window to close; until it is set a request waits.
    void setWindow(QWidget *window);

    // What a signal does; callable directly.
    void requestClose();
    bool closePending() const { return m_pending; }

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void readSignal();
    void tryClose();

    QSocketNotifier *m_notifier = nullptr;
    QPointer<QWidget> m_window;
    bool m_pending = false;
    bool m_retryQueued = false;
};

} // namespace lyr
