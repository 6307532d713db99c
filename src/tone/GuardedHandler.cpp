/*
 * Runs a callable and catches any std::exception it throws. The error is logged as a warning and
 * shown in a modal critical message box. Only a handler that finished without throwing answers
 * true. Exceptions not derived from std::exception are not caught here.
 */
#include "GuardedHandler.h"

#include "platform/LyrError.h"

#include <QMessageBox>
#include <QWidget>
#include <exception>

namespace lyr {

bool runGuardedHandler(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        const auto *lyrError = dynamic_cast<const LyrError *>(&error);
        // A LyrError supplies its own message. Any other exception's what() is read as local 8-bit
        // text.
        const QString text = lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what());
        qWarning("%s: %s", lyrError ? lyrError->className() : "exception", qPrintable(text));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Computeraudiometriesystem"), text,
                        QMessageBox::Ok, parent && parent->isVisible() ? parent : nullptr);
        box.exec();
    }
    return false;
}

} // namespace lyr
