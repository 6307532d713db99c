/*
 * Calls a handler and catches any std::exception it throws, logging it and showing its text in an
 * error box instead of letting it leave the event handler.
 */
#include "Guarded.h"

#include "platform/LyrError.h"
#include "platform/ui/MessageDialog.h"

#include <QMessageBox>
#include <QWidget>
#include <exception>

namespace lyr {

void runGuarded(QWidget *widget, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        const auto *lyrError = dynamic_cast<const LyrError *>(&error);
        const QString message =
            lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what());
        qWarning("%s: %s", lyrError ? lyrError->className() : "exception", qPrintable(message));
        // The box gets the widget's top window as parent only while the widget is visible;
        // otherwise it has none.
        QWidget *parent = widget && widget->isVisible() ? widget->window() : nullptr;
        showErrorText(parent, message, QStringLiteral("Computeraudiometriesystem"));
    }
}

} // namespace lyr
