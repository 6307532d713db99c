/*
 * Runs the SISI test with one single-shot timer that alternates two steps. NextIncrement sends an
 * increment, opens the response window and schedules CloseWindow after m_acceptInterval.
 * CloseWindow shuts the window and, while m_running holds, schedules the next increment so that
 * increments start every m_incrementPeriod ms. A probe reuses CloseWindow with m_running false,
 * which makes that step end the probe by switching the outputs off. Patient presses reach
 * buttonPressed(), which counts answers only during a run; enter() copies the counters into the
 * ear's SisiTestTable.
 */
#include "SisiTestForm.h"

#include "gdt/GdtResultLines.h"
#include "link/Audiometer.h"
#include "tone/SisiTestTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

namespace lyr {

namespace {

// Every increment is sent with this duration value.
constexpr uint8_t kIncrementDuration = 25;
// The progress bar's range, and the increment count at which a run stops.
constexpr int kMaxIncrements = 20;
// Early-stop point: a run stops when the first 10 increments all got valid answers.
constexpr int kEarlyStopIncrements = 10;

} // namespace

int sisiIncrementStep(int incrementDb)
{
    // The setting is clamped to 1..5 before indexing, so 0 reads as 1 and 7 as 5; a setting of 3
    // picks index 2, giving 9.
    static constexpr int kSteps[5] = {5, 8, 9, 10, 11};
    return kSteps[std::clamp(incrementDb, 1, 5) - 1];
}

SisiTestForm::SisiTestForm(QWidget *parent)
    : EarTestForm(0, parent)
{
    setObjectName(QStringLiteral("SISITestForm"));
    setWindowTitle(QStringLiteral("SISI Test"));
    // Single-shot: each step schedules the next one itself, and stopping the timer ends the chain.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { guarded([&] { runStep(); }); });

    m_incrementEdit = new QSpinBox(this);
    m_incrementEdit->setObjectName(QStringLiteral("IncrementEdit"));
    m_incrementEdit->setRange(1, 5);
    m_incrementEdit->setValue(5);
    // Without keyboard tracking, valueChanged fires only for committed values, so typing a number
    // does not reset the counters at each keystroke.
    m_incrementEdit->setKeyboardTracking(false);
    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_probe = button("ProbeButton", QStringLiteral("Probe"));
    m_auto = button("AutoButton", QStringLiteral("Automatik"));
    m_start = button("StartButton", QStringLiteral("Start"));
    m_stop = button("StopButton", QStringLiteral("Stop"));
    m_enter = button("EnterButton", QStringLiteral("Eintragen"));
    m_stop->setEnabled(false);
    m_answersLabel = new QLabel(this);
    m_incrementsLabel = new QLabel(this);
    m_validLabel = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setRange(0, kMaxIncrements);
    m_progress->setTextVisible(false);
    m_validAnswerPanel = makeLamp("ValidAnswerPanel");

    QGridLayout *grid = layoutControls({m_incrementEdit});
    grid->addWidget(m_validAnswerPanel, 0, 3);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_probe, m_auto, m_start, m_stop, m_enter})
        buttons->addWidget(b);
    grid->addLayout(buttons, 0, 4, 5, 1);
    grid->addWidget(m_answersLabel, 3, 0, 1, 2);
    grid->addWidget(m_incrementsLabel, 4, 0, 1, 2);
    grid->addWidget(m_validLabel, 5, 0, 1, 4);
    grid->addWidget(m_progress, 6, 0, 1, 5);

    // Any change of the increment, including the automatic mode's own lowering, starts the counts
    // afresh.
    connect(m_incrementEdit, &QSpinBox::valueChanged, this,
            [this] { guarded([&] { resetCounters(); }); });
    connect(m_start, &QPushButton::clicked, this, [this] { guarded([&] { start(); }); });
    connect(m_auto, &QPushButton::clicked, this, [this] { guarded([&] { startAutomatic(); }); });
    connect(m_stop, &QPushButton::clicked, this, [this] { guarded([&] { stop(); }); });
    connect(m_probe, &QPushButton::clicked, this, [this] { guarded([&] { probe(); }); });
    connect(m_enter, &QPushButton::clicked, this, [this] { guarded([&] { enter(); }); });
    refreshLabels();
}

SisiTestForm::~SisiTestForm()
{
    m_timer.stop();
}

int SisiTestForm::incrementSetting() const
{
    return m_incrementEdit->value();
}

void SisiTestForm::formDeactivate()
{
    // A probe's tone stops as well as a run: nothing sounds in the background.
    m_timer.stop();
    // stop() also switches the outputs off and re-enables the idle controls.
    stop();
}

void SisiTestForm::shutDown()
{
    // Unlike stop(), leaves the controls as they are.
    m_timer.stop();
    m_running = false;
    switchOutputsOff();
}

bool SisiTestForm::carrierOn()
{
    Audiometer *a = audiometer();
    if (!a)
        return false;
    // The tone goes to the signal channel with masking off. Without an audiometer, callers start
    // nothing.
    a->setOutput(a->signalChannel(), true);
    a->setOutput(a->maskingChannel(), false);
    return true;
}

void SisiTestForm::begin()
{
    if (!carrierOn())
        return;
    enableControls(false);
    resetCounters();
    // A response window left open by a probe or a stopped run gives no
    // valid answer to the new run.
    setWindowOpen(false);
    m_running = true;
    // The first increment comes one accept interval after the carrier starts, not at once.
    schedule(Step::NextIncrement, m_acceptInterval);
}

