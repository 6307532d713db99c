#pragma once

#include <QImage>
#include <QWidget>

namespace lyr {

class SettingsStore;

// The picture shown while the workstation starts: borderless, on top of other
// windows and centred on the screen, 512 x 218 pixels.
class SplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit SplashForm(QWidget *parent = nullptr);

    static constexpr int kWidth = 512;
    static constexpr int kHeight = 218;

    // The splash picture ("BM_SPLASHC").
    static QImage bitmap();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_bitmap;
};

// "ShowSplash" at the settings root: an integer other than 0 shows the splash,
// and so does a value that is absent or not an integer. The key is only read.
bool showSplash(SettingsStore &store);

} // namespace lyr
