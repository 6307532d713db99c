#pragma once

#include <QApplication>

class QCoreApplication;

namespace lyr {

// The workstation's application object. A failure that escapes an event
// handler is shown and the program goes on, as a clinic expects from its
// workstation, rather than ending the program in the middle of an exam.
// Qt's own texts (standard buttons, the context menus of edit fields, file
// dialogs) are German.
class LyrApplication : public QApplication
{
    Q_OBJECT
public:
    LyrApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Installs Qt's German translation (package qt6-translations-l10n) in the
// application. False, with a warning, when it is not installed: Qt's texts
// then stay English, the program's own messages are German all the same.
bool installQtGermanTranslation(QCoreApplication *application);

} // namespace lyr
