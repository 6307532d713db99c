#pragma once

#include <QProxyStyle>

namespace lyr {

// The desktop's widget style, with the few pictures that Qt's styles read
// from image files at start-up read or drawn here instead: the arrows of the
// menu and tool bar overflow buttons, and the frame of Fusion's group boxes.
// Qt finds out the format of an image file by asking every image plugin it
// has (SVG, JPEG, GIF, ICO), which loads them all and their libraries; the
// workstation shows no such image and starts faster without them.
class LyrStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // key: the style to build on ("fusion", "breeze", ...).
    explicit LyrStyle(const QString &key);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    bool m_fusion = false;
    mutable QPixmap m_groupBoxFrame;
};

} // namespace lyr
