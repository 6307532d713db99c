#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace lyr::test {

// Runs `interact` on the modal dialog as soon as one is open (the code that
// opens it is still on the stack, inside the dialog's loop).
inline void whenModal(std::function<void(QWidget *)> interact)
{
    // The poll holds itself while it waits; once it has run `interact` it
    // lets go of itself from the event loop (never while it runs).
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [interact, poll] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            interact(modal);
            QTimer::singleShot(0, [poll] { *poll = nullptr; });
        } else {
            QTimer::singleShot(10, *poll);
        }
    };
    QTimer::singleShot(0, *poll);
}

// Answers the next message box with the button; its object name and text
// go to *name and *text.
inline void answerNextMessage(QMessageBox::StandardButton button, QString *name, QString *text)
{
    whenModal([=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        *name = box->objectName();
        *text = box->text();
        box->button(button)->click();
    });
}

// Answers the link's "Verbindungsaufbau wiederholen?" with Yes while it lives.
// On a machine so busy that the simulated device misses the link's byte time
// the workstation asks the user; a test that never answered would wait until
// it is killed. The retry is what an examiner does; the test goes on from there.
class RetryAnswerer
{
public:
    RetryAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("RetryQuestion"))
                return;
            ++asked;
            qWarning("The test answers the retry question with Yes: %s",
                     qUtf8Printable(box->informativeText() + box->detailedText()));
            box->button(QMessageBox::Yes)->click();
        });
        m_timer.start(20);
    }

    int asked = 0;

private:
    QTimer m_timer;
};

// One key event per character: umlauts arrive as typed text.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace lyr::test
