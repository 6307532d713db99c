#pragma once

#include <QWidget>
#include <memory>

namespace lyr {

class AdaptiveDiagram;

// One adaptive diagram on screen: it paints the diagram into its client area
// and repaints whenever the diagram's tracks or state change.
class AdaptiveDiagramWidget : public QWidget
{
    Q_OBJECT
public:
    AdaptiveDiagramWidget(std::unique_ptr<AdaptiveDiagram> diagram, QWidget *parent = nullptr);
    ~AdaptiveDiagramWidget() override;

    AdaptiveDiagram &diagram() const { return *m_diagram; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<AdaptiveDiagram> m_diagram;
};

} // namespace lyr
