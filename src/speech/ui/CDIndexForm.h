#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class QKeyEvent;

namespace lyr {

class CDData;
class CDIndexControl;
class CdAudioDevice;

/// The CD window: a small tool window that stays above its test window and
/// holds the CD control. Its caption is the CD's title. Its place and size
/// are kept under "\CDIndexWndState" ("Left", "Top", "Width", "Height") and
/// restored when all four are there and the window then lies on the screen;
/// where the window system does not let programs place windows (Wayland) only
/// the size is restored.
///
/// Keys pressed while it is active are its owner's: they go to the key
/// handler the test window sets, so scoring keys work whichever window has
/// the focus.
class CDIndexForm : public QWidget
{
    Q_OBJECT
public:
    // A key handler answers whether it used the key.
    using KeyHandler = std::function<bool(QKeyEvent *event)>;

    // A window on the configured device, or on the device given.
    explicit CDIndexForm(QWidget *owner, std::unique_ptr<CdAudioDevice> device = nullptr);
    ~CDIndexForm() override;

    CDIndexControl *control() const { return m_control; }
    // Sets the caption to the CD's title and passes the index to the control.
    void setCDData(std::unique_ptr<CDData> data);
    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }

    static constexpr int kMinimumWidth = 240;
    static constexpr int kMinimumHeight = 148;
    static constexpr int kInitialWidth = 375;
    static constexpr int kInitialHeight = 280;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void restoreState();
    void saveState() const;

    CDIndexControl *m_control;
    KeyHandler m_keyHandler;
};

} // namespace lyr
