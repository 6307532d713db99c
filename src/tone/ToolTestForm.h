#pragma once

#include "link/AudiometerTypes.h"
#include "link/ui/PatButtonPanel.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QFrame;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace lyr {

class Audiometer;
class SisiTestTable;

// What a tool window may ask of the audiogram window it belongs to.
struct ToolWindowHost
{
    std::function<bool()> talkOver;    // whether "Mikro F5" is down
    std::function<void()> endTalkOver; // releases it
};

// The audiogram's thresholds at one test frequency, per ear (0 right, 1
// left), in dB HL; kNoThreshold where the ear has none (or only a
// no-response result).
struct TestDefault
{
    static constexpr int16_t kNoThreshold = 255;
    int frequency = 0;
    std::array<int16_t, 2> air{kNoThreshold, kNoThreshold};
    std::array<int16_t, 2> bone{kNoThreshold, kNoThreshold};
};
using TestDefaults = std::vector<TestDefault>;

// Where a test begins: 20 dB above the ear's threshold for the transducer
// (air for earphones and loudspeakers, bone for bone conductors), 0 dB
// without one, within the transducer's maximum and the control's range.
int defaultBaseLevel(const TestDefault &d, int ear, Transducer transducer, int maxLevel,
                     int minimum, int maximum);

// A patient-button lamp that also reports each press of either button.
class ResponseButtonObserver : public PatButtonObserver
{
    Q_OBJECT
public:
    ResponseButtonObserver(PatButtonPanel *panel, std::function<void(int channel)> pressed);

protected:
    void show(int channel, AudiometerEvent kind) override;

private:
    QPointer<PatButtonPanel> m_lamp;
    std::function<void(int)> m_pressed;
    std::array<bool, 2> m_down{};
};

/// Base of the small windows of the supplementary tone tests (SISI, Lüscher,
/// Weber/Rinne), which the audiogram window opens from its test-mode menu.
/// A tool window stays on top; it switches its outputs off when it loses
/// activation (also when the audiogram window does) and when it closes,
/// whatever it is doing. Its position is kept in the settings store.
///
/// Main thread only.
class ToolTestForm : public QWidget
{
    Q_OBJECT
public:
    explicit ToolTestForm(QWidget *parent = nullptr);
    ~ToolTestForm() override;

    void setHost(ToolWindowHost host) { m_host = std::move(host); }
    virtual void setAudiometer(Audiometer *audiometer) { m_audiometer = audiometer; }
    Audiometer *audiometer() const { return m_audiometer; }

    // Deactivation of the window or of the audiogram window.
    virtual void formDeactivate() = 0;

signals:
    void closed();

protected:
    // Called once when the window closes: no output may stay on.
    virtual void shutDown() = 0;

    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // A lamp: red, or lime while something is on (a response window, an
    // increment).
    QFrame *makeLamp(const char *name);
    static void setLamp(QFrame *lamp, bool lime);
    QToolButton *arrowButton(const char *name, Qt::ArrowType arrow);
    // Controls in a row followed by their unit ("Hz", "dB").
    QWidget *withUnit(std::initializer_list<QWidget *> parts, const QString &unit);

    bool talkOver() const { return m_host.talkOver && m_host.talkOver(); }
    void endTalkOver();
    bool guarded(const std::function<void()> &handler);
    // Signal and masking channel off.
    void switchOutputsOff();

private:
    Audiometer *m_audiometer = nullptr;
    ToolWindowHost m_host;
    bool m_positioned = false;
    bool m_shutDown = false;
};

/// The part SISI and Lüscher share: the test frequency stepped through the
/// test defaults, the base level, the test ear and a patient-button lamp.
class EarTestForm : public ToolTestForm
{
    Q_OBJECT
public:
    EarTestForm(int minLevel, QWidget *parent = nullptr);

    void setAudiometer(Audiometer *audiometer) override;
    void setTables(SisiTestTable *right, SisiTestTable *left);
    void setTestDefaults(const TestDefaults &defaults);

    int ear() const { return m_ear; }
    int frequencyIndex() const { return m_index; }
    int frequency() const;
    int baseLevel() const;

    // The controls, for the tests.
    QToolButton *frequencyUp() const { return m_frequencyUp; }
    QToolButton *frequencyDown() const { return m_frequencyDown; }
    QLineEdit *frequencyEdit() const { return m_frequencyEdit; }
    QSpinBox *levelEdit() const { return m_levelEdit; }
    QPushButton *earButton() const { return m_earButton; }
    PatButtonPanel *patButtonPanel() const { return m_panel; }

    void stepFrequency(bool up);
    void toggleEar();

protected:
    // A grid with the captioned frequency and level rows (0 and 1), the ear
    // button and the patient-button lamp, and the increment row (2) with
    // the given controls.
    QGridLayout *layoutControls(std::initializer_list<QWidget *> increment);
    // The base level changed (already limited and sent to the audiometer).
    virtual void levelChanged() {}
    // Limits a level the examiner entered, before it is sent.
    virtual int limitLevel(int level) const;
    // A press of either patient button.
    virtual void buttonPressed(int channel) { (void)channel; }
    SisiTestTable *table() const { return m_tables[size_t(m_ear)]; }
    void setDefaultLevel();
    void applyLevel(int level);

    QToolButton *m_frequencyUp = nullptr;
    QToolButton *m_frequencyDown = nullptr;
    QLineEdit *m_frequencyEdit = nullptr;
    QSpinBox *m_levelEdit = nullptr;
    QPushButton *m_earButton = nullptr;
    PatButtonPanel *m_panel = nullptr;

private:
    int m_minLevel;
    TestDefaults m_defaults;
    int m_index = 0;
    int m_ear = 0;
    std::array<SisiTestTable *, 2> m_tables{};
};

} // namespace lyr
