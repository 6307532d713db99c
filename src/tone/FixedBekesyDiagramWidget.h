#pragma once

#include "tone/LyrFixedBekesyDiagram.h"

#include <QWidget>

namespace lyr {

/// The recording Bekesy diagram as a control: a left click into its plot
/// starts a measurement when none runs; a click into the strip left of the
/// plot marks the level of the microphone there (rounded to 10 dB) and asks
/// the window to take it over.
class FixedBekesyDiagramWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FixedBekesyDiagramWidget(QWidget *parent = nullptr);
    ~FixedBekesyDiagramWidget() override;

    LyrFixedBekesyDiagram &diagram() { return m_diagram; }
    const LyrFixedBekesyDiagram &diagram() const { return m_diagram; }
    // The plot in widget coordinates, right and bottom edge included.
    QRect plotRect() const;

Q_SIGNALS:
    void stateChanged();
    void automaticEnd();
    void micLevelChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    LyrFixedBekesyDiagram m_diagram;
};

} // namespace lyr
