#pragma once

#include "tone/LyrStaticAudiogram.h"

#include <QWidget>
#include <memory>

namespace lyr {

// The display-only audiogram as a control: an opaque widget that lets its
// diagram paint the whole client area.
class LyrStaticAudiogramWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LyrStaticAudiogramWidget(uint8_t side = 0, QWidget *parent = nullptr);
    ~LyrStaticAudiogramWidget() override;

    LyrStaticAudiogram &diagram() { return *m_diagram; }
    const LyrStaticAudiogram &diagram() const { return *m_diagram; }

    QSize sizeHint() const override { return QSize(400, 400); }

protected:
    LyrStaticAudiogramWidget(std::unique_ptr<LyrStaticAudiogram> diagram, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<LyrStaticAudiogram> m_diagram;
};

// The high-frequency variant.
class LyrStaticHiAudiogramWidget : public LyrStaticAudiogramWidget
{
    Q_OBJECT
public:
    explicit LyrStaticHiAudiogramWidget(uint8_t side = 0, QWidget *parent = nullptr);
};

} // namespace lyr
