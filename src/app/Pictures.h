#pragma once

#include <QIcon>
#include <QPixmap>

namespace lyr {

// The workstation's pictures, drawn rather than stored, so that they stay
// sharp at any scale and need no image files.
namespace pictures {

// The program's own picture: an ear with a sound wave.
QPixmap programIcon(int size = 32);
// The maker's logo of the About box.
QPixmap logo(int width, int height);

// Tool bar pictures, 32 x 32, with a brighter version for the hovered state.
enum class ToolPicture { SignalScheme, TestMode, DBExplorer, GDTExport, Print };
QIcon toolIcon(ToolPicture picture);

} // namespace pictures
} // namespace lyr
