#pragma once

#include "speech/CDIndexTransport.h"

#include <QGroupBox>
#include <QToolButton>
#include <array>
#include <memory>
#include <vector>

class QScrollArea;

namespace lyr {

// One item's button: it stays down once pressed (pressing it again raises
// it, which does nothing), and its caption shows the item's score: black not
// yet presented, red presented, green credited.
class CDIndexButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CDIndexButton(QWidget *parent = nullptr);

    int score() const { return m_score; }
    void setScore(int score);
    // clBlack, clRed, clGreen.
    static QColor captionColour(int score);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_score = -1;
};

// Where the item buttons go in an item area: every button as wide as the
// widest caption allows, in as many columns as fit (two on dichotic lists).
struct CDItemLayout
{
    std::vector<QRect> buttons;
    QSize extent; // of everything placed, with the margin
};
// captionWidth/Height: the largest caption; areaWidth the item area's client
// width; controlWidth the control's width, against which a row wraps.
CDItemLayout layoutCDItems(int count, int captionWidth, int captionHeight, int areaWidth,
                           int controlWidth, bool dichotic);

/// The CD control: the transport buttons (pause, stop, play, previous and
/// next list) in a strip at the top, and below it one button per item of the
/// shown list. The group box's caption is the list's name. It shows what its
/// CDIndexTransport does and hands the examiner's clicks to it.
class CDIndexControl : public QGroupBox
{
    Q_OBJECT
public:
    // Plays through the device given (it must outlive the control), normally
    // a user of the process's shared device.
    explicit CDIndexControl(std::unique_ptr<CdAudioDevice> device, QWidget *parent = nullptr);
    // A control on the configured device.
    explicit CDIndexControl(QWidget *parent = nullptr);
    // "close cdaudio": the device is closed for every user.
    ~CDIndexControl() override;

    CDIndexTransport &transport() { return *m_transport; }
    const CDIndexTransport &transport() const { return *m_transport; }
    CdAudioDevice &device() { return *m_device; }

    void setCDData(std::unique_ptr<CDData> data) { m_transport->setCDData(std::move(data)); }

    enum Transport { Pause, Stop, Play, Previous, Next };
    QToolButton *transportButton(Transport which) const { return m_transportButtons[which]; }
    QWidget *itemArea() const;
    CDIndexButton *itemButton(int index) const;
    int itemButtonCount() const { return int(m_itemButtons.size()); }

    static constexpr int kStripHeight = 34;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createTransport();
    CDIndexTransport::CdAnswer askForCd(const QString &title);
    void rebuildButtons();
    void layoutButtons();
    void showItem(int index);
    void showState();
    void itemClicked(int index, bool down);

    std::unique_ptr<CdAudioDevice> m_device;
    CDIndexTransport *m_transport;
    QWidget *m_strip;
    std::array<QToolButton *, 5> m_transportButtons{};
    QScrollArea *m_scroll;
    QWidget *m_items;
    std::vector<CDIndexButton *> m_itemButtons;
    const CDTrack *m_buttonsTrack = nullptr;
};

} // namespace lyr
