/*
 * Computes control rectangles and fonts for the selectors and the state box from sizes alone, plus
 * a conversion from BGR colour values; fontForCellHeight keeps a per-family, per-height cache for
 * the life of the process.
 */
#include "ControlGeometry.h"

#include "platform/Rounding.h"

#include <QFontMetrics>
#include <QHash>

namespace lyr {

FrequencySelectionLayout frequencySelectionLayout(int w, int h, bool withLevel)
{
    FrequencySelectionLayout layout;
    layout.fontCellHeight = roundHalfEven(h / 7.0);
    // For a 280 by 140 control the labels start at x 152, 120 wide and 20 high, while the track
    // bar starts at x 8, 140 wide and 40 high.
    const int labelLeft = w / 2 + 12;
    const int labelWidth = qMax(0, w - labelLeft - 8);
    layout.frequencyLabel = QRect(labelLeft, 16, labelWidth, h / 7);
    layout.frequencyTrackBar = QRect(8, 16, w / 2, 2 * h / 7);
    if (withLevel) {
        const int top = 4 * h / 7;
        layout.levelLabel = QRect(labelLeft, top, labelWidth, h / 7);
        layout.levelTrackBar = QRect(8, top, w / 2, 2 * h / 7);
    }
    return layout;
}

AudiometerStateLayout audiometerStateLayout(int w, int h)
{
    AudiometerStateLayout layout;
    layout.fontCellHeight = roundHalfEven(h / 7.0);
    const double r = h / 6.3;
    // For a 216 by 126 box, r is 20 and each column is 100 wide, at x 8 and 108, with the five
    // rows at y 20, 40, 60, 80 and 100.
    const int c = roundHalfEven((w - 16) / 2.0);
    const int rowHeight = roundHalfEven(r);
    for (int i = 0; i < 2; ++i) {
        const int left = 8 + i * c;
        layout.levelLabel[i] = QRect(left, roundHalfEven(r), c, rowHeight);
        layout.frequencyLabel[i] = QRect(left, roundHalfEven(2 * r), c, rowHeight);
        layout.transducerLabel[i] = QRect(left, roundHalfEven(3 * r), c, rowHeight);
        layout.signalLabel[i] = QRect(left, roundHalfEven(4 * r), c, rowHeight);
        layout.panel[i] = QRect(left, roundHalfEven(5 * r), c, rowHeight);
    }
    return layout;
}

QColor colorFromBGR(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QString controlFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}

QFont fontForCellHeight(const QString &family, int cellHeight)
{
    // Resizing asks again and again for the same few heights.
    static QHash<QPair<QString, int>, int> cache;
    QFont font(family);
    // Heights below 2 give pixel size 1 without measuring or caching.
    if (cellHeight < 2) {
        font.setPixelSize(1);
        return font;
    }
    const auto key = qMakePair(family, cellHeight);
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        font.setPixelSize(*it);
        return font;
    }
    int size = cellHeight;
    // Tries sizes from the cell height downward and keeps the first whose line height fits; if
    // none fits, size 1 is used.
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    font.setPixelSize(size);
    cache.insert(key, size);
    return font;
}

} // namespace lyr
