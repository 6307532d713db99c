#pragma once

#include <QSize>

namespace lyr {

class SettingsStore;

// Placement of the main window under "\MainWndState": the restored (normal)
// geometry and the window state (0 normal, 1 minimised, 2 maximised).
struct MainWindowState
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int state = 0;
    bool operator==(const MainWindowState &) const = default;
};

enum class RestoredBounds { Applied, Ignored };

// Reads the five values; if any of them cannot be read, all five keep the
// given design values. `bounds` says whether the position and size fit on a
// screen of the given size and are to be applied; the state always is.
MainWindowState restoreMainWindowState(SettingsStore &store, const MainWindowState &design,
                                       QSize screen, RestoredBounds *bounds);
void saveMainWindowState(SettingsStore &store, const MainWindowState &state);

// Position and size fit: left + width < screen width, left < screen width, the
// same for top and height, and both sides longer than 10 pixels.
bool boundsFitScreen(const MainWindowState &state, QSize screen);

} // namespace lyr