void SisiTestForm::start()
{
    m_autoMode = false;
    begin();
}

void SisiTestForm::startAutomatic()
{
    // In automatic mode every run starts from 5 dB.
    m_incrementEdit->setValue(5);
    m_autoMode = true;
    begin();
}

void SisiTestForm::stop()
{
    m_timer.stop();
    m_running = false;
    setWindowOpen(false);
    switchOutputsOff();
    enableControls(true);
}

void SisiTestForm::probe()
{
    if (!carrierOn())
        return;
    for (QPushButton *b : {m_probe, m_start, m_auto, m_enter})
        b->setEnabled(false);
    m_stop->setEnabled(true);
    // The probe shows the patient what to listen for; nothing is counted.
    audiometer()->increment(sisiIncrementStep(incrementSetting()), kIncrementDuration);
    setWindowOpen(true);
    schedule(Step::CloseWindow, m_acceptInterval);
}

void SisiTestForm::enter()
{
    SisiTestTable *t = table();
    if (!t)
        return;
    audiogram::SisiResult r;
    r.baseLevel = baseLevel();
    r.incrementSetting = uint16_t(incrementSetting());
    r.answers = uint16_t(m_answers);
    r.validAnswers = uint16_t(m_validAnswers);
    r.presented = uint16_t(m_increments);
    // Row 1 is "SISI 1dB"; every other setting goes to row 2. The table ignores frequencies
    // outside its columns.
    t->setSisiResult(frequency(), incrementSetting() == 1 ? 1 : 2, r);
}

void SisiTestForm::schedule(Step step, int ms)
{
    m_step = step;
    // Negative delays become 0. With a 1000 ms period and a 1500 ms window, the next increment
    // follows at once.
    m_timer.start(std::max(0, ms));
}

void SisiTestForm::runStep()
{
    switch (m_step) {
    case Step::NextIncrement:
        nextIncrement();
        break;
    case Step::CloseWindow:
        closeWindow();
        break;
    }
}

void SisiTestForm::nextIncrement()
{
    // Checked at the start of the step after an increment's window has closed, so answers in the
    // 10th window still count. A perfect 10 of 10 fills the bar to 20 before stopping.
    if (m_increments == kEarlyStopIncrements && m_validAnswers == kEarlyStopIncrements) {
        m_progress->setValue(kMaxIncrements);
        stop();
        return;
    }
    // After 20 increments the run ends here, one period after the last increment.
    if (m_increments >= kMaxIncrements) {
        stop();
        return;
    }
    Audiometer *a = audiometer();
    if (!a)
        return;
    a->increment(sisiIncrementStep(incrementSetting()), kIncrementDuration);
    ++m_increments;
    setWindowOpen(true);
    refreshLabels();
    m_progress->setValue(m_increments);
    schedule(Step::CloseWindow, m_acceptInterval);
}

void SisiTestForm::closeWindow()
{
    setWindowOpen(false);
    if (m_running) {
        // Subtracting the window time makes increments start one period apart; for example, 5000 −
        // 1500 gives 3500 ms of waiting.
        schedule(Step::NextIncrement, m_incrementPeriod - m_acceptInterval);
    } else {
        // The end of a probe: its tone stops with it.
        m_timer.stop();
        switchOutputsOff();
        enableControls(true);
    }
}

void SisiTestForm::buttonPressed(int)
{
    if (!m_running)
        return;
    // Every press during a run counts as an answer, whether or not the window is open.
    ++m_answers;
    if (m_windowOpen) {
        if (m_autoMode) {
            // A valid press in automatic mode is not counted. Instead it restarts the counts one
            // dB lower; the setValue() signal resets the counters once more. At 2 dB the step goes
            // to 1 and automatic mode ends, so later valid presses are counted normally.
            resetCounters();
            const int lower = incrementSetting() - 1;
            m_incrementEdit->setValue(lower);
            m_autoMode = lower > 1;
        } else {
            ++m_validAnswers;
        }
    }
    // One increment gives at most one valid answer.
    setWindowOpen(false);
    refreshLabels();
}

void SisiTestForm::setWindowOpen(bool open)
{
    m_windowOpen = open;
    setLamp(m_validAnswerPanel, open);
}

void SisiTestForm::resetCounters()
{
    m_answers = 0;
    m_validAnswers = 0;
    m_increments = 0;
    m_progress->setValue(0);
    refreshLabels();
}

void SisiTestForm::refreshLabels()
{
    m_answersLabel->setText(QStringLiteral("Antworten: %1").arg(m_answers));
    m_incrementsLabel->setText(QStringLiteral("Inkremente: %1").arg(m_increments));
    // With no increments there is no percentage to compute, so the label shows 0.
    const int percent = m_increments > 0 ? gdt::sisiPercent(m_validAnswers, m_increments) : 0;
    m_validLabel->setText(
        QStringLiteral("gültige Antworten: %1 = %2 %").arg(m_validAnswers).arg(percent));
}

void SisiTestForm::enableControls(bool idle)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_frequencyUp, m_frequencyDown, m_levelEdit, m_incrementEdit, m_earButton, m_probe,
             m_start, m_auto, m_enter})
        w->setEnabled(idle);
    // Stop is the one control available during a run or probe.
    m_stop->setEnabled(!idle);
}

} // namespace lyr
