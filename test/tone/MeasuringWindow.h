#pragma once

// Mouse events go in at the window, as the window system delivers them, so
// that a diagram's hold on the pointer routes them as it would for a user.
#define QTEST_QPA_MOUSE_HANDLING

#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "settings/Configuration.h"
#include "tone/AudiogramForm.h"
#include "tone/AudiogramSettings.h"
#include "tone/SignalScheme.h"

#include <QJsonValue>
#include <QObject>
#include <QSize>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace lyr::test {

// Stands in for the main window's routing of keys: scheme hot keys first,
// then the test window's own shortcuts; a key one of them took does not
// reach the window as a key press.
class ShortcutRouter : public QObject
{
public:
    ShortcutRouter(AudiogramForm *form, QToolButton *schemeButton);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AudiogramForm *m_form;
    QToolButton *m_schemeButton;
    int m_swallow = 0;
};

// The audiogram window in front of the simulated audiometer, taken over as
// the main window does it, with input only through events at positions from
// the diagrams' geometry, and the device's state from the simulator's log.
class MeasuringWindow : public ::testing::Test
{
protected:
    struct Options
    {
        QByteArray patient; // JSON; empty: nobody in the booth
        bool high = false;  // the high-frequency window
        // A 4:3 main window of 1000 x 750 leaves the test window about this.
        QSize size{1000, 666 + AudiogramForm::kBottomPanelHeight};
        bool fast = true;             // lyr-sim --fast
        bool freeFrequencies = false; // reads the device's calibration
    };

    void TearDown() override;

    // Starts the simulator and the window. The stored settings and schemes
    // are those written before.
    void open(const Options &options);
    void open() { open(Options()); }
    // Waits until the link has sent every command the window queued.
    void settle();
    // After a failure of the link, as the main window does it: the window
    // is deactivated, the port opened again and the audiometer handed over
    // again, a few times if need be. True when the link works again.
    bool reconnect();

    // --- set-up in the store, before open() ----------------------------------------
    static AudiogramSignalScheme scheme(Transducer signal, Transducer masking, SignalMode mode,
                                        MaskingMode masking_ = MaskingMode::None);
    // Stores a scheme (with a hot key Ctrl+digit) and makes it current.
    static void storeScheme(const QString &name, const AudiogramSignalScheme &s, int digit,
                            bool current);
    // Settings with the arrow keys as control keys (Up louder, Down softer,
    // Left and Right the frequency), Space to activate, Return to interrupt,
    // Escape to deactivate, "Bild auf"/"Bild ab" for the masking level; F9 to
    // F12 for the masking modes none, manual, distanced, calculated.
    static AudiogramSettings keySettings();
    static void storeSettings(const AudiogramSettings &settings);

    // --- geometry -----------------------------------------------------------------------
    // The pixel of (frequency, level) in a diagram, as the diagram's
    // geometry lays it out for the diagram's size.
    QPoint at(int side, int frequency, int level) const;
    // A point on the level labels left of the plot.
    QPoint labelAt(int side, int level) const;

    // --- input -----------------------------------------------------------------------------
    void move(int side, QPoint p);
    void move(int side, int frequency, int level) { move(side, at(side, frequency, level)); }
    void press(int side, Qt::MouseButton button, QPoint p);
    void release(int side, Qt::MouseButton button, QPoint p);
    void click(int side, Qt::MouseButton button, QPoint p);
    void click(int side, int frequency, int level)
    {
        click(side, Qt::LeftButton, at(side, frequency, level));
    }
    // A right click where the pointer is.
    void rightClick(int side) { click(side, Qt::RightButton, m_pointer[side & 1]); }
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void wheel(int side, QPoint angleDelta);

    // --- the device ---------------------------------------------------------------------
    // The last value the simulator logged for a field of a channel (-1 for
    // the fields both channels share); null when none.
    QJsonValue device(int channel, const QString &field) const;
    bool waitDevice(int channel, const QString &field, const QJsonValue &value,
                    int timeoutMs = 3000) const;
    // Every logged value of a field of a channel, in order, with the hearing
    // level of the channel at that moment.
    struct Change
    {
        QJsonValue value;
        QJsonValue hearingLevel;
    };
    QList<Change> history(int channel, const QString &field) const;
    QString stateLogPath() const;

    LyrAudiogram &diagram(int side) const;

    TestHome home;
    SimProcess sim;
    Audiometer model;
    Configuration configuration;
    QToolButton schemeButton;
    QToolButton testButton;
    std::unique_ptr<AudiogramForm> form;
    std::unique_ptr<ShortcutRouter> router;
    // Failures of the link, as the main window would be told of them.
    QStringList linkErrors;

private:
    QPoint m_pointer[2];
};

} // namespace lyr::test
