#pragma once

#include "tone/ToolTestForm.h"

#include <QTimer>

class QFrame;
class QLabel;
class QProgressBar;

namespace lyr {

// Step code of an increment setting of 1 to 5 dB (the model sends step + 1).
int sisiIncrementStep(int incrementDb);

/// The SISI test: short increments on a continuous tone at the base level,
/// one every five seconds, each followed by a response window in which a
/// press of the patient button counts as a valid answer. A run ends after 20
/// increments, after 10 valid answers to the first 10, or with "Stop".
/// "Automatik" starts at 5 dB and lowers the increment by 1 dB at each valid
/// answer, counting afresh, down to 1 dB. "Eintragen" puts the run into the
/// ear's table: row "SISI 1dB" for 1 dB increments, else "SISI xdB".
///
/// Main thread only; the patient buttons arrive through a queued observer.
class SisiTestForm : public EarTestForm
{
    Q_OBJECT
public:
    explicit SisiTestForm(QWidget *parent = nullptr);
    ~SisiTestForm() override;

    // The response window after each increment, in ms (1500 until set).
    void setAcceptInterval(int ms) { m_acceptInterval = ms; }
    int acceptInterval() const { return m_acceptInterval; }
    // Time from one increment to the next (5000 ms; shorter for tests).
    void setIncrementPeriod(int ms) { m_incrementPeriod = ms; }

    void formDeactivate() override;

    int increments() const { return m_increments; }
    int answers() const { return m_answers; }
    int validAnswers() const { return m_validAnswers; }
    int incrementSetting() const;
    bool running() const { return m_running; }
    bool windowOpen() const { return m_windowOpen; }
    bool autoMode() const { return m_autoMode; }

    QSpinBox *incrementEdit() const { return m_incrementEdit; }
    QPushButton *probeButton() const { return m_probe; }
    QPushButton *autoButton() const { return m_auto; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *enterButton() const { return m_enter; }
    QLabel *answersLabel() const { return m_answersLabel; }
    QLabel *incrementsLabel() const { return m_incrementsLabel; }
    QLabel *validLabel() const { return m_validLabel; }
    QProgressBar *progressBar() const { return m_progress; }
    QFrame *validAnswerPanel() const { return m_validAnswerPanel; }

    void start();
    void startAutomatic();
    void stop();
    void probe();
    void enter();

protected:
    void shutDown() override;
    void levelChanged() override { resetCounters(); }
    void buttonPressed(int channel) override;

private:
    enum class Step { NextIncrement, CloseWindow };

    bool carrierOn();
    void begin();
    void runStep();
    void nextIncrement();
    void closeWindow();
    void setWindowOpen(bool open);
    void resetCounters();
    void refreshLabels();
    void enableControls(bool idle);
    void schedule(Step step, int ms);

    QSpinBox *m_incrementEdit = nullptr;
    QPushButton *m_probe = nullptr;
    QPushButton *m_auto = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_enter = nullptr;
    QLabel *m_answersLabel = nullptr;
    QLabel *m_incrementsLabel = nullptr;
    QLabel *m_validLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QFrame *m_validAnswerPanel = nullptr;
    QTimer m_timer; // a member: no step runs after the window is gone

    Step m_step = Step::NextIncrement;
    int m_acceptInterval = 1500;
    int m_incrementPeriod = 5000;
    int m_increments = 0;
    int m_answers = 0;
    int m_validAnswers = 0;
    bool m_running = false;
    bool m_windowOpen = false;
    bool m_autoMode = false;
};

} // namespace lyr
