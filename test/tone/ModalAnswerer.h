#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers modal windows that a test provokes: every message box is closed
// with OK and its text kept; other modal dialogs are handed to a callback.
// Works while the modal window runs its own event loop.
class ModalAnswerer
{
public:
    explicit ModalAnswerer(std::function<void(QWidget *)> onDialog = {})
        : m_onDialog(std::move(onDialog))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(5);
    }

    QStringList texts;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (m_onDialog) {
            m_onDialog(modal);
        }
    }

    QTimer m_timer;
    std::function<void(QWidget *)> m_onDialog;
};
