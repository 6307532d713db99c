#pragma once

#include <QImage>

namespace lyr {

// The miniature of a half page the print setup shows beside each list: 106 x
// 75 pixels, white paper with a black edge that is left open toward the other
// half, so that the two pictures join into one page. Printouts show where
// their blocks, tables and diagrams lie; the site block only on the upper
// half. Carhart, sweep-frequency Bekesy and dichotic pages carry their name.
enum class PreviewHalf { Upper, Lower };
QImage pagePreview(int printType, PreviewHalf half);

inline constexpr int kPreviewWidth = 106;
inline constexpr int kPreviewHeight = 75;

} // namespace lyr
