#pragma once

class QPainter;

namespace lyr::art {

// The program's own pictures as drawings, so that one drawing gives the
// window icon, the desktop's icons (SVG and PNG) and the start-up picture.
// They use Qt Gui only: the build draws the files with them.

// The program's icon in a square of the given size: an ear with a sound wave
// on the maker's blue.
void paintProgramIcon(QPainter &painter, double size);

// The start-up picture, kSplashWidth x kSplashHeight pixels.
inline constexpr int kSplashWidth = 512;
inline constexpr int kSplashHeight = 218;
void paintSplash(QPainter &painter);

} // namespace lyr::art
