/*
 * Implements the Lüscher test window on top of EarTestForm. A 250 ms precise timer drives tick(),
 * which alternates between sending one increment and clearing the lamp, so an increment starts
 * every second tick (every 500 ms) while running. Start and Stop switch the running flag, the
 * timer and the enabled state of the buttons. take() writes the frequency, the base level and the
 * chosen size in tenths of a dB into the ear's SISI table. Every button and timer handler runs
 * inside guarded.
 */
#include "LuescherTestForm.h"

#include "link/Audiometer.h"
#include "tone/SisiTestTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

namespace lyr {

namespace {

// Sizes in tenths of a dB, indexed 0..11; index 7 is 15, shown as "1.5".
constexpr uint16_t kTenths[kLuescherSizeCount] = {1, 2, 4, 6, 8, 10, 12, 15, 20, 30, 40, 50};
constexpr uint8_t kIncrementDuration = 25;
constexpr int kTickMs = 250; // half of the increment period

} // namespace

QString luescherSizeText(int index)
{
    const uint16_t t = luescherSizeTenths(index);
    // Quotient and remainder by ten give the text: 15 becomes "1.5" and 50 becomes "5.0".
    return QStringLiteral("%1.%2").arg(t / 10).arg(t % 10);
}

uint16_t luescherSizeTenths(int index)
{
    // An index out of range clamps to the nearest end: -3 gives 1 and 20 gives 50.
    return kTenths[std::clamp(index, 0, kLuescherSizeCount - 1)];
}

LuescherTestForm::LuescherTestForm(QWidget *parent)
    : EarTestForm(-20, parent)
{
    setObjectName(QStringLiteral("LuescherTestForm"));
    setWindowTitle(QStringLiteral("Lüscher Test"));
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { guarded([&] { tick(); }); });

    m_incrementEdit = new QLineEdit(this);
    m_incrementEdit->setObjectName(QStringLiteral("IncrementEdit"));
    m_incrementEdit->setReadOnly(true);
    m_incrementUp = arrowButton("IncrementUp", Qt::UpArrow);
    m_incrementDown = arrowButton("IncrementDown", Qt::DownArrow);
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("StartButton"));
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("StopButton"));
    m_stop->setEnabled(false);
    m_take = new QPushButton(QStringLiteral("Übernehmen"), this);
    m_take->setObjectName(QStringLiteral("TakeButton"));
    m_incrementPanel = makeLamp("IncrementPanel");
    // The edit is filled at once, starting with the largest size.
    showSize();

    QGridLayout *grid = layoutControls({m_incrementEdit, m_incrementUp, m_incrementDown});
    grid->addWidget(m_incrementPanel, 0, 3);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_start, m_stop, m_take})
        buttons->addWidget(b);
    grid->addLayout(buttons, 0, 4, 3, 1);

    connect(m_incrementUp, &QToolButton::clicked, this, [this] { guarded([&] { stepSize(true); }); });
    connect(m_incrementDown, &QToolButton::clicked, this,
            [this] { guarded([&] { stepSize(false); }); });
    connect(m_start, &QPushButton::clicked, this, [this] { guarded([&] { start(); }); });
    connect(m_stop, &QPushButton::clicked, this, [this] { guarded([&] { stop(); }); });
    connect(m_take, &QPushButton::clicked, this, [this] { guarded([&] { take(); }); });
}

LuescherTestForm::~LuescherTestForm()
{
    m_timer.stop();
}

void LuescherTestForm::setTestDefaults(const TestDefaults &defaults)
{
    EarTestForm::setTestDefaults(defaults);
    // Each new set of defaults resets the size to the largest, 5.0 dB.
    m_sizeIndex = kLuescherSizeCount - 1;
    showSize();
    if (Audiometer *a = audiometer()) {
        // Channel 0 on and channel 1 off, so the carrier sounds before Start is pressed.
        a->setOutput(0, true);
        a->setOutput(1, false);
    }
}

void LuescherTestForm::formDeactivate()
{
    // Leaving the window ends a run. Outputs stay on only while talk-over is active.
    if (m_running)
        stop();
    if (!talkOver())
        switchOutputsOff();
}

void LuescherTestForm::shutDown()
{
    m_timer.stop();
    m_running = false;
    if (!talkOver())
        switchOutputsOff();
}

int LuescherTestForm::limitLevel(int level) const
{
    // A big jump upwards above 80 dB goes no further than 10 dB above the
    // level now sounding (or to 80 dB).
    if (Audiometer *a = audiometer()) {
        // With 70 dB sounding, a request for 95 becomes max(80, 80) = 80. With 85 sounding, 100
        // becomes 95. With 85 sounding, 90 passes, being within 10 dB.
        const int now = a->level(ear());
        if (level > 80 && level > now + 10)
            level = std::max(now + 10, 80);
    }
    return EarTestForm::limitLevel(level);
}

void LuescherTestForm::stepSize(bool up)
{
    // Clamped, so Up at the largest size stays at index 11.
    m_sizeIndex = std::clamp(m_sizeIndex + (up ? 1 : -1), 0, kLuescherSizeCount - 1);
    showSize();
}

void LuescherTestForm::showSize()
{
    m_incrementEdit->setText(luescherSizeText(m_sizeIndex));
}

void LuescherTestForm::start()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    a->setOutput(a->signalChannel(), true);
    a->setOutput(a->maskingChannel(), false);
    m_running = true;
    // Cleared so that the first tick sends an increment. That tick comes one interval (250 ms)
    // after start.
    m_inIncrement = false;
    m_timer.start();
    m_stop->setEnabled(true);
    m_start->setEnabled(false);
}

void LuescherTestForm::stop()
{
    m_running = false;
    m_timer.stop();
    m_inIncrement = false;
    setLamp(m_incrementPanel, false);
    switchOutputsOff();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
}

void LuescherTestForm::tick()
{
    // Phase one sends an increment and lights the lamp; phase two clears the lamp. A stopped run
    // stops the timer in either phase, but only after the lamp is cleared when an increment was
    // showing.
    if (!m_inIncrement) {
        if (!m_running) {
            m_timer.stop();
            return;
        }
        if (Audiometer *a = audiometer())
            a->increment(m_sizeIndex, kIncrementDuration);
        setLamp(m_incrementPanel, true);
        m_inIncrement = true;
    } else {
        setLamp(m_incrementPanel, false);
        m_inIncrement = false;
        if (!m_running)
            m_timer.stop();
    }
}

void LuescherTestForm::take()
{
    // Without a table nothing is stored.
    if (SisiTestTable *t = table())
        t->setLuescherResult(frequency(), baseLevel(), luescherSizeTenths(m_sizeIndex));
}

} // namespace lyr
