#pragma once

#include "HiddenText.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace lyr {

class SoundEffect;

// "Über Lyr KX40": the program's picture, the maker, the product and the
// version of this build. It also hides a scrolling line: after four Alt+letter
// keys in the right order a double click on the picture starts it.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
    ~AboutBox() override;

    static constexpr int kClientWidth = 286;
    static constexpr int kClientHeight = 209;

    QLabel *versionLabel() const { return m_version; }
    QLabel *pictureLabel() const { return m_picture; }
    QLabel *hiddenLabel() const { return m_hidden; }
    bool scrolling() const;
    bool keySequenceComplete() const { return m_keys.unlocked(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startScrolling();
    void tick();
    void playTick();

    QLabel *m_picture = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_hidden = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_timer = nullptr;
    HiddenKeySequence m_keys;
    ScrollingLine m_line;
    bool m_waveDevice = false;
    std::unique_ptr<SoundEffect> m_wave1;
    std::unique_ptr<SoundEffect> m_wave2;
};

} // namespace lyr
