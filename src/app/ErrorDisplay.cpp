/*
 * Turns exceptions into German message boxes. errorText picks a sentence by the exception's class,
 * testing the link's I/O error, then device errors, then OS errors, and puts the technical message
 * in the details; any other LyrError shows its own message alone. showError logs first and then,
 * only in a widget application, hides splash screens and shows the box; guarded runs a handler
 * through it.
 */
#include "ErrorDisplay.h"

#include "link/ASyncErrors.h"
#include "link/EAudiometer.h"
#include "platform/LyrError.h"
#include "platform/ui/MessageDialog.h"

#include <QApplication>

namespace lyr {

void hideSplashScreens()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::SplashScreen)
            widget->hide();
}

ErrorText errorText(const std::exception &error)
{
    const auto *lyrError = dynamic_cast<const LyrError *>(&error);
    // Non-LyrError exceptions only have what(), read in the local 8-bit encoding.
    const QString technical = lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what());
    const auto beside = [&](const QString &sentence) {
        return ErrorText{sentence, QStringLiteral("Meldung: ") + technical};
    };
    // The link's and the device's texts are English, as the device's
    // documentation words them; the user reads German first.
    if (dynamic_cast<const EASyncIO *>(&error))
        return beside(QStringLiteral("Die Verbindung zum Audiometer ist gestört: das Audiometer "
                                     "antwortet nicht wie erwartet."));
    // The first matching test wins, so an error matching several classes gets the earliest
    // sentence.
    if (dynamic_cast<const EAudiometer *>(&error))
        return beside(QStringLiteral("Das Audiometer kann diese Anforderung nicht ausführen."));
    if (dynamic_cast<const OSError *>(&error))
        return beside(QStringLiteral("Das Betriebssystem hat einen Fehler gemeldet."));
    // Exceptions that are not LyrErrors, such as std::bad_alloc, get a generic sentence with
    // what() in the details.
    if (!lyrError)
        return beside(QStringLiteral("Im Programm ist ein unerwarteter Fehler aufgetreten."));
    return ErrorText{technical, QString()};
}

void showError(QWidget *parent, const std::exception &error)
{
    const auto *lyrError = dynamic_cast<const LyrError *>(&error);
    const ErrorText shown = errorText(error);
    qWarning("%s: %s", lyrError ? lyrError->className() : "exception",
             qUtf8Printable(lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what())));
    // Without a QApplication, as in a console or core application, the error is only logged.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    hideSplashScreens();
    Message message;
    message.type = MessageType::Error;
    message.caption = kApplicationTitle;
    message.text = shown.text;
    message.details = shown.details;
    message.objectName = QStringLiteral("ErrorMessage");
    showMessage(parent, message);
}

// Returns true when handler ran without throwing; a std::exception is shown and gives false, while
// any other exception passes through.
bool guarded(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        showError(parent, error);
    }
    return false;
}

} // namespace lyr
