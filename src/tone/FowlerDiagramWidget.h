#pragma once

#include "tone/LyrFowlerDiagram.h"

#include <QWidget>
#include <optional>

namespace lyr {

/// The live Fowler diagram as a control. It turns the pointer into the
/// diagram's actions: a left click into the plot starts a comparison (the
/// ear on whose side of the middle the click lies is compared) or stores the
/// balanced pair, pointer moves set the comparison level, the right button
/// ends the comparison, the middle button held down inverts the tones; a
/// click beside the plot asks the window to mark that level. While a
/// comparison runs the pointer is grabbed, hidden and kept inside the plot.
class FowlerDiagramWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FowlerDiagramWidget(QWidget *parent = nullptr);
    ~FowlerDiagramWidget() override;

    LyrFowlerDiagram &diagram() { return m_diagram; }
    const LyrFowlerDiagram &diagram() const { return m_diagram; }

    // A control key (stored key code) as the window passes it on.
    void keyAction(uint16_t key);
    // The plot in widget coordinates, right and bottom edge included.
    QRect plotRect() const;

    QSize sizeHint() const override { return QSize(110, 280); }

Q_SIGNALS:
    void captureChanged();
    // A click beside the plot at a level (dB, not yet rounded).
    void marginClicked(int level);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void captureChange();
    void leftClick(QPoint at);
    void pointerAt(QPoint at);
    QPoint clamped(QPoint at) const;
    // Puts the (hidden) pointer where the comparison level now is, so that
    // the next move of the mouse continues from there.
    void placePointer();

    LyrFowlerDiagram m_diagram;
    QPoint m_pointer;                 // the pointer as last seen, widget coordinates
    std::optional<QPoint> m_placedAt; // where placePointer put it
    bool m_grabbed = false;
};

} // namespace lyr
