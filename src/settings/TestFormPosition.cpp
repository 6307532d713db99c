#include "TestFormPosition.h"

#include "LyrFunctions.h"
#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lyr {

namespace {

QString testFormKey()
{
    return kRegistryRoot + QStringLiteral("\\TestFormState");
}

} // namespace

void RestoreTestFormPosition(int &left, int &top, int width, int height)
{
    Registry reg;
    reg.openKey(testFormKey(), true);
    int storedLeft = 0;
    int storedTop = 0;
    try {
        storedLeft = reg.readInteger(QStringLiteral("Left"));
        storedTop = reg.readInteger(QStringLiteral("Top"));
    } catch (const ERegistryException &) {
        return; // absent or not a number: the window keeps its own place
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (PositionFitsScreen(storedLeft, storedTop, width, height, screen->geometry().size())) {
        left = storedLeft;
        top = storedTop;
    }
}

void SaveTestFormPosition(const QWidget &window)
{
    // The frame's position, as the window is placed with move(); for a
    // minimised or maximised window the position it returns to.
    QPoint position = window.pos();
    if (window.isMinimized() || window.isMaximized())
        position = window.normalGeometry().topLeft() - (window.geometry().topLeft() - window.pos());
    Registry reg;
    reg.openKey(testFormKey(), true);
    reg.beginUpdate();
    reg.writeInteger(QStringLiteral("Left"), position.x());
    reg.writeInteger(QStringLiteral("Top"), position.y());
    reg.commitUpdate();
}

} // namespace lyr
