#include "ErrorDisplay.h"

#include "platform/LyrError.h"

#include <QApplication>
#include <QMessageBox>

namespace lyr {

void hideSplashScreens()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::SplashScreen)
            widget->hide();
}

void showError(QWidget *parent, const std::exception &error)
{
    const auto *lyrError = dynamic_cast<const LyrError *>(&error);
    const QString text = lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what());
    qWarning("%s: %s", lyrError ? lyrError->className() : "exception", qPrintable(text));
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    hideSplashScreens();
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.exec();
}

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
