/*
 * Wraps the style built from key and replaces two of its pictures. The tool bar extension buttons
 * get chevrons drawn at run time in the palette's button text colour. On Fusion only, the group
 * box frame is painted from Fusion's nine-patch resource, which is read with format detection off
 * and cached in the style. Every other icon and primitive goes to the base style unchanged.
 */
#include "LyrStyle.h"

#include <QGroupBox>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <qdrawutil.h>

namespace lyr {

namespace {

// Two chevrons pointing right (horizontal bar) or down (vertical bar), as
// "more items" reads on a tool bar.
QPixmap overflowArrows(int size, bool horizontal, const QColor &ink)
{
    // Traced for size 16: the pen is 1.6 wide and the chevrons start at x 4 and 8. Each reaches
    // its tip 3.2 further on at y 8 and spans y 4.8 to 11.2, so both sit inside the pixmap with
    // room for the round caps.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // For a vertical bar the translate and rotation map (x, y) to (size - y, x). The tips move
    // below the arms, so the chevrons point down and stay within the same square.
    if (!horizontal) {
        painter.translate(size, 0);
        painter.rotate(90);
    }
    const qreal s = size;
    for (const qreal x : {0.25 * s, 0.5 * s}) {
        QPainterPath chevron;
        chevron.moveTo(x, 0.3 * s);
        chevron.lineTo(x + 0.2 * s, 0.5 * s);
        chevron.lineTo(x, 0.7 * s);
        painter.drawPath(chevron);
    }
    return pixmap;
}

} // namespace

LyrStyle::LyrStyle(const QString &key)
    : QProxyStyle(QStyleFactory::create(key))
    , m_fusion(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
{}

QIcon LyrStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                             const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton) {
        const bool horizontal = standardIcon == SP_ToolBarHorizontalExtensionButton;
        const QPalette palette = widget ? widget->palette() : standardPalette();
        const QColor ink = palette.color(QPalette::ButtonText);
        QIcon icon;
        // Two sizes let QIcon pick the nearer pixmap for small and large tool bars.
        for (const int size : {16, 32})
            icon.addPixmap(overflowArrows(size, horizontal, ink));
        return icon;
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void LyrStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                             QPainter *painter, const QWidget *widget) const
{
    if (element != PE_FrameGroupBox || !m_fusion) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion's frame, as Fusion draws it: its nine-patch picture below the
    // title, read as the PNG it is.
    if (m_groupBoxFrame.isNull()) {
        QImageReader reader(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"),
            "png");
        // With detection off the reader uses the PNG handler alone instead of probing the other
        // image plugins.
        reader.setAutoDetectImageFormat(false);
        m_groupBoxFrame = QPixmap::fromImage(reader.read());
        // A failed read leaves the cache empty, so it is tried again on the next call; meanwhile
        // the base style draws the frame.
        if (m_groupBoxFrame.isNull()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
    }
    constexpr int kGroupBoxTopMargin = 3;
    int topMargin = kGroupBoxTopMargin;
    const auto *box = qobject_cast<const QGroupBox *>(widget);
    // Room for the title row: the frame starts below the taller of the check indicator and a text
    // line, e.g. 3 + max(14, 16) = 19 pixels down. A QGroupBox with no title and no check box
    // keeps only the 3.
    if (!box || box->isCheckable() || !box->title().isEmpty())
        topMargin += qMax(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height());
    qDrawBorderPixmap(painter, option->rect.adjusted(0, topMargin, 0, 0), QMargins(6, 6, 6, 6),
                      m_groupBoxFrame);
}

} // namespace lyr
