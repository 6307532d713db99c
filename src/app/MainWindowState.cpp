/*
 * Saves and restores the main window's five placement values as integers under one settings key.
 * It also checks whether a restored position and size fit the screen before the caller applies
 * them.
 */
#include "MainWindowState.h"

#include "platform/SettingsStore.h"

namespace lyr {

namespace {
const QString kKey = kRegistryRoot + QStringLiteral("\\MainWndState");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kState = QStringLiteral("State");
} // namespace

bool boundsFitScreen(const MainWindowState &s, QSize screen)
{
    // The comparisons are strict: on a 1920 wide screen, left 100 with width 1820 reaches 1920 and
    // fails. Negative positions pass as long as the far edge fits.
    return s.left + s.width < screen.width() && s.left < screen.width() &&
           s.top + s.height < screen.height() && s.top < screen.height() && s.width > 10 &&
           s.height > 10;
}

MainWindowState restoreMainWindowState(SettingsStore &store, const MainWindowState &design,
                                       QSize screen, RestoredBounds *bounds)
{
    Registry registry(store);
    registry.openKey(kKey, true);
    MainWindowState state = design;
    try {
        state.left = registry.readInteger(kLeft);
        state.top = registry.readInteger(kTop);
        state.width = registry.readInteger(kWidth);
        state.height = registry.readInteger(kHeight);
        state.state = registry.readInteger(kState);
    } catch (const ERegistryException &) {
        // All five are reset, so values read before the failing one are not mixed with design
        // values.
        state = design;
    }
    // When reading failed, the check runs on the design values.
    if (bounds)
        *bounds =
            boundsFitScreen(state, screen) ? RestoredBounds::Applied : RestoredBounds::Ignored;
    return state;
}

void saveMainWindowState(SettingsStore &store, const MainWindowState &state)
{
    Registry registry(store);
    registry.openKey(kKey, true);
    registry.writeInteger(kLeft, state.left);
    registry.writeInteger(kTop, state.top);
    registry.writeInteger(kWidth, state.width);
    registry.writeInteger(kHeight, state.height);
    registry.writeInteger(kState, state.state);
}

} // namespace lyr
