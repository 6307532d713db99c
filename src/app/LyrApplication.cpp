#include "LyrApplication.h"

#include "ErrorDisplay.h"

namespace lyr {

LyrApplication::LyrApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool LyrApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showError(nullptr, error);
    }
    return false;
}

} // namespace lyr
