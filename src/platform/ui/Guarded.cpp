/*
 * Runs a handler and catches any std::exception. It takes the message and class name from an
 * LyrError, or what() from other exceptions, logs them and shows the text in an error box with a
 * fixed caption. The box goes over the widget's window only when the widget is visible.
 */
#include "Guarded.h"

#include "platform/LyrError.h"
#include "platform/ui/MessageDialog.h"

#include <QWidget>
#include <exception>

namespace lyr {

bool runGuarded(QWidget *widget, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        const auto *lyrError = dynamic_cast<const LyrError *>(&error);
        const QString text = lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what());
        qWarning("%s: %s", lyrError ? lyrError->className() : "exception", qPrintable(text));
        // With a null parent, showMessage falls back to the active window.
        showErrorText(widget && widget->isVisible() ? widget->window() : nullptr, text,
                      QStringLiteral("Computeraudiometriesystem"));
    }
    return false;
}

} // namespace lyr
