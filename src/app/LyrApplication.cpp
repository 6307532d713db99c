/*
 * The application subclass installs the custom style and Qt's German translation in its
 * constructor. Its notify() catches std::exception escaping any event delivery, shows it through
 * showError() and reports the event as not handled.
 */
#include "LyrApplication.h"

#include "ErrorDisplay.h"
#include "LyrStyle.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTranslator>

namespace lyr {

LyrApplication::LyrApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The new style is built from the name of the current style.
    setStyle(new LyrStyle(style()->name()));
    installQtGermanTranslation(this);
}

bool LyrApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showError(nullptr, error);
    }
    // Reached only after a caught std::exception; exceptions of other types still propagate.
    return false;
}

bool installQtGermanTranslation(QCoreApplication *application)
{
    // The application owns the translator; it is deleted here only when loading fails.
    auto *translator = new QTranslator(application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // QTranslator tries "qtbase_" plus the locale's name forms, such as qtbase_de_DE and then
    // qtbase_de, in the given folder.
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        qWarning("Qt's German translation is not installed in %s: its buttons stay English",
                 qUtf8Printable(folder));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace lyr
