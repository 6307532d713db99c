#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace lyr {

// The caption of the application's own messages.
inline const QString kApplicationTitle = QStringLiteral("Computeraudiometriesystem");

// What the user reads about a failure: the failure's own text, or for the
// device's and the system's English texts a German sentence first.
struct ErrorText
{
    QString text;
    // The technical text beside the German sentence ("Meldung: ..."); empty
    // when the failure's text is already what the user reads.
    QString details;
};
ErrorText errorText(const std::exception &error);

// The one place where a failure is shown to the user: a message box with the
// failure's exact text. Nothing is swallowed silently.
void showError(QWidget *parent, const std::exception &error);

// Hides the start-up picture, which stays on top of other windows, so that a
// question or message asked during start-up is not covered by it.
void hideSplashScreens();

// Runs an event handler so that a failure inside it is shown and the program
// goes on, instead of leaving through the toolkit's code. Returns false when
// the handler failed.
bool guarded(QWidget *parent, const std::function<void()> &handler);

} // namespace lyr
