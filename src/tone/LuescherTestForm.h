#pragma once

#include "tone/ToolTestForm.h"

#include <QTimer>

class QFrame;

namespace lyr {

// The twelve increment sizes: their text in the window and their value in
// tenths of a dB as stored; the index is the step sent to the audiometer.
inline constexpr int kLuescherSizeCount = 12;
QString luescherSizeText(int index);
uint16_t luescherSizeTenths(int index);

/// The Lüscher test: the carrier sounds from the moment the window opens;
/// "Start" presents an increment of the chosen size every 500 ms until
/// "Stop". The examiner watches the patient-button lamp, chooses the smallest
/// size the patient still notices and takes it with "Übernehmen" into the
/// ear's table. Nothing is counted.
class LuescherTestForm : public EarTestForm
{
    Q_OBJECT
public:
    explicit LuescherTestForm(QWidget *parent = nullptr);
    ~LuescherTestForm() override;

    // Sets frequency and level, then switches the carrier on: it sounds from
    // now on, also before "Start".
    void setTestDefaults(const TestDefaults &defaults);
    void formDeactivate() override;

    int incrementIndex() const { return m_sizeIndex; }
    bool running() const { return m_running; }
    QLineEdit *incrementEdit() const { return m_incrementEdit; }
    QToolButton *incrementUp() const { return m_incrementUp; }
    QToolButton *incrementDown() const { return m_incrementDown; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *takeButton() const { return m_take; }
    QFrame *incrementPanel() const { return m_incrementPanel; }

    void stepSize(bool up);
    void start();
    void stop();
    void take();

protected:
    void shutDown() override;
    int limitLevel(int level) const override;

private:
    void tick();
    void showSize();

    QLineEdit *m_incrementEdit = nullptr;
    QToolButton *m_incrementUp = nullptr;
    QToolButton *m_incrementDown = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_take = nullptr;
    QFrame *m_incrementPanel = nullptr;
    QTimer m_timer;
    int m_sizeIndex = kLuescherSizeCount - 1;
    bool m_running = false;
    bool m_inIncrement = false;
};

} // namespace lyr
